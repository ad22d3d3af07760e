#include "platform/controls_qt.h"

#include <QHeaderView>
#include <algorithm>
#include <cmath>

namespace orvellis {

QtListControl::QtListControl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setRootIsDecorated(false);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderLabels({QString()});
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

QTreeWidgetItem* QtListControl::ItemAt(int index) const {
    if (index < 1 || index > topLevelItemCount()) return nullptr;
    return topLevelItem(index - 1);
}

int QtListControl::Count() const { return topLevelItemCount(); }

QString QtListControl::Text(int index) const {
    const QTreeWidgetItem* item = ItemAt(index);
    return item ? item->text(0) : QString();
}

void QtListControl::SetText(int index, const QString& text) {
    if (QTreeWidgetItem* item = ItemAt(index)) item->setText(0, text);
}

void QtListControl::Add(const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    addTopLevelItem(item);
}

void QtListControl::Remove(int index) {
    if (ItemAt(index) == nullptr) return;
    emit entryRemoving(index);
    delete takeTopLevelItem(index - 1);
}

void QtListControl::Clear() {
    emit cleared();
    clear();
}

int QtListControl::SelectedIndex() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return 0;
    return indexOfTopLevelItem(selected.first()) + 1;
}

void QtListControl::Select(int index) {
    if (QTreeWidgetItem* item = ItemAt(index)) {
        setCurrentItem(item);
        item->setSelected(true);
    }
}

void QtListControl::EnsureVisible(int index) {
    if (QTreeWidgetItem* item = ItemAt(index)) scrollToItem(item);
}

int QtListControl::HitTest(const QPoint& viewportPos) const {
    const QTreeWidgetItem* item = itemAt(viewportPos);
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) + 1 : 0;
}

QtProgressControl::QtProgressControl(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    QProgressBar::setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void QtProgressControl::SetValue(double value) {
    value_ = value;
    // The bar can only draw its range; the value itself is kept as given.
    const long shown = std::lround(std::clamp(value, 0.0, 100.0));
    QProgressBar::setValue(static_cast<int>(shown));
}

void QtProgressControl::SetText(const QString& text) {
    text_ = text;
    update();
}

}  // namespace orvellis
