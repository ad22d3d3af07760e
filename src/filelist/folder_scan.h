#pragma once

#include <QString>
#include <QStringList>

#include "common/error_trap.h"

namespace orvellis {

class EventPump;

// Where the folder scan's error reports say they come from.
inline constexpr const char* kFolderScanLocation = "in TalveskTitle2021/08/31.AddFolder.GetSubDirectories2016 ";

// Extends `folders` (each entry a folder path ending in "/") in place with
// every acceptable folder below them, level by level: the next level in
// listing order, then the level below that, and so on. A folder whose
// listing is refused (permission denied, path not found) is taken out of
// the list, so none of its files are ever listed. Folders reached again
// through links are examined once only.
// Lets events run through `pump` as it goes; failures other than folders
// out of reach go to `report` under kFolderScanLocation.
void GetSubDirectories2016(QStringList& folders, bool recurse, EventPump& pump, const ErrorReporter& report);

// True when a name holds a character the scan keeps away from: a control
// character, 127 to 159, "?" or a character the code page cannot represent
// (bytes that were not UTF-8 arrive as U+FFFD).
bool HasUnsafeNameChar(const QString& name);

// Length of a text in characters (code points), the unit of the path limits.
int CharacterCount(const QString& text);

}  // namespace orvellis
