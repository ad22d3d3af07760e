#pragma once

#include <QString>

namespace orvellis {

// The path up to and including its last "/"; "" when it has none.
QString FolderOfPath(const QString& path);
// What follows the last "/"; the whole path when it has none.
QString FileNameOfPath(const QString& path);
// True only for an existing folder (with or without a final "/"); never throws.
bool FolderExists(const QString& path);
// Lets pending events run, then deletes the file; a read-only file is
// removed by force. Failures are ignored.
void DeleteFileQuietly(const QString& path);
// Deletes the file even when it is read-only; throws on failure.
void DeleteFileForced(const QString& path);

}  // namespace orvellis
