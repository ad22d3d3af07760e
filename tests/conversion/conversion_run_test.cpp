// The conversion run on the real window, with the real encoder. Only the
// presentation application is a stand-in here: it writes the slide images a
// test asks for, or fails to open, so each path of the run can be made to
// happen. The real LibreOffice is used at the end.

#include "common/application_title.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/presentation.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "support/environment.h"
#include "support/scripted_dialogs.h"
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace orvellis {
namespace {

// Writes `slides` images per presentation, or fails for names containing "broken".
class FakePresentation : public Presentation {
public:
    explicit FakePresentation(int slides) : slides_(slides) {}
    void SaveAs(const QString& fileName, int format, int) override {
        EXPECT_EQ(format, kSaveAsJpegImages);
        EXPECT_TRUE(fileName.endsWith("/temp.jpg"));
        const QString folder = fileName.chopped(4);
        QDir().mkpath(folder);
        for (int i = 1; i <= slides_; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 40) % 360, 200, 220));
            image.save(folder + QStringLiteral("/Slide%1.jpg").arg(i), "JPG", 90);
        }
        savedTo = folder;
    }
    void Close() override { closed = true; }
    QString savedTo;
    bool closed = false;

private:
    int slides_;
};

class FakeApplication : public PresentationApplication {
public:
    explicit FakeApplication(int slides) : presentation_(std::make_shared<FakePresentation>(slides)) {}
    std::shared_ptr<Presentation> ActivePresentation() override { return presentation_; }
    void Quit() override {}

private:
    std::shared_ptr<FakePresentation> presentation_;
};

class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("tmp");
        QDir(dir_.path()).mkpath("out");
        QDir(dir_.path()).mkpath("in");
        services_.programFolder = (QStringLiteral(ORVELLIS_PROGRAM_DIR));
        services_.renderer.opener = ([this](const QString& path, const QString& scratch) -> std::unique_ptr<PresentationApplication> {
            opened << path;
            scratchFolders << scratch;
            if (path.contains("broken"))
                throw PlatformError(kErrPresentationFailed, "The file " + path + " could not be opened as a presentation.");
            return std::make_unique<FakeApplication>(path.contains("empty") ? 0 : slidesPerDeck);
        });
        form_.Text1->setText("0.5");
        form_.Text2->setText(dir_.path() + "/out/");
    }
    void TearDown() override {
        services_.renderer.opener = {};
        services_.pump.hook = {};
    }

    QString In(const QString& name) {
        const QString path = dir_.path() + "/in/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QString Out(const QString& name) const { return dir_.path() + "/out/" + name; }
    QStringList TempLeftovers() const { return QDir(dir_.path() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    static int FfprobePackets(const QString& movie) { return testing::FfprobePictureCount(movie); }

    QTemporaryDir dir_;
    testing::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path() + "/config"};
    testing::ScopedEnv temp_{"TEMP", dir_.path() + "/tmp"};
    testing::ScriptedDialogs dialogs_;
    Form1 form_;
    QStringList opened, scratchFolders;
    int slidesPerDeck = 3;
};

TEST_F(ConversionRunTest, EmptyListOnlySaysSo) {
    std::vector<int> pointers;
    services_.pump.hook = ([&] { pointers.push_back(form_.MousePointer()); });
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"No files added."});
    EXPECT_EQ(dialogs_.shown[0].title, "Orvellis");
    EXPECT_EQ(form_.MousePointer(), kPointerDefault);
    EXPECT_TRUE(pointers.empty());
    EXPECT_FALSE(form_.ConversionRunning);
}

TEST_F(ConversionRunTest, MissingOutputFolderIsRefusedOnlyWhenSavingToIt) {
    form_.ListView1->Add(In("talk.ppt"));
    form_.Text2->setText(dir_.path() + "/nowhere/");
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Folder does not exist. Please select another folder."});
    EXPECT_TRUE(opened.isEmpty());

    dialogs_.shown.clear();
    Form1::SetOptionValue(form_.Option2, true);
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_TRUE(QFile::exists(dir_.path() + "/in/talk.swf"));
    EXPECT_EQ(FfprobePackets(dir_.path() + "/in/talk.swf"), 3);
}

