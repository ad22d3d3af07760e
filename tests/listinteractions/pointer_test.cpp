// The window pointer: the hand over push buttons, the default pointer over
// the other surfaces, and the hourglass that no move replaces.

#include "listinteractions/list_fixture.h"

#include "platform/controls.h"
#include "platform/error.h"
#include "rendering/presentation.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace orvellis::testing {
namespace {

class Pointer : public ListFixture {
protected:
    struct Surface {
        QWidget* widget;
        QPoint point;  // in the widget, clear of its children
        int pointer;   // what a move there leaves
    };
    std::vector<Surface> Surfaces() const {
        const auto centre = [](QWidget* w) { return w->rect().center(); };
        return {
            {form->PushButton1, centre(form->PushButton1), kPointerCustom},
            {form->PushButton2, centre(form->PushButton2), kPointerCustom},
            {form->PushButton3, centre(form->PushButton3), kPointerCustom},
            {form->PushButton4, centre(form->PushButton4), kPointerCustom},
            {form->PushButton5, centre(form->PushButton5), kPointerCustom},
            {form->PushButton7, centre(form->PushButton7), kPointerCustom},
            {form.get(), QPoint(3, 3), kPointerDefault},
            {form->Frame1, QPoint(4, 4), kPointerDefault},
            {form->Frame3, QPoint(4, 4), kPointerDefault},
            {form->Frame4, QPoint(4, 4), kPointerDefault},
            {form->Option1, centre(form->Option1), kPointerDefault},
            {form->Option2, centre(form->Option2), kPointerDefault},
            {form->Text1, centre(form->Text1), kPointerDefault},
            {form->Text2, centre(form->Text2), kPointerDefault},
            {Viewport(), centre(Viewport()), kPointerDefault},
        };
    }
};

TEST_F(Pointer, ButtonsShowTheHandAndEveryOtherSurfaceTheDefault) {
    for (const Surface& s : Surfaces()) {
        SCOPED_TRACE(s.widget->objectName().toStdString());
        // Start from the other shape, so that the move has to change it.
        form->SetMousePointer(s.pointer == kPointerCustom ? kPointerDefault : kPointerCustom);
        MoveTo(s.widget, s.point);
        EXPECT_EQ(form->MousePointer(), s.pointer);
        if (s.pointer == kPointerCustom) {
            EXPECT_EQ(form->cursor().shape(), Qt::BitmapCursor);
            EXPECT_EQ(form->cursor().hotSpot(), QPoint(12, 1));
        } else {
            EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
        }
    }
}

TEST_F(Pointer, TheProgressBarChangesNothing) {
    for (int before : {int(kPointerDefault), int(kPointerCustom), int(kPointerHourglass)}) {
        form->SetMousePointer(before);
        MoveTo(form->ProgressBar1, form->ProgressBar1->rect().center());
        EXPECT_EQ(form->MousePointer(), before);
    }
}

TEST_F(Pointer, NoMoveReplacesTheHourglass) {
    form->SetMousePointer(kPointerHourglass);
    for (const Surface& s : Surfaces()) {
        MoveTo(s.widget, s.point);
        EXPECT_EQ(form->MousePointer(), kPointerHourglass) << s.widget->objectName().toStdString();
    }
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
}

TEST_F(Pointer, HourglassIsKeptDuringAFolderScanAndGivesWayToTheArrowAfterIt) {
    QTemporaryDir tree;
    for (const char* name : {"a/one.ppt", "b/two.ppt", "b/c/three.ppt"}) {
        const QString path = tree.path() + '/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Fill({"/kept/entry.ppt"});
    form->ListView1->Select(1);

    int pumps = 0;
    std::vector<int> seen;
    QStringList listDuringScan;
    services->pump.hook = ([&] {
        ++pumps;
        MoveTo(form->PushButton1, form->PushButton1->rect().center());
        MoveTo(Viewport(), EmptyPoint());
        MoveTo(form->Text1, form->Text1->rect().center());
        Key(Qt::Key_Delete);
        DoubleClick(Viewport(), EmptyPoint());
        form->PushButton4->click();
        seen.push_back(form->MousePointer());
        listDuringScan = Texts();
    });
    dialogs->AnswerInput("ppt");
    dialogs->AnswerFolder(tree.path());
    MoveTo(form->PushButton3, form->PushButton3->rect().center());
    form->PushButton3->click();
    services->pump.hook = {};

    ASSERT_GT(pumps, 0);
    for (int p : seen) EXPECT_EQ(p, kPointerHourglass);
    ASSERT_FALSE(listDuringScan.isEmpty());
    EXPECT_EQ(listDuringScan.first(), "/kept/entry.ppt");  // neither removed nor cleared
    EXPECT_EQ(form->ListView1->Count(), 4);
    // The scan ends with the arrow, though the last move was over a button...
    EXPECT_EQ(form->MousePointer(), kPointerDefault);
    // ...until the next move.
    MoveTo(form->PushButton3, form->PushButton3->rect().center());
    EXPECT_EQ(form->MousePointer(), kPointerCustom);
}

TEST_F(Pointer, HourglassIsKeptDuringARunAndTheArrowComesBackAfterIt) {
    // A presentation that cannot be opened: the run goes through its entry
    // quickly and reports it.
    services->renderer.opener = ([](const QString& path, const QString&) -> std::unique_ptr<PresentationApplication> {
        throw PlatformError(kErrFileNotFound, path + " cannot be opened");
    });
    form->Text2->setText(programFolder());
    Fill({programFolder() + "/talk.ppt"});
    form->ListView1->Select(1);

    std::vector<int> seen;
    int countDuringRun = -1;
    services->pump.hook = ([&] {
        MoveTo(form->PushButton4, form->PushButton4->rect().center());
        MoveTo(Viewport(), EntryPoint(1));
        Key(Qt::Key_Delete);
        form->PushButton4->click();
        seen.push_back(form->MousePointer());
        countDuringRun = form->ListView1->Count();
    });
    MoveTo(form->PushButton2, form->PushButton2->rect().center());
    form->PushButton2->click();
    services->pump.hook = {};
    services->renderer.opener = {};

    ASSERT_FALSE(seen.empty());
    for (int p : seen) EXPECT_EQ(p, kPointerHourglass);
    EXPECT_EQ(countDuringRun, 1);
    // The run ended (with its summary) before the pointer came back.
    EXPECT_TRUE(dialogs->MessageTexts().contains("0 of 1 movie made."))
        << dialogs->MessageTexts().join(" | ").toStdString();
    EXPECT_EQ(form->MousePointer(), kPointerDefault);
    MoveTo(form->PushButton2, form->PushButton2->rect().center());
    EXPECT_EQ(form->MousePointer(), kPointerCustom);
}

TEST_F(Pointer, WithoutTheHandCursorButtonsShowTheDefaultPointer) {
    QFile::remove(programFolder() + "/HAND-M.CUR");
    Form1 plain(services->Window());
    plain.Form_Load();
    plain.show();
    MoveTo(plain.PushButton1, plain.PushButton1->rect().center());
    EXPECT_EQ(plain.MousePointer(), kPointerCustom);
    EXPECT_EQ(plain.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace orvellis::testing
