/*
 * Gives the title, the program folder and a plain OK notice captioned with that title.
 */
#include "common/application_title.h"

#include "common/environment.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>

namespace orvellis {

QString ApplicationTitle() { return ApplicationTitleFor(QString::fromLatin1(kProductName)); }

QString ProgramFolder() {
    // Without an application object the current folder is used instead. Trailing slashes are cut,
    // but the loop stops at one character, so a lone "/" is kept.
    QString folder =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder;
}

void ShowNotice(Dialogs& dialogs, const QString& text, QWidget* owner) {
    dialogs.Message(owner, text, MessageButtons::Ok, MessageIcon::None, ApplicationTitle());
}

}  // namespace orvellis
