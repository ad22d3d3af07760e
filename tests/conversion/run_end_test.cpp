// How a run ends in the window: one report per failed entry, a summary
// that says what came of the run (never a bare "Done." after a failure),
// the way to the movies, and "Stop". The encoder is the real one; only the
// presentation application is a stand-in.

#include "conversion/conversion_fixture.h"

#include "common/settings_store.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace orvellis {
namespace {

// The run's fixture, as a suite of its own.
class RunEndTest : public ConversionRunTest {};

QStringList Reports(const testing::ScriptedDialogs& dialogs) {
    QStringList reports;
    for (const auto& d : dialogs.Messages())
        if (d.title == "Application Error") reports << d.text;
    return reports;
}

TEST_F(RunEndTest, EveryFailedEntryIsToldOnceAndTheSummarySaysNoneWasMade) {
    for (const char* name : {"broken.pptx", "empty.pptx", "broken notes.txt"}) form_.ListView1->Add(In(name));
    form_.PushButton2->click();

    const QStringList reports = Reports(dialogs_);
    ASSERT_EQ(reports.size(), 3) << reports.join("\n--\n").toStdString();
    EXPECT_TRUE(reports[0].startsWith("The file " + In("broken.pptx") + " could not be opened"));
    EXPECT_TRUE(reports[1].startsWith(In("empty.pptx") + " has no slides"));
    EXPECT_TRUE(reports[2].startsWith("The file " + In("broken notes.txt") + " could not be opened"));
    EXPECT_FALSE(dialogs_.MessageTexts().contains("Done."));
    ASSERT_EQ(dialogs_.Summaries().size(), 1u);
    const RunSummary summary = dialogs_.Summaries()[0];
    EXPECT_EQ(summary.text, "0 of 3 movies made.");
    EXPECT_TRUE(summary.failed);
    for (const char* name : {"broken.pptx: ", "empty.pptx: ", "broken notes.txt: "})
        EXPECT_TRUE(summary.details.contains(name)) << name;
    // Nothing was made: there is nothing to open.
    EXPECT_TRUE(summary.folder.isEmpty());
    EXPECT_TRUE(summary.page.isEmpty());
}

TEST_F(RunEndTest, ARunThatMadeEveryMovieEndsInDoneAndOpensTheirFolderOrPage) {
    services_.settings.Save("WritePage", "True");
    for (const char* name : {"a.ppt", "b.ppt"}) form_.ListView1->Add(In(name));
    dialogs_.AnswerSummary(SummaryAnswer::OpenPage);
    form_.PushButton2->click();
    ASSERT_EQ(dialogs_.Summaries().size(), 1u);
    RunSummary summary = dialogs_.Summaries()[0];
    EXPECT_EQ(summary.text, "Done.");
    EXPECT_FALSE(summary.failed);
    EXPECT_EQ(summary.details, "2 movies made in " + dir_.path() + "/out.");
    EXPECT_EQ(summary.page, Out("a.html"));
    // The page is opened from the window's own server: the player does not
    // run in a page opened as a file.
    ASSERT_EQ(dialogs_.shown.back().kind, testing::ShownDialog::OpenPage);
    const QUrl address(dialogs_.shown.back().text);
    EXPECT_EQ(address.host(), "127.0.0.1");
    EXPECT_TRUE(address.path().endsWith("/a.html")) << address.toString().toStdString();

    // Without pages, only the folder is offered; a desktop that cannot show
    // it is said.
    services_.settings.Save("WritePage", "False");
    QFile::remove(Out("a.html"));
    dialogs_.shown.clear();
    dialogs_.canShowFolders = false;
    dialogs_.AnswerSummary(SummaryAnswer::OpenFolder);
    form_.PushButton2->click();
    summary = dialogs_.Summaries().at(0);
    EXPECT_TRUE(summary.page.isEmpty());
    EXPECT_EQ(summary.folder, dir_.path() + "/out");
    const auto opened = std::find_if(dialogs_.shown.begin(), dialogs_.shown.end(),
                                     [](const auto& d) { return d.kind == testing::ShownDialog::OpenFolder; });
    ASSERT_NE(opened, dialogs_.shown.end());
    EXPECT_EQ(opened->text, dir_.path() + "/out");
    EXPECT_TRUE(dialogs_.MessageTexts().last().startsWith("Nothing on this computer could be asked to show "));
}

// Stop, by button or Escape, while the second of three entries is being
// made: the run ends there, the first movie stays, the second is not left
// half-written, the third is never opened, and the window is ready again.
TEST_F(RunEndTest, StopEndsTheRunInTheMiddleOfAnEntryAndKeepsWhatWasMade) {
    form_.show();
    QApplication::setActiveWindow(&form_);
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Stop");
        form_.ListView1->Clear();
        dialogs_.shown.clear();
        opened.clear();
        for (const char* name : {"a.ppt", "b.ppt", "c.ppt"}) {
            QFile::remove(Out(QString(name).replace(".ppt", ".swf")));
            form_.ListView1->Add(In(name));
        }
        slidesPerDeck = 40;  // the encoder is still at work when the stop comes
        bool stopWasOffered = false;
        services_.pump.hook = [&] {
            if (!opened.contains(In("b.ppt")) || !form_.StopButton->isEnabled()) return;
            stopWasOffered = true;
            if (escape)
                QTest::keyClick(&form_, Qt::Key_Escape);
            else
                form_.StopButton->click();
        };
        form_.PushButton2->click();
        services_.pump.hook = nullptr;

        EXPECT_TRUE(stopWasOffered);
        EXPECT_EQ(opened, (QStringList{In("a.ppt"), In("b.ppt")}));
        EXPECT_GT(FfprobePackets(Out("a.swf")), 0);
        EXPECT_FALSE(QFile::exists(Out("b.swf")));
        EXPECT_FALSE(QFile::exists(Out("c.swf")));
        EXPECT_EQ(QDir(dir_.path() + "/out").entryList(QDir::Files), QStringList{"a.swf"});
        EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();
        EXPECT_TRUE(Reports(dialogs_).isEmpty()) << Reports(dialogs_).join("\n").toStdString();
        ASSERT_EQ(dialogs_.Summaries().size(), 1u);
        const RunSummary summary = dialogs_.Summaries()[0];
        EXPECT_EQ(summary.text, "Stopped: 1 of 3 movies made.");
        EXPECT_TRUE(summary.details.contains("b.ppt: stopped before its movie was made"));
        EXPECT_TRUE(summary.details.contains("Not started, as the run was stopped: 1."));
        // The program goes on, ready for the next run.
        EXPECT_FALSE(services_.stop.Requested());
        EXPECT_FALSE(form_.ConversionRunning);
        EXPECT_FALSE(form_.StopButton->isEnabled());
        EXPECT_EQ(form_.MousePointer(), kPointerDefault);
        EXPECT_EQ(form_.ProgressBar1->Text(), "Progress Bar");
    }
    slidesPerDeck = 3;
    dialogs_.shown.clear();
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_GT(FfprobePackets(Out("c.swf")), 0);
}

