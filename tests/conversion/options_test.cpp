// The delay box and the save options, on the real window offscreen.

#include "support/scripted_dialogs.h"
#include "support/test_services.h"
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

namespace orvellis {
namespace {

class OptionsTest : public ::testing::Test {
protected:
    testing::TestServices services_;
};

TEST_F(OptionsTest, ClickingEitherOptionStoresBothAndSwitchesTheFolderBox) {
    Form1 form(services_.Window());
    form.show();
    QTest::mouseClick(form.Option2, Qt::LeftButton);
    EXPECT_TRUE(form.Option2->isChecked());
    EXPECT_EQ(services_.storedSettings.Get("Option1"), "False");
    EXPECT_EQ(services_.storedSettings.Get("Option2"), "True");
    EXPECT_FALSE(form.Frame4->isEnabled());
    EXPECT_FALSE(form.Text2->isEnabled());
    EXPECT_FALSE(form.PushButton7->isEnabled());

    QTest::mouseClick(form.Option1, Qt::LeftButton);
    EXPECT_EQ(services_.storedSettings.Get("Option1"), "True");
    EXPECT_EQ(services_.storedSettings.Get("Option2"), "False");
    EXPECT_TRUE(form.Frame4->isEnabled());
    EXPECT_TRUE(form.PushButton7->isEnabled());
}

TEST_F(OptionsTest, EveryEditIsStoredVerbatim) {
    Form1 form(services_.Window());
    form.show();
    form.Text1->setFocus();
    QTest::keyClicks(form.Text1, "abc");
    EXPECT_EQ(services_.storedSettings.Get("Delay", "5"), "abc");
    form.Text1->clear();
    EXPECT_EQ(services_.storedSettings.Get("Delay", "5"), "");  // stored empty, not absent
    form.Text2->setText("/home/ann/out/");
    EXPECT_EQ(services_.storedSettings.Get("Text2"), "/home/ann/out/");
}

TEST_F(OptionsTest, LeavingTheDelayBoxWithABadDelayComplainsAndReturns) {
    testing::ScriptedDialogs& dialogs = services_.dialogs;
    Form1 form(services_.Window());
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);

    const QString range = "The delay must be from 0.01 to 600 seconds.";
    struct {
        const char* text;
        QString notice;
    } cases[] = {
        {"7", ""},
        {"0.01", ""},
        {"600", ""},
        {" 2.5 ", ""},
        {"abc", "Must be a numeric entry."},
        {"", "Must be a numeric entry."},
        {"0", range},
        {"0.009", range},
        {"600.01", range},
        {"-5", range},
        {"1e9", range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs.shown.clear();
        form.Text1->setFocus();
        form.Text1->setText(c.text);
        form.PushButton1->setFocus(Qt::TabFocusReason);
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(dialogs.shown.empty());
            EXPECT_FALSE(form.Text1->hasFocus());
            continue;
        }
        ASSERT_EQ(dialogs.MessageTexts(), QStringList{c.notice});
        EXPECT_EQ(dialogs.shown[0].title, "Orvellis");
        EXPECT_EQ(dialogs.shown[0].buttons, MessageButtons::Ok);
        EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);
        EXPECT_TRUE(form.Text1->hasFocus());
        EXPECT_EQ(form.Text1->text(), c.text);  // not changed or restored
        EXPECT_EQ(services_.storedSettings.Get("Delay"), c.text);
    }
}

}  // namespace
}  // namespace orvellis

namespace orvellis {
namespace {

TEST_F(OptionsTest, BrowsingSetsTheFolderBoxWithAFinalSeparator) {
    testing::ScriptedDialogs& dialogs = services_.dialogs;
    QTemporaryDir picked;
    Form1 form(services_.Window());
    form.Text2->setText("/before/");

    dialogs.AnswerFolder("");  // cancelled: nothing changes
    form.PushButton7->click();
    EXPECT_EQ(form.Text2->text(), "/before/");
    EXPECT_EQ(services_.storedSettings.Get("LastFolderDot", "absent"), "absent");

    dialogs.AnswerFolder(picked.path());
    form.PushButton7->click();
    EXPECT_EQ(form.Text2->text(), picked.path() + "/");
    EXPECT_EQ(services_.storedSettings.Get("Text2"), picked.path() + "/");
    EXPECT_EQ(services_.storedSettings.Get("LastFolderDot"), picked.path());

    // The next browse opens on the folder picked last; the root stays as it is.
    dialogs.AnswerFolder("/");
    form.PushButton7->click();
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[2].kind, testing::ShownDialog::PickFolder);
    EXPECT_EQ(dialogs.shown[2].text, "Please select folder:");
    EXPECT_EQ(dialogs.shown[2].pickerStart, picked.path());
    EXPECT_EQ(form.Text2->text(), "/");
    EXPECT_EQ(services_.storedSettings.Get("LastFolderDot"), "/");
}

}  // namespace
}  // namespace orvellis
