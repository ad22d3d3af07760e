#pragma once

#include <QString>
#include <QStringList>

#include "common/error_trap.h"

namespace orvellis {

class EventPump;
class ListControl;

// The entries a file dialog result stands for: one full path as it is, or
// a folder followed by names (NUL between neighbours), each joined to the
// folder and cleaned of doubled separators.
QStringList PathsFromDialogResult(const QString& fileName);
void AddFilesFromDialogResult(ListControl& list, const QString& fileName);

// Appends the files of `folder` (no trailing "/") that match `pattern` and
// pass the folder tests: the name does not begin with "~", the path opens as
// an existing regular file, and its attribute word is not 34 (a hidden file
// the user may write). With a trap, a step that fails is reported under the
// trap's location and the add goes on; without one it is passed over
// quietly. Labels: 120 listing, 122 attribute test, 124 append.
void AddFilesOfFolder(ListControl& list, const QString& folder, const QString& pattern, ErrorTrap* trap);

// Appends the matching files of `folder` and of every folder the scan finds
// below it, folder by folder in the scan's order. Label 118 is the scan;
// the scan's own failures go to `scanReport`.
void AddFolderTree(ListControl& list, const QString& folder, const QString& pattern, EventPump& pump,
                   const ErrorReporter& scanReport, ErrorTrap* trap = nullptr);

// Appends dropped items in order: a file as it is, a folder expanded with
// all its files like AddFolderTree with every name. An item that can no
// longer be examined adds nothing and the rest of the drop goes on.
void AddDroppedPaths(ListControl& list, const QStringList& paths, EventPump& pump, const ErrorReporter& scanReport);

}  // namespace orvellis
