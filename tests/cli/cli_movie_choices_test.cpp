// How movies play and are published, as orvellis-convert and the window take
// the choices: options, the settings they default to, the lanes they are
// handed to, and the movies that come of them (slides drawn by the stand-in
// soffice, movies read back tag by tag).

#include "cli/cli_fixture.h"

#include "cli/batch_options.h"
#include "common/settings_store.h"
#include "platform/settings.h"
#include "support/test_services.h"
#include "window/form1.h"

#include "encoder/swf_reader.h"

#include <fstream>
#include <iterator>

namespace {

enctest::SwfMovie ReadMovie(const QString& path) {
    std::ifstream in(QFile::encodeName(path).constData(), std::ios::binary);
    return enctest::ReadSwf(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

// Each slide's time on screen: its frames at the movie's rate.
std::vector<double> SlideSeconds(const enctest::SwfMovie& movie) {
    std::vector<double> seconds;
    for (const enctest::SwfSlide& slide : movie.Slides()) seconds.push_back(slide.frames / movie.FramesPerSecond());
    return seconds;
}

class MovieChoicesTest : public CliTest {};

TEST_F(MovieChoicesTest, ComeFromTheOptionsOrTheSettings) {
    const struct {
        std::vector<std::pair<const char*, const char*>> stored;
        QStringList options;
        bool manual, timings, page;
        const char* playerUrl;
        const char* error;  // nullptr: accepted
        bool transitions = true;
    } cases[] = {
        {{}, {}, false, false, false, "", nullptr},
        {{{"ManualAdvance", "True"}, {"WritePage", "True"}}, {}, true, false, true, "", nullptr},
        {{{"UseSlideTimings", "1"}, {"PlayerUrl", "https://cdn.example/ruffle/"}},
         {},
         false,
         true,
         false,
         "https://cdn.example/ruffle/",
         nullptr},
        // A stored address pages could not load from is not used.
        {{{"PlayerUrl", "javascript:alert(1)"}}, {}, false, false, false, "", nullptr},
        {{{"ManualAdvance", "yes"}}, {}, false, false, false, "", nullptr},
        {{}, {"--manual", "--page"}, true, false, true, "", nullptr},
        {{}, {"--timings", "--player-url", "../player/ruffle.js"}, false, true, false, "../player/ruffle.js", nullptr},
        {{{"PlayerUrl", "https://a.example/"}},
         {"--player-url", "http://b.example/r/ruffle.js"},
         false,
         false,
         false,
         "http://b.example/r/ruffle.js",
         nullptr},
        // Every stored choice can be turned off for one call, lanes included.
        {{{"ManualAdvance", "True"}, {"WritePage", "True"}},
         {"--no-manual", "--no-page"},
         false,
         false,
         false,
         "",
         nullptr},
        {{{"UseSlideTimings", "1"}}, {"--no-timings", "--manual"}, true, false, false, "", nullptr},
        {{{"ManualAdvance", "True"}}, {"--no-manual", "--timings"}, false, true, false, "", nullptr},
        {{}, {"--page", "--no-page"}, false, false, false, "", nullptr},
        {{}, {"--manual", "--timings"}, false, false, false, "", "--manual and --timings exclude each other"},
        {{},
         {"--player-url", "file:///srv/ruffle.js"},
         false,
         false,
         false,
         "",
         "--player-url needs an http or https address, or one relative to the pages, not \"file:///srv/ruffle.js\""},
        {{}, {"--player-url"}, false, false, false, "", "--player-url needs an address"},
        // Transitions play unless the setting or the call turns them off.
        {{{"PlayTransitions", "False"}}, {}, false, false, false, "", nullptr, false},
        {{{"PlayTransitions", "False"}}, {"--transitions"}, false, false, false, "", nullptr, true},
        {{}, {"--no-transitions"}, false, false, false, "", nullptr, false},
    };
    for (const auto& c : cases) {
        const std::string what = c.options.join(' ').toStdString() + " / " + std::to_string(c.stored.size());
        QFile::remove(R("config/Kestrelon.ini"));
        for (const auto& [key, value] : c.stored) StoreSetting(key, value);
        orvellis::IniSettingsFile settingsFile(R("config/Kestrelon.ini"));
        const orvellis::SettingsStore settings(settingsFile);
        QString error;
        const auto options =
            orvellis::ParseBatchArguments(QStringList{"--beside", R("talk.odp")} + c.options, settings, &error);
        if (c.error) {
            EXPECT_FALSE(options) << what;
            EXPECT_EQ(error, c.error) << what;
            continue;
        }
        ASSERT_TRUE(options) << what << " " << error.toStdString();
        const auto worker =
            orvellis::ParseBatchArguments(orvellis::WorkerArguments(*options) << R("talk.odp"), settings, &error);
        ASSERT_TRUE(worker) << what << " " << error.toStdString();
        for (const orvellis::BatchOptions* o : {&*options, &*worker}) {
            EXPECT_EQ(o->movie.manualAdvance, c.manual) << what;
            EXPECT_EQ(o->movie.useSlideTimings, c.timings) << what;
            EXPECT_EQ(o->movie.writePage, c.page) << what;
            EXPECT_EQ(o->movie.playerUrl, c.playerUrl) << what;
            EXPECT_EQ(o->movie.playTransitions, c.transitions) << what;
        }
        if (!c.options.isEmpty()) continue;
        // The window reads the same settings for each entry.
        orvellis::testing::TestServices services(settingsFile);
        orvellis::Form1 form(services.Window());
        const orvellis::MovieChoices window = form.CurrentOptions().movie;
        EXPECT_EQ(window.manualAdvance, c.manual) << what;
        EXPECT_EQ(window.useSlideTimings, c.timings) << what;
        EXPECT_EQ(window.writePage, c.page) << what;
        EXPECT_EQ(window.playerUrl, c.playerUrl) << what;
        EXPECT_EQ(window.playTransitions, c.transitions) << what;
    }
}

// A stored player address that pages cannot load the player from is said
// once by the batch, however many lanes write its pages, and the pages use
// the copy beside the movies. An address given for the run takes its
// place, and a batch without pages has nothing to say of it.
TEST_F(MovieChoicesTest, ARefusedStoredPlayerAddressIsSaidOnceABatch) {
    StoreSetting("PlayerUrl", "file:///srv/ruffle/");
    const QStringList decks = {Make("in/a.pptx", "pages 1"), Make("in/b.pptx", "pages 1"),
                               Make("in/c.pptx", "pages 1")};
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        QDir(R("out")).removeRecursively();
        QDir().mkpath(R("out"));
        const CliRun r = Convert(QStringList{"-j", jobs, "-d", "2", "-o", R("out"), "--page"} + decks, 60000, true);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.err.count("PlayerUrl"), 1) << r.err.toStdString();
        EXPECT_TRUE(
            r.err.contains("orvellis-convert: The stored PlayerUrl \"file:///srv/ruffle/\" is not used: pages "
                           "load the player only from an http or https address, or from one relative to "
                           "them, and this is a file: address. The pages load the player copied beside the "
                           "movies instead.\n"))
            << r.err.toStdString();
        for (const char* page : {"out/a.html", "out/b.html", "out/c.html"}) {
            QFile f(R(page));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
            EXPECT_TRUE(f.readAll().contains("<script src=\"ruffle/ruffle.js\"></script>")) << page;
        }
    }
    CliRun r = Convert({"-d", "2", "-o", R("out"), "--page", "--player-url", "https://cdn.example/ruffle/", decks[0]},
                       60000, true);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("PlayerUrl")) << r.err.toStdString();
    r = Convert({"-d", "2", "-o", R("out"), decks[1]}, 60000, true);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("PlayerUrl")) << r.err.toStdString();
}

