#include "conversion/paths.h"

#include "platform/controls.h"
#include "platform/error.h"
#include "platform/filesystem.h"

namespace orvellis {

QString FolderOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {};
    return path.left(slash + 1);
}

QString FileNameOfPath(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool FolderExists(const QString& path) {
    try {
        return (GetFileAttributes(path) & kAttrDirectory) != 0;
    } catch (const PlatformError&) {
        return false;
    }
}

void DeleteFileQuietly(const QString& path) {
    DoEvents();
    try {
        DeleteFileOrdinary(path);
    } catch (const PlatformError&) {
        try {
            DeleteFileForced(path);
        } catch (const PlatformError&) {
            // A file neither delete can remove stays where it is.
        }
    }
}

void DeleteFileForced(const QString& path) { DeleteFileForce(path); }

}  // namespace orvellis
