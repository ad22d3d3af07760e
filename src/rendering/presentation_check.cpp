// What both renderers share: finding LibreOffice and whether it can start,
// where the slide images go, where LibreOffice's temporary files go, and how
// a time limit is said.

#include "rendering/presentation.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/process.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvellis {

QString FindSofficeProgram() {
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!onPath.isEmpty()) return onPath;
    const QString usual = QStringLiteral("/usr/lib/libreoffice/program/soffice");
    const QFileInfo info(usual);
    if (info.isFile() && info.isExecutable()) return usual;
    return {};
}

std::optional<QString> OpenFileShortage() {
    const int limit = OpenFileLimit();
    if (limit >= kLibreOfficeOpenFiles) return std::nullopt;
    return QStringLiteral(
               "LibreOffice could not be started: this process may open only %1 files at once (ulimit -n); it needs "
               "at least %2.")
        .arg(limit)
        .arg(kLibreOfficeOpenFiles);
}

QString ImageFolderOfTarget(const QString& fileName) {
    QString folder = fileName;
    const qsizetype dot = folder.lastIndexOf(u'.');
    if (dot > folder.lastIndexOf(u'/')) folder.truncate(dot);
    return folder;
}

QStringList TemporaryFolderEnvironment(const QString& folder) {
    return {QStringLiteral("TMPDIR=") + folder, QStringLiteral("TMP=") + folder, QStringLiteral("TEMP=") + folder};
}

QString TimeLimitText(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    if (seconds >= 60 && seconds % 60 == 0) {
        const auto minutes = seconds / 60;
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    }
    if (seconds >= 1) return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    return QStringLiteral("%1 ms").arg(limit.count());
}

std::optional<PresentationFileCheck> CheckPresentationFile(const QByteArray& nativePath, const QString& shown) {
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0) {
        if (errno == EACCES)
            return PresentationFileCheck{PresentationFileProblem::kUnreadable,
                                         QStringLiteral("\"%1\" may not be read.").arg(shown)};
        return PresentationFileCheck{PresentationFileProblem::kMissing,
                                     QStringLiteral("The presentation \"%1\" could not be found.").arg(shown)};
    }
    if (!S_ISREG(info.st_mode)) {
        return PresentationFileCheck{
            PresentationFileProblem::kNotAFile,
            QStringLiteral("\"%1\" could not be opened as a presentation: it is not a file.").arg(shown)};
    }
    // Said as such, not left to LibreOffice's "could not be loaded".
    const int probe = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (probe < 0)
        return PresentationFileCheck{PresentationFileProblem::kUnreadable,
                                     QStringLiteral("\"%1\" may not be read.").arg(shown)};
    ::close(probe);
    // LibreOffice opens an empty file as one blank slide; a movie of that
    // would show nothing of the file.
    if (info.st_size == 0) return PresentationFileCheck{PresentationFileProblem::kEmpty, NoSlidesText(shown)};
    return std::nullopt;
}

int ErrorNumberOf(PresentationFileProblem problem) {
    switch (problem) {
        case PresentationFileProblem::kMissing:
            return kErrFileNotFound;
        case PresentationFileProblem::kUnreadable:
            return kErrPermissionDenied;
        case PresentationFileProblem::kNotAFile:
        case PresentationFileProblem::kEmpty:
            break;
    }
    return kErrPresentationFailed;
}

QString NoSlidesText(const QString& sourcePath) { return sourcePath + QStringLiteral(" has no slides"); }

QString ShortExtension(const QString& path) {
    const qsizetype dot = ExtensionDot(path);
    if (dot < 0 || path.size() - dot > 16) return {};
    return path.mid(dot);
}

}  // namespace orvellis
