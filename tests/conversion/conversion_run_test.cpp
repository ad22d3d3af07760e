// The conversion run with a stand-in presentation application, so each
// path of the run can be made to happen; the encoder is the real one.

#include "conversion/conversion_fixture.h"

namespace orvellis {
namespace {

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

// The window reads how movies play and whether pages are written from the
// settings, for each entry: a hand edit between two entries takes effect
// from the next one. A presentation whose slide times cannot be read is said
// once, and its movie made all the same.
TEST_F(ConversionRunTest, PagesAndSlideTimesFollowTheSettingsEntryByEntry) {
    services_.settings.Save("WritePage", "True");
    services_.settings.Save("UseSlideTimings", "True");
    form_.ListView1->Add(In("a.pptx"));
    form_.ListView1->Add(In("b.pptx"));
    bool changed = false;
    services_.pump.hook = ([&] {
        if (!changed && form_.ProgressBar1->Text() == "Processing: b.pptx") {
            services_.settings.Save("WritePage", "False");
            changed = true;
        }
    });
    form_.PushButton2->click();

    const QStringList messages = dialogs_.MessageTexts();
    ASSERT_EQ(messages.size(), 3) << messages.join(" | ").toStdString();
    for (const char* name : {"a.pptx", "b.pptx"})
        EXPECT_EQ(messages.filter("The slide times of " + dir_.path() + "/in/" + name + " cannot be read").size(), 1)
            << messages.join(" | ").toStdString();
    EXPECT_EQ(messages.last(), "Done.");
    EXPECT_EQ(FfprobePackets(Out("a.swf")), 3);
    EXPECT_EQ(FfprobePackets(Out("b.swf")), 3);
    QFile page(Out("a.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    EXPECT_TRUE(text.contains("<title>a</title>") && text.contains("data-movie=\"a.swf\"")) << text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Out("ruffle/ruffle.js")));
    EXPECT_FALSE(QFileInfo::exists(Out("b.html"))) << "the setting turned off before the second entry";
}

// A stored player address that pages cannot load the player from is said
// once a run, naming it and why, and the pages use the player copied beside
// the movies; a run without pages says nothing of it.
TEST_F(ConversionRunTest, ARefusedPlayerAddressIsSaidOnceARun) {
    services_.settings.Save("WritePage", "True");
    services_.settings.Save("PlayerUrl", "javascript:alert(1)");
    for (const char* name : {"a.ppt", "b.ppt", "c.ppt"}) form_.ListView1->Add(In(name));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        dialogs_.shown.clear();
        form_.PushButton2->click();
        const QStringList messages = dialogs_.MessageTexts();
        EXPECT_EQ(messages.filter("PlayerUrl").size(), 1) << messages.join(" | ").toStdString();
        EXPECT_EQ(messages
                      .filter("The stored PlayerUrl \"javascript:alert(1)\" is not used: pages load the player "
                              "only from an http or https address, or from one relative to them, and this is a "
                              "javascript: address. The pages load the player copied beside the movies instead.")
                      .size(),
                  1)
            << messages.join(" | ").toStdString();
        EXPECT_EQ(messages.last(), "Done.");
        for (const char* page : {"a.html", "b.html", "c.html"}) {
            QFile f(Out(page));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
            EXPECT_TRUE(f.readAll().contains("<script src=\"ruffle/ruffle.js\"></script>")) << page;
        }
    }
    services_.settings.Save("WritePage", "False");
    dialogs_.shown.clear();
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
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
    // Opening failed: that is the entry's one report; the steps that need
    // the presentation are not tried.
    EXPECT_EQ(labels, (QList<int>{130}));
    EXPECT_TRUE(texts[0].startsWith("The file " + dir_.path() + "/in/broken.pptx could not be opened"));
    // The run does not end in "Done.": its summary names what failed, and why.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.last(), "1 of 2 movies made.");
    const RunSummary summary = dialogs_.Summaries().at(0);
    EXPECT_TRUE(summary.failed);
    EXPECT_TRUE(
        summary.details.contains("broken.pptx: The file " + dir_.path() + "/in/broken.pptx could not be opened"))
        << summary.details.toStdString();
    EXPECT_TRUE(summary.details.contains("The movies made are in " + dir_.path() + "/out."))
        << summary.details.toStdString();
    EXPECT_EQ(summary.folder, dir_.path() + "/out");
    EXPECT_FALSE(QFile::exists(Out("broken.swf")));
    EXPECT_EQ(FfprobePackets(Out("good.swf")), 3);
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

