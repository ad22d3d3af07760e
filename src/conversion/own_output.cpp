#include "conversion/own_output.h"

#include "conversion/movie_page.h"
#include "conversion/movie_record.h"
#include "conversion/paths.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/own_copy.h"

#include <utility>

namespace orvellis {

OwnOutput::OwnOutput(QString programFolder)
    : player_(std::move(programFolder) + '/' + QLatin1String(kPlayerFolderName)) {}

bool OwnOutput::Contains(const QString& path) {
    const QString name = FileNameOfPath(path).toLower();
    if (name.endsWith(QLatin1String(".swf"))) return ReadMovieRecord(path).has_value();
    if (name.endsWith(QLatin1String(".html"))) return IsPageOfOurs(path);
    QString folder = FolderOfPath(path);
    folder.chop(1);  // its closing "/"
    return !folder.isEmpty() && IsPlayerCopy(folder);
}

bool OwnOutput::IsPlayerCopy(const QString& folder) {
    const QString name = FileNameOfPath(folder);
    if (!name.startsWith(QLatin1String(kPlayerFolderName))) return false;
    const auto known = playerCopies_.constFind(folder);
    if (known != playerCopies_.constEnd()) return *known;
    bool copy = false;
    try {
        QString parent = FolderOfPath(folder);
        if (parent.size() > 1) parent.chop(1);
        const CopyState state = CheckCopy(player_, parent, name);
        copy = state.kind == CopyState::kSame || state.kind == CopyState::kIncomplete;
    } catch (const PlatformError&) {
        // No player of the program's to compare with: nothing is taken for
        // its copy.
    }
    playerCopies_.insert(folder, copy);
    return copy;
}

}  // namespace orvellis
