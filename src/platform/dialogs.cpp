#include "platform/dialogs.h"

#include <cstdio>

namespace orvellis {
namespace {

// Used only when no front end installed its dialogs: messages go to
// stderr and every question is answered as cancelled.
class StderrDialogs : public Dialogs {
public:
    MessageAnswer Message(QWidget*, const QString& text, MessageButtons buttons, MessageIcon,
                          const QString& title) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(QString(text).replace('\r', '\n')));
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
    QString Input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFiles(QWidget*, const FileOpenRequest&) override { return {}; }
    QString PickFolder(QWidget*, const QString&, const FolderPickerCallback&) override { return {}; }
    void OpenFolderInBrowser(const QString&) override {}
};

Dialogs*& Installed() {
    static Dialogs* dialogs = nullptr;
    return dialogs;
}

}  // namespace

Dialogs& CurrentDialogs() {
    static StderrDialogs fallback;
    return Installed() != nullptr ? *Installed() : fallback;
}

void InstallDialogs(Dialogs* dialogs) { Installed() = dialogs; }

}  // namespace orvellis
