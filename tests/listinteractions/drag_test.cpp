// Reordering entries by dragging one over the others.

#include "listinteractions/list_fixture.h"

#include "platform/controls.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>

namespace orvellis::testing {
namespace {

class Drag : public ListFixture {
protected:
    // Presses on entry `from` and moves over the entries of `path` one by
    // one with the button held, checking the list after each step.
    void DragAcross(int from, const std::vector<std::pair<int, QStringList>>& path,
                    Qt::MouseButton button = Qt::LeftButton) {
        Press(Viewport(), EntryPoint(from), button);
        for (const auto& [over, expected] : path) {
            MoveTo(Viewport(), EntryPoint(over), button);
            EXPECT_EQ(Texts(), expected) << "over entry " << over;
            // The selection follows the dragged text.
            EXPECT_EQ(form->ListView1->SelectedIndex(), over);
            EXPECT_EQ(form->DraggedItem, Item(over));
            EXPECT_EQ(form->HoverItem, nullptr);
        }
        Release(Viewport(), EntryPoint(path.back().first), button);
    }
};

TEST_F(Drag, TheFirstEntryCrossingTheOthersEndsLast) {
    Fill({"A", "B", "C", "D"});
    DragAcross(1, {{2, {"B", "A", "C", "D"}}, {3, {"B", "C", "A", "D"}}, {4, {"B", "C", "D", "A"}}});
    EXPECT_FALSE(form->DragActive);
}

// While the hourglass shows (a run, a folder being added) nothing moves,
// as nothing is removed.
TEST_F(Drag, NothingMovesWhileTheHourglassShows) {
    Fill({"A", "B", "C", "D"});
    form->SetMousePointer(kPointerHourglass);
    Press(Viewport(), EntryPoint(1), Qt::LeftButton);
    for (const int over : {2, 3, 4}) {
        MoveTo(Viewport(), EntryPoint(over), Qt::LeftButton);
        EXPECT_EQ(Texts(), (QStringList{"A", "B", "C", "D"})) << "over entry " << over;
    }
    Release(Viewport(), EntryPoint(4), Qt::LeftButton);
    form->SetMousePointer(kPointerDefault);
    DragAcross(1, {{2, {"B", "A", "C", "D"}}});
}

TEST_F(Drag, AJumpFromTheFirstOntoTheFourthSwapsJustThoseTwo) {
    Fill({"A", "B", "C", "D"});
    DragAcross(1, {{4, {"D", "B", "C", "A"}}});
}

TEST_F(Drag, ARightButtonPressDragsAsTheLeftDoes) {
    Fill({"A", "B", "C", "D"});
    DragAcross(1, {{2, {"B", "A", "C", "D"}}, {3, {"B", "C", "A", "D"}}}, Qt::RightButton);
}

TEST_F(Drag, EntriesWithTheSameTextNeverChangePlaces) {
    Fill({"X", "X", "B"});
    Press(Viewport(), EntryPoint(1));
    MoveTo(Viewport(), EntryPoint(2), Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList({"X", "X", "B"}));
    EXPECT_EQ(form->ListView1->SelectedIndex(), 1);
    EXPECT_EQ(form->DraggedItem, Item(1));
    MoveTo(Viewport(), EntryPoint(3), Qt::LeftButton);  // a different text swaps
    EXPECT_EQ(Texts(), QStringList({"B", "X", "X"}));
    Release(Viewport(), EntryPoint(3));
}

TEST_F(Drag, MovesWithoutAPressOrAfterTheReleaseDragNothing) {
    Fill({"A", "B", "C"});
    MoveTo(Viewport(), EntryPoint(1));
    MoveTo(Viewport(), EntryPoint(3));
    Click(Viewport(), EntryPoint(1));
    MoveTo(Viewport(), EntryPoint(2));
    EXPECT_EQ(Texts(), QStringList({"A", "B", "C"}));
}

TEST_F(Drag, ThePressOnTheEmptyAreaDragsTheEntryClickedLast) {
    Fill({"A", "B", "C"});
    Click(Viewport(), EntryPoint(1));
    Press(Viewport(), EmptyPoint());
    MoveTo(Viewport(), EntryPoint(3), Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList({"C", "B", "A"}));
    Release(Viewport(), EntryPoint(3));
}

TEST_F(Drag, TheListShowsTheDragPictureUntilTheReleaseAndThenTheArrow) {
    Fill({"A", "B"});
    const int before = form->ListMousePointer();
    // A press and release where there is no entry: no entry click.
    Press(Viewport(), EmptyPoint());
    EXPECT_TRUE(form->DragActive);
    EXPECT_EQ(form->ListMousePointer(), before);
    EXPECT_EQ(form->DraggedItem, nullptr);
    Release(Viewport(), EmptyPoint());
    EXPECT_FALSE(form->DragActive);
    EXPECT_EQ(form->ListMousePointer(), kPointerArrow);
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);

