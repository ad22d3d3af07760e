// orvellis-convert as a user runs it: what it converts and where, its
// defaults, and its control flow (with a stand-in soffice where a
// conversion is needed).

#include "cli/cli_fixture.h"

#include "cli/batch_options.h"
#include "cli/batch_report.h"
#include "common/settings_store.h"
#include "conversion/command_line.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "support/test_services.h"
#include "window/form1.h"

#include <QRegularExpression>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <poll.h>

namespace {

TEST_F(CliTest, ArgumentsDecideWhatIsConvertedAndWhere) {
    Make("decks/a.ppt");
    Make("decks/b.pptx");
    Make("decks/notes.txt");
    Make("decks/sub/c.ppt");
    Make("decks/~lock.ppt");
    Make("single/talk.odp");
    struct Case {
        QStringList args;
        int status;
        QStringList lines;  // "source -> movie", in order
    } cases[] = {
        {{"--list", "-o", R("out"), R("single/talk.odp")}, 0, {R("single/talk.odp") + " -> " + R("out/talk.swf")}},
        {{"--list", "--beside", R("single/talk.odp")}, 0, {R("single/talk.odp") + " -> " + R("single/talk.swf")}},
        // A folder: "ppt" also finds ".pptx"; the tilde file is left out; subfolders after.
        {{"--list", "-o", R("out"), R("decks")},
         0,
         {R("decks/a.ppt") + " -> " + R("out/a.swf"), R("decks/b.pptx") + " -> " + R("out/b.swf"),
          R("decks/sub/c.ppt") + " -> " + R("out/c.swf")}},
        {{"--list", "-e", "txt", "--beside", R("decks")}, 0, {R("decks/notes.txt") + " -> " + R("decks/notes.swf")}},
        {{"--list", "-e", "*", "--beside", R("decks/sub")}, 0, {R("decks/sub/c.ppt") + " -> " + R("decks/sub/c.swf")}},
        // Files given by name are taken as they are, in the order given.
        {{"--list", "--beside", R("decks/notes.txt"), R("single/talk.odp")},
         0,
         {R("decks/notes.txt") + " -> " + R("decks/notes.swf"), R("single/talk.odp") + " -> " + R("single/talk.swf")}},
        {{"--list", "--beside", R("nothing/here.ppt"), R("single/talk.odp")},
         1,
         {R("single/talk.odp") + " -> " + R("single/talk.swf")}},
        // Wrong usage.
        {{"--list"}, 2, {}},
        {{"--list", "--bogus", R("single")}, 2, {}},
        {{"--list", "-o", R("out"), "--beside", R("single")}, 2, {}},
        {{"--list", "-o", R("no-such-folder"), R("single")}, 2, {}},
        {{"--list", "-d", "abc", "--beside", R("single")}, 2, {}},
        {{"--list", "-d", "0", "--beside", R("single")}, 2, {}},
        {{"--list", "-d", "600.5", "--beside", R("single")}, 2, {}},
        {{"--list", "-d", "600", "--beside", R("single/talk.odp")},
         0,
         {R("single/talk.odp") + " -> " + R("single/talk.swf")}},
        {{"--list", "-j", "0", "--beside", R("single")}, 2, {}},
        {{"--list", "--beside", "-d"}, 2, {}},
        {{"--list", "--keep-warm", "-1", "--beside", R("single")}, 2, {}},
        {{"--list", "--keep-warm", "604801", "--beside", R("single")}, 2, {}},
        {{"--list", "--keep-warm", "ten", "--beside", R("single")}, 2, {}},
        {{"--list", "--keep-warm", "0", "--beside", R("single/talk.odp")},
         0,
         {R("single/talk.odp") + " -> " + R("single/talk.swf")}},
    };
    for (const Case& c : cases) {
        const CliRun r = Convert(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines, c.lines) << c.args.join(' ').toStdString();
        if (c.status == 2) {
            // One line for what is wrong, and where to read more.
            const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 2) << r.err.toStdString();
            EXPECT_TRUE(lines[0].startsWith("orvellis-convert: ")) << r.err.toStdString();
            EXPECT_EQ(lines[1], "Try 'orvellis-convert --help' for more information.");
        }
    }
}

