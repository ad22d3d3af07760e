// How many files LibreOffice may open at once is what the call may: a low
// soft limit is raised for it, and one that cannot be raised far enough is
// said in words.

#include "cli/cli_fixture.h"

#include "platform/error.h"
#include "platform/process.h"
#include "rendering/presentation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using orvellis::testing::WaitUntil;

class OpenFileLimitTest : public CliTest {
protected:
    // Starts orvellis-convert, with the stand-in LibreOffice, allowed
    // `soft` open files (at most `hard`).
    void Start(QProcess& p, const QStringList& args, rlim_t soft, rlim_t hard) {
        p.setProcessEnvironment(Environment(true));
        p.setChildProcessModifier([soft, hard] {
            const struct rlimit limit { soft, hard };
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(121);
        });
        p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), args);
    }

    // The hard limit this test may hand on.
    static rlim_t HardLimit() {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        return limit.rlim_max;
    }
};

// The soft limit of open files of the process `pid`, as the system shows it.
QString SoftLimitOf(const QString& pid) {
    QFile limits("/proc/" + pid + "/limits");
    if (!limits.open(QIODevice::ReadOnly)) return {};
    for (const QString& line : QString::fromUtf8(limits.readAll()).split('\n')) {
        if (line.startsWith("Max open files"))
            return line.mid(QStringLiteral("Max open files").size()).simplified().section(' ', 0, 0);
    }
    return {};
}

// The renderer gets its pipes as descriptors 3 and 4: handing them over
// takes no more descriptors than that, however few this process may open.
TEST(OpenFileLimit, AChildGetsItsDescriptorsHoweverFewWeMayOpen) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = orvellis::kLibreOfficeOpenFiles;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const struct Restore {
        struct rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    ASSERT_EQ(::write(toChild[1], "three\n", 6), 6);
    ::close(toChild[1]);
    QString said;
    try {
        orvellis::ChildProcess child("/bin/sh", {"-c", "read line <&3; echo \"$line\" >&4"}, {},
                                     {{toChild[0], 3}, {fromChild[1], 4}});
        ::close(fromChild[1]);
        fromChild[1] = -1;
        ASSERT_TRUE(child.WaitForEnd(10000));
        char buffer[64] = {};
        said = QString::fromUtf8(buffer, static_cast<int>(::read(fromChild[0], buffer, sizeof buffer - 1)));
    } catch (const orvellis::PlatformError& error) {
        ADD_FAILURE() << error.description().toStdString();
    }
    EXPECT_EQ(said, "three\n");
    for (const int fd : {toChild[0], fromChild[0], fromChild[1]})
        if (fd >= 0) ::close(fd);
}

TEST_F(OpenFileLimitTest, TooFewForLibreOfficeIsSaidInWords) {
    Make("in/deck.pptx", "pages 2\n");
    const rlim_t limit = orvellis::kLibreOfficeOpenFiles / 2;
    QProcess p;
    Start(p, {"-o", R("out"), R("in/deck.pptx")}, limit, limit);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("LibreOffice could not be started: this process may open only %1 files at "
                                            "once (ulimit -n); it needs at least %2.")
                                 .arg(limit)
                                 .arg(orvellis::kLibreOfficeOpenFiles)))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(R("out/deck.swf")));
}

TEST_F(OpenFileLimitTest, ALowSoftLimitIsRaisedForLibreOffice) {
    const rlim_t hard = HardLimit();
    if (hard < 2 * orvellis::kLibreOfficeOpenFiles) GTEST_SKIP() << "the test's own hard limit is too low: " << hard;
    Make("in/deck.pptx", "pages 2 hold\n");
    QProcess p;
    Start(p, {"-o", R("out"), R("in/deck.pptx")}, orvellis::kLibreOfficeOpenFiles / 2, hard);
    // The stand-in LibreOffice waits beside its copy of the deck until it
    // is told to go on.
    QString held;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const QString& folder : QDir(R("tmp")).entryList({"orvellis-*"}, QDir::Dirs))
                if (QFile::exists(R("tmp/") + folder + "/source/held")) held = R("tmp/") + folder + "/source";
            return !held.isEmpty();
        },
        60000))
        << p.readAllStandardError().toStdString();
    const QStringList soffice =
        orvellis::testing::ProcessesMentioning(root_.path()).filter(QRegularExpression("^\\d+: \\S*/soffice "));
    ASSERT_EQ(soffice.size(), 1) << orvellis::testing::ProcessesMentioning(root_.path()).join('\n').toStdString();
    const QString limit = SoftLimitOf(soffice.first().section(':', 0, 0));
    Make(held.mid(root_.path().size() + 1) + "/go");
    EXPECT_EQ(limit, hard == RLIM_INFINITY ? QStringLiteral("unlimited") : QString::number(hard));

    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(R("out/deck.swf"))) << err.toStdString();
}

}  // namespace
