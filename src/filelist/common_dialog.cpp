#include "filelist/common_dialog.h"

#include "filelist/folder_scan.h"
#include "platform/dialogs.h"
#include "platform/error.h"

namespace orvellis {
namespace {

// The folder part of a path without its final "/" ("" for "/name").
QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QString() : path.left(slash);
}

bool IsInside(const QString& path, const QString& folder) { return path.startsWith(folder + u'/'); }

}  // namespace

QList<QPair<QString, QString>> ParseDialogFilter(const QString& filter) {
    QStringList parts = filter.split(u'|');
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    QList<QPair<QString, QString>> choices;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) choices.append({parts[i], parts[i + 1]});
    return choices;
}

QString ComposeDialogResult(const QStringList& paths) {
    if (paths.isEmpty()) return {};
    if (paths.size() == 1) return paths.first();
    // The folder that holds every chosen path; a dialog chooses from one
    // folder, but a name typed with a path of its own may reach further.
    QString folder = ParentOf(paths.first());
    const auto holdsAll = [&] {
        for (const QString& p : paths)
            if (!IsInside(p, folder)) return false;
        return true;
    };
    while (!folder.isEmpty() && !holdsAll()) folder = ParentOf(folder);
    QString result = folder.isEmpty() ? QStringLiteral("/") : folder;
    const qsizetype skip = folder.size() + 1;
    for (const QString& p : paths) {
        result += QChar(u'\0');
        result += p.mid(skip);
    }
    return result;
}

void CommonDialog::ShowOpen(Dialogs& dialogs, QWidget* owner) {
    FileOpenRequest request;
    request.title = DialogTitle;
    request.filters = ParseDialogFilter(Filter);
    request.multiSelect = (Flags & kCdlAllowMultiselect) != 0;
    FileName.clear();
    const QString result = ComposeDialogResult(dialogs.OpenFiles(owner, request));
    if (CharacterCount(result) > MaxFileSize) {
        throw PlatformError(kErrSelectionTooLarge, DescriptionOf(kErrSelectionTooLarge));
    }
    FileName = result;
}

}  // namespace orvellis
