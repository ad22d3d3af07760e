// Removing, clearing and reordering the entries of the file list.

#include "common/application_title.h"
#include "common/error_trap.h"
#include "platform/error.h"
#include "window/environment_qt.h"
#include "window/form1.h"

#include <QAbstractItemModel>

namespace orvellis {
namespace {

constexpr int kKeyDelete = 46;
// Screen rows above and below which a drag scrolls the list by one entry.
constexpr int kScrollUpBelowY = 305;
constexpr int kScrollDownFromY = 365;

}  // namespace

void Form1::WireEntryDrag() {
    // An entry that leaves the list, by whatever route, can no longer be
    // the dragged one: a later drag must never touch it.
    QAbstractItemModel* model = ListView1->model();
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (parent.isValid()) return;
                for (int row = first; row <= last; ++row) {
                    QTreeWidgetItem* leaving = ListView1->topLevelItem(row);
                    if (leaving == DraggedItem) DraggedItem = nullptr;
                    if (leaving == HoverItem) HoverItem = nullptr;
                }
            });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        DraggedItem = nullptr;
        HoverItem = nullptr;
    });
}

void Form1::ListView1_KeyDown(int keyCode, int) {
    if (keyCode != kKeyDelete) return;
    if (MousePointer() == kPointerHourglass) return;
    if (ListView1->Count() == 0) return;
    const int selected = ListView1->SelectedIndex();
    if (selected > 0) ListView1->Remove(selected);
}

void Form1::ListView1_DblClick() {
    // Wherever the double-click lands, the selected entry goes.
    if (MousePointer() == kPointerHourglass) return;
    if (ListView1->Count() == 0) return;
    const int selected = ListView1->SelectedIndex();
    if (selected > 0) ListView1->Remove(selected);
}

void Form1::PushButton4_Click() {
    ErrorTrap trap = Trap("in Quarnet2021/08/31.Form1.PushButton4_Click ");
    if (trap.Test(100, [&] { return MousePointer() == kPointerHourglass; })) return;
    trap.Do(102, [&] { ListView1->Clear(); });
}

void Form1::ListView1_MouseDown(int, int, int, int) { DragActive = true; }

void Form1::ListView1_ItemClick() {
    // The drag picture is a nicety: without it (missing or unreadable file)
    // the drag works the same under the default pointer.
    try {
        SetListMouseIcon(LoadPointerPicture(s_.programFolder + QStringLiteral("/drag.ico")), true);
    } catch (const PlatformError&) {
        SetListMouseIcon(QCursor(), false);
    }
    SetListMousePointer(kPointerCustom);
    // The list never starts a system drag of its entries (it only accepts
    // files dropped on it), so the mouse drag below is ours alone.
    const int selected = ListView1->SelectedIndex();
    DraggedItem = selected > 0 ? ListView1->topLevelItem(selected - 1) : nullptr;
}

void Form1::ListView1_MouseMove(int, int, int x, int y) {
    ResetPointer_MouseMove();
    if (!DragActive) return;
    // While a run is on (or a folder is being added) the order stays as it
    // is, as removing does: the run takes each entry by its place when its
    // turn comes, and a moved entry would be converted twice or never.
    if (MousePointer() == kPointerHourglass) return;

    const int hoverIndex = ListView1->HitTest(QPoint(x, y));
    HoverItem = hoverIndex > 0 ? ListView1->topLevelItem(hoverIndex - 1) : nullptr;
    if (DraggedItem != nullptr && HoverItem != nullptr && HoverItem->text(0) != DraggedItem->text(0)) {
        const int draggedIndex = ListView1->indexOfTopLevelItem(DraggedItem) + 1;
        const QString draggedText = DraggedItem->text(0);
        ListView1->SetText(draggedIndex, HoverItem->text(0));
        ListView1->SetText(hoverIndex, draggedText);
        ListView1->Select(hoverIndex);
        DraggedItem = ListView1->topLevelItem(hoverIndex - 1);

        // Near the top or the bottom of the screen the list follows the
        // drag by one entry.
        const int screenY = s_.screenPointer().y();
        if (screenY < kScrollUpBelowY && hoverIndex > 1)
            ListView1->EnsureVisible(hoverIndex - 1);
        else if (screenY >= kScrollDownFromY && hoverIndex + 1 <= ListView1->Count())
            ListView1->EnsureVisible(hoverIndex + 1);
    }
    HoverItem = nullptr;
}

void Form1::ListView1_MouseUp(int, int, int, int) {
    DragActive = false;
    SetListMousePointer(kPointerArrow);
}

}  // namespace orvellis
