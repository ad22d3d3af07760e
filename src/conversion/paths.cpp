#include "conversion/paths.h"

#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"

namespace orvellis {

QString FolderOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {};
    return path.left(slash + 1);
}

QString FileNameOfPath(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

void DeleteFileQuietly(const QString& path, EventPump& pump) {
    pump.Pump();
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
