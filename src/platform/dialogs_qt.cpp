#include "platform/dialogs_qt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace orvellis {
QString ToDisplayLineBreaks(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

MessageAnswer QtDialogs::Message(QWidget* owner, const QString& text, MessageButtons buttons,
                                 MessageIcon icon, const QString& title) {
    QMessageBox box(owner != nullptr ? owner : QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(ToDisplayLineBreaks(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

QString QtDialogs::Input(QWidget* owner, const QString& prompt, const QString& title,
                         const QString& preset) {
    bool ok = false;
    const QString answer = QInputDialog::getText(owner, title, ToDisplayLineBreaks(prompt),
                                                 QLineEdit::Normal, preset, &ok);
    return ok ? answer : QString();
}

QStringList QtDialogs::OpenFiles(QWidget* owner, const FileOpenRequest& request) {
    QFileDialog dialog(owner, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    for (const auto& [description, pattern] : request.filters) filters << description + " (" + pattern + ")";
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

namespace {

// The folder picker as the callback sees it.
class FileDialogPicker : public FolderPicker {
public:
    explicit FileDialogPicker(QFileDialog& dialog) : dialog_(dialog) {}
    void SelectFolder(const QString& path) override {
        if (!path.isEmpty() && QFileInfo(path).isDir()) dialog_.setDirectory(path);
    }
    void SetStatusText(const QString&) override {}  // the picker has no status line

private:
    QFileDialog& dialog_;
};

}  // namespace

QString QtDialogs::PickFolder(QWidget* owner, const QString& prompt, const FolderPickerCallback& callback) {
    QFileDialog dialog(owner, prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::LookIn, prompt);
    FileDialogPicker picker(dialog);
    if (callback) {
        callback(picker, kPickerInitialised, QString());
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                         [&](const QString& path) { callback(picker, kPickerSelectionChanged, path); });
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void QtDialogs::OpenFolderInBrowser(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace orvellis