    Press(Viewport(), EntryPoint(1));
    EXPECT_EQ(form->ListMousePointer(), kPointerCustom);
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(Viewport()->cursor().pixmap().size(), QSize(32, 32));
    Release(Viewport(), EntryPoint(1));
    EXPECT_EQ(form->ListMousePointer(), kPointerArrow);
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Drag, AMissingOrBrokenDragPictureNeverStopsTheDrag) {
    const QString picture = programFolder() + "/drag.ico";
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "missing");
        QFile::remove(picture);
        if (broken) {
            QFile file(picture);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        form->ListView1->Clear();
        Fill({"A", "B"});
        Press(Viewport(), EntryPoint(1));
        EXPECT_EQ(form->ListMousePointer(), kPointerCustom);
        EXPECT_NE(Viewport()->cursor().shape(), Qt::BitmapCursor);
        MoveTo(Viewport(), EntryPoint(2), Qt::LeftButton);
        EXPECT_EQ(Texts(), QStringList({"B", "A"}));
        Release(Viewport(), EntryPoint(2));
        EXPECT_TRUE(dialogs->shown.empty());
    }
}

TEST_F(Drag, ARemovedEntryIsNeverDraggedAgain) {
    // Removed with Delete, with a double-click, and by "Clear List".
    enum How { ByDelete, ByDoubleClick, ByClear };
    for (How how : {ByDelete, ByDoubleClick, ByClear}) {
        SCOPED_TRACE(how);
        form->ListView1->Clear();
        Fill({"A", "B", "C"});
        switch (how) {
            case ByDelete:
                Click(Viewport(), EntryPoint(1));
                Key(Qt::Key_Delete);
                break;
            case ByDoubleClick:
                DoubleClick(Viewport(), EntryPoint(1));
                break;
            case ByClear:
                Click(Viewport(), EntryPoint(1));
                form->PushButton4->click();
                Fill({"B", "C"});
                break;
        }
        ASSERT_EQ(Texts(), QStringList({"B", "C"}));
        EXPECT_EQ(form->DraggedItem, nullptr);
        Press(Viewport(), EmptyPoint());
        MoveTo(Viewport(), EntryPoint(1), Qt::LeftButton);
        MoveTo(Viewport(), EntryPoint(2), Qt::LeftButton);
        Release(Viewport(), EntryPoint(2));
        EXPECT_EQ(Texts(), QStringList({"B", "C"}));
    }
}

class DragScroll : public ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        QStringList many;
        for (int i = 1; i <= 30; ++i) many << QStringLiteral("/talks/%1.ppt").arg(i);
        Fill(many);
    }
    int Last() const { return form->ListView1->Count(); }
};

TEST_F(DragScroll, HighOnTheScreenTheEntryAboveComesIntoView) {
    struct Case {
        int y;
        bool scrolls;
    } cases[] = {{0, true}, {304, true}, {305, false}, {330, false}, {364, false}, {900, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        form->ListView1->scrollToItem(Item(2), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        ASSERT_FALSE(IsShown(1));
        ASSERT_TRUE(IsShown(3));
        screenY = c.y;
        Press(Viewport(), EntryPoint(3));
        MoveTo(Viewport(), EntryPoint(2), Qt::LeftButton);
        Release(Viewport(), EntryPoint(2));
        EXPECT_EQ(form->ListView1->Text(2), "/talks/3.ppt");  // the swap happened
        EXPECT_EQ(IsShown(1), c.scrolls);
        // Put the entries back for the next case.
        form->ListView1->SetText(2, "/talks/2.ppt");
        form->ListView1->SetText(3, "/talks/3.ppt");
    }
}

TEST_F(DragScroll, LowOnTheScreenTheEntryBelowComesIntoView) {
    struct Case {
        int y;
        bool scrolls;
    } cases[] = {{330, false}, {364, false}, {365, true}, {2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        form->ListView1->scrollToItem(Item(Last() - 1), QAbstractItemView::PositionAtBottom);
        QApplication::processEvents();
        ASSERT_FALSE(IsShown(Last()));
        ASSERT_TRUE(IsShown(Last() - 2));
        screenY = c.y;
        Press(Viewport(), EntryPoint(Last() - 2));
        MoveTo(Viewport(), EntryPoint(Last() - 1), Qt::LeftButton);
        Release(Viewport(), EntryPoint(Last() - 1));
        EXPECT_EQ(form->ListView1->Text(Last() - 1), QStringLiteral("/talks/%1.ppt").arg(Last() - 2));
        EXPECT_EQ(IsShown(Last()), c.scrolls);
        form->ListView1->SetText(Last() - 1, QStringLiteral("/talks/%1.ppt").arg(Last() - 1));
        form->ListView1->SetText(Last() - 2, QStringLiteral("/talks/%1.ppt").arg(Last() - 2));
    }
}

TEST_F(DragScroll, NothingScrollsPastTheEnds) {
    // Over the last entry low on the screen, and over the first high up.
    form->ListView1->scrollToBottom();
    QApplication::processEvents();
    const int bottom = form->ListView1->verticalScrollBar()->value();
    screenY = 365;
    Press(Viewport(), EntryPoint(Last() - 1));
    MoveTo(Viewport(), EntryPoint(Last()), Qt::LeftButton);
    Release(Viewport(), EntryPoint(Last()));
    EXPECT_EQ(form->ListView1->Text(Last()), QStringLiteral("/talks/%1.ppt").arg(Last() - 1));
    EXPECT_EQ(form->ListView1->verticalScrollBar()->value(), bottom);

    form->ListView1->scrollToTop();
    QApplication::processEvents();
    screenY = 304;
    Press(Viewport(), EntryPoint(2));
    MoveTo(Viewport(), EntryPoint(1), Qt::LeftButton);
    Release(Viewport(), EntryPoint(1));
    EXPECT_EQ(form->ListView1->Text(1), "/talks/2.ppt");
    EXPECT_EQ(form->ListView1->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace orvellis::testing