// With --keep-warm 0, or the switch in the environment, LibreOffice ends
// with the call: no service is started and nothing stays running.
TEST_F(CliTest, KeepWarmZeroOrTheSwitchStartsNoService) {
    const QString deck = Make("in/two.pptx", "pages 2\n");
    useService = true;
    struct Case {
        QStringList extra;
        const char* switchValue;  // ORVELLIS_NO_SERVICE, nullptr: unset
    } cases[] = {{{"--keep-warm", "0"}, nullptr}, {{}, "1"}, {{"--keep-warm", "0"}, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString() + (c.switchValue ? c.switchValue : "-"));
        QProcess p;
        QProcessEnvironment env = Environment(true);
        if (c.switchValue) env.insert("ORVELLIS_NO_SERVICE", c.switchValue);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"),
                QStringList{"-d", "1", "-o", R("out")} + c.extra + QStringList{deck});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(FfprobePackets(R("out/two.swf")), 2);
        EXPECT_EQ(QDir(R("run")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(orvellis::testing::ProcessesMentioning(root_.path()), QStringList());
    }
    const CliRun stop = Convert({"--stop-service"});
    EXPECT_EQ(stop.status, 0);
    EXPECT_EQ(stop.out, "No renderer service was running.\n");
}

// A call that starts the renderer service says so once on stderr, with how
// long it stays and how to have none; a call that finds it running, or that
// uses none, says nothing of it. Of lanes starting at once, one starts it.
TEST_F(CliTest, ACallSaysWhenItStartsTheService) {
    const QStringList decks{Make("in/one.pptx", "pages 1\n"), Make("in/two.pptx", "pages 2\n")};
    useService = true;
    // The service is the one of this environment, the stand-in soffice's.
    const auto stopService = [this] {
        Convert({"--stop-service"}, 30000, true);
        return orvellis::testing::WaitUntil(
            [&] { return orvellis::testing::ProcessesMentioning(root_.path()).isEmpty(); }, 10000);
    };
    struct StopAtEnd {
        std::function<bool()> stop;
        ~StopAtEnd() { stop(); }
    } stopAtEnd{stopService};
    const struct {
        QStringList args;
        const char* keepWarm;
        bool stopFirst;
        int said;  // times the start is said
    } cases[] = {
        {{"-o", R("out"), decks[0]}, "0", false, 0},
        {{"-o", R("out"), decks[0]}, "120", false, 1},
        {{"-o", R("out"), decks[1]}, "120", false, 0},  // running already
        {{"-j", "2", "-o", R("out"), decks[0], decks[1]}, "45", true, 1},
        {{"-j", "2", "-o", R("out"), decks[0], decks[1]}, "45", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString() + " --keep-warm " + c.keepWarm);
        if (c.stopFirst) {
            ASSERT_TRUE(stopService());
        }
        const CliRun r = Convert(QStringList{"-d", "1", "--keep-warm", c.keepWarm} + c.args, 60000, true);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        const QString line = QStringLiteral(
                                 "orvellis-convert: Starting the background LibreOffice service, kept warm for %1 s "
                                 "after the call (--keep-warm 0 for none, --stop-service ends it).")
                                 .arg(c.keepWarm);
        EXPECT_EQ(r.err.split('\n').filter("Starting the background").join('\n').toStdString(),
                  (c.said == 0 ? QString() : line).toStdString());
    }
}

TEST_F(CliTest, DefaultsComeFromTheWindowsLastChoices) {
    Make("single/talk.odp");
    StoreSetting("Delay", "abc");
    // The stored delay is used, and refused, where a conversion needs it,
    // saying whose it is; a listing or a delay given does not need it.
    CliRun refused = Convert({"--beside", R("single")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains("the window's stored delay \"abc\" is not a number of seconds; give one with -d"))
        << refused.err.toStdString();
    EXPECT_EQ(Convert({"--list", "--beside", R("single")}).status, 0);
    EXPECT_EQ(Convert({"--list", "-d", "2", "--beside", R("single")}).status, 0);
    // An extension given with its dot finds what the one without does.
    EXPECT_EQ(Convert({"--list", "-d", "2", "-e", ".odp", "--beside", R("single")}).out,
              R("single/talk.odp") + " -> " + R("single/talk.swf") + "\n");
    QFile::remove(R("config/Kestrelon.ini"));
    StoreSetting("Option1", "False");
    StoreSetting("Option2", "True");
    CliRun r = Convert({"--list", "-e", "odp", R("single")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), R("single/talk.odp") + " -> " + R("single/talk.swf"));
    QFile::remove(R("config/Kestrelon.ini"));
    StoreSetting("Text2", R("out") + "/");
    r = Convert({"--list", "-e", "odp", R("single")});
    EXPECT_EQ(r.out.trimmed(), R("single/talk.odp") + " -> " + R("out/talk.swf"));

    // Nothing usable stored and no desktop folder: the current folder.
    for (const bool stored : {false, true}) {
        QFile::remove(R("config/Kestrelon.ini"));
        if (stored) StoreSetting("Text2", R("removed-since") + "/");
        QDir().mkpath(R("here"));
        workingFolder = R("here");
        r = Convert({"--list", "-e", "odp", R("single")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), R("single/talk.odp") + " -> " + R("here/talk.swf")) << stored;
    }
    // A folder asked for by name must exist.
    EXPECT_EQ(Convert({"--list", "-o", R("removed-since"), R("single")}).status, 2);
}

// --help: its usage line names every way in, --list among them, and each
// of its examples is a command that works as it stands, run here in turn
// in a folder holding what they name.
TEST_F(CliTest, HelpNamesTheListAndItsExamplesWork) {
    const CliRun help = Convert({"--help"});
    EXPECT_EQ(help.status, 0);
    const QStringList lines = help.out.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith("Usage: orvellis-convert ")) << lines[0].toStdString();
    for (const char* option : {"[--list]", "[--update]", "[-j N]", "PATH..."})
        EXPECT_TRUE(lines[0].contains(option)) << option;
    // help2man makes an EXAMPLES section of what follows "Examples:", the
    // last paragraph: everything after it would land there too.
    const qsizetype heading = lines.indexOf("Examples:");
    ASSERT_GT(heading, 0) << help.out.toStdString();
    EXPECT_EQ(lines[heading - 1], "");
    QStringList examples;
    for (const QString& line : lines.mid(heading + 1)) {
        if (line.startsWith("    $ orvellis-convert "))
            examples << line.mid(6);  // after "$ "
        else
            EXPECT_TRUE(line.isEmpty() || (line.startsWith("  ") && line.endsWith(':'))) << line.toStdString();
    }
    EXPECT_GE(examples.size(), 5);

    workingFolder = R("work");
    Make("work/talk.pptx", "pages 2\n");
    Make("work/decks/a.ppt", "pages 1\n");
    Make("work/decks/deep/b.odp", "pages 3\n");
    QDir().mkpath(R("work/movies"));
    QProcessEnvironment env = Environment(true);
    env.insert("PATH", QStringLiteral(ORVELLIS_PROGRAM_DIR ":") + env.value("PATH"));
    for (const QString& example : examples) {
        SCOPED_TRACE(example.toStdString());
        // Typed into a shell, as the reader will.
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workingFolder);
        p.start("sh", {"-c", example});
        ASSERT_TRUE(p.waitForFinished(60000));
        const CliRun r{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
        const QString summary = out.isEmpty() ? QString() : out.last();
        EXPECT_TRUE(QRegularExpression("^[1-9]\\d* files?: \\d+ converted(, \\d+ up to date)?, 0 failed in ")
                        .match(summary)
                        .hasMatch())
            << r.out.toStdString();
    }
    // What they say they make.
    for (const char* made : {"movies/talk.swf", "movies/a.swf", "movies/b.swf", "decks/a.swf", "decks/a.html"})
        EXPECT_TRUE(QFile::exists(R("work/") + made)) << made;
}

// Files of a folder that -e leaves out are counted, by extension (the most
// common first, then by name): in the summary of a run, on stderr with
// --list. What a run before made there (movies, pages, the player's copy)
// is ours and not counted, and neither is what the scan never takes (names
// beginning with "~", hidden files).
TEST_F(CliTest, FilesLeftOutByTheExtensionAreCounted) {
    Make("in/a.ppt", "pages 1\n");
    Make("in/b.pptx", "pages 1\n");
    Make("in/c.odp", "pages 1\n");
    Make("in/deep/d.ODP", "pages 1\n");
    Make("in/deep/notes.txt", "pages 1\n");
    Make("in/README");
    Make("in/~c.odp");
    Make("in/.hidden.odp");
    const QString byPpt = "4 files left out by -e ppt: 2 .odp, 1 .txt, 1 without extension (-e '*' takes all)";
    const struct {
        QStringList args;
        QString said;  // the end of the summary, or of the --list note; empty: none
    } cases[] = {
        // Twice: the second time its movies, pages and player are beside them.
        {{"-d", "1", "--beside", "--page", R("in")}, "; " + byPpt},
        {{"-d", "1", "--beside", "--page", R("in")}, "; " + byPpt},
        {{"--list", "--beside", R("in")}, byPpt},
        {{"--list", "-e", "odp", "--beside", R("in")},
         "4 files left out by -e odp: 1 .ppt, 1 .pptx, 1 .txt, 1 without extension (-e '*' takes all)"},
        {{"-d", "1", "-e", "txt", "--beside", R("in/deep")}, "; 1 file left out by -e txt: 1 .odp (-e '*' takes all)"},
        {{"--list", "-e", "*", "--beside", R("in")}, ""},
        {{"-d", "1", "-o", R("out"), R("in/a.ppt"), R("in/deep/notes.txt")}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = Convert(c.args, 60000, true);
        const bool listing = c.args.contains("--list");
        const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(out.isEmpty()) << r.err.toStdString();
        if (!listing) {
            EXPECT_TRUE(QRegularExpression("^\\d+ files?: \\d+ converted, 0 failed in [0-9.]+ s" +
                                           QRegularExpression::escape(c.said) + "$")
                            .match(out.last())
                            .hasMatch())
                << out.last().toStdString();
        }
        const QStringList noted = r.err.split('\n').filter("left out by -e");
        const QString wanted = listing && !c.said.isEmpty() ? "orvellis-convert: " + c.said : QString();
        EXPECT_EQ(noted.join('\n').toStdString(), wanted.toStdString()) << r.err.toStdString();
    }
}

TEST_F(CliTest, FifosAndLinkLoopsInAFolderAreHarmless) {
    Make("tree/a.ppt");
    ASSERT_EQ(mkfifo(R("tree/pipe.ppt").toUtf8().constData(), 0600), 0);
    ASSERT_EQ(symlink("..", R("tree/up").toUtf8().constData()), 0);
    ASSERT_EQ(symlink(R("tree/loop2").toUtf8().constData(), R("tree/loop1").toUtf8().constData()), 0);
    ASSERT_EQ(symlink(R("tree/loop1").toUtf8().constData(), R("tree/loop2").toUtf8().constData()), 0);
    const CliRun r = Convert({"--list", "--beside", R("tree")}, 30000);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), R("tree/a.ppt") + " -> " + R("tree/a.swf"));
}

