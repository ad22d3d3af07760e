// The main window as the user sees it: real widgets on the offscreen platform.

#include "support/test_services.h"
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QHeaderView>

namespace orvellis {
namespace {

QRect Geometry(const QWidget* w) { return w->geometry(); }

TEST(Form1Layout, FixedSizeWindowWithMinimizeButNoMaximize) {
    testing::TestServices services;
    Form1 form(services.Window());
    // The drawing's window, with one row more below the bar.
    EXPECT_EQ(form.size(), QSize(536, 535));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form.windowTitle(), "Form1");  // start-up puts the product name in
}

TEST(Form1Layout, ControlsSitWhereTheDrawingPutsThem) {
    testing::TestServices services;
    Form1 form(services.Window());
    struct Row {
        QWidget* w;
        QRect rect;
        QWidget* parent;
    } rows[] = {
        {form.ListView1, {8, 8, 520, 169}, &form},
        {form.PushButton1, {8, 183, 256, 27}, &form},
        {form.PushButton3, {272, 183, 256, 27}, &form},
        {form.PushButton4, {8, 217, 256, 27}, &form},
        {form.PushButton5, {272, 217, 256, 27}, &form},
        {form.Frame1, {8, 247, 520, 51}, &form},
        {form.Text1, {16, 20, 489, 22}, form.Frame1},
        {form.Frame3, {8, 302, 520, 121}, &form},
        {form.Frame4, {32, 34, 456, 54}, form.Frame3},
        {form.Text2, {16, 20, 378, 23}, form.Frame4},
        {form.PushButton7, {400, 20, 40, 23}, form.Frame4},
        {form.Option1, {16, 20, 241, 17}, form.Frame3},
        {form.Option2, {16, 94, 241, 17}, form.Frame3},
        {form.PushButton2, {8, 431, 520, 27}, &form},
        {form.ProgressBar1, {8, 466, 520, 27}, &form},
        // The row added below everything the drawing has.
        {form.OptionsButton, {8, 499, 256, 27}, &form},
        {form.StopButton, {272, 499, 256, 27}, &form},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Geometry(r.w), r.rect) << r.w->objectName().toStdString();
        EXPECT_EQ(r.w->parentWidget(), r.parent) << r.w->objectName().toStdString();
    }
}

TEST(Form1Layout, CaptionsAndTexts) {
    testing::TestServices services;
    Form1 form(services.Window());
    EXPECT_EQ(form.PushButton1->text(), "Add PowerPoint File(s)");
    EXPECT_EQ(form.PushButton3->text(), "Add All File(s) In Folder");
    EXPECT_EQ(form.PushButton2->text(), "Start Converting");
    EXPECT_EQ(form.PushButton4->text(), "Clear List");
    EXPECT_EQ(form.PushButton5->text(), "Load Sample/Example Files");
    EXPECT_EQ(form.PushButton7->text(), "...");
    EXPECT_EQ(form.Frame1->title(), "Delay Between Slides (In Seconds)");
    EXPECT_EQ(form.Frame3->title(), "Save Option");
    EXPECT_EQ(form.Frame4->title(), "");
    EXPECT_EQ(form.Option1->text(), "Save results to this folder:");
    EXPECT_EQ(form.Option2->text(), "Save results in folder of original file");
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_FALSE(form.Option2->isChecked());
    EXPECT_EQ(form.Text1->text(), "");
    EXPECT_EQ(form.Text2->text(), "");
    EXPECT_EQ(form.ListView1->toolTip(),
              "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
              "window to reveal full names.");
    EXPECT_EQ(form.ListView1->Count(), 0);
    EXPECT_EQ(form.ListView1->columnCount(), 1);
    EXPECT_FALSE(form.ListView1->isSortingEnabled());
    EXPECT_TRUE(form.ListView1->viewport()->acceptDrops());
}

TEST(Form1Layout, ProgressBarShowsItsTextInTheBar) {
    testing::TestServices services;
    Form1 form(services.Window());
    EXPECT_EQ(form.ProgressBar1->minimum(), 0);
    EXPECT_EQ(form.ProgressBar1->maximum(), 100);
    EXPECT_EQ(form.ProgressBar1->Value(), 0);
    EXPECT_TRUE(form.ProgressBar1->isTextVisible());
    EXPECT_EQ(form.ProgressBar1->text(), "Progress Bar");
    form.ProgressBar1->SetText("Processing: talk.ppt");
    form.ProgressBar1->SetValue(123);  // runs past the range while waiting
    EXPECT_EQ(form.ProgressBar1->text(), "Processing: talk.ppt");
    EXPECT_EQ(form.ProgressBar1->Value(), 123);
    EXPECT_EQ(form.ProgressBar1->value(), 100);
}

TEST(Form1Layout, FontsAreBoldArialOrItsMetricTwin) {
    testing::TestServices services;
    Form1 form(services.Window());
    for (QWidget* w :
         std::initializer_list<QWidget*>{form.ListView1, form.Text1, form.Text2, form.Frame1, form.Option1}) {
        EXPECT_TRUE(w->font().bold()) << w->objectName().toStdString();
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), 9.0) << w->objectName().toStdString();
        EXPECT_EQ(w->font().family(), "Arial");
    }
    for (QPushButton* b :
         {form.PushButton1, form.PushButton2, form.PushButton3, form.PushButton4, form.PushButton5, form.PushButton7}) {
        EXPECT_TRUE(b->font().bold());
        EXPECT_DOUBLE_EQ(b->font().pointSizeF(), 11.25) << b->objectName().toStdString();
    }
    // fontconfig resolves Arial to a metric-compatible face.
    const QString real = QFontInfo(form.PushButton1->font()).family();
    EXPECT_TRUE(real == "Arial" || real == "Liberation Sans") << real.toStdString();
}

TEST(Form1Layout, TabOrderFollowsTheDrawing) {
    testing::TestServices services;
    Form1 form(services.Window());
    const std::vector<QWidget*> expected = {form.ListView1,   form.Text1,       form.PushButton1, form.PushButton3,
                                            form.PushButton2, form.PushButton4, form.PushButton5, form.Option2,
                                            form.Option1,     form.Text2,       form.PushButton7};
    QWidget* w = expected.front();
    for (std::size_t i = 1; i < expected.size(); ++i) {
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || w == form.ListView1->viewport());
        EXPECT_EQ(w, expected[i]) << "after " << expected[i - 1]->objectName().toStdString() << " came "
                                  << w->objectName().toStdString();
    }
}

TEST(Form1Layout, OptionButtonsCanBothBeOff) {
    testing::TestServices services;
    Form1 form(services.Window());
    Form1::SetOptionValue(form.Option1, false);
    EXPECT_FALSE(form.Option1->isChecked());
    EXPECT_FALSE(form.Option2->isChecked());
    Form1::SetOptionValue(form.Option2, true);
    EXPECT_TRUE(form.Option2->isChecked());
    Form1::SetOptionValue(form.Option1, true);
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_FALSE(form.Option2->isChecked());
}

}  // namespace
}  // namespace orvellis
