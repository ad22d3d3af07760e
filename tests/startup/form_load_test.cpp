// Start-up as the user meets it: the real window on the offscreen platform,
// a settings store that starts empty, and a program folder of our own.

#include "startup/startup_fixture.h"

#include "common/application_title.h"
#include "common/environment.h"
#include "common/error_trap.h"
#include "platform/error.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "window/form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace orvellis::testing {
namespace {

class FormLoad : public StartupFixture {
protected:
    // Points the XDG desktop folder at a folder of our own.
    QString UseDesktopFolder(const QString& name) {
        const QString desktop = programFolder() + '/' + name;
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
    Form1 form;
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
    EXPECT_EQ(GetAppSettingBytes("Snapshot", "absent"), QByteArray());
}

TEST_F(FormLoad, StoredOptionsSelectTheButtonsAndFrame4Follows) {
    struct Case {
        const char* option1;
        const char* option2;
        bool checked1, checked2, frame4;
    } cases[] = {
        {"False", "True", false, true, false},
        {"0", "-1", false, true, false},
        {"true", "false", true, false, true},
        {"False", "False", false, false, false},
        {"True", "True", false, true, false},  // the buttons exclude each other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option1) + "/" + c.option2);
        SaveAppSetting("Option1", c.option1);
        SaveAppSetting("Option2", c.option2);
        Form1 form;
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
        SaveAppSetting("Delay", c.delay);
        SaveAppSetting("Text2", c.folder);
        Form1 form;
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
        QFile::remove(SettingsFilePath(kSettingsApplication));
        dialogs->shown.clear();
        SaveAppSetting(c.key, "maybe");
        Form1 form;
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
    SetSofficeLocatorForTesting([] { return QString(); });
    Form1 form;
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

TEST_F(FormLoad, WithoutDesktopFolderLine138IsReportedAndText2KeepsItsDrawnText) {
    SetSpecialFolderResolverForTesting([](int) { return QString(); });
    SaveAppSetting("Text2", "/data/movies/");
    Form1 form;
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
    Form1 form;
    form.Form_Load();
    const auto messages = dialogs->Messages();
    ASSERT_EQ(messages.size(), 2u);
    const QString overflow = ErrorReportText("Overflow", kFormLoadLocation, 110);
    EXPECT_EQ(messages[0].text, overflow);
    EXPECT_EQ(messages[1].text, ErrorReportText("Overflow", kFormLoadLocation, 130));
    EXPECT_EQ(GetAppSettingBytes("Snapshot", "absent"), "absent");
    EXPECT_EQ(form.ListView1->headerItem()->text(0), "MS PowerPoint File(s)");
    EXPECT_EQ(form.Text1->text(), "5");
}

TEST_F(FormLoad, RecordIsTakenOnlyWhileItIsEmpty) {
    WriteProgramFile("Samples/One.ppt", "x");
    SaveAppSettingBytes("Snapshot", "kept as it is");
    {
        Form1 form;
        form.Form_Load();
    }
    EXPECT_EQ(GetAppSettingBytes("Snapshot"), "kept as it is");
    SaveAppSettingBytes("Snapshot", "");
    {
        Form1 form;
        form.Form_Load();
    }
    EXPECT_FALSE(GetAppSettingBytes("Snapshot").isEmpty());
}

TEST_F(FormLoad, HandCursorBesideTheProgramBecomesTheCustomPointer) {
    CopyResource("HAND-M.CUR");
    Form1 form;
    form.Form_Load();
    EXPECT_TRUE(dialogs->Messages().empty());
    form.SetMousePointer(kPointerCustom);
    EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(form.cursor().hotSpot(), QPoint(12, 1));
}

TEST_F(FormLoad, MissingHandCursorIsNoErrorButAnUnreadableOneIsReportedAt106) {
    {
        Form1 form;
        form.Form_Load();
        EXPECT_TRUE(dialogs->Messages().empty());
        form.SetMousePointer(kPointerCustom);
        EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    }
    WriteProgramFile("HAND-M.CUR", "this is not a cursor");
    Form1 form;
    form.Form_Load();
    const auto messages = dialogs->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QString(kFormLoadLocation) + "at line 106\r\r"))
        << messages[0].text.toStdString();
    form.SetMousePointer(kPointerCustom);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FormLoad, SkinFileRecoloursTheWindowAndBecomesItsStyleSheet) {
    const QColor white(Qt::white);
    {
        Form1 form;
        form.Form_Load();
        EXPECT_EQ(form.palette().color(QPalette::Window), white);
        EXPECT_EQ(form.Option1->palette().color(QPalette::Window), white);
        EXPECT_TRUE(form.styleSheet().isEmpty());
    }
    const QByteArray sheet = "QPushButton { color: rgb(1, 2, 3); }";
    WriteProgramFile("x/o.cjs", sheet);
    Form1 form;
    form.Form_Load();
    EXPECT_TRUE(dialogs->Messages().empty());
    const QColor face = QApplication::palette().color(QPalette::Button);
    ASSERT_NE(face, white);
    for (QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Option1),
                       static_cast<QWidget*>(form.Option2), static_cast<QWidget*>(form.Frame1),
                       static_cast<QWidget*>(form.Frame3), static_cast<QWidget*>(form.Frame4)})
        EXPECT_EQ(w->palette().color(QPalette::Window), face) << w->objectName().toStdString();
    EXPECT_EQ(form.PushButton1->palette().color(QPalette::Window), white);
    EXPECT_EQ(form.styleSheet(), QString::fromUtf8(sheet));
}

TEST_F(FormLoad, ClosingDuringARunEndsAtOnceAndStopsOurChildren) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child of this test program, which tells us
    // through a file named after us which process it started.
    const auto pidFileOf = [](pid_t testProgram) {
        return QDir::tempPath() + QStringLiteral("/orvellis-unload-test-%1.pid").arg(testProgram);
    };
    const QString pidFile = pidFileOf(::getpid());
    QFile::remove(pidFile);
    EXPECT_EXIT(
        {
            Form1 form;
            form.show();
            ChildProcess child(QStringLiteral("sleep"), {QStringLiteral("300")});
            QFile out(pidFileOf(::getppid()));
            if (out.open(QIODevice::WriteOnly)) out.write(QByteArray::number(child.pid()));
            out.close();
            form.ConversionRunning = true;
            form.close();
            std::exit(3);  // only reached when closing let the run go on
        },
        ::testing::ExitedWithCode(0), "");
    QFile in(pidFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const pid_t pid = static_cast<pid_t>(in.readAll().toInt());
    in.remove();
    ASSERT_GT(pid, 0);
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace orvellis::testing