// Whatever the stored save options say, the command line puts the movie
// where the window would: both front ends read them by one rule.
TEST_F(CliTest, DefaultsFollowTheWindowsRuleForEveryStoredPair) {
    const QString source = Make("single/talk.odp");
    const struct {
        const char* option1;  // nullptr: never stored
        const char* option2;
    } cases[] = {{nullptr, nullptr}, {"True", "False"}, {"False", "True"}, {"False", "False"},
                 {"True", "True"},   {"abc", "False"},  {"abc", "True"},   {"False", "abc"}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.option1 ? c.option1 : "-") + "/" + (c.option2 ? c.option2 : "-");
        QFile::remove(R("config/Kestrelon.ini"));
        StoreSetting("Text2", R("out") + "/");
        if (c.option1) StoreSetting("Option1", c.option1);
        if (c.option2) StoreSetting("Option2", c.option2);
        const CliRun r = Convert({"--list", source});

        // The window, started on the same settings file (it writes them
        // back, so it comes second).
        orvellis::IniSettingsFile settingsFile(R("config/Kestrelon.ini"));
        orvellis::testing::TestServices services(settingsFile);
        services.presentationProgram = [] { return QStringLiteral("/usr/bin/soffice"); };
        orvellis::Form1 form(services.Window());
        form.Form_Load();
        const orvellis::ConversionOptions options = form.CurrentOptions();
        const QString windowMovie = orvellis::MoviePath(source, options.saveMode, options.outputFolder);

        EXPECT_EQ(r.status, 0) << what << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), source + " -> " + windowMovie) << what;
    }
}

