// orvellis-convert with the renderer service that keeps LibreOffice warm
// between calls: the real program, the real service and the real
// LibreOffice.

#include "cli/cli_fixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

class CliServiceTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        useService = true;
    }
    void TearDown() override {
        const CliRun stopped = Convert({"--stop-service"});
        EXPECT_EQ(stopped.status, 0) << stopped.err.toStdString();
        EXPECT_TRUE(orvellis::testing::WaitUntil(
            [&] { return orvellis::testing::ProcessesMentioning(root_.path()).isEmpty(); }, 10000))
            << orvellis::testing::ProcessesMentioning(root_.path()).join('\n').toStdString();
    }

    // The running service's process number, 0 for none.
    int ServicePid() const {
        for (const QString& name : QDir(R("run/orvellis")).entryList({"*.lock"}, QDir::Files)) {
            QFile lock(R("run/orvellis/") + name);
            if (!lock.open(QIODevice::ReadOnly)) continue;
            const int pid = lock.readAll().trimmed().toInt();
            if (pid > 0 && QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)) &&
                !orvellis::testing::ProcessesMentioning(R("run")).filter(QStringLiteral("%1:").arg(pid)).isEmpty())
                return pid;
        }
        return 0;
    }

    // Scratch left in the temporary folder: anything but the service's
    // renderers' own folders, and any presentation inside those.
    QStringList LeftInTemp() const {
        QStringList left;
        for (const QString& name : QDir(R("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (!name.startsWith("orvellis-renderer-"))
                left << name;
            else
                for (const QString& job : QDir(R("tmp/") + name).entryList({"job-*"}, QDir::Dirs))
                    left << name + "/" + job;
        }
        return left;
    }

    // A file's bytes by the bytes of its name.
    static QByteArray NativeBytes(const QByteArray& path) {
        QByteArray bytes;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return bytes;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
        ::close(fd);
        return bytes;
    }
    QByteArray Bytes(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(CliServiceTest, CallsShareOneWarmLibreOfficeAndMakeTheSameMoviesAsWithout) {
    const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples");
    const QString fixtures = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures");
    const QString welcome = samples + "/Welcome to Orvellis.pptx";
    const CliRun first = Convert({"-d", "2", "-o", R("out"), welcome});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const int service = ServicePid();
    ASSERT_GT(service, 0) << "no service stayed after the call";

    // Hidden slides left out, a password refused at once, a name that is
    // not UTF-8 kept byte for byte: as a call drawing alone does them.
    QDir().mkpath(R("in/strange"));
    const QByteArray strangeName = "caf\xe9 deck";
    const QByteArray strange = R("in/strange/").toUtf8() + strangeName + ".odp";
    ASSERT_TRUE(orvellis::testing::WriteFileBytes(strange, Bytes(samples + "/Colours and Shapes.odp")));
    const QStringList decks{welcome,        fixtures + "/hidden-slides.pptx", fixtures + "/protected.odp", "-e", "odp",
                            R("in/strange")};
    for (const char* folder : {"warm", "alone"}) QDir().mkpath(R(folder));
    const CliRun warm = Convert(QStringList{"-d", "2", "-o", R("warm")} + decks);
    const CliRun alone = Convert(QStringList{"-d", "2", "-o", R("alone"), "--keep-warm", "0"} + decks);
    EXPECT_EQ(warm.status, 1) << warm.err.toStdString();
    EXPECT_EQ(alone.status, 1) << alone.err.toStdString();
    EXPECT_EQ(warm.err, alone.err);
    EXPECT_TRUE(warm.err.contains("protected.odp")) << warm.err.toStdString();
    for (const QByteArray& movie :
         {QByteArray("Welcome to Orvellis.swf"), QByteArray("hidden-slides.swf"), strangeName + ".swf"}) {
        const QByteArray made = NativeBytes(R("warm/").toUtf8() + movie);
        EXPECT_FALSE(made.isEmpty()) << movie.toStdString();
        EXPECT_EQ(made, NativeBytes(R("alone/").toUtf8() + movie)) << movie.toStdString();
        ::unlink((R("warm/").toUtf8() + movie).constData());
        ::unlink((R("alone/").toUtf8() + movie).constData());
    }
    ::unlink(strange.constData());

    // Still the one service, with one renderer; nothing left of the calls.
    EXPECT_EQ(ServicePid(), service);
    EXPECT_EQ(LeftInTemp(), QStringList());
    const CliRun stopped = Convert({"--stop-service"});
    EXPECT_EQ(stopped.out, "The renderer service has ended.\n");
    EXPECT_TRUE(orvellis::testing::WaitUntil([&] { return ServicePid() == 0; }, 5000));
}

TEST_F(CliServiceTest, ACallStoppedOrKilledMidDeckLeavesNothingAndTheNextIsServed) {
    const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples");
    QDir().mkpath(R("in"));
    QStringList args{"-d", "1", "-o", R("out")};
    for (const char* name : {"Welcome to Orvellis.pptx", "Slide Order Test.ppt", "Colours and Shapes.odp"}) {
        ASSERT_TRUE(QFile::copy(samples + "/" + name, R("in/") + name));
        for (int copy = 0; copy < 4; ++copy) args << R("in/") + name;
    }
    ASSERT_EQ(Convert({"-d", "1", "-o", R("out"), R("in/Slide Order Test.ppt")}).status, 0);
    const int service = ServicePid();
    ASSERT_GT(service, 0);
    for (const int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), args);
        ASSERT_TRUE(p.waitForStarted());
        // The service's LibreOffice at work on one of its presentations.
        ASSERT_TRUE(orvellis::testing::WaitUntil([&] { return !LeftInTemp().filter("/job-").isEmpty(); }, 60000));
        ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), signal), 0);
        ASSERT_TRUE(p.waitForFinished(20000));
        if (signal == SIGINT) {
            EXPECT_EQ(p.exitCode(), 128 + SIGINT);
        }
        // What the call had in the service is dropped at once; its scratch
        // folder is removed by the call itself, or, killed outright, by the
        // next call as it starts (the service removes nothing of a call's).
        EXPECT_TRUE(orvellis::testing::WaitUntil([&] { return LeftInTemp().filter("/job-").isEmpty(); }, 5000))
            << LeftInTemp().join(' ').toStdString();
        if (signal == SIGINT) {
            EXPECT_TRUE(orvellis::testing::WaitUntil([&] { return LeftInTemp().isEmpty(); }, 5000))
                << LeftInTemp().join(' ').toStdString();
        }
        EXPECT_EQ(ServicePid(), service);
        const CliRun next = Convert({"-d", "1", "-o", R("out"), R("in/Colours and Shapes.odp")});
        EXPECT_EQ(next.status, 0) << next.err.toStdString();
        EXPECT_EQ(LeftInTemp(), QStringList());
    }
}

