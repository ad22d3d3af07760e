// orvellis-convert as a user runs it: the real program, real files, and for
// the conversions the real LibreOffice and the real encoder.

#include "support/environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        QDir(root_.path()).mkpath("config");
        QDir(root_.path()).mkpath("out");
    }

    CliRun Convert(const QStringList& args, int timeoutMs = 300000) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", root_.path() + "/config");
        env.insert("HOME", root_.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), args);
        EXPECT_TRUE(p.waitForFinished(timeoutMs));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QString Make(const QString& relative, const QByteArray& content = "x") {
        const QString path = root_.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    void StoreSetting(const QString& key, const QString& value) {
        QFile f(root_.path() + "/config/Kestrelon.ini");
        const bool fresh = !f.exists();
        ASSERT_TRUE(f.open(QIODevice::Append));
        if (fresh) f.write("[Orvellis]\n");
        f.write((key + "=" + value + "\n").toUtf8());
    }

    QString R(const QString& relative) const { return root_.path() + "/" + relative; }
    QTemporaryDir root_;
};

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
        {{"--list", "-j", "0", "--beside", R("single")}, 2, {}},
        {{"--list", "--beside", "-d"}, 2, {}},
    };
    for (const Case& c : cases) {
        const CliRun r = Convert(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines, c.lines) << c.args.join(' ').toStdString();
        if (c.status == 2) {
            EXPECT_TRUE(r.err.contains("Usage: orvellis-convert")) << r.err.toStdString();
        }
    }
}

TEST_F(CliTest, DefaultsComeFromTheWindowsLastChoices) {
    Make("single/talk.odp");
    StoreSetting("Delay", "abc");
    EXPECT_EQ(Convert({"--list", "--beside", R("single")}).status, 2);  // the stored delay is used, and refused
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

int FfprobePackets(const QString& movie) { return orvellis::testing::FfprobePictureCount(movie); }

TEST_F(CliTest, ConvertsTheSamplesAndNamesAFailureAmongThem) {
    const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples");
    const QString odd = R("in/it's a \"$HOME\" `deck`.odp");
    QDir().mkpath(R("in"));
    ASSERT_TRUE(QFile::copy(samples + "/Colours and Shapes.odp", odd));
    const QString broken = Make("in/broken.pptx", "this is not a presentation");
    const CliRun r = Convert({"-d", "2", "-o", R("out"), "-j", "2", samples + "/Welcome to Orvellis.pptx", broken, odd});
    EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(broken)) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("3 files: 2 converted, 1 failed")) << r.out.toStdString();
    EXPECT_EQ(FfprobePackets(R("out/Welcome to Orvellis.swf")), 5);
    EXPECT_EQ(FfprobePackets(R("out/it's a \"$HOME\" `deck`.swf")), 4);
    EXPECT_FALSE(QFile::exists(R("out/broken.swf")));
}

}  // namespace

namespace {

TEST_F(CliTest, FailFastStopsAtTheFirstFailure) {
    const QString broken = Make("in/broken.pptx", "this is not a presentation");
    const QString missing = R("in/missing.ppt");
    const QString good = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples/Colours and Shapes.odp");

    CliRun r = Convert({"-d", "1", "-o", R("out"), "--fail-fast", broken, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("1 file: 0 converted, 1 failed")) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(R("out/Colours and Shapes.swf")));

    // A path that is not there counts as a failure before anything starts.
    r = Convert({"-d", "1", "-o", R("out"), "--fail-fast", missing, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(missing + ": no such file or folder")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(R("out/Colours and Shapes.swf")));

    // Without it, every file is tried.
    r = Convert({"-d", "1", "-o", R("out"), broken, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("2 files: 1 converted, 1 failed")) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(R("out/Colours and Shapes.swf")));
}

}  // namespace
