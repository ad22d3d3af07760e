#include "common/environment.h"

#include "common/application_title.h"
#include "platform/error.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace orvellis {
namespace {

QString SystemSpecialFolder(int folder) {
    if (folder != kSpecialFolderDesktop) return {};
    QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

constexpr qsizetype kMaxTitleLength = 40;

}  // namespace

bool EnsurePowerPointInstalled(Dialogs& dialogs, const QString& programPath) {
    if (!programPath.isEmpty()) return true;
    ShowNotice(dialogs, QString::fromLatin1(kPresentationMissingMessage));
    return false;
}

QString GetSpecialFolderPath(int folder) { return SystemSpecialFolder(folder); }

QString GetDesktopFolder() { return DesktopFolderFrom(GetSpecialFolderPath(kSpecialFolderDesktop)); }

QString DesktopFolderFrom(const QString& desktopPath) {
    if (desktopPath.isEmpty()) throw PlatformError(kErrInvalidArgument, DescriptionOf(kErrInvalidArgument));
    return desktopPath + '/';
}

bool FileExists(const QString& path) {
    // A character the file system's encoding cannot carry names no file.
    if (path.isEmpty() || path.contains(QChar::ReplacementCharacter)) return false;
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

QString ApplicationTitleFor(const QString& productName) {
    QString title = productName;
    // A one-word name stays whole: there is nothing sensible to cut.
    if (!title.contains(' ')) return title;
    do {
        const qsizetype lastSpace = title.lastIndexOf(' ');
        if (lastSpace < 0) break;  // only the first word is left; keep it
        title.truncate(lastSpace);
    } while (title.size() > kMaxTitleLength);
    return title;
}

void SetApplicationTitle() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::setApplicationName(ApplicationTitle());
}

int DrawHomePageNumber(int secondsSinceMidnight) {
    std::mt19937 generator(static_cast<std::mt19937::result_type>(secondsSinceMidnight));
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    // Some library versions can round a draw up to 1.0; keep to 1..100.
    return std::min(static_cast<int>(fraction(generator) * 100) + 1, 100);
}

bool HomePageDue(int secondsSinceMidnight) { return DrawHomePageNumber(secondsSinceMidnight) == 7; }

}  // namespace orvellis