// Every movie can be steered; --manual movies wait on every slide; a format
// without slide times is said once and its slides take the delay.
TEST_F(MovieChoicesTest, MoviesAreSteeredWaitOrKeepTheDelayAsAsked) {
    const QString deck = Make("in/deck.pptx", "pages 3");
    const QString keynote = Make("in/talk.key", "pages 2");
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        QDir(R("out")).removeRecursively();
        QDir().mkpath(R("out"));
        CliRun r = Convert({"-j", jobs, "-d", "2", "-o", R("out"), "--timings", deck, keynote}, 60000, true);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        // deck.pptx is no real presentation either: both are said, once each.
        EXPECT_EQ(r.err.count("The slide times of " + keynote + " cannot be read"), 1) << r.err.toStdString();
        EXPECT_EQ(r.err.count("The slide times of " + deck + " cannot be read"), 1) << r.err.toStdString();
        const enctest::SwfMovie steered = ReadMovie(R("out/talk.swf"));
        ASSERT_EQ(SlideSeconds(steered).size(), 2u);
        for (const double s : SlideSeconds(steered)) EXPECT_NEAR(s, 2.0, 0.01);
        EXPECT_EQ(steered.frameLabels.size(), 2u);
        EXPECT_FALSE(steered.buttons.empty()) << "no way to steer the movie";
        EXPECT_EQ(steered.stopFrame, static_cast<int>(steered.frameShapes.size()) - 1)
            << "a movie that goes on by itself stops on its last frame only";

        r = Convert({"-j", jobs, "-d", "2", "-o", R("out"), "--manual", deck}, 60000, true);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("slide times")) << r.err.toStdString();
        const enctest::SwfMovie manual = ReadMovie(R("out/deck.swf"));
        EXPECT_EQ(manual.Slides().size(), 3u);
        EXPECT_EQ(manual.frameLabels.size(), 3u);
        // Every slide's first frame stops the movie.
        for (const auto& [frame, label] : manual.frameLabels) {
            bool stops = false;
            const auto actions = manual.frameActions.find(frame);
            if (actions != manual.frameActions.end())
                for (const enctest::SwfActions& list : actions->second)
                    for (const enctest::SwfAction& action : list) stops = stops || action.code == 0x07;
            EXPECT_TRUE(stops) << label;
        }
    }
}

