// The scrambled record of the sample files and the "Load Sample/Example
// Files" button.

#include "startup/startup_fixture.h"

#include "common/application_title.h"
#include "common/error_trap.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "window/form1.h"
#include "window/samples.h"

#include <QFile>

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

    // The button then adds nothing and still asks.
    Form1 form(services->Window());
    form.PushButton5_Click();
    EXPECT_EQ(form.ListView1->Count(), 0);
    EXPECT_EQ(dialogs->MessageTexts(), QStringList{kQuestion});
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
