#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

namespace orvellis {

class Dialogs;

// Flags of the file-open dialog that this program uses.
enum CommonDialogFlag : int {
    kCdlReadOnly = 1,
    kCdlAllowMultiselect = 512,
    kCdlExplorer = 524288,
    kCdlLongNames = 2097152,
};

// The window's file-open dialog as its handler configures it: the settings
// are made before each showing, and the result comes back in FileName in
// the classic form: "" when cancelled, the full path of one file, or the
// folder followed by each chosen name, NUL between neighbours.
struct CommonDialog {
    QString FileName;
    int Flags = 0;
    QString DialogTitle;
    // Description|pattern pairs separated by "|", ending with "|".
    QString Filter;
    // Room for the result, in characters (set once with the window).
    int MaxFileSize = 30000;

    // Shows the dialog modally. Throws PlatformError 20476 when the result
    // does not fit MaxFileSize; FileName is then "".
    void ShowOpen(Dialogs& dialogs, QWidget* owner);
};

// The choices of a Filter text as (description, pattern) pairs.
QList<QPair<QString, QString>> ParseDialogFilter(const QString& filter);

// The classic result text for chosen full paths (see CommonDialog).
QString ComposeDialogResult(const QStringList& paths);

}  // namespace orvellis
