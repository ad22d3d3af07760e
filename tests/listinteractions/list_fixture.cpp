#include "listinteractions/list_fixture.h"

#include "common/application_title.h"
#include "common/environment.h"
#include "platform/controls.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>

namespace orvellis::testing {

void ListFixture::SetUp() {
    programDir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(programDir_->isValid());
    services = std::make_unique<TestServices>();
    services->programFolder = programDir_->path();
    CopyResource("HAND-M.CUR");
    CopyResource("drag.ico");
    dialogs = &services->dialogs;
    // The LibreOffice check is start-up's last step and not what is tested here.
    services->presentationProgram = ([] { return QStringLiteral("/usr/bin/soffice"); });
    services->screenPointer = ([this] { return QPoint(200, screenY); });
    form = std::make_unique<Form1>(services->Window());
    form->Form_Load();
    ASSERT_TRUE(dialogs->shown.empty());
    form->show();
    QApplication::processEvents();
}

void ListFixture::TearDown() {
    form.reset();
    dialogs = nullptr;
    services.reset();
}

QString ListFixture::CopyResource(const QString& name) {
    const QString target = programFolder() + '/' + name;
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_RESOURCES_DIR "/") + name, target));
    return target;
}

void ListFixture::Fill(const QStringList& texts) {
    for (const QString& t : texts) form->ListView1->Add(t);
    QApplication::processEvents();
}

QStringList ListFixture::Texts() const {
    QStringList out;
    for (int i = 1; i <= form->ListView1->Count(); ++i) out << form->ListView1->Text(i);
    return out;
}

QPoint ListFixture::EntryPoint(int index) const { return form->ListView1->visualItemRect(Item(index)).center(); }

QPoint ListFixture::EmptyPoint() const { return QPoint(40, Viewport()->height() - 4); }

bool ListFixture::IsShown(int index) const {
    return Viewport()->rect().contains(form->ListView1->visualItemRect(Item(index)));
}

namespace {

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

}  // namespace

void ListFixture::Press(QWidget* w, QPoint p, Qt::MouseButton button) {
    SendMouse(w, QEvent::MouseButtonPress, p, button, button);
}

void ListFixture::MoveTo(QWidget* w, QPoint p, Qt::MouseButtons held) {
    SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}

void ListFixture::Release(QWidget* w, QPoint p, Qt::MouseButton button) {
    SendMouse(w, QEvent::MouseButtonRelease, p, button, Qt::NoButton);
}

void ListFixture::Click(QWidget* w, QPoint p) {
    Press(w, p);
    Release(w, p);
}

void ListFixture::DoubleClick(QWidget* w, QPoint p) {
    Press(w, p);
    Release(w, p);
    SendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Release(w, p);
}

void ListFixture::Key(int qtKey) {
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(form->ListView1, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QApplication::sendEvent(form->ListView1, &release);
}

}  // namespace orvellis::testing
