// Start-up as the user meets it: the real window on the offscreen platform,
// a settings store that starts empty, and a program folder of our own.

#include "startup/startup_fixture.h"
#include "support/environment.h"

#include "common/application_title.h"
#include "common/environment.h"
#include "common/error_trap.h"
#include "platform/error.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "window/form1.h"
#include "window/samples.h"

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace orvellis::testing {
namespace {

class FormLoad : public StartupFixture {
protected:
    // Points the XDG desktop folder at a folder of our own (made unless
    // `make` is false).
    QString UseDesktopFolder(const QString& name, bool make = true) {
        const QString desktop = programFolder() + '/' + name;
        if (make) QDir().mkpath(desktop);
        QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
        EXPECT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write("XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
        return desktop;
    }
    void TearDown() override {
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
        StartupFixture::TearDown();
    }
};

QString StartupReport(int number, int line) {
    return ErrorReportText(DescriptionOf(number), QString::fromLatin1(kFormLoadLocation), line);
}

TEST_F(FormLoad, FirstRunShowsTheDefaults) {
    const QString desktop = UseDesktopFolder("My Desktop");
    Form1 form(services->Window());
    form.Form_Load();

    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->MessageTexts().join("\n").toStdString();
    EXPECT_FALSE(form.EndRequested());
    EXPECT_FALSE(form.isVisible());  // showing it is the caller's business
    EXPECT_EQ(form.windowTitle(), "Orvellis");
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_EQ(ApplicationTitle(), "Orvellis");

    EXPECT_EQ(form.Text1->text(), "5");
    EXPECT_EQ(form.Text2->text(), desktop + "/");
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_FALSE(form.Option2->isChecked());
    EXPECT_TRUE(form.Frame4->isEnabled());

    ASSERT_EQ(form.ListView1->columnCount(), 1);
    EXPECT_EQ(form.ListView1->headerItem()->text(0), "MS PowerPoint File(s)");
    EXPECT_EQ(form.ListView1->columnWidth(0), 467);  // 7000 twips

    // No Samples folder: an empty record is stored.
    EXPECT_EQ(services->storedSettings.GetBytes("Snapshot", "absent"), QByteArray());
}

TEST_F(FormLoad, StoredOptionsSelectTheButtonsAndFrame4Follows) {
    struct Case {
        const char* option1;
        const char* option2;
        bool checked1, checked2, frame4;
    } cases[] = {
        {"False", "True", false, true, false}, {"0", "-1", false, true, false},
        {"true", "false", true, false, true},  {"False", "False", false, false, false},
        {"True", "True", false, true, false},  // the buttons exclude each other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option1) + "/" + c.option2);
        services->storedSettings.Set("Option1", c.option1);
        services->storedSettings.Set("Option2", c.option2);
        Form1 form(services->Window());
        form.Form_Load();
        EXPECT_EQ(form.Option1->isChecked(), c.checked1);
        EXPECT_EQ(form.Option2->isChecked(), c.checked2);
        EXPECT_EQ(form.Frame4->isEnabled(), c.frame4);
        EXPECT_TRUE(dialogs->Messages().empty());
    }
}

TEST_F(FormLoad, DelayAndOutputFolderComeBackVerbatimEvenEmpty) {
    struct Case {
        const char* delay;
        const char* folder;
    } cases[] = {{"", ""}, {"abc", "/no/such/folder"}, {" 2.5 ", "relative/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.delay + "] [" + c.folder + "]");
        services->storedSettings.Set("Delay", c.delay);
        services->storedSettings.Set("Text2", c.folder);
        Form1 form(services->Window());
        form.Form_Load();
        EXPECT_EQ(form.Text1->text(), c.delay);
        EXPECT_EQ(form.Text2->text(), c.folder);
    }
}

TEST_F(FormLoad, OptionThatIsNoBooleanIsReportedAndTheButtonKeepsItsDrawnState) {
    struct Case {
        const char* key;
        int line;
    } cases[] = {{"Option1", 140}, {"Option2", 142}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        services->storedSettings.Clear();
        dialogs->shown.clear();
        services->storedSettings.Set(c.key, "maybe");
        Form1 form(services->Window());
        form.Form_Load();
        const auto messages = dialogs->Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, StartupReport(kErrTypeMismatch, c.line));
        EXPECT_EQ(messages[0].title, "Application Error");
        EXPECT_EQ(messages[0].icon, MessageIcon::Exclamation);
        // As drawn: the first button selected, the second not.
        EXPECT_TRUE(form.Option1->isChecked());
        EXPECT_FALSE(form.Option2->isChecked());
        EXPECT_TRUE(form.Frame4->isEnabled());
        // The rest of the start-up still ran.
        EXPECT_EQ(form.ListView1->headerItem()->text(0), "MS PowerPoint File(s)");
        EXPECT_FALSE(form.EndRequested());
    }
}

TEST_F(FormLoad, WithoutLibreOfficeOnlyTheMessageIsShownAndTheProgramEnds) {
    services->presentationProgram = [] { return QString(); };
    Form1 form(services->Window());
    form.Form_Load();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    const ShownDialog& shown = dialogs->shown[0];
    EXPECT_EQ(shown.kind, ShownDialog::Message);
    EXPECT_EQ(shown.text,
              "PowerPoint is not installed on this computer. You need to have it installed to use this "
              "software without error.");
    EXPECT_EQ(shown.title, "Orvellis");
    EXPECT_EQ(shown.buttons, MessageButtons::Ok);
    EXPECT_EQ(shown.icon, MessageIcon::None);
    EXPECT_TRUE(form.EndRequested());
    EXPECT_FALSE(form.isVisible());
}

// A desktop the session names but that does not exist (a fresh account):
// the movies go to the home folder, and no folder is made.
TEST_F(FormLoad, WithTheDesktopMissingTheHomeFolderIsTheDefault) {
    const QString desktop = UseDesktopFolder("Desktop", false);
    Form1 form(services->Window());
    form.Form_Load();
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->MessageTexts().join("\n").toStdString();
    EXPECT_EQ(form.Text2->text(), QDir::homePath() + "/");
    EXPECT_FALSE(QFileInfo::exists(desktop));
    // A folder chosen before stays chosen.
    services->storedSettings.Set("Text2", "/data/movies/");
    Form1 again(services->Window());
    again.Form_Load();
    EXPECT_EQ(again.Text2->text(), "/data/movies/");
}

TEST_F(FormLoad, WithoutDesktopFolderLine138IsReportedAndText2KeepsItsDrawnText) {
    services->desktopFolder = [] { return DesktopFolderFrom(QString()); };
    services->storedSettings.Set("Text2", "/data/movies/");
    Form1 form(services->Window());
    form.Form_Load();
    const auto messages = dialogs->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, StartupReport(kErrInvalidArgument, 138));
    EXPECT_EQ(form.Text2->text(), "");
    EXPECT_EQ(form.Text1->text(), "5");
}

TEST_F(FormLoad, FailedSampleRecordIsReportedAtBothLooksAndStartUpGoesOn) {
    // More recorded text than the scrambling takes: 200 paths of 200 bytes.
    for (int i = 0; i < 200; ++i)
        WriteProgramFile(QStringLiteral("Samples/%1%2.ppt").arg(i, 3, 10, QChar('0')).arg(QString(190, 'x')), "x");
    Form1 form(services->Window());
    form.Form_Load();
    const auto messages = dialogs->Messages();
    ASSERT_EQ(messages.size(), 2u);
    const QString overflow = ErrorReportText("Overflow", kFormLoadLocation, 110);
    EXPECT_EQ(messages[0].text, overflow);
    EXPECT_EQ(messages[1].text, ErrorReportText("Overflow", kFormLoadLocation, 130));
    EXPECT_EQ(services->storedSettings.GetBytes("Snapshot", "absent"), "absent");
    EXPECT_EQ(form.ListView1->headerItem()->text(0), "MS PowerPoint File(s)");
    EXPECT_EQ(form.Text1->text(), "5");
}

// The record is taken again whenever it does not name the samples beside
// this program: empty, taken by another copy of the program, or naming
// files since gone. One that does stays as it is.
TEST_F(FormLoad, RecordIsRetakenWhenItIsNotOfTheSamplesBesideTheProgram) {
    WriteProgramFile("Samples/One.ppt", "x");
    WriteProgramFile("Samples/Two.odp", "x");
    const QByteArray ours = (programFolder() + "/Samples/One.ppt|" + programFolder() + "/Samples/Two.odp").toUtf8();
    QtEventPump pump;
    const auto scrambled = [&](const QByteArray& plain) { return ScrambleText(plain, kSnapshotKey, pump); };
    const struct {
        const char* what;
        QByteArray stored;
    } cases[] = {
        {"empty", ""},
        {"another copy's", scrambled("/opt/other/Samples/One.ppt|/opt/other/Samples/Two.odp")},
        {"with a file gone", scrambled(ours + "|" + programFolder().toUtf8() + "/Samples/Three.ppt")},
        {"one file short", scrambled(programFolder().toUtf8() + "/Samples/One.ppt")},
        {"this copy's", scrambled(ours)},
    };
    for (const auto& c : cases) {
        services->storedSettings.SetBytes("Snapshot", c.stored);
        Form1 form(services->Window());
        form.Form_Load();
        EXPECT_EQ(UnscrambleText(services->storedSettings.GetBytes("Snapshot"), kSnapshotKey, pump).toStdString(),
                  ours.toStdString())
            << c.what;
        EXPECT_TRUE(dialogs->Messages().empty()) << c.what;
    }
}

TEST_F(FormLoad, HandCursorBesideTheProgramBecomesTheCustomPointer) {
    CopyResource("HAND-M.CUR");
    Form1 form(services->Window());
    form.Form_Load();
    EXPECT_TRUE(dialogs->Messages().empty());
    form.SetMousePointer(kPointerCustom);
    EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(form.cursor().hotSpot(), QPoint(12, 1));
}

TEST_F(FormLoad, MissingHandCursorIsNoErrorButAnUnreadableOneIsReportedAt106) {
    {
        Form1 form(services->Window());
        form.Form_Load();
        EXPECT_TRUE(dialogs->Messages().empty());
        form.SetMousePointer(kPointerCustom);
        EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    }
    WriteProgramFile("HAND-M.CUR", "this is not a cursor");
    Form1 form(services->Window());
    form.Form_Load();
    const auto messages = dialogs->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.endsWith(QString(kFormLoadLocation) + "at line 106"))
        << messages[0].text.toStdString();
    form.SetMousePointer(kPointerCustom);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FormLoad, SkinFileRecoloursTheWindowAndBecomesItsStyleSheet) {
    const QColor white(Qt::white);
    {
        Form1 form(services->Window());
        form.Form_Load();
        EXPECT_EQ(form.palette().color(QPalette::Window), white);
        EXPECT_EQ(form.Option1->palette().color(QPalette::Window), white);
        EXPECT_TRUE(form.styleSheet().isEmpty());
    }
    const QByteArray sheet = "QPushButton { color: rgb(1, 2, 3); }";
    WriteProgramFile("x/o.cjs", sheet);
    Form1 form(services->Window());
    form.Form_Load();
    EXPECT_TRUE(dialogs->Messages().empty());
    const QColor face = QApplication::palette().color(QPalette::Button);
    ASSERT_NE(face, white);
    for (QWidget* w :
         {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Option1), static_cast<QWidget*>(form.Option2),
          static_cast<QWidget*>(form.Frame1), static_cast<QWidget*>(form.Frame3), static_cast<QWidget*>(form.Frame4)})
        EXPECT_EQ(w->palette().color(QPalette::Window), face) << w->objectName().toStdString();
    EXPECT_EQ(form.PushButton1->palette().color(QPalette::Window), white);
    EXPECT_EQ(form.styleSheet(), QString::fromUtf8(sheet));
}

