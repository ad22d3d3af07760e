// The scrambled record of the sample files and the "Load Sample/Example
// Files" button.

#include "startup/startup_fixture.h"

#include "common/application_title.h"
#include "common/error_trap.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "window/form1.h"
#include "window/samples.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace orvellis::testing {
namespace {

const QByteArray kKey = "quillbax";
const QString kQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you "
    "can view them before working with them)?");

// Qt's own pump, for the tests that do not look at the pump points.
EventPump& Pump() {
    static QtEventPump pump;
    return pump;
}

TEST(Scrambling, FollowsTheKeyByteByByte) {
    // 'A' + 'q' = 65 + 113, 'B' + 'u' = 66 + 117; 255 + 'i' wraps to 105;
    // 152 + 'l' = 260 wraps to 5.
    const QByteArray plain("AB\xff\x98", 4);
    const QByteArray expected("\xb2\xb7\x69\x05", 4);
    EXPECT_EQ(ScrambleText(plain, kKey, Pump()), expected);
    EXPECT_EQ(UnscrambleText(expected, kKey, Pump()), plain);
}

TEST(Scrambling, EveryByteFrom1To255RoundTripsWithoutZeroAndKeepsItsLength) {
    QByteArray plain;
    // Twice over, with an odd shift, so every byte meets every key letter.
    for (int round = 0; round < 8; ++round)
        for (int code = 1; code <= 255; ++code) plain.append(static_cast<char>(code));
    plain.append(static_cast<char>(1));
    const QByteArray scrambled = ScrambleText(plain, kKey, Pump());
    EXPECT_EQ(scrambled.size(), plain.size());
    EXPECT_FALSE(scrambled.contains('\0'));
    EXPECT_NE(scrambled, plain);
    EXPECT_EQ(UnscrambleText(scrambled, kKey, Pump()), plain);
    EXPECT_TRUE(ScrambleText(QByteArray(), kKey, Pump()).isEmpty());
}

TEST(Scrambling, LetsWindowEventsRunOncePerByteAndStopsPast32767) {
    StopRequest stop;
    testing::TestPump pump(stop);
    int pumps = 0;
    pump.hook = [&] { ++pumps; };
    const QByteArray longest(32767, 'a');
    EXPECT_EQ(UnscrambleText(ScrambleText(longest, kKey, pump), kKey, pump), longest);
    EXPECT_EQ(pumps, 2 * 32767);
    for (const auto& walk : {&ScrambleText, &UnscrambleText}) {
        try {
            walk(QByteArray(32768, 'a'), kKey, pump);
            ADD_FAILURE() << "no overflow";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), 6);
        }
    }
}

class SampleRecord : public StartupFixture {
protected:
    QByteArray StoredPlainRecord() {
        return UnscrambleText(services->storedSettings.GetBytes("Snapshot"), kKey, Pump());
    }
    QString Sample(const QString& name) { return programFolder() + "/Samples/" + name; }
    SampleServices Samples() { return {services->settings, services->dialogs, services->pump, programFolder()}; }
};

TEST_F(SampleRecord, RecordsThePathsOfTheSampleFolderInListingOrder) {
    WriteProgramFile("Samples/Slide10 deck.ppt", "x");
    WriteProgramFile("Samples/Slide2 deck.pptx", "x");
    WriteProgramFile("Samples/Ünïcode.odp", "x");
    WriteProgramFile("Samples/sub/inner.ppt", "x");  // folders are not recorded
    RecordSampleFiles(Samples());
    const QByteArray stored = services->storedSettings.GetBytes("Snapshot");
    const QByteArray plain =
        (Sample("Slide2 deck.pptx") + "|" + Sample("Slide10 deck.ppt") + "|" + Sample("Ünïcode.odp")).toUtf8();
    EXPECT_EQ(stored.size(), plain.size());
    EXPECT_FALSE(stored.contains('\0'));
    EXPECT_EQ(UnscrambleText(stored, kKey, Pump()), plain);
}

