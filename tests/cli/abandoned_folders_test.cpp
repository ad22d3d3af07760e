// The private folders of calls that were killed outright: each holds copies
// of the user's presentations, and the next call removes it; never the
// folder of a call still running, another user's, a link, or a folder the
// program did not make this way.

#include "cli/cli_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using orvellis::testing::WaitUntil;

// Whether anything is at `path`, a link included (not followed).
bool Exists(const QString& path) {
    struct stat info {};
    return ::lstat(path.toUtf8().constData(), &info) == 0;
}

class AbandonedFolderTest : public CliTest {
protected:
    // A program of the test's that made a scratch folder the program's way
    // and holds it until it is killed.
    struct Maker {
        std::unique_ptr<QProcess> process;
        QString folder;
    };

    // Starts a maker with TEMP at `temp` (the calls' own when empty) and
    // the folder name's prefix `prefix` (the program's usual when empty).
    Maker StartMaker(const QString& temp = {}, const QString& prefix = {}) {
        Maker maker{std::make_unique<QProcess>(), {}};
        QProcessEnvironment env = Environment();
        if (!temp.isEmpty()) env.insert("TEMP", temp);
        maker.process->setProcessEnvironment(env);
        maker.process->start(QStringLiteral(ORVELLIS_TEST_DIR "/scratch-maker"),
                             prefix.isEmpty() ? QStringList() : QStringList{prefix});
        WaitUntil(
            [&] {
                maker.process->waitForReadyRead(50);
                return maker.process->canReadLine() || maker.process->state() == QProcess::NotRunning;
            },
            10000);
        maker.folder = QString::fromUtf8(maker.process->readLine()).trimmed();
        EXPECT_FALSE(maker.folder.isEmpty()) << maker.process->readAllStandardError().toStdString();
        return maker;
    }

    // A maker killed outright, whose folder stays behind; inside it a link
    // to a file outside that must outlive the folder's removal.
    QString KilledMakersFolder(const QString& temp = {}, const QString& prefix = {}) {
        Maker maker = StartMaker(temp, prefix);
        ::kill(static_cast<pid_t>(maker.process->processId()), SIGKILL);
        EXPECT_TRUE(maker.process->waitForFinished(5000));
        EXPECT_TRUE(QFile::exists(maker.folder + "/source/deck.pptx"));
        Make("outside/keep.txt");
        EXPECT_EQ(::symlink(R("outside").toUtf8().constData(), (maker.folder + "/source/out").toUtf8().constData()), 0);
        return maker.folder;
    }

    // One call of orvellis-convert that converts nothing.
    void CallOnce() {
        Make("deck.pptx", "pages 2\n");
        const CliRun r = Convert({"--list", R("deck.pptx")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
    }

    std::vector<Maker> live_;
};

TEST_F(AbandonedFolderTest, EachCallRemovesTheFoldersOfKilledMakersAndNothingElse) {
    struct Case {
        const char* what;
        // Makes what the call must leave alone; the paths that must stay.
        std::function<QStringList()> make;
    } cases[] = {
        {"the folder of a maker still running",
         [&] {
             live_.push_back(StartMaker());
             return QStringList{live_.back().folder, live_.back().folder + "/source/deck.pptx"};
         }},
        {"a link in TEMP to a killed maker's folder elsewhere",
         [&] {
             QDir().mkpath(R("elsewhere"));
             const QString target = KilledMakersFolder(R("elsewhere"));
             const QString link = R("tmp/orvellis-linked");
             EXPECT_EQ(::symlink(target.toUtf8().constData(), link.toUtf8().constData()), 0);
             return QStringList{link, target + "/source/deck.pptx"};
         }},
        {"a killed maker's folder that others may read",
         [&] {
             const QString folder = KilledMakersFolder();
             EXPECT_EQ(::chmod(folder.toUtf8().constData(), 0750), 0);
             return QStringList{folder + "/source/deck.pptx"};
         }},
        {"a killed maker's folder of another program (its own prefix)",
         [&] {
             const QString folder = KilledMakersFolder({}, "other-");
             return QStringList{folder + "/source/deck.pptx"};
         }},
        {"a folder with our prefix but no lock (an older version's)",
         [&] {
             const QString folder = R("tmp/orvellis-Ab12Cd");
             EXPECT_EQ(::mkdir(folder.toUtf8().constData(), 0700), 0);
             return QStringList{Make("tmp/orvellis-Ab12Cd/deck.pptx")};
         }},
    };
    QStringList kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString killed = KilledMakersFolder();
        kept << c.make();
        CallOnce();
        EXPECT_FALSE(Exists(killed));
        EXPECT_TRUE(QFile::exists(R("outside/keep.txt")));
        for (const QString& path : kept) EXPECT_TRUE(Exists(path)) << path.toStdString();
    }
}

TEST_F(AbandonedFolderTest, AnotherUsersFolderIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder another user's takes root";
    const QString theirs = KilledMakersFolder();
    QStringList everything{theirs};
    QDirIterator inside(theirs, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
    while (inside.hasNext()) everything << inside.next();
    for (const QString& path : everything)
        ASSERT_EQ(::lchown(path.toUtf8().constData(), 4242, 4242), 0) << path.toStdString();
    const QString ours = KilledMakersFolder();
    CallOnce();
    EXPECT_FALSE(Exists(ours));
    EXPECT_TRUE(QFile::exists(theirs + "/source/deck.pptx"));
}

// What users met: a call killed while LibreOffice had its copy of the
// presentation left the copy in TEMP for good.
TEST_F(AbandonedFolderTest, WhatACallKilledInTheMiddleOfAPresentationLeftGoesWithTheNextCall) {
    Make("in/deck.pptx", "pages 2 hold\n");
    QProcess p;
    p.setProcessEnvironment(Environment(true));
    p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), {"-o", R("out"), R("in/deck.pptx")});
    // The stand-in LibreOffice has the copy: it says so beside it.
    const auto copyInUse = [&] {
        for (const QString& folder : QDir(R("tmp")).entryList({"orvellis-*"}, QDir::Dirs))
            if (QFile::exists(R("tmp/") + folder + "/source/held")) return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(copyInUse, 60000)) << p.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGKILL), 0);
    ASSERT_TRUE(p.waitForFinished(5000));
    // LibreOffice, in a process group of its own, goes with the rest.
    for (const QString& process : orvellis::testing::ProcessesMentioning(root_.path()))
        ::kill(static_cast<pid_t>(process.section(':', 0, 0).toInt()), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return orvellis::testing::ProcessesMentioning(root_.path()).isEmpty(); }, 5000));
    ASSERT_TRUE(copyInUse());

    CallOnce();
    EXPECT_EQ(QDir(R("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(AbandonedFolderTest, TheWindowRemovesThemAsItStarts) {
    const QString killed = KilledMakersFolder();
    live_.push_back(StartMaker());
    QProcess window;
    window.setProcessEnvironment(Environment());
    window.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis"), {});
    EXPECT_TRUE(WaitUntil([&] { return !Exists(killed); }, 30000));
    EXPECT_TRUE(QFile::exists(live_.back().folder + "/source/deck.pptx"));
    window.kill();
    window.waitForFinished(5000);
}

}  // namespace