// Settings that cannot be written cost the user nothing but their keeping:
// the window starts without a report, says once that the settings will
// not be kept, and typing and clicking go on working with the values in
// memory.
TEST_F(FormLoad, ReadOnlySettingsFolderGivesOneNoticeAndTheWindowKeepsWorking) {
    const QString config = programFolder() + "/config";
    UnwritableFolder readOnly(config);
    ASSERT_TRUE(readOnly.Holds());
    // The real settings file, as the program keeps it, in that folder.
    IniSettingsFile settingsFile(config + "/Kestrelon.ini");
    TestServices real(settingsFile);
    real.programFolder = programFolder();
    WriteProgramFile("Samples/Welcome.pptx", "x");

    Form1 form(real.Window());
    form.Form_Load();
    ASSERT_FALSE(form.EndRequested());
    form.show();
    QTest::keyClicks(form.Text1, "7.5");
    form.Option2->click();
    QTest::keyClicks(form.Text2, "x");
    form.Option1->click();

    const auto messages = real.dialogs.Messages();
    ASSERT_EQ(messages.size(), 1u) << real.dialogs.MessageTexts().join("\n").toStdString();
    EXPECT_NE(messages[0].title, "Application Error");
    EXPECT_TRUE(messages[0].text.contains("cannot be saved")) << messages[0].text.toStdString();
    EXPECT_TRUE(form.Text1->text().endsWith("7.5"));
    EXPECT_TRUE(form.Frame4->isEnabled());
    // Read back from memory: what the user set holds for this run.
    EXPECT_EQ(real.settings.Get("Delay"), form.Text1->text());
    EXPECT_EQ(real.settings.Get("Option1"), "True");
    EXPECT_EQ(real.settings.Get("Option2"), "False");
    EXPECT_FALSE(real.settings.GetBytes("Snapshot").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(config + "/Kestrelon.ini"));

    // The list still fills and the samples still load from memory.
    real.dialogs.AnswerMessage(MessageAnswer::No);
    form.PushButton5->click();
    EXPECT_EQ(form.ListView1->Count(), 1);
    EXPECT_EQ(real.dialogs.Messages().size(), 2u);  // only the samples question came on top
}

