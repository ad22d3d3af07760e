#pragma once

#include "platform/controls.h"

#include <QStringList>

namespace orvellis {

// The file list without a window (the command-line front end, tests):
// entries in memory, nothing selected.
class MemoryList : public ListControl {
public:
    int Count() const override { return static_cast<int>(entries_.size()); }
    QString Text(int index) const override { return index >= 1 && index <= Count() ? entries_[index - 1] : QString(); }
    void SetText(int index, const QString& text) override {
        if (index >= 1 && index <= Count()) entries_[index - 1] = text;
    }
    void Add(const QString& text) override { entries_.append(text); }
    void Remove(int index) override {
        if (index >= 1 && index <= Count()) entries_.removeAt(index - 1);
    }
    void Clear() override { entries_.clear(); }
    int SelectedIndex() const override { return 0; }
    void Select(int) override {}
    void EnsureVisible(int) override {}

    const QStringList& entries() const { return entries_; }

private:
    QStringList entries_;
};

}  // namespace orvellis
