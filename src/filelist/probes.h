#pragma once

#include <QString>
#include <QStringList>

namespace orvellis {

// Names found in one folder, numbered from 1. An empty result has upper
// bound 0, so a loop from 1 to UpperBound() does nothing.
class NameArray {
public:
    int UpperBound() const { return static_cast<int>(names_.size()); }
    const QString& operator[](int index) const { return names_[index - 1]; }
    const QStringList& names() const { return names_; }

private:
    friend NameArray ListFilesInFolder(const QString& folder, const QString& pattern);
    QStringList names_;
};

// True when the path opens as an existing regular file.
bool IsExistingFile(const QString& path);

// The names in `folder` (with or without a trailing "/") that match the
// wildcard pattern and pass IsExistingFile, in the directory search's
// order. A folder that cannot be read throws PlatformError.
NameArray ListFilesInFolder(const QString& folder, const QString& pattern);

// True only for an existing folder (with or without a final "/"); never throws.
bool FolderExists(const QString& path);

}  // namespace orvellis