TEST_F(ConversionRunTest, ADelayOutOfRangeOpensNothingAndNeverReplaysTheLastCommand) {
    for (const char* delay : {"0", "600.5", "-3"}) {
        SCOPED_TRACE(delay);
        dialogs_.shown.clear();
        opened.clear();
        QFile::remove(Out("first.swf"));
        form_.Text1->setText("5");
        form_.ListView1->Clear();
        form_.ListView1->Add(In("first.ppt"));
        form_.ListView1->Add(In("second.ppt"));
        int entry = 0;
        services_.pump.hook = ([&] {
            // Before the second entry the user changes the delay.
            if (form_.ProgressBar1->Text() == "Processing: second.ppt" && entry++ == 0) form_.Text1->setText(delay);
        });
        form_.PushButton2->click();
        const auto messages = dialogs_.Messages();
        ASSERT_EQ(messages.size(), 2u) << dialogs_.MessageTexts().join("|").toStdString();
        EXPECT_TRUE(messages[0].text.startsWith("The delay must be from 0.01 to 600 seconds.\r\n"))
            << messages[0].text.toStdString();
        EXPECT_TRUE(messages[0].text.endsWith("at line 166"));
        EXPECT_EQ(messages[1].text, "1 of 2 movies made.");
        EXPECT_EQ(opened.size(), 1);  // the second presentation was never opened
        EXPECT_TRUE(QFile::exists(Out("first.swf")));
        EXPECT_FALSE(QFile::exists(Out("second.swf")));
    }
}