TEST_F(RunEndTest, TheOptionsMenuStoresTheMovieChoicesAndTheRunFollowsThem) {
    struct Choice {
        QAction* action;
        const char* setting;
    };
    for (const Choice& c :
         {Choice{form_.WritePageChoice, "WritePage"}, Choice{form_.SlideTimesChoice, "UseSlideTimings"},
          Choice{form_.ManualChoice, "ManualAdvance"}}) {
        SCOPED_TRACE(c.setting);
        EXPECT_FALSE(c.action->isChecked());
        c.action->trigger();
        EXPECT_EQ(services_.settings.Get(c.setting, QString()), "True");
        c.action->trigger();
        EXPECT_EQ(services_.settings.Get(c.setting, QString()), "False");
        // A hand edit shows the next time the menu opens.
        services_.settings.Save(c.setting, "True");
        emit form_.OptionsButton->menu()->aboutToShow();
        EXPECT_TRUE(c.action->isChecked());
    }
    const ConversionOptions options = form_.CurrentOptions();
    EXPECT_TRUE(options.movie.writePage && options.movie.useSlideTimings && options.movie.manualAdvance);
    // Transitions play unless turned off.
    EXPECT_TRUE(form_.TransitionsChoice->isChecked());
    EXPECT_TRUE(form_.CurrentOptions().movie.playTransitions);
    form_.TransitionsChoice->trigger();
    EXPECT_EQ(services_.settings.Get("PlayTransitions", QString()), "False");
    EXPECT_FALSE(form_.CurrentOptions().movie.playTransitions);
    form_.TransitionsChoice->trigger();
    EXPECT_TRUE(form_.CurrentOptions().movie.playTransitions);

    // The page choice made in the menu is the one the run uses.
    form_.ManualChoice->trigger();
    form_.SlideTimesChoice->trigger();
    form_.ListView1->Add(In("talk.ppt"));
    form_.PushButton2->click();
    EXPECT_TRUE(QFile::exists(Out("talk.html")));
    EXPECT_EQ(dialogs_.MessageTexts().last(), "Done.");

    // The slide width: a width within the bounds is stored, anything else
    // said and refused, a cancelled box changes nothing.
    dialogs_.AnswerInput("640");
    form_.SlideWidthChoice->trigger();
    EXPECT_EQ(services_.settings.Get("SlideWidth", QString()), "640");
    EXPECT_EQ(form_.CurrentOptions().slideWidth, 640);
    EXPECT_EQ(form_.SlideWidthChoice->text(), "Slide width: 640 pixels...");
    for (const char* refused : {"9", "wide", ""}) {
        dialogs_.AnswerInput(refused);
        form_.SlideWidthChoice->trigger();
        EXPECT_EQ(services_.settings.Get("SlideWidth", QString()), "640") << refused;
    }
    EXPECT_TRUE(dialogs_.MessageTexts().last().startsWith("\"wide\" is not a slide width"));
    dialogs_.AnswerInput("0");
    form_.SlideWidthChoice->trigger();
    EXPECT_EQ(form_.CurrentOptions().slideWidth, 0);
}