// The slide width: --width first, else the SlideWidth setting the window
// reads too, else the page's own size (0).
TEST_F(CliTest, SlideWidthComesFromTheOptionOrTheSettings) {
    const struct {
        const char* stored;  // nullptr: never stored
        const char* option;  // nullptr: not given
        int width;           // -1: a usage error
    } cases[] = {
        {nullptr, nullptr, 0},   {"1920", nullptr, 1920}, {" 800 ", nullptr, 800}, {"", nullptr, 0},
        {"abc", nullptr, 0},     {"99999", nullptr, 0},   {"15", nullptr, 0},      {"1920", "640", 640},
        {nullptr, "4096", 4096}, {nullptr, "16", 16},     {nullptr, "4097", -1},   {nullptr, "15", -1},
        {nullptr, "wide", -1},   {nullptr, "", -1},       {"1920", "0", 0},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.stored ? c.stored : "-") + "/" + (c.option ? c.option : "-");
        QFile::remove(R("config/Kestrelon.ini"));
        if (c.stored) StoreSetting("SlideWidth", c.stored);
        orvellis::IniSettingsFile settingsFile(R("config/Kestrelon.ini"));
        const orvellis::SettingsStore settings(settingsFile);
        QStringList args{"--beside", R("talk.odp")};
        if (c.option) args << "--width" << c.option;
        QString error;
        const auto options = orvellis::ParseBatchArguments(args, settings, &error);
        if (c.width < 0) {
            EXPECT_FALSE(options) << what;
            EXPECT_EQ(error, "--width needs a number of pixels from 16 to 4096") << what;
            continue;
        }
        ASSERT_TRUE(options) << what << " " << error.toStdString();
        EXPECT_EQ(options->slideWidth, c.width) << what;
        // A worker is handed the same width.
        const auto worker =
            orvellis::ParseBatchArguments(orvellis::WorkerArguments(*options) << R("talk.odp"), settings, &error);
        ASSERT_TRUE(worker) << what << " " << error.toStdString();
        EXPECT_EQ(worker->slideWidth, c.width) << what;
        if (c.option) continue;
        // The window reads the same setting for each entry.
        orvellis::testing::TestServices services(settingsFile);
        orvellis::Form1 form(services.Window());
        EXPECT_EQ(form.CurrentOptions().slideWidth, c.width) << what;
    }
}

