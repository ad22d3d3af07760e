#pragma once

#include "platform/dialogs.h"

namespace orvellis {

// The real dialogs: QMessageBox, QInputDialog, QFileDialog.
class QtDialogs : public Dialogs {
public:
    MessageAnswer Message(QWidget* owner, const QString& text, MessageButtons buttons, MessageIcon icon,
                          const QString& title) override;
    QString Input(QWidget* owner, const QString& prompt, const QString& title, const QString& preset) override;
    QStringList OpenFiles(QWidget* owner, const FileOpenRequest& request) override;
    QString PickFolder(QWidget* owner, const QString& prompt, const FolderPickerCallback& callback) override;
    bool OpenFolderInBrowser(const QString& folder) override;
    SummaryAnswer Summary(QWidget* owner, const RunSummary& summary, const QString& title) override;
    bool OpenPageInBrowser(const QUrl& page) override;
};

// Qt's message box breaks lines at LF only; our texts use CR LF and lone CR.
QString ToDisplayLineBreaks(const QString& text);

}  // namespace orvellis
