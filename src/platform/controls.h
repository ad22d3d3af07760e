#pragma once

#include <QPoint>
#include <QString>

namespace orvellis {

// The file list as the program's logic sees it: entries numbered from 1,
// each nothing but a text, kept in the order they were appended.
class ListControl {
public:
    virtual ~ListControl() = default;
    virtual int Count() const = 0;
    virtual QString Text(int index) const = 0;
    virtual void SetText(int index, const QString& text) = 0;
    virtual void Add(const QString& text) = 0;
    virtual void Remove(int index) = 0;
    virtual void Clear() = 0;
    // 0 when no entry is selected.
    virtual int SelectedIndex() const = 0;
    virtual void Select(int index) = 0;
    virtual void EnsureVisible(int index) = 0;
};

// The progress bar: a value (which may run past the top of the range while
// the encoder is waited for) and the text shown in the bar.
class ProgressControl {
public:
    virtual ~ProgressControl() = default;
    virtual double Value() const = 0;
    virtual void SetValue(double value) = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString& text) = 0;
};

// Pointer shapes of the window; 11 doubles as the window's busy sign.
enum MousePointer : int {
    kPointerDefault = 0,
    kPointerArrow = 1,
    kPointerHourglass = 11,
    kPointerCustom = 99,
};

}  // namespace orvellis