TEST_F(ConversionRunTest, EntriesThatWouldMakeTheSameMovieEachKeepTheirOwn) {
    QDir(dir_.path()).mkpath("in/s1");
    QDir(dir_.path()).mkpath("in/s2");
    QDir(dir_.path()).mkpath("in/v1.2");
    // Each deck has its own number of slides, so each movie is known by it.
    // The last: no extension, in a folder with a dot in its name.
    const QStringList sources{In("s1/talk.odp"), In("s1/talk.pptx"), In("s2/talk.pptx"), In("v1.2/talk")};
    services_.renderer.opener = [&](const QString& path, const QString&) {
        return testing::ImagesPresentation(static_cast<int>(sources.indexOf(path)) + 1);
    };
    // A movie of that name from an earlier run is replaced, as always.
    QFile earlier(Out("talk (2).swf"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier run's movie");
    earlier.close();

    for (const QString& source : sources) form_.ListView1->Add(source);
    QStringList texts;
    services_.pump.hook = [&] {
        const QString text = form_.ProgressBar1->Text();
        if (texts.isEmpty() || texts.last() != text) texts << text;
    };
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(FfprobePackets(Out("talk.swf")), 1);
    EXPECT_EQ(FfprobePackets(Out("talk (2).swf")), 2);
    EXPECT_EQ(FfprobePackets(Out("talk (3).swf")), 3);
    EXPECT_EQ(FfprobePackets(Out("talk (4).swf")), 4);
    EXPECT_TRUE(texts.contains("Processing: talk.pptx as talk (2).swf")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Processing: talk.pptx as talk (3).swf")) << texts.join(" | ").toStdString();

    // A second run names its movies afresh, replacing the first run's.
    dialogs_.shown.clear();
    form_.PushButton2->click();
    EXPECT_EQ(QDir(Out("")).entryList({"*.swf"}),
              (QStringList{"talk (2).swf", "talk (3).swf", "talk (4).swf", "talk.swf"}));
}

// A movie is never written in the place of a presentation of the run (a
// presentation named NAME.swf saved beside itself, or another entry; one
// whose name an earlier entry's movie took gets its own), nor
// attempted under a name no folder holds: the entry fails at once, before
// anything is opened, and the rest of the list converts.
TEST_F(ConversionRunTest, AMovieThatWouldReplaceAPresentationOrNotFitIsRefusedBeforeOpening) {
    const QString swfDeck = In("deck.swf");
    const QString talk = In("talk.pptx");
    const QString talkSwf = In("talk.swf");
    const QString longName = In(QString(255, 'x'));  // its movie's name would be 259 bytes
    const QString good = In("good.odp");
    for (const QString& path : {swfDeck, talk, talkSwf, longName, good}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the presentation " + path.toUtf8());
    }
    for (const QString& path : {swfDeck, talk, talkSwf, longName, good}) form_.ListView1->Add(path);
    Form1::SetOptionValue(form_.Option2, true);
    form_.PushButton2->click();

    // talk.swf itself is converted, under the name left to it.
    EXPECT_EQ(opened, (QStringList{talkSwf, good})) << opened.join('|').toStdString();
    QStringList reports;
    for (const auto& d : dialogs_.Messages())
        if (d.title == "Application Error") reports << d.text.section("\r\n", 0, 0);
    EXPECT_EQ(reports, (QStringList{"the movie would replace the presentation " + swfDeck,
                                    "the movie would replace the presentation " + talkSwf,
                                    "the movie's name \"" + QString(255, 'x') +
                                        ".swf\" is 259 bytes long, longer than a folder allows (255)"}))
        << reports.join('|').toStdString();
    for (const QString& path : {swfDeck, talk, talkSwf, longName}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the presentation " + path.toUtf8());
    }
    EXPECT_EQ(FfprobePackets(dir_.path() + "/in/good.swf"), 3);
    EXPECT_EQ(FfprobePackets(dir_.path() + "/in/talk (2).swf"), 3);
    EXPECT_EQ(dialogs_.MessageTexts().last(), "2 of 5 movies made.");
}

TEST_F(ConversionRunTest, APresentationWithNothingToShowIsSaidSoAndMakesNoMovie) {
    form_.ListView1->Add(In("empty.ppt"));  // opens, but saves no slide image
    form_.PushButton2->click();
    const auto messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text.startsWith(In("empty.ppt") + " has no slides\r\n")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.endsWith("at line 168")) << messages[0].text.toStdString();
    EXPECT_EQ(messages[1].text, "0 of 1 movie made.");
    EXPECT_FALSE(QFile::exists(Out("empty.swf")));
}

TEST_F(ConversionRunTest, ANameThatIsNotUtf8IsOpenedAndItsMovieNamedByteForByte) {
    const QByteArray raw = QFile::encodeName(dir_.path()) + "/in/caf\xe9 \xff.pptx";
    ASSERT_TRUE(testing::WriteFileBytes(raw, QByteArray()));
    QByteArray seen;
    services_.renderer.opener = [&](const QString& path, const QString&) {
        seen = NativeFromPath(path);
        return testing::ImagesPresentation(2);
    };
    form_.ListView1->Add(PathFromNative(raw));
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(seen, raw);
    EXPECT_GT(FileSizeOf(PathFromNative(QFile::encodeName(dir_.path()) + "/out/caf\xe9 \xff.swf")), 0);
}

TEST_F(ConversionRunTest, EncoderFailureIsReportedWithItsOwnMessage) {
    testing::UnwritableFolder locked(dir_.path() + "/locked");
    if (!locked.Holds()) GTEST_SKIP() << "this machine cannot make a folder unwritable";
    form_.Text2->setText(dir_.path() + "/locked/");
    form_.ListView1->Add(In("talk.ppt"));
    form_.PushButton2->click();
    const auto messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text.endsWith("at line 168")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.startsWith("jpeg2swf: ")) << messages[0].text.toStdString();  // its own words
    EXPECT_EQ(messages[1].text, "0 of 1 movie made.");
    form_.Text2->setText(dir_.path() + "/out/");

    // And when the encoder cannot be started at all.
    QTemporaryDir noEncoder;
    testing::TestServices elsewhere;
    elsewhere.programFolder = noEncoder.path();
    elsewhere.renderer.opener = services_.renderer.opener;
    Form1 form(elsewhere.Window());
    form.Text1->setText("0.5");
    form.Text2->setText(dir_.path() + "/out/");
    form.ListView1->Add(In("fine.ppt"));
    form.PushButton2->click();
    ASSERT_EQ(elsewhere.dialogs.Messages().size(), 2u);
    EXPECT_TRUE(elsewhere.dialogs.Messages()[0].text.endsWith("at line 168"));
    EXPECT_FALSE(QFile::exists(Out("fine.swf")));
}

TEST_F(ConversionRunTest, OddNamesStayNames) {
    const QString odd = In("it's \"$HOME\" `id` -o.ppt");
    form_.ListView1->Add(odd);
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(FfprobePackets(Out("it's \"$HOME\" `id` -o.swf")), 3);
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

// Closing the window while an entry is being worked on: the run stops at
// its next pump, and what it started and wrote on the way goes with it.
TEST(ClosingMidRun, StopsTheRunWithNothingOfOursLeft) {
    QTemporaryDir temp;
    const QString marker = QStringLiteral("987.%1").arg(QCoreApplication::applicationPid());
    testing::ScopedEnv tempEnv("TEMP", temp.path());
    testing::TestServices services;
    Form1 form(services.Window());
    form.Text1->setText("1");
    form.Text2->setText(temp.path());
    form.ListView1->Add(temp.path() + "/talk.ppt");
    services.renderer.opener = [&](const QString&, const QString& scratch) -> std::unique_ptr<PresentationApplication> {
        QFile(scratch + "/temp.pdf").open(QIODevice::WriteOnly);  // work in progress
        auto child = std::make_unique<ChildProcess>("sleep", QStringList{marker});
        form.close();  // the user closes the window while it works
        return std::make_unique<BusyApplication>(std::move(child));
    };
    form.show();
    form.PushButton2->click();
    EXPECT_TRUE(services.stop.Requested());
    EXPECT_FALSE(form.ConversionRunning);
    EXPECT_TRUE(services.dialogs.MessageTexts().filter("Done.").isEmpty());
    EXPECT_FALSE(MarkerProcessRunning("sleep " + marker));
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(", ").toStdString();
}

// A temporary folder whose name is not UTF-8 (an old Latin-1 "café") is
// the folder its bytes name.
TEST_F(ConversionRunTest, ATemporaryFolderWhoseNameIsNotUtf8IsUsedAsItIs) {
    const QByteArray temp = QFile::encodeName(dir_.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(temp.constData(), 0700), 0);
    qputenv("TEMP", temp);  // the fixture puts its own back afterwards
    form_.ListView1->Add(In("talk.ppt"));
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."}) << dialogs_.MessageTexts().join('|').toStdString();
    EXPECT_EQ(FfprobePackets(Out("talk.swf")), 3);
    ASSERT_EQ(scratchFolders.size(), 1);
    EXPECT_TRUE(scratchFolders[0].startsWith(PathFromNative(temp) + "/")) << scratchFolders[0].toStdString();
    // Its scratch folder is gone again.
    EXPECT_EQ(::rmdir(temp.constData()), 0);
}

}  // namespace
}  // namespace orvellis
