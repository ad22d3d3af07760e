// Taking entries out: the Delete key, a double-click, and "Clear List".

#include "listinteractions/list_fixture.h"

#include "platform/controls.h"

namespace orvellis::testing {
namespace {

// Tests on ListFixture press keys, click, double-click and press PushButton4, then check the
// list's texts with Texts() or Count() and that dialogs->shown stays empty, so no removal asks or
// tells the user anything. Setting the hourglass pointer puts the form into a busy state in which
// none of these inputs may change the list.
class Removal : public ListFixture {};

TEST_F(Removal, DeleteRemovesTheSelectedEntryAndNoOtherKeyChangesTheList) {
    Fill({"A", "B", "C"});
    Click(Viewport(), EntryPoint(2));
    // Entry 2 stays selected for every key; the key code is streamed so a failure names the key
    // that changed the list.
    for (int key : {int(Qt::Key_Backspace), int(Qt::Key_Insert), int(Qt::Key_A), int(Qt::Key_Space),
                    int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        Key(key);
        EXPECT_EQ(Texts(), QStringList({"A", "B", "C"})) << key;
    }
    Click(Viewport(), EntryPoint(2));
    Key(Qt::Key_Delete);
    EXPECT_EQ(Texts(), QStringList({"A", "C"}));
    EXPECT_TRUE(dialogs->shown.empty());  // no question, no message
}

TEST_F(Removal, DeleteOnAnEmptyListOrWithoutSelectionDoesNothing) {
    Key(Qt::Key_Delete);
    EXPECT_EQ(form->ListView1->Count(), 0);
    Fill({"A", "B"});
    form->ListView1->clearSelection();
    Key(Qt::Key_Delete);
    EXPECT_EQ(Texts(), QStringList({"A", "B"}));
}

TEST_F(Removal, NothingIsRemovedOrClearedWhileBusy) {
    Fill({"A", "B", "C"});
    Click(Viewport(), EntryPoint(1));
    // With the hourglass set, Delete, both double-clicks and the clear button must all leave the
    // three entries in place.
    form->SetMousePointer(kPointerHourglass);
    Key(Qt::Key_Delete);
    DoubleClick(Viewport(), EntryPoint(1));
    DoubleClick(Viewport(), EmptyPoint());
    form->PushButton4->click();
    EXPECT_EQ(Texts(), QStringList({"A", "B", "C"}));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(Removal, DoubleClickRemovesTheSelectedEntryWhereverItLands) {
    Fill({"A", "B", "C"});
    Click(Viewport(), EntryPoint(2));
    DoubleClick(Viewport(), EmptyPoint());  // the empty area below the entries
    EXPECT_EQ(Texts(), QStringList({"A", "C"}));
    // Once "B" is gone, "C" sits at entry 2, so the first click selects it and the double-click
    // removes it.
    DoubleClick(Viewport(), EntryPoint(2));  // its first click selects "C"
    EXPECT_EQ(Texts(), QStringList({"A"}));
    form->ListView1->clearSelection();
    DoubleClick(Viewport(), EmptyPoint());
    EXPECT_EQ(Texts(), QStringList({"A"}));
}

TEST_F(Removal, ClearListEmptiesTheListQuietly) {
    form->PushButton4->click();  // on an empty list: nothing to see
    EXPECT_EQ(form->ListView1->Count(), 0);
    // The duplicate "A" is cleared along with the rest.
    Fill({"A", "B", "A"});
    form->PushButton4->click();
    EXPECT_EQ(form->ListView1->Count(), 0);
    EXPECT_TRUE(dialogs->shown.empty());
}

}  // namespace
}  // namespace orvellis::testing