// A folder converted with every extension, the movies and pages beside
// the presentations: the same command again takes nothing the first run
// made as input (its movies, its pages, the player beside them), and with
// --update it converts nothing. Someone else's movie is still taken.
TEST_F(MovieChoicesTest, ARunAgainTakesNothingItMadeAsInput) {
    Make("in/a.pptx", "pages 2\n");
    Make("in/deep/b.odp", "pages 1\n");
    const QStringList args{"-d", "1", "-e", "*", "--beside", "--page", R("in")};
    CliRun r = Convert(args, 60000, true);
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    ASSERT_TRUE(QFile::exists(R("in/ruffle/ruffle.js")));
    ASSERT_TRUE(QFile::exists(R("in/deep/b.html")));
    for (int run = 2; run <= 3; ++run) {
        r = Convert(args, 60000, true);
        EXPECT_EQ(r.status, 0) << run << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("2 files: 2 converted")) << run << r.out.toStdString();
    }
    r = Convert(QStringList{"--update"} + args, 60000, true);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("2 files: 0 converted, 2 up to date")) << r.out.toStdString();
    EXPECT_EQ(QDir(R("in")).entryList(QDir::Files), (QStringList{"a.html", "a.pptx", "a.swf"}));
    // A movie without our record is someone else's: taken as before, and
    // it fails as anything that is no presentation does.
    QFile foreign(R("in/other.swf"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("FWS not ours");
    foreign.close();
    r = Convert(QStringList{"--update"} + args, 60000, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("3 files: 0 converted, 2 up to date, 1 failed")) << r.out.toStdString();
}

}  // namespace
