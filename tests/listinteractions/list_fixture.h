#pragma once

#include "support/scripted_dialogs.h"
#include "support/test_services.h"
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join(", ").toStdString() << ']';
}

namespace orvellis::testing {

// The started main window, shown on the offscreen screen, with the hand
// cursor and the drag picture beside a program folder of our own.
class ListFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString programFolder() const { return programDir_->path(); }
    QString CopyResource(const QString& name);

    QWidget* Viewport() const { return form->ListView1->viewport(); }
    void Fill(const QStringList& texts);
    QStringList Texts() const;
    QTreeWidgetItem* Item(int index) const { return form->ListView1->topLevelItem(index - 1); }
    // The middle of an entry, and a point of the empty area below the entries.
    QPoint EntryPoint(int index) const;
    QPoint EmptyPoint() const;
    // Fully inside the visible part of the list.
    bool IsShown(int index) const;

    // Mouse and keys as the user gives them.
    static void Press(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton);
    static void MoveTo(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::NoButton);
    static void Release(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton);
    static void Click(QWidget* w, QPoint p);
    static void DoubleClick(QWidget* w, QPoint p);
    void Key(int qtKey);

    std::unique_ptr<QTemporaryDir> programDir_;
    std::unique_ptr<TestServices> services;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<Form1> form;
    int screenY = 330;  // between the scroll thresholds
};

}  // namespace orvellis::testing