// Files that would make the same movie each keep their own, in the order
// given, whichever lane converts them.
TEST_F(CliTest, FilesThatWouldMakeTheSameMovieEachKeepTheirOwn) {
    // The last two: no extension, in a folder with a dot in its name.
    const QStringList files{Make("s1/talk.odp", "pages 1"), Make("s1/talk.pptx", "pages 2"),
                            Make("s2/talk.pptx", "pages 3"), Make("v1.2/notes", "pages 4"),
                            Make("v1.2/talk", "pages 5")};
    const QStringList movies{R("out/talk.swf"), R("out/talk (2).swf"), R("out/talk (3).swf"), R("out/notes.swf"),
                             R("out/talk (4).swf")};
    CliRun r = Convert(QStringList{"--list", "-o", R("out")} + files);
    QStringList listed;
    for (int i = 0; i < files.size(); ++i) listed << files[i] + " -> " + movies[i];
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), listed);
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        QDir(R("out")).removeRecursively();
        QDir().mkpath(R("out"));
        r = Convert(QStringList{"-j", jobs, "-d", "1", "-o", R("out")} + files, 60000, true);
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        for (int i = 0; i < files.size(); ++i) {
            EXPECT_EQ(FfprobePackets(movies[i]), i + 1) << movies[i].toStdString();
            EXPECT_TRUE(r.out.contains(files[i] + " -> " + movies[i])) << r.out.toStdString();
        }
        EXPECT_EQ(QDir(R("out")).entryList({"*.swf"}).size(), files.size());
    }
}

// No presentation is ever replaced by a movie: not one named NAME.swf
// converted beside itself or into its own folder, and not another file of
// the same run. Those fail before anything is drawn; the rest convert.
TEST_F(CliTest, APresentationIsNeverReplacedByAMovie) {
    const QString deck = Make("in/deck.swf", "pages 2");
    const QString talk = Make("in/talk.pptx", "pages 3");
    const QString talkSwf = Make("in/talk.swf", "pages 4");
    const QString other = Make("in/other.odp", "pages 1");
    for (const QStringList& where : {QStringList{"--beside"}, QStringList{"-o", R("in")}}) {
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(where.join(' ').toStdString() + " -j " + jobs);
            const CliRun r = Convert(
                QStringList{"-j", jobs, "-d", "1"} + where + QStringList{deck, talk, talkSwf, other}, 60000, true);
            EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
            EXPECT_TRUE(r.out.contains("4 files: 2 converted, 2 failed")) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains("orvellis-convert: the movie would replace the presentation " + deck + "\n"))
                << r.err.toStdString();
            EXPECT_TRUE(
                r.err.contains("orvellis-convert: " + talk + ": the movie would replace the presentation " + talkSwf))
                << r.err.toStdString();
            for (const auto& [path, content] : {std::pair{deck, "pages 2"}, {talk, "pages 3"}, {talkSwf, "pages 4"}}) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), QByteArray(content)) << path.toStdString();
            }
            // talk.swf itself converts, under the name left to it.
            EXPECT_EQ(FfprobePackets(R("in/other.swf")), 1);
            EXPECT_EQ(FfprobePackets(R("in/talk (2).swf")), 4);
            QFile::remove(R("in/other.swf"));
            QFile::remove(R("in/talk (2).swf"));
        }
    }
}

// An output folder taken away in the middle of a batch (here as soon as
// the first file is done): every later file fails with that cause.
TEST_F(CliTest, AnOutputFolderThatVanishesIsEachLaterFilesCause) {
    QDir().mkpath(R("gone"));
    const QStringList files{Make("in/a.odp", "pages 1"), Make("in/b.odp", "pages 20"), Make("in/c.odp", "pages 20")};
    QProcess p;
    p.setProcessEnvironment(Environment(true));
    p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), QStringList{"-d", "1", "-o", R("gone")} + files);
    ASSERT_TRUE(p.waitForStarted());
    bool removed = false;
    QString out;
    while (!p.waitForFinished(2)) {
        out += QString::fromUtf8(p.readAllStandardOutput());
        if (!removed && out.contains("[1/3] ok")) removed = QDir(R("gone")).removeRecursively();
    }
    ASSERT_TRUE(removed);
    out += QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(out.contains("3 files: 1 converted, 2 failed")) << out.toStdString();
    // The one in hand when it went finds out from the encoder, the last
    // before it starts; each names the folder.
    for (const QString& file : files.mid(1)) {
        const QStringList causes = err.split('\n').filter("orvellis-convert: " + file + ": ");
        ASSERT_EQ(causes.size(), 1) << err.toStdString();
        EXPECT_TRUE(causes[0].contains(R("gone"))) << causes[0].toStdString();
    }
    EXPECT_TRUE(
        err.contains("orvellis-convert: " + files[2] + ": the output folder \"" + R("gone") + "\" no longer exists"))
        << err.toStdString();
}

