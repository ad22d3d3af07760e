#pragma once

#include "platform/controls.h"

#include <QProgressBar>
#include <QTreeWidget>

namespace orvellis {

// A one-column report list that never sorts, over QTreeWidget.
class QtListControl : public QTreeWidget, public ListControl {
    Q_OBJECT
public:
    explicit QtListControl(QWidget* parent = nullptr);

    int Count() const override;
    QString Text(int index) const override;
    void SetText(int index, const QString& text) override;
    void Add(const QString& text) override;
    void Remove(int index) override;
    void Clear() override;
    int SelectedIndex() const override;
    void Select(int index) override;
    void EnsureVisible(int index) override;

    // 1-based index of the entry at a point of the viewport, 0 for none.
    int HitTest(const QPoint& viewportPos) const;

signals:
    // An entry is about to leave the list (1-based index), or all entries are.
    void entryRemoving(int index);
    void cleared();

private:
    QTreeWidgetItem* ItemAt(int index) const;
};

// A progress bar that shows any text and keeps a value beyond its range.
class QtProgressControl : public QProgressBar, public ProgressControl {
    Q_OBJECT
public:
    explicit QtProgressControl(QWidget* parent = nullptr);

    double Value() const override { return value_; }
    void SetValue(double value) override;
    QString Text() const override { return text_; }
    void SetText(const QString& text) override;

    QString text() const override { return text_; }

private:
    double value_ = 0;
    QString text_;
};

}  // namespace orvellis