// A large deck takes a while to draw: the bar says how many of its shown
// slides are drawn (counted from the file's own slide list), or how many
// so far when the file's list cannot be read.
TEST_F(RunEndTest, TheBarSaysHowManySlidesAreDrawn) {
    const QString deck = In("four slides, one hidden.pptx");
    QFile::remove(deck);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/hidden-slides.pptx"), deck));
    form_.ListView1->Add(deck);
    form_.ListView1->Add(In("unreadable.ppt"));
    QStringList shown;
    services_.renderer.opener = [&](const QString&, const QString&) -> std::unique_ptr<PresentationApplication> {
        EXPECT_TRUE(services_.renderer.drawing);
        for (int drawn = 1; drawn <= 3; ++drawn) {
            services_.renderer.drawing(drawn);
            shown << form_.ProgressBar1->Text();
        }
        return testing::ImagesPresentation(3);
    };
    form_.PushButton2->click();
    EXPECT_EQ(shown, (QStringList{"Processing: four slides, one hidden.pptx (slide 1 of 3)",
                                  "Processing: four slides, one hidden.pptx (slide 2 of 3)",
                                  "Processing: four slides, one hidden.pptx (slide 3 of 3)",
                                  "Processing: unreadable.ppt (slide 1)", "Processing: unreadable.ppt (slide 2)",
                                  "Processing: unreadable.ppt (slide 3)"}));
    // Taken back after each presentation.
    EXPECT_FALSE(services_.renderer.drawing);
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
}

}  // namespace
}  // namespace orvellis