// Names that are not UTF-8 reach LibreOffice and the movie's name byte for
// byte, from a folder scan and from the command line itself, in every lane.
// (Started through our own process runner: QProcess would re-encode them.)
TEST_F(CliTest, NamesThatAreNotUtf8ArriveUnchanged) {
    const QByteArray root = QFile::encodeName(root_.path());
    // Found in a folder whose own name is not UTF-8 either.
    ASSERT_EQ(::mkdir(root + "/latin", 0755), 0);
    ASSERT_EQ(::mkdir(root + "/latin/\xe9t\xe9", 0755), 0);
    ASSERT_TRUE(orvellis::testing::WriteFileBytes(root + "/latin/\xe9t\xe9/caf\xe9.ppt", "pages 2"));
    const QByteArray given = root + "/\xe9t\xe9 \xff.pptx";
    ASSERT_TRUE(orvellis::testing::WriteFileBytes(given, "pages 3"));
    const struct {
        QByteArray movie;
        int slides;
    } movies[] = {{root + "/out/caf\xe9.swf", 2}, {root + "/out/\xe9t\xe9 \xff.swf", 3}};
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        QDir(R("out")).removeRecursively();
        QDir().mkpath(R("out"));
        orvellis::ChildProcess run(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"),
                                   {"-j", jobs, "-d", "1", "-e", "ppt", "-o", R("out"),
                                    orvellis::PathFromNative(root + "/latin"), orvellis::PathFromNative(given)},
                                   Environment(true).toStringList());
        ASSERT_TRUE(run.WaitForEnd(60000));
        EXPECT_EQ(run.ExitCode(), 0) << run.Output().toStdString();
        EXPECT_TRUE(run.Output().contains("2 files: 2 converted, 0 failed")) << run.Output().toStdString();
        for (const auto& m : movies) {
            // ffprobe is given a plain name for the movie.
            const QByteArray plain = root + "/probe.swf";
            ASSERT_EQ(::link(m.movie.constData(), plain.constData()), 0) << m.movie.toHex().toStdString();
            EXPECT_EQ(FfprobePackets(QFile::decodeName(plain)), m.slides);
            ::unlink(plain.constData());
        }
    }
}

// Every byte a name may hold comes back from the lanes as it went: on the
// report's lines, in the movie's name and in the cause of a failure, which
// reads as a run without lanes prints it. What a lane says itself reaches
// the user's standard error: here each lane's word that LibreOffice could
// not be kept running (the stand-in soffice is no LibreOfficeKit). (Started
// through our own process runner, its output caught in files: QProcess
// would re-encode the names.)
TEST_F(CliTest, EveryByteOfANameComesBackFromTheLanes) {
    const QByteArray root = QFile::encodeName(root_.path());
    // A name holds 255 bytes at most: the bytes from 1 to 255 but '/' in two.
    QByteArray low, high;
    for (int b = 1; b < 128; ++b)
        if (b != '/') low.append(static_cast<char>(b));
    for (int b = 128; b < 256; ++b) high.append(static_cast<char>(b));
    const QByteArray broken = root + "/in/broken " + high + ".ppt";
    const struct {
        QByteArray path;
        QByteArray content;
        QByteArray line;  // what the report says of it
    } files[] = {
        {root + "/in/" + low + ".ppt", "pages 2",
         "ok    " + root + "/in/" + low + ".ppt -> " + root + "/out/" + low + ".swf  (2 slides, "},
        {root + "/in/" + high + ".ppt", "pages 3",
         "ok    " + root + "/in/" + high + ".ppt -> " + root + "/out/" + high + ".swf  (3 slides, "},
        {broken, "not a presentation", "FAIL  " + broken + "  ("},
    };
    ASSERT_EQ(::mkdir(root + "/in", 0755), 0);
    QStringList arguments{"-d", "1", "-o", R("out")};
    for (const auto& f : files) {
        ASSERT_TRUE(orvellis::testing::WriteFileBytes(f.path, f.content));
        arguments << orvellis::PathFromNative(f.path);
    }
    QByteArray causeWithoutLanes;
    const struct {
        const char* jobs;
        int renderers;  // the batch's own, or one per lane
    } runs[] = {{"1", 1}, {"2", 2}};
    for (const auto& [jobs, renderers] : runs) {
        SCOPED_TRACE(jobs);
        QDir(R("out")).removeRecursively();
        QDir().mkpath(R("out"));
        const int out = ::open(root + "/stdout", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(root + "/stderr", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(out, 0);
        ASSERT_GE(err, 0);
        {
            orvellis::ChildProcess run(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"),
                                       QStringList{"-j", jobs} + arguments, Environment(true).toStringList(),
                                       {{out, STDOUT_FILENO}, {err, STDERR_FILENO}});
            ::close(out);
            ::close(err);
            ASSERT_TRUE(run.WaitForEnd(60000));
            EXPECT_EQ(run.ExitCode(), 1);
        }
        QFile outFile(R("stdout")), errFile(R("stderr"));
        ASSERT_TRUE(outFile.open(QIODevice::ReadOnly));
        ASSERT_TRUE(errFile.open(QIODevice::ReadOnly));
        const QByteArray printed = outFile.readAll();
        const QByteArray said = errFile.readAll();
        EXPECT_TRUE(printed.contains("3 files: 2 converted, 1 failed")) << printed.toStdString();
        for (const auto& f : files) {
            EXPECT_EQ(printed.count(f.line), 1) << f.line.toHex().toStdString() << "\n"
                                                << printed.toHex().toStdString();
        }
        for (const QByteArray& movie : {root + "/out/" + low + ".swf", root + "/out/" + high + ".swf"}) {
            struct stat info {};
            EXPECT_EQ(::stat(movie.constData(), &info), 0) << movie.toHex().toStdString();
        }
        EXPECT_TRUE(said.contains("Failed:\n  " + broken + "\n")) << said.toHex().toStdString();
        EXPECT_EQ(said.count("orvellis-convert: LibreOffice could not be kept running in the background"), renderers)
            << said.toStdString();
        // The cause names the file once, in the lane's own words.
        QByteArrayList causes;
        for (const QByteArray& line : said.split('\n'))
            if (line.contains("could not be opened as a presentation")) causes << line;
        ASSERT_EQ(causes.size(), 1) << said.toHex().toStdString();
        EXPECT_EQ(causes[0].count(broken), 1) << causes[0].toHex().toStdString();
        if (causeWithoutLanes.isEmpty()) causeWithoutLanes = causes[0];
        EXPECT_EQ(causes[0], causeWithoutLanes);
    }
}

TEST(TimeLeft, ReadsInSecondsMinutesAndHours) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {-3, "~1 s left"},           {0.2, "~1 s left"},    {1.4, "~1 s left"},
        {59.4, "~59 s left"},        {59.6, "~1 min left"}, {80, "~1 min 20 s left"},
        {3599, "~59 min 59 s left"}, {3600, "~1 h left"},   {3600 + 25 * 60 + 40, "~1 h 25 min left"},
    };
    for (const auto& c : cases) EXPECT_EQ(orvellis::TimeLeftText(c.seconds).toStdString(), c.text) << c.seconds;
}

