#include "platform/dialogs_qt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace orvellis {
QString ToDisplayLineBreaks(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

MessageAnswer QtDialogs::Message(QWidget* owner, const QString& text, MessageButtons buttons, MessageIcon icon,
                                 const QString& title) {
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

QString QtDialogs::Input(QWidget* owner, const QString& prompt, const QString& title, const QString& preset) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(owner, title, ToDisplayLineBreaks(prompt), QLineEdit::Normal, preset, &ok);
    return ok ? answer : QString();
}

namespace {

// The open dialog of "Add PowerPoint File(s)": several files at once, and
// a typed name is taken as it is even when no such file exists. Qt's
// ExistingFiles mode refuses such names (the Open button stays grey), so
// the dialog runs in AnyFile mode with multi-selection in its views and
// takes every chosen name itself.
class OpenFilesDialog : public QFileDialog {
public:
    OpenFilesDialog(QWidget* owner, const QString& title, bool multiSelect) : QFileDialog(owner, title) {
        setAcceptMode(QFileDialog::AcceptOpen);
        setOption(QFileDialog::DontUseNativeDialog, true);
        // Shows "All Files (*.*)" without the pattern Qt really uses.
        setOption(QFileDialog::HideNameFilterDetails, true);
        setFileMode(QFileDialog::AnyFile);
        if (multiSelect) {
            for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
                if (view->objectName() == QLatin1String("listView") || view->objectName() == QLatin1String("treeView"))
                    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            }
        }
    }

    const QStringList& chosen() const { return chosen_; }

    void accept() override {
        const QStringList files = ChosenFiles();
        if (files.isEmpty()) return;
        // One folder (or "..") opens that folder, as in any file dialog.
        if (files.size() == 1 && (QFileInfo(files.first()).isDir() || files.first().endsWith(QLatin1String("/..")))) {
            QFileDialog::accept();
            return;
        }
        QStringList taken;
        for (const QString& file : files)
            if (!QFileInfo(file).isDir()) taken.append(QDir::cleanPath(file));
        if (taken.isEmpty()) return;
        chosen_ = taken;
        QDialog::accept();
    }

private:
    // What the name box says, when it says anything: one name, or several
    // in double quotes. Qt's own reading drops typed names of missing files
    // as soon as one of them exists, so the box is read here.
    QStringList ChosenFiles() const {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = edit != nullptr ? edit->text() : QString();
        if (text.isEmpty()) return selectedFiles();
        QStringList names;
        if (text.contains(u'"')) {
            static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
            for (auto it = quoted.globalMatch(text); it.hasNext();) {
                const QString name = it.next().captured(1);
                if (!name.isEmpty()) names.append(name);
            }
        } else {
            names.append(text);
        }
        QStringList paths;
        const QString folder = directory().absolutePath();
        for (const QString& name : names) {
            if (name.startsWith(u'/')) {
                paths.append(name);
            } else if (name.startsWith(QLatin1String("~/"))) {
                paths.append(QDir::homePath() + name.mid(1));
            } else {
                paths.append(folder + u'/' + name);
            }
        }
        return paths;
    }

    QStringList chosen_;
};

// Qt's filter text for one choice: the description as shown, then the
// patterns Qt matches with in the last parentheses. "*.*" means every name
// here, with or without a dot, which Qt spells "*".
QString QtNameFilter(const QString& description, const QString& pattern) {
    QStringList patterns;
    for (const QString& p : pattern.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = p.trimmed();
        patterns.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    return description + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

}  // namespace

QStringList QtDialogs::OpenFiles(QWidget* owner, const FileOpenRequest& request) {
    OpenFilesDialog dialog(owner, request.title, request.multiSelect);
    QStringList filters;
    for (const auto& [description, pattern] : request.filters) filters << QtNameFilter(description, pattern);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.chosen();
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

bool QtDialogs::OpenFolderInBrowser(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

SummaryAnswer QtDialogs::Summary(QWidget* owner, const RunSummary& summary, const QString& title) {
    QMessageBox box(owner != nullptr ? owner : QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(summary.text);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(summary.details);
    box.setIcon(summary.failed ? QMessageBox::Warning : QMessageBox::NoIcon);
    QPushButton* folder =
        summary.folder.isEmpty() ? nullptr : box.addButton(QStringLiteral("Open folder"), QMessageBox::ActionRole);
    QPushButton* page =
        summary.page.isEmpty() ? nullptr : box.addButton(QStringLiteral("Open page"), QMessageBox::ActionRole);
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    box.exec();
    if (box.clickedButton() != nullptr && box.clickedButton() == folder) return SummaryAnswer::OpenFolder;
    if (box.clickedButton() != nullptr && box.clickedButton() == page) return SummaryAnswer::OpenPage;
    return SummaryAnswer::Close;
}

bool QtDialogs::OpenPageInBrowser(const QUrl& page) {
    // The desktop's handler of web pages: through the portal where there is
    // one, xdg-open otherwise.
    return QDesktopServices::openUrl(page);
}

}  // namespace orvellis