TEST_F(SampleRecord, EmptyOrMissingSampleFolderRecordsNothing) {
    RecordSampleFiles(Samples());
    EXPECT_EQ(services->storedSettings.GetBytes("Snapshot", "absent"), QByteArray());
    services->storedSettings.Clear();
    WriteProgramFile("Samples/sub/inner.ppt", "x");
    RecordSampleFiles(Samples());
    EXPECT_EQ(services->storedSettings.GetBytes("Snapshot", "absent"), QByteArray());

    // The button then adds nothing and says why, instead of offering to
    // open the folder.
    Form1 form(services->Window());
    form.PushButton5_Click();
    EXPECT_EQ(form.ListView1->Count(), 0);
    const auto messages = dialogs->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No sample files were found in " + programFolder() + "/Samples.");
    EXPECT_EQ(messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(messages[0].title, ApplicationTitle());
}

TEST_F(SampleRecord, LoadAddsTheRecordedFilesThatExistOnceAndAsksEveryTime) {
    WriteProgramFile("Samples/A.ppt", "x");
    WriteProgramFile("Samples/B.ppt", "x");
    WriteProgramFile("Samples/C.odp", "x");
    RecordSampleFiles(Samples());
    QFile::remove(Sample("B.ppt"));  // deleted after the record: skipped quietly

    Form1 form(services->Window());
    form.PushButton5_Click();
    ASSERT_EQ(form.ListView1->Count(), 2);
    EXPECT_EQ(form.ListView1->Text(1), Sample("A.ppt"));
    EXPECT_EQ(form.ListView1->Text(2), Sample("C.odp"));

    form.PushButton5_Click();  // everything is listed already
    EXPECT_EQ(form.ListView1->Count(), 2);

    const auto messages = dialogs->Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const ShownDialog& d : messages) {
        EXPECT_EQ(d.text, kQuestion);
        EXPECT_EQ(d.buttons, MessageButtons::YesNo);
        EXPECT_EQ(d.icon, MessageIcon::None);
        EXPECT_EQ(d.title, ApplicationTitle());
    }
}

TEST_F(SampleRecord, SameTextIsNotAddedTwiceButADifferentCaseIs) {
    WriteProgramFile("Samples/Alpha.ppt", "x");
    WriteProgramFile("Samples/Beta.ppt", "x");
    RecordSampleFiles(Samples());
    Form1 form(services->Window());
    form.ListView1->Add(Sample("Alpha.ppt"));  // added earlier another way
    form.ListView1->Add(Sample("BETA.PPT"));   // the same file for a case-blind eye
    form.PushButton5_Click();
    ASSERT_EQ(form.ListView1->Count(), 3);
    EXPECT_EQ(form.ListView1->Text(3), Sample("Beta.ppt"));
}

TEST_F(SampleRecord, AbsentRecordReadsAsFalseAndAddsNothing) {
    WriteProgramFile("Samples/A.ppt", "x");
    Form1 form(services->Window());
    form.PushButton5_Click();
    EXPECT_EQ(form.ListView1->Count(), 0);
    EXPECT_EQ(dialogs->MessageTexts(), QStringList{kQuestion});
    EXPECT_EQ(UnscrambleText("False", kKey, Pump()).size(), 5);
}

TEST_F(SampleRecord, YesOpensTheSampleFolderAndNoDoesNot) {
    WriteProgramFile("Samples/A.ppt", "x");
    RecordSampleFiles(Samples());
    Form1 form(services->Window());
    dialogs->AnswerMessage(MessageAnswer::No);
    form.PushButton5_Click();
    dialogs->AnswerMessage(MessageAnswer::Yes);
    form.PushButton5_Click();
    std::vector<ShownDialog> opened;
    for (const ShownDialog& d : dialogs->shown)
        if (d.kind == ShownDialog::OpenFolder) opened.push_back(d);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].text, programFolder() + "/Samples/");
    EXPECT_EQ(dialogs->shown.back().kind, ShownDialog::OpenFolder);

    // Where nothing can show a folder, the user is told where it is.
    dialogs->canShowFolders = false;
    dialogs->AnswerMessage(MessageAnswer::Yes);
    form.PushButton5_Click();
    const ShownDialog& told = dialogs->shown.back();
    EXPECT_EQ(told.kind, ShownDialog::Message);
    EXPECT_EQ(told.text, "Nothing on this computer can show folders. The sample files are in:\r\n" + programFolder() +
                             "/Samples/");
    EXPECT_EQ(told.buttons, MessageButtons::Ok);
    EXPECT_EQ(told.title, "Orvellis");
}