// On a terminal the progress bar tells the time left, from the time each
// presentation has taken so far: once the first has finished, never before.
// (Its standard error is a terminal of the test's own.)
TEST_F(CliTest, TheProgressBarTellsTheTimeLeftOnceAPresentationIsDone) {
    QStringList decks;
    for (int i = 1; i <= 4; ++i)
        decks << Make(QString("in/deck%1.pptx").arg(i), QByteArray("pages ") + QByteArray::number(i));
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::grantpt(terminal), 0);
        ASSERT_EQ(::unlockpt(terminal), 0);
        const int errSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(errSide, 0);
        const int outFile = ::open(QFile::encodeName(R("stdout")), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(outFile, 0);
        QByteArray shown;
        std::optional<int> status;
        {
            orvellis::ChildProcess run(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"),
                                       QStringList{"-j", jobs, "-d", "1", "-o", R("out")} + decks,
                                       Environment(true).toStringList(),
                                       {{outFile, STDOUT_FILENO}, {errSide, STDERR_FILENO}});
            ::close(outFile);
            ::close(errSide);
            // Read as it comes: a terminal nobody reads stops its writer.
            for (;;) {
                pollfd item{terminal, POLLIN, 0};
                if (::poll(&item, 1, 100) > 0) {
                    char buffer[4096];
                    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
                    if (n <= 0) break;  // the writer's side is closed
                    shown.append(buffer, n);
                } else if (!run.Poll()) {
                    break;
                }
            }
            ASSERT_TRUE(run.WaitForEnd(60000));
            status = run.ExitCode();
        }
        ::close(terminal);
        EXPECT_EQ(status, 0) << shown.toStdString();
        // Each drawing of the bar, as "[####----] DONE/4 ...".
        QStringList bars;
        for (const QByteArray& piece : shown.replace("\033[K", "").replace('\n', '\r').split('\r'))
            if (piece.startsWith('[')) bars << QString::fromUtf8(piece);
        const QRegularExpression counted("^\\[[#-]+\\] (\\d)/4 (.*)$");
        const QRegularExpression timeLeft("^~(\\d+ h )?(\\d+ min )?(\\d+ s )?left  deck\\d\\.pptx");
        int before = 0, after = 0;
        for (const QString& bar : bars) {
            const QRegularExpressionMatch m = counted.match(bar);
            ASSERT_TRUE(m.hasMatch()) << bar.toStdString();
            if (m.captured(1) == "0") {
                ++before;
                EXPECT_FALSE(bar.contains("left")) << bar.toStdString();
            } else {
                ++after;
                EXPECT_TRUE(timeLeft.match(m.captured(2)).hasMatch()) << bar.toStdString();
            }
        }
        EXPECT_GE(before, 1) << shown.toStdString();
        EXPECT_GE(after, 2) << shown.toStdString();
    }
}

