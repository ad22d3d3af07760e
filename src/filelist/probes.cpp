#include "filelist/probes.h"

#include "platform/filesystem.h"

namespace orvellis {

bool IsExistingFile(const QString& path) { return ProbeExistingFile(path); }

NameArray ListFilesInFolder(const QString& folder, const QString& pattern) {
    constexpr int kInitialCapacity = 100;
    constexpr int kGrowth = 50;

    QString base = folder;
    if (!base.endsWith(u'/')) base += u'/';

    NameArray result;
    QStringList& names = result.names_;
    // The working array keeps the sizes the listing has always used, so the
    // number of growths stays visible to callers and tests.
    names.resize(kInitialCapacity);
    int count = 0;
    for (const QString& name : SearchDirectory(base, pattern, false)) {
        if (!IsExistingFile(base + name)) continue;
        ++count;
        if (count > names.size()) {
            names.resize(names.size() + kGrowth);
            ++result.growths_;
        }
        names[count - 1] = name;
    }
    names.resize(count);
    return result;
}

}  // namespace orvellis
