#include "filelist/probes.h"

#include "platform/error.h"
#include "platform/filesystem.h"

namespace orvellis {

bool IsExistingFile(const QString& path) { return ProbeExistingFile(path); }

NameArray ListFilesInFolder(const QString& folder, const QString& pattern) {
    QString base = folder;
    if (!base.endsWith(u'/')) base += u'/';

    NameArray result;
    for (const QString& name : SearchDirectory(base, pattern, false)) {
        if (IsExistingFile(base + name)) result.names_.append(name);
    }
    return result;
}

bool FolderExists(const QString& path) {
    try {
        return (GetFileAttributes(path) & kAttrDirectory) != 0;
    } catch (const PlatformError&) {
        return false;
    }
}

}  // namespace orvellis