// Two copies of the program (each its own folder with Samples/ beside it)
// share one settings file: each window loads the samples beside itself,
// whichever copy started first or is open at the same time, and a copy
// whose folder has gone since matters to no other. A copy without samples
// says so.
TEST(SamplesOfTwoCopies, EachWindowLoadsTheSamplesBesideItself) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    IniSettingsFile settingsFile(root.path() + "/config/Kestrelon.ini");
    const auto makeCopy = [&](const QString& name, const QStringList& samples) {
        const QString folder = root.path() + "/" + name;
        QDir().mkpath(folder);
        for (const QString& sample : samples) {
            QDir().mkpath(folder + "/Samples");
            QFile file(folder + "/Samples/" + sample);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return folder;
    };
    const QString first = makeCopy("first", {"Welcome.pptx", "Old.ppt"});
    const QString second = makeCopy("second", {"Welcome.pptx", "New.odp"});
    const QString bare = makeCopy("bare", {});

    // One start of a copy: its window, as the program makes it.
    struct Start {
        TestServices services;
        std::unique_ptr<Form1> form;
        Start(SettingsFile& settings, const QString& programFolder) : services(settings) {
            services.programFolder = programFolder;
            services.presentationProgram = [] { return QStringLiteral("/usr/bin/soffice"); };
            form = std::make_unique<Form1>(services.Window());
            form->Form_Load();
        }
        // What "Load Sample/Example Files" lists (the question answered No).
        QStringList Load() {
            services.dialogs.AnswerMessage(MessageAnswer::No);
            form->PushButton5_Click();
            QStringList listed;
            for (int i = 1; i <= form->ListView1->Count(); ++i) listed << form->ListView1->Text(i);
            return listed;
        }
    };
    const QStringList firstSamples{first + "/Samples/Old.ppt", first + "/Samples/Welcome.pptx"};
    const QStringList secondSamples{second + "/Samples/New.odp", second + "/Samples/Welcome.pptx"};
    {
        Start firstStart(settingsFile, first);
        EXPECT_EQ(firstStart.Load(), firstSamples);
        // The second copy starts while the first is still open.
        Start secondStart(settingsFile, second);
        EXPECT_EQ(secondStart.Load(), secondSamples);
        Start firstAgain(settingsFile, first);
        EXPECT_EQ(firstAgain.Load(), firstSamples);
        // The second window, open all along, still loads its own.
        secondStart.form->ListView1->Clear();
        EXPECT_EQ(secondStart.Load(), secondSamples);
        EXPECT_TRUE(secondStart.services.dialogs.MessageTexts().filter("Application Error").isEmpty());
    }
    ASSERT_TRUE(QDir(first).removeRecursively());
    {
        Start secondStart(settingsFile, second);
        EXPECT_EQ(secondStart.Load(), secondSamples);
        EXPECT_EQ(secondStart.services.dialogs.MessageTexts(), QStringList{kQuestion});
    }
    {
        Start bareStart(settingsFile, bare);
        EXPECT_EQ(bareStart.Load(), QStringList());
        EXPECT_EQ(bareStart.services.dialogs.MessageTexts(),
                  QStringList{"No sample files were found in " + bare + "/Samples."});
    }
}

TEST_F(SampleRecord, UnreadableRecordIsReportedAndTheQuestionIsNotAsked) {
    services->storedSettings.SetBytes("Snapshot", QByteArray(40000, 'z'));
    Form1 form(services->Window());
    form.PushButton5_Click();
    EXPECT_EQ(form.ListView1->Count(), 0);
    EXPECT_EQ(dialogs->MessageTexts(),
              QStringList{ErrorReportText("Overflow", "in Quarnet2021/08/31.Form1.PushButton5_Click ", 100)});
}

}  // namespace
}  // namespace orvellis::testing