// Control flow only: a stand-in soffice makes the presentations.
TEST_F(CliTest, FailFastStopsAtTheFirstFailure) {
    const QString broken = Make("in/broken.pptx", "this is not a presentation");
    const QString missing = R("in/missing.ppt");
    const QString good = Make("in/Colours and Shapes.odp", "pages 2");
    const auto Convert = [this](const QStringList& args) { return CliTest::Convert(args, 60000, true); };

    CliRun r = Convert({"-d", "1", "-o", R("out"), "--fail-fast", broken, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("2 files: 0 converted, 1 failed, 1 skipped")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Skipped after the failure:\n  " + good + "\n")) << r.err.toStdString();
    // One cause for the failed file, the first: nothing that only follows
    // from it. It names the file once.
    const QStringList causes = r.err.split('\n').filter(broken);
    ASSERT_EQ(causes.size(), 2) << r.err.toStdString();  // the cause and the list of failed files
    EXPECT_TRUE(causes[0].contains("could not be opened as a presentation")) << r.err.toStdString();
    EXPECT_EQ(causes[0].count(broken), 1) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(R("out/Colours and Shapes.swf")));

    // A path that is not there counts as a failure before anything starts.
    r = Convert({"-d", "1", "-o", R("out"), "--fail-fast", missing, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(missing + ": no such file or folder")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("2 files: 0 converted, 1 failed, 1 skipped")) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(R("out/Colours and Shapes.swf")));

    // Without it, every file is tried.
    r = Convert({"-d", "1", "-o", R("out"), broken, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("2 files: 1 converted, 1 failed")) << r.out.toStdString();
    EXPECT_EQ(FfprobePackets(R("out/Colours and Shapes.swf")), 2);
}

// Each lane is told the file it gets after the one in hand, so that its
// LibreOffice starts on it early. A lane that dies takes only its file in
// hand with it: the one it was told of goes to another lane.
TEST_F(CliTest, ALaneThatDiesTakesOnlyItsFileInHandWithIt) {
    QStringList decks{Make("in/held.pptx", "pages 2 hold\n")};
    for (const char* name : {"a", "b", "c", "d"}) decks << Make(QString("in/%1.pptx").arg(name), "pages 1\n");
    QProcess p;
    p.setProcessEnvironment(Environment(true));
    p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"),
            QStringList{"-j", "2", "-d", "1", "-o", R("out")} + decks);
    ASSERT_TRUE(p.waitForStarted());
    const auto held = [&] {
        for (const QString& folder : QDir(R("tmp")).entryList({"orvellis-*"}, QDir::Dirs))
            if (QFile::exists(R("tmp/") + folder + "/source/held")) return true;
        return false;
    };
    ASSERT_TRUE(orvellis::testing::WaitUntil(held, 60000)) << p.readAllStandardError().toStdString();
    // The first file went to the first lane started.
    const QString parent = QString("--parent %1").arg(p.processId());
    pid_t first = 0;
    for (const QString& process : orvellis::testing::ProcessesMentioning(parent)) {
        const pid_t pid = process.section(':', 0, 0).toInt();
        if (process.contains("--worker") && (first == 0 || pid < first)) first = pid;
    }
    ASSERT_NE(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(out.contains("5 files: 4 converted, 1 failed")) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(err.contains("the conversion process ended unexpectedly")) << err.toStdString();
    for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(FfprobePackets(R("out/%1.swf").arg(name)), 1) << name;
    // What the dead lane had started (LibreOffice, still holding its
    // presentation) went with it.
    EXPECT_TRUE(orvellis::testing::WaitUntil(
        [&] { return orvellis::testing::ProcessesMentioning(root_.path()).isEmpty(); }, 10000))
        << orvellis::testing::ProcessesMentioning(root_.path()).join('\n').toStdString();
}

// Stopped at a failure, every file not converted is said to be skipped,
// those the lanes had been told of included.
TEST_F(CliTest, FailFastInLanesSkipsEveryFileNotConverted) {
    QStringList decks{Make("in/broken.pptx", "this is not a presentation")};
    for (int i = 1; i <= 7; ++i) decks << Make(QString("in/deck%1.pptx").arg(i), "pages 1\n");
    const CliRun r = Convert(QStringList{"-j", "2", "-d", "1", "-o", R("out"), "--fail-fast"} + decks, 60000, true);
    EXPECT_EQ(r.status, 1);
    const QRegularExpressionMatch counts =
        QRegularExpression("8 files: (\\d+) converted, 1 failed, (\\d+) skipped").match(r.out);
    ASSERT_TRUE(counts.hasMatch()) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(counts.captured(1).toInt() + counts.captured(2).toInt(), 7) << r.out.toStdString();
    const QString skipped = r.err.section("Skipped after the failure:\n", 1);
    for (const QString& deck : decks.mid(1))
        EXPECT_NE(QFile::exists(R("out/") + QFileInfo(deck).completeBaseName() + ".swf"),
                  skipped.contains("  " + deck + "\n"))
            << deck.toStdString() << "\n"
            << r.err.toStdString();
}

}  // namespace
