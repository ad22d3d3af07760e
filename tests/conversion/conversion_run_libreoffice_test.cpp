// The real thing: LibreOffice renders a sample deck, our encoder makes the
// movie, on the real window.

#include "conversion/conversion_fixture.h"

#include "common/settings_store.h"
#include "platform/event_pump.h"
#include "platform/stop_signals.h"
#include "rendering/resident_renderer.h"
#include "support/memory_settings.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <unistd.h>
#include <csignal>

namespace orvellis {
namespace {

TEST_F(ConversionRunTest, RealSampleDeckBecomesAMovie) {
    services_.renderer.opener = {};
    const QString deck = dir_.path() + "/in/Slide Order Test.ppt";
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples/Slide Order Test.ppt"), deck));
    form_.ListView1->Add(deck);
    form_.PushButton2->click();
    EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(FfprobePackets(Out("Slide Order Test.swf")), 13);
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(", ").toStdString();
    EXPECT_EQ(testing::ChildCount(), 0);
}

// The window with the services the program builds (the settings in memory)
// and the real renderer, in a folder of its own (tmp, out, in, cache) that
// TEMP, TMPDIR and the cache point into; one-second slides, movies into
// "out".
struct RealWindow {
    RealWindow() {
        EXPECT_TRUE(made);
        form.Text1->setText("1");
        form.Text2->setText(R + "/out");
    }
    // The three samples, copied into in/, make the list.
    void ListSamples() {
        for (const QString& name : Samples()) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples/") + name, R + "/in/" + name));
            form.ListView1->Add(R + "/in/" + name);
        }
    }
    static QStringList Samples() {
        return {"Welcome to Orvellis.pptx", "Slide Order Test.ppt", "Colours and Shapes.odp"};
    }
    // Whether LibreOffice is at work on a presentation of the run.
    bool Drawing() const {
        for (const QString& renderer : QDir(R + "/tmp").entryList({"orvellis-renderer-*"}, QDir::Dirs))
            if (!QDir(R + "/tmp/" + renderer).entryList({"job-*"}, QDir::Dirs).isEmpty()) return true;
        return false;
    }
    static bool MakeFolders(const QString& root) {
        for (const char* folder : {"tmp", "out", "in", "cache"})
            if (!QDir(root).mkpath(folder)) return false;
        return true;
    }

    QTemporaryDir root;
    const QString R = root.path();
    const bool made = MakeFolders(R);
    testing::ScopedEnv temp{"TEMP", R + "/tmp"};
    testing::ScopedEnv tmpdir{"TMPDIR", R + "/tmp"};
    testing::ScopedEnv cache{"XDG_CACHE_HOME", R + "/cache"};
    StopSignals stopSignals;
    StopRequest stop;
    QtEventPump pump{&stop, &stopSignals};
    testing::ScriptedDialogs dialogs;
    testing::MemorySettingsFile storedSettings;
    SettingsStore settings{storedSettings};
    ResidentRenderer renderer{{QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-renderer")}};
    Form1 form{
        WithSystemLookups({dialogs, settings, pump, renderer, stop, QStringLiteral(ORVELLIS_PROGRAM_DIR), {}, {}, {}})};
};

// The window's run stopped by a signal in the middle of a real conversion:
// services as the program builds them, the signal sent to this process.
TEST(WindowStop, SignalsEndARunThroughItsNormalPath) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::testing::Message() << "signal " << signal);
        RealWindow window;
        const QString& R = window.R;
        Form1& form = window.form;
        ResidentRenderer& renderer = window.renderer;
        StopRequest& stop = window.stop;
        testing::ScriptedDialogs& dialogs = window.dialogs;
        window.ListSamples();

        // Once LibreOffice is drawing a presentation's slides, the signal
        // comes.
        bool sent = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (sent || !window.Drawing()) return;
            sent = true;
            ::kill(::getpid(), signal);
        });
        watch.start(50);
        form.show();
        renderer.Start();
        form.PushButton2->click();
        watch.stop();
        const pid_t rendererPid = renderer.RendererPid();

        EXPECT_TRUE(sent);
        EXPECT_TRUE(stop.Requested());
        EXPECT_EQ(stop.ExitStatus(), 128 + signal);
        EXPECT_FALSE(form.ConversionRunning);
        EXPECT_TRUE(dialogs.MessageTexts().filter("Done.").isEmpty());
        EXPECT_EQ(rendererPid, 0);  // the renderer in the middle of it was stopped
        EXPECT_EQ(testing::ProcessesMentioning(R), QStringList());
        EXPECT_EQ(QDir(R + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        for (const QString& name : QDir(R + "/out").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            EXPECT_TRUE(name.endsWith(".swf") && !name.startsWith('.')) << name.toStdString();
            EXPECT_GT(testing::FfprobePictureCount(R + "/out/" + name), 0) << name.toStdString();
        }
    }
}

