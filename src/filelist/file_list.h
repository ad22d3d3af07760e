#pragma once

#include <QString>

namespace orvellis {

class ListControl;

// Appends one entry at the end of the list; the text is the full path.
void AppendEntry(ListControl& list, const QString& path);

// Collapses doubled separators in one left-to-right pass ("//" -> "/",
// so "///" becomes "//"). A path that starts with a run of separators comes
// back starting with exactly one.
QString CollapsePathSlashes(const QString& path);

// True when some entry's text equals the path exactly (case counts).
bool IsInFileList(const ListControl& list, const QString& path);

}  // namespace orvellis