TEST_F(ConversionRunTest, FourEntriesMoveTheBarAndEndWithDone) {
    for (const char* name : {"a.ppt", "b.pptx", "c.odp", "d.ppt"}) form_.ListView1->Add(In(name));
    QList<QPair<double, QString>> seen;  // the bar each time the run lets events run before an entry
    bool hourglassDuringRun = true;
    services_.pump.hook = ([&] {
        if (form_.MousePointer() != kPointerHourglass) hourglassDuringRun = false;
        if (form_.ProgressBar1->Text().startsWith("Processing: ") &&
            (seen.isEmpty() || seen.last().second != form_.ProgressBar1->Text()))
            seen.append({form_.ProgressBar1->Value(), form_.ProgressBar1->Text()});
    });
    double valueAtDone = -1;
    QString textAtDone;
    dialogs_.AnswerWith([&] {
        valueAtDone = form_.ProgressBar1->Value();
        textAtDone = form_.ProgressBar1->Text();
    });
    form_.PushButton2->click();

    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], qMakePair(25.0, QString("Processing: a.ppt")));
    EXPECT_EQ(seen[1], qMakePair(50.0, QString("Processing: b.pptx")));
    EXPECT_EQ(seen[2], qMakePair(75.0, QString("Processing: c.odp")));
    EXPECT_EQ(seen[3], qMakePair(100.0, QString("Processing: d.ppt")));
    EXPECT_TRUE(hourglassDuringRun);
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(valueAtDone, 0);
    EXPECT_EQ(textAtDone, "Progress Bar");
    EXPECT_EQ(form_.MousePointer(), kPointerDefault);
    for (const char* movie : {"a.swf", "b.swf", "c.swf", "d.swf"}) EXPECT_EQ(FfprobePackets(Out(movie)), 3) << movie;
    // Each entry had a private scratch folder, and none is left.
    EXPECT_EQ(QSet<QString>(scratchFolders.begin(), scratchFolders.end()).size(), 4);
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();
}

TEST_F(ConversionRunTest, ASecondClickWhileRunningChangesNothing) {
    form_.ListView1->Add(In("a.ppt"));
    int clicks = 0;
    services_.pump.hook = ([&] {
        if (clicks++ == 0) form_.PushButton2->click();
    });
    form_.PushButton2->click();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_FALSE(form_.ConversionRunning);
}

TEST_F(ConversionRunTest, AFileThatCannotBeOpenedIsReportedAndTheNextStillConverts) {
    form_.ListView1->Add(In("broken.pptx"));
    form_.ListView1->Add(In("good.ppt"));
    form_.PushButton2->click();

    QList<int> labels;
    QStringList texts = dialogs_.MessageTexts();
    for (const auto& d : dialogs_.Messages()) {
        if (d.title != "Application Error") continue;
        EXPECT_EQ(d.icon, MessageIcon::Exclamation);
        const QString t = d.text;
        labels << t.mid(t.indexOf("at line ") + 8, 3).toInt();
        EXPECT_TRUE(t.contains("\r\nin Quarnet2021/08/31.Form1.PushButton2_Click at line ")) << t.toStdString();
    }
    // Opening failed; every step that needs the presentation fails after it,
    // and the encoder has no images to make a movie of.
    EXPECT_EQ(labels, (QList<int>{130, 132, 134, 168, 170, 172}));
    EXPECT_TRUE(texts[0].startsWith("The file " + dir_.path() + "/in/broken.pptx could not be opened"));
    EXPECT_EQ(texts.last(), "Done.");
    EXPECT_FALSE(QFile::exists(Out("broken.swf")));
    EXPECT_EQ(FfprobePackets(Out("good.swf")), 3);
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

TEST_F(ConversionRunTest, DelayZeroRunsNoEncoderAndNeverReplaysTheLastCommand) {
    form_.ListView1->Add(In("first.ppt"));
    form_.ListView1->Add(In("second.ppt"));
    int entry = 0;
    services_.pump.hook = ([&] {
        // Before the second entry the user empties the delay.
        if (form_.ProgressBar1->Text() == "Processing: second.ppt" && entry++ == 0) form_.Text1->setText("0");
    });
    form_.PushButton2->click();
    const auto messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text.startsWith("Division by zero\r\n"));
    EXPECT_TRUE(messages[0].text.contains("at line 166\r\r"));
    EXPECT_EQ(messages[1].text, "Done.");
    EXPECT_TRUE(QFile::exists(Out("first.swf")));
    EXPECT_FALSE(QFile::exists(Out("second.swf")));
}

