// orvellis-convert on real presentations: the real LibreOffice and the
// real encoder.

#include "cli/cli_fixture.h"
#include "support/zip_edit.h"

#include <QRegularExpression>

#include <csignal>

namespace {

TEST_F(CliTest, ConvertsTheSamplesAndNamesAFailureAmongThem) {
    const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples");
    const QString odd = R("in/it's a \"$HOME\" `deck`.odp");
    QDir().mkpath(R("in"));
    ASSERT_TRUE(QFile::copy(samples + "/Colours and Shapes.odp", odd));
    // As long a name as a folder allows, and its movie's name too.
    const QString stem = QString(251, 'L');
    const QString longest = R("in/") + stem + ".odp";
    ASSERT_TRUE(QFile::copy(samples + "/Colours and Shapes.odp", longest));
    const QString broken = Make("in/broken.pptx", "this is not a presentation");
    const CliRun r =
        Convert({"-d", "2", "-o", R("out"), "-j", "2", samples + "/Welcome to Orvellis.pptx", broken, odd, longest});
    EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(broken)) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("4 files: 3 converted, 1 failed")) << r.out.toStdString();
    EXPECT_EQ(FfprobePackets(R("out/") + stem + ".swf"), 4);
    EXPECT_EQ(FfprobePackets(R("out/Welcome to Orvellis.swf")), 5);
    EXPECT_EQ(FfprobePackets(R("out/it's a \"$HOME\" `deck`.swf")), 4);
    EXPECT_FALSE(QFile::exists(R("out/broken.swf")));
}

// A presentation whose slide list is empty: LibreOffice opens it with one
// blank slide of its own, which is no movie anyone wants. It fails with one
// report, its cause, in every format; a one-slide deck beside it converts.
TEST_F(CliTest, APresentationWithoutSlidesFailsWithOneReport) {
    const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples");
    QDir().mkpath(R("in"));
    const QString pptx = R("in/empty.pptx"), odp = R("in/empty.odp");
    ASSERT_TRUE(QFile::copy(samples + "/Welcome to Orvellis.pptx", pptx));
    ASSERT_TRUE(QFile::copy(samples + "/Colours and Shapes.odp", odp));
    ASSERT_TRUE(orvellis::testing::EditZipEntry(pptx, "ppt/presentation.xml", [](QByteArray xml) {
        return QString::fromUtf8(xml)
            .remove(QRegularExpression("<p:sldIdLst>.*</p:sldIdLst>", QRegularExpression::DotMatchesEverythingOption))
            .toUtf8();
    }));
    ASSERT_TRUE(orvellis::testing::EditZipEntry(odp, "content.xml", [](QByteArray xml) {
        return QString::fromUtf8(xml)
            .remove(QRegularExpression("<draw:page .*</draw:page>", QRegularExpression::DotMatchesEverythingOption))
            .toUtf8();
    }));
    const QString one = R("in/one.pptx");
    ASSERT_TRUE(QFile::copy(samples + "/Welcome to Orvellis.pptx", one));
    ASSERT_TRUE(orvellis::testing::EditZipEntry(one, "ppt/presentation.xml", [](QByteArray xml) {
        // Only the first slide stays in the list.
        return QString::fromUtf8(xml)
            .replace(QRegularExpression("(<p:sldIdLst><p:sldId [^>]*/>).*</p:sldIdLst>"), "\\1</p:sldIdLst>")
            .toUtf8();
    }));
    const CliRun r = Convert({"-d", "2", "-o", R("out"), pptx, odp, one});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("3 files: 1 converted, 2 failed")) << r.out.toStdString() << r.err.toStdString();
    for (const QString& deck : {pptx, odp}) {
        EXPECT_EQ(r.err.count("orvellis-convert: " + deck + " has no slides"), 1) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(R("out/") + QFileInfo(deck).completeBaseName() + ".swf"));
    }
    EXPECT_EQ(FfprobePackets(R("out/one.swf")), 1);
}

// Stopping orvellis-convert in the middle of a real conversion.
class CliStopTest : public CliTest {
protected:
    // Starts a conversion of the three samples, copied into the test's
    // folder, and returns once LibreOffice is at work on one.
    void StartAndWaitForLibreOffice(QProcess& p, const QStringList& options, int libreOffices) {
        QStringList args = options;
        args << "-d"
             << "1"
             << "-o" << R("out");
        const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples");
        QDir().mkpath(R("in"));
        for (const char* name : {"Welcome to Orvellis.pptx", "Slide Order Test.ppt", "Colours and Shapes.odp"}) {
            ASSERT_TRUE(QFile::copy(samples + "/" + name, R("in/") + name));
            // Each four times, so a lane is still at work when the signal
            // comes.
            for (int copy = 0; copy < 4; ++copy) args << R("in/") + name;
        }
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), args);
        ASSERT_TRUE(p.waitForStarted());
        // LibreOffice at work on a presentation: its slides are being drawn.
        const bool working = orvellis::testing::WaitUntil([&] { return WorkingFolders() >= libreOffices; }, 60000);
        ASSERT_TRUE(working) << "LibreOffice never started";
        QThread::msleep(100);
    }

    // The presentations being drawn now: a job in a renderer's folder.
    int WorkingFolders() const {
        int count = 0;
        for (const QString& renderer : QDir(R("tmp")).entryList({"orvellis-renderer-*"}, QDir::Dirs))
            count += static_cast<int>(QDir(R("tmp/") + renderer).entryList({"job-*"}, QDir::Dirs).size());
        return count;
    }

    // Nothing of ours is left: no process, nothing in TEMP, and in the
    // output folder only whole movies.
    void ExpectNothingLeft() {
        EXPECT_EQ(orvellis::testing::ProcessesMentioning(root_.path()), QStringList());
        EXPECT_EQ(QDir(R("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        for (const QString& name : QDir(R("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            EXPECT_TRUE(name.endsWith(".swf") && !name.startsWith('.')) << name.toStdString();
            EXPECT_GT(FfprobePackets(R("out/") + name), 0) << name.toStdString();
        }
    }
};

// One case per lane count, so that the two run side by side.
class CliStopSignalTest : public CliStopTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliStopSignalTest, SignalsEndItThroughItsNormalPath) {
    const int jobs = GetParam();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(testing::Message() << "signal " << signal << ", -j " << jobs);
        QProcess p;
        StartAndWaitForLibreOffice(p, {"-j", QString::number(jobs)}, 1);
        ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), signal), 0);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal) << p.readAllStandardError().toStdString();
        ExpectNothingLeft();
        QDir(R("in")).removeRecursively();
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, CliStopSignalTest, ::testing::Values(1, 2));

// Killed outright, the parent cannot stop its workers: they notice it is
// gone and stop themselves, with their LibreOffice.
TEST_F(CliStopTest, WorkersAndTheirLibreOfficeDieWithAKilledParent) {
    QProcess p;
    StartAndWaitForLibreOffice(p, {"-j", "2"}, 1);
    const QString parentPid = QString::number(p.processId());
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGKILL), 0);
    ASSERT_TRUE(p.waitForFinished(5000));
    // The parent's own command line names the output folder too: it is
    // gone, so whatever still mentions the test's folder is a worker or
    // their LibreOffice.
    const bool gone = orvellis::testing::WaitUntil(
        [&] { return orvellis::testing::ProcessesMentioning(root_.path()).isEmpty(); }, 1000);
    EXPECT_TRUE(gone) << orvellis::testing::ProcessesMentioning(root_.path()).join("\n").toStdString();
    ExpectNothingLeft();
}

}  // namespace