// However the service ends while a call draws through it (asked to stop,
// SIGTERM, killed outright), the call finishes alone, and its movies are
// byte for byte those of a call that never had a service.
TEST_F(CliServiceTest, AServiceThatEndsMidCallLeavesTheCallToMakeTheSameMovies) {
    QByteArray pages;
    for (int i = 1; i <= 60; ++i)
        pages += "<draw:page draw:name=\"p" + QByteArray::number(i) +
                 "\" draw:master-page-name=\"Default\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" "
                 "svg:height=\"3cm\"><draw:text-box><text:p>Slide " +
                 QByteArray::number(i) + "</text:p></draw:text-box></draw:frame></draw:page>";
    const QString big = Make(
        "in/big.fodp",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:master-styles><style:master-page "
        "style:name=\"Default\"/></office:master-styles><office:body><office:presentation>" +
            pages + "</office:presentation></office:body></office:document>");
    const QString small = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/hidden-slides.fodp");
    const CliRun alone = Convert({"-d", "2", "--keep-warm", "0", "-o", R("out"), big, small});
    ASSERT_EQ(alone.status, 0) << alone.err.toStdString();

    struct Case {
        const char* name;
        std::function<void(int service)> end;
    };
    const Case cases[] = {
        {"--stop-service", [this](int) { Convert({"--stop-service"}); }},
        {"SIGTERM", [](int service) { ::kill(service, SIGTERM); }},
        {"SIGKILL", [](int service) { ::kill(service, SIGKILL); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A service, warm from a call before.
        ASSERT_EQ(Convert({"-d", "2", "--keep-warm", "120", "-o", R("out"), small}).status, 0);
        const int service = ServicePid();
        ASSERT_GT(service, 0);
        const QString out = R(QStringLiteral("out-%1").arg(c.name).remove('-'));
        QDir().mkpath(out);
        QProcess call;
        call.setProcessEnvironment(Environment());
        call.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"),
                   {"-d", "2", "--keep-warm", "120", "-o", out, big, small});
        ASSERT_TRUE(call.waitForStarted());
        QThread::msleep(1500);
        c.end(service);
        ASSERT_TRUE(call.waitForFinished(300000));
        EXPECT_EQ(call.exitCode(), 0) << call.readAllStandardOutput().toStdString()
                                      << call.readAllStandardError().toStdString();
        for (const char* movie : {"big.swf", "hidden-slides.swf"})
            EXPECT_EQ(Bytes(out + "/" + movie), Bytes(R("out/") + movie)) << movie;
        EXPECT_TRUE(orvellis::testing::WaitUntil(
            [&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(service)); }, 10000));
    }
}

// A call that waits on a service that does not answer (stopped, or
// swamped) hears SIGTERM at once.
TEST_F(CliServiceTest, ACallWaitingOnAServiceThatDoesNotAnswerEndsAtOnceOnSigterm) {
    const QString small = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/hidden-slides.fodp");
    ASSERT_EQ(Convert({"-d", "2", "--keep-warm", "120", "-o", R("out"), small}).status, 0);
    const int service = ServicePid();
    ASSERT_GT(service, 0);
    ::kill(service, SIGSTOP);
    QProcess call;
    call.setProcessEnvironment(Environment());
    call.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"),
               {"-d", "2", "--keep-warm", "120", "-o", R("out"), small});
    ASSERT_TRUE(call.waitForStarted());
    QThread::msleep(1500);
    EXPECT_EQ(call.state(), QProcess::Running);
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(call.processId()), SIGTERM);
    ASSERT_TRUE(call.waitForFinished(10000));
    EXPECT_LT(timer.elapsed(), 500);
    EXPECT_EQ(call.exitCode(), 128 + SIGTERM);
    ::kill(service, SIGCONT);
}

}  // namespace
