#pragma once

#include "platform/dialogs.h"

#include <QString>

class QWidget;

namespace orvellis {

// Lets the user pick a folder, starting on `startFolder` (empty: wherever
// the picker starts by itself). Returns the folder without a trailing "/"
// (the root stays "/"), or "" when the user cancelled.
QString BrowseForFolder(Dialogs& dialogs, QWidget* owner, const QString& prompt, const QString& startFolder);

// Called by the picker while it is open. When the picker is ready it is
// moved to `startFolder` (the text up to its first NUL); nothing else the
// user could see happens. Always 0; failures inside are ignored.
int BrowseCallback(FolderPicker& picker, int message, const QString& highlighted, const QString& startFolder);

}  // namespace orvellis
