#pragma once

#include <QString>

#include "filelist/probes.h"

namespace orvellis {

class EventPump;

// The path up to and including its last "/"; "" when it has none.
QString FolderOfPath(const QString& path);
// What follows the last "/"; the whole path when it has none.
QString FileNameOfPath(const QString& path);
// Lets pending events run, then deletes the file; a read-only file is
// removed by force. Failures are ignored.
void DeleteFileQuietly(const QString& path, EventPump& pump);
// Deletes the file even when it is read-only; throws on failure.
void DeleteFileForced(const QString& path);

}  // namespace orvellis
