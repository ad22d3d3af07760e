#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace orvellis {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Exclamation };
enum class MessageAnswer { Ok, Yes, No };

// The box that ends a run: what it came to and where to look.
struct RunSummary {
    QString text;     // the headline ("Done." when every movie was made)
    QString details;  // how many were made, which failed and why, where they are
    bool failed = false;
    QString folder;  // offered as "Open folder"; empty: not offered
    QString page;    // offered as "Open page"; empty: not offered
};
enum class SummaryAnswer { Close, OpenFolder, OpenPage };

// What the file-open dialog is asked to show.
struct FileOpenRequest {
    QString title;
    // Choices of the file-type box as (description, pattern) pairs; the
    // first one is in force when the dialog opens.
    QList<QPair<QString, QString>> filters;
    bool multiSelect = true;
};

// The folder picker lets its owner react while it is open: once when it has
// been set up (kPickerInitialised) and whenever the highlighted folder
// changes (kPickerSelectionChanged).
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual void SelectFolder(const QString& path) = 0;
    virtual void SetStatusText(const QString& text) = 0;
};
inline constexpr int kPickerInitialised = 1;
inline constexpr int kPickerSelectionChanged = 2;
using FolderPickerCallback = std::function<int(FolderPicker& picker, int message, const QString& highlighted)>;

// Every dialog the program shows goes through this service, so tests can
// answer them from a script and see what was shown.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual MessageAnswer Message(QWidget* owner, const QString& text, MessageButtons buttons, MessageIcon icon,
                                  const QString& title) = 0;

    // Returns the answer, or "" when the user cancelled.
    virtual QString Input(QWidget* owner, const QString& prompt, const QString& title, const QString& preset) = 0;

    // The chosen files as full paths, in the order the user chose them;
    // empty when cancelled. A typed name need not exist.
    virtual QStringList OpenFiles(QWidget* owner, const FileOpenRequest& request) = 0;

    // The chosen folder, or "" when cancelled.
    virtual QString PickFolder(QWidget* owner, const QString& prompt, const FolderPickerCallback& callback) = 0;

    // Shows a folder in the desktop's file browser; false when nothing on
    // the machine could be asked to show it.
    virtual bool OpenFolderInBrowser(const QString& folder) = 0;

    // The summary of a run, with its buttons; the one the user pressed.
    virtual SummaryAnswer Summary(QWidget* owner, const RunSummary& summary, const QString& title) = 0;

    // Opens a web page in the desktop's default browser; false when
    // nothing on the machine could be asked to.
    virtual bool OpenPageInBrowser(const QUrl& page) = 0;
};

}  // namespace orvellis