TEST_F(ConversionRunTest, EncoderFailureIsReportedWithItsOwnMessage) {
    form_.ListView1->Add(In("empty.ppt"));  // exports no slide images
    form_.PushButton2->click();
    const auto messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text.contains("at line 168\r\r")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains("image")) << messages[0].text.toStdString();  // jpeg2swf's own words
    EXPECT_EQ(messages[1].text, "Done.");

    // And when the encoder cannot be started at all.
    dialogs_.shown.clear();
    QTemporaryDir noEncoder;
    services_.programFolder = (noEncoder.path());
    form_.ListView1->Clear();
    form_.ListView1->Add(In("fine.ppt"));
    form_.PushButton2->click();
    ASSERT_EQ(dialogs_.Messages().size(), 2u);
    EXPECT_TRUE(dialogs_.Messages()[0].text.contains("at line 168\r\r"));
    EXPECT_FALSE(QFile::exists(Out("fine.swf")));
}

TEST_F(ConversionRunTest, OddNamesStayNames) {
    const QString odd = In("it's \"$HOME\" `id` -o.ppt");
    form_.ListView1->Add(odd);
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(FfprobePackets(Out("it's \"$HOME\" `id` -o.swf")), 3);
}

// The real thing: LibreOffice renders a sample deck, our encoder makes the movie.
TEST_F(ConversionRunTest, RealSampleDeckBecomesAMovieInTheFolderAndBesideTheSource) {
    services_.renderer.opener = {};
    const QString deck = dir_.path() + "/in/Slide Order Test.ppt";
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples/Slide Order Test.ppt"), deck));
    form_.ListView1->Add(deck);
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(FfprobePackets(Out("Slide Order Test.swf")), 13);

    dialogs_.shown.clear();
    Form1::SetOptionValue(form_.Option2, true);
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(FfprobePackets(dir_.path() + "/in/Slide Order Test.swf"), 13);
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();
    EXPECT_EQ(LiveChildCount(), 0);
}

}  // namespace
}  // namespace orvellis

namespace orvellis {
namespace {

// A stand-in LibreOffice that is still working (a real child process of
// ours) when the user closes the window.
class BusyApplication : public PresentationApplication {
public:
    explicit BusyApplication(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}
    std::shared_ptr<Presentation> ActivePresentation() override { return nullptr; }
    void Quit() override {}

private:
    std::unique_ptr<ChildProcess> child_;
};

bool MarkerProcessRunning(const QString& marker) {
    QProcess p;
    p.start("pgrep", {"-f", marker});
    p.waitForFinished(10000);
    return p.exitCode() == 0;
}

TEST(ClosingMidRun, EndsAtOnceWithNothingOfOursLeft) {
    // The child must see this test's folder and marker, so it is forked, not re-run.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir temp;
    const QString marker = QStringLiteral("987.%1").arg(QCoreApplication::applicationPid());
    testing::ScopedEnv tempEnv("TEMP", temp.path());
    EXPECT_EXIT(
        {
            testing::ScriptedDialogs dialogs;
            Form1 form;
            form.Text1->setText("1");
            form.Text2->setText(temp.path());
            form.ListView1->Add(temp.path() + "/talk.ppt");
            services_.renderer.opener = ([&](const QString&, const QString& scratch) -> std::unique_ptr<PresentationApplication> {
                QFile(scratch + "/temp.pdf").open(QIODevice::WriteOnly);  // work in progress
                auto child = std::make_unique<ChildProcess>("sleep", QStringList{marker});
                form.close();  // the user closes the window while it works
                return std::make_unique<BusyApplication>(std::move(child));
            });
            form.show();
            form.PushButton2->click();
            std::_Exit(3);  // not reached: closing ends the program
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(MarkerProcessRunning("sleep " + marker));
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(", ").toStdString();
}

}  // namespace
}  // namespace orvellis