// Closing the window in the middle of a run ends the run at its next pump:
// what it started is stopped and its scratch folder is gone before the
// click handler returns, and the program is left to end.
TEST_F(FormLoad, ClosingDuringARunStopsItsChildrenAndRemovesItsScratchFolder) {
    const QString temp = programFolder() + "/tmp";
    QDir().mkpath(temp);
    ScopedEnv tempEnv("TEMP", temp);
    const QString source = WriteProgramFile("deck.ppt", "x");
    Form1 form(services->Window());
    form.show();
    form.Text1->setText("5");
    form.Text2->setText(programFolder());
    form.ListView1->Add(source);

    pid_t childPid = 0;
    QString scratch;
    services->renderer.opener = [&](const QString&, const QString& scratchFolder) {
        scratch = scratchFolder;
        ChildProcess child(QStringLiteral("sleep"), {QStringLiteral("300")});
        childPid = child.pid();
        // LibreOffice at work: it lets events run until it is done, which
        // here is never.
        for (;;) services->pump.Pump();
        return ImagesPresentation(1);
    };
    services->pump.hook = [&] {
        if (childPid != 0 && form.isVisible()) form.close();
    };
    form.PushButton2->click();

    EXPECT_TRUE(services->stop.Requested());
    EXPECT_EQ(services->stop.ExitStatus(), 0);
    EXPECT_FALSE(form.ConversionRunning);
    ASSERT_GT(childPid, 0);
    errno = 0;
    EXPECT_EQ(::kill(childPid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(scratch.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(scratch));
    EXPECT_TRUE(QDir(temp).isEmpty());
    EXPECT_EQ(QDir(programFolder()).entryList({"*.swf"}, QDir::Files), QStringList());
}

}  // namespace
}  // namespace orvellis::testing