// "Stop" in the middle of a real conversion: the run ends, the renderer in
// the middle of it goes with everything of it, and the next run converts
// the whole list with a fresh one.
TEST(WindowStop, TheStopButtonEndsTheRunAndTheNextRunConvertsEverything) {
    RealWindow window;
    const QString& R = window.R;
    Form1& form = window.form;
    testing::ScriptedDialogs& dialogs = window.dialogs;
    window.ListSamples();
    bool pressed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (pressed || !form.StopButton->isEnabled() || !window.Drawing()) return;
        pressed = true;
        form.StopButton->click();
    });
    watch.start(50);
    form.show();
    window.renderer.Start();
    form.PushButton2->click();
    watch.stop();

    EXPECT_TRUE(pressed);
    EXPECT_FALSE(window.stop.Requested());
    EXPECT_FALSE(form.ConversionRunning);
    ASSERT_EQ(dialogs.Summaries().size(), 1u);
    EXPECT_TRUE(dialogs.Summaries()[0].text.startsWith("Stopped: ")) << dialogs.Summaries()[0].text.toStdString();
    EXPECT_EQ(window.renderer.RendererPid(), 0);  // the renderer in the middle of it was stopped
    EXPECT_EQ(testing::ProcessesMentioning(R), QStringList());
    for (const QString& name : QDir(R + "/out").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        EXPECT_TRUE(name.endsWith(".swf") && !name.startsWith('.')) << name.toStdString();
        EXPECT_GT(testing::FfprobePictureCount(R + "/out/" + name), 0) << name.toStdString();
    }

    dialogs.shown.clear();
    form.PushButton2->click();
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Done."});
    EXPECT_EQ(QDir(R + "/out").entryList({"*.swf"}, QDir::Files).size(), 3);
}

// Samples converted beside themselves where no movie can be written (each
// movie's name taken by a folder, as a read-only folder would refuse it,
// also to root): one report per entry, and a summary that says nothing was
// made, never "Done.".
TEST(WindowRunEnd, EveryEntryFailingEndsInOneReportEachAndNoDone) {
    RealWindow window;
    const QString& R = window.R;
    Form1& form = window.form;
    testing::ScriptedDialogs& dialogs = window.dialogs;
    const QStringList names = RealWindow::Samples();
    for (const QString& name : names)
        ASSERT_TRUE(QDir().mkpath(R + "/in/" + QFileInfo(name).completeBaseName() + ".swf"));
    window.ListSamples();
    Form1::SetOptionValue(form.Option2, true);
    window.renderer.Start();
    form.PushButton2->click();

    QStringList reports;
    for (const auto& d : dialogs.Messages())
        if (d.title == "Application Error") reports << d.text;
    ASSERT_EQ(reports.size(), 3) << reports.join("\n--\n").toStdString();
    // Each names its own movie, in the order of the list.
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(reports[k].contains(QFileInfo(names[k]).completeBaseName() + ".swf")) << reports[k].toStdString();
    }
    EXPECT_FALSE(dialogs.MessageTexts().contains("Done."));
    ASSERT_EQ(dialogs.Summaries().size(), 1u);
    EXPECT_EQ(dialogs.Summaries()[0].text, "0 of 3 movies made.");
    for (const QString& name : names)
        EXPECT_TRUE(dialogs.Summaries()[0].details.contains(name + ": ")) << name.toStdString();
}

// The list's first entry is drawn while the user is still choosing, so
// "Start Converting" finds its slides ready; a file changed after it was
// drawn is drawn anew.
TEST(WindowAhead, TheFirstEntryIsDrawnBeforeStartConverting) {
    RealWindow window;
    const QString& R = window.R;
    Form1& form = window.form;
    ResidentRenderer& renderer = window.renderer;
    testing::ScriptedDialogs& dialogs = window.dialogs;
    renderer.Start();
    const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples/");

    // Slide images drawn ahead, in the renderer's own folder.
    const auto drawnAhead = [&] {
        qsizetype images = 0;
        for (const QString& folder : QDir(R + "/tmp").entryList({"orvellis-renderer-*"}, QDir::Dirs))
            for (const QString& job : QDir(R + "/tmp/" + folder).entryList({"job-*"}, QDir::Dirs))
                images += QDir(R + "/tmp/" + folder + "/" + job + "/drawn").entryList({"*.jpg"}, QDir::Files).size();
        return images;
    };
    const auto waitForAhead = [&](qsizetype images) {
        QElapsedTimer timer;
        timer.start();
        while (drawnAhead() != images && timer.elapsed() < 90000) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        return drawnAhead() == images;
    };

    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed after it was drawn" : "as drawn");
        const QString deck = R + (changed ? "/in/second.pptx" : "/in/first.pptx");
        ASSERT_TRUE(QFile::copy(samples + "Welcome to Orvellis.pptx", deck));
        form.ListView1->Clear();
        form.ListView1->Add(deck);
        ASSERT_TRUE(waitForAhead(5));
        if (changed) {
            // Now a deck of four slides, under the same name.
            QFile::remove(deck);
            ASSERT_TRUE(QFile::copy(samples + "Colours and Shapes.odp", deck));
        }
        form.PushButton2->click();
        EXPECT_EQ(dialogs.MessageTexts(), QStringList(changed ? 2 : 1, "Done."));
        EXPECT_EQ(testing::FfprobePictureCount(R + "/out/" + QFileInfo(deck).completeBaseName() + ".swf"),
                  changed ? 4 : 5);
        EXPECT_EQ(drawnAhead(), 0);
    }
    EXPECT_FALSE(renderer.UsingFallback());
}

}  // namespace
}  // namespace orvellis
