#include "app/application_title.h"

#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orvellis {
namespace {

QString& Title() {
    static QString title = QString::fromLatin1(kProductName);
    return title;
}

QString& Folder() {
    static QString folder;
    return folder;
}

}  // namespace

QString ApplicationTitle() { return Title(); }

void SetApplicationTitleText(const QString& title) {
    Title() = title;
    if (QCoreApplication::instance() != nullptr) QCoreApplication::setApplicationName(title);
}

QString ProgramFolder() {
    if (!Folder().isEmpty()) return Folder();
    QString folder = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath()
                                                             : QDir::currentPath();
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder;
}

void SetProgramFolder(const QString& folder) { Folder() = folder; }

void ShowNotice(const QString& text) {
    CurrentDialogs().Message(nullptr, text, MessageButtons::Ok, MessageIcon::None, ApplicationTitle());
}

}  // namespace orvellis
