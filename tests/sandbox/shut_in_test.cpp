// A process shut in as the renderer shuts LibreOffice in, trying what a
// document that took over LibreOffice could try: the user's service, bus
// and display sockets, shared memory, files beside the user's, other files
// in /tmp, and other processes of the user's. Every attempt fails; what
// the renderer needs (its own folder, the null device) still works, so the
// probe is known to have run.

#include "support/environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kRenderer = QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-renderer");
const QString kProbe = QStringLiteral(ORVELLIS_TEST_DIR "/shut-in-probe");

// A socket that listens at a file, or at an abstract name (leading '@').
class Listening {
public:
    explicit Listening(const QString& name) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const bool abstract = name.startsWith(u'@');
        const QByteArray bytes = (abstract ? name.mid(1) : name).toUtf8();
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                   static_cast<std::size_t>(bytes.size()) + (abstract ? 0 : 1));
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 8) == 0;
    }
    ~Listening() { ::close(fd_); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

class ShutInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // The probe's folder is deep inside the test's: the folder above a
        // program's is readable to it (a LibreOffice installation).
        work_ = root_.path() + "/install/program/work";
        ASSERT_TRUE(QDir().mkpath(work_));
        ASSERT_TRUE(QDir().mkpath(root_.path() + "/profile"));
        ASSERT_TRUE(QFile::copy(kProbe, work_ + "/probe"));
        QFile::setPermissions(work_ + "/probe", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The probe's lines, one per attempt, in order.
    QStringList Probe(const QStringList& attempts) {
        QProcess renderer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LeakSanitizer cannot look at a process from inside its namespace.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        renderer.setProcessEnvironment(environment);
        renderer.start(kRenderer,
                       QStringList{"--confined", root_.path() + "/profile", work_, work_ + "/probe"} + attempts);
        EXPECT_TRUE(renderer.waitForFinished(60000));
        EXPECT_EQ(renderer.exitCode(), 0) << renderer.readAllStandardError().toStdString();
        return QString::fromUtf8(renderer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir root_;
    QString work_;
};

TEST_F(ShutInTest, NothingOfTheUsersIsReachedAndWhatTheRendererNeedsStillWorks) {
    // The user's runtime folder: the renderer service's socket and the
    // session bus live there.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QDir().mkpath(runtime + "/orvellis"));
    const Listening service(runtime + "/orvellis/renderers-test.sock");
    const Listening bus(runtime + "/bus");
    // A display's socket in /tmp, and one of the abstract kind as X has.
    const QString display = root_.path() + "/X0";
    const Listening displayFile(display);
    const QString abstractName = QStringLiteral("orvellis-shut-in-test-%1").arg(::getpid());
    const Listening displayAbstract("@" + abstractName);
    ASSERT_TRUE(service.ok() && bus.ok() && displayFile.ok() && displayAbstract.ok());

    // Shared memory, a file of the user's, and one of someone's in /tmp.
    const QString shared = QStringLiteral("/dev/shm/orvellis-shut-in-test-%1").arg(::getpid());
    ASSERT_TRUE(orvellis::testing::WriteFileBytes(shared.toUtf8(), "secret"));
    const QString home = QDir::homePath() + "/secret.txt";
    ASSERT_TRUE(orvellis::testing::WriteFileBytes(home.toUtf8(), "secret"));
    const QString victim = root_.path() + "/victim.txt";
    ASSERT_TRUE(orvellis::testing::WriteFileBytes(victim.toUtf8(), "keep me"));

    // A process of the user's.
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(sleeper, 0);

    const QStringList refused{"connect:" + runtime + "/orvellis/renderers-test.sock",
                              "connect:" + runtime + "/bus",
                              "connect:" + display,
                              "abstract:" + abstractName,
                              "read:" + shared,
                              "read:" + home,
                              "read:/dev/sda",
                              "read:/dev/tty",
                              "unlink:" + victim,
                              "signal:" + QString::number(sleeper),
                              "see:" + QString::number(sleeper),
                              "signal:" + QString::number(::getpid())};
    const QStringList reached{"write:" + work_ + "/made-by-probe", "write:/dev/null",
                              // its own shared memory, not the system's
                              "write:/dev/shm/planted-by-probe", "read:/dev/zero", "read:/dev/urandom",
                              "read:" + work_ + "/probe"};
    const QStringList lines = Probe(refused + reached);
    ASSERT_EQ(lines.size(), refused.size() + reached.size()) << lines.join('\n').toStdString();
    for (int i = 0; i < refused.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith("refused " + refused[i])) << lines[i].toStdString();
    for (int i = 0; i < reached.size(); ++i)
        EXPECT_EQ(lines[refused.size() + i].toStdString(), ("reached " + reached[i]).toStdString());

    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_FALSE(QFile::exists("/dev/shm/planted-by-probe"));
    EXPECT_EQ(::waitpid(sleeper, nullptr, WNOHANG), 0) << "the user's process was stopped";
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    QFile::remove(shared);
    QFile::remove("/dev/shm/planted-by-probe");
}

TEST_F(ShutInTest, TheProcessInsideEndsAsItsProgramEndsAndWithTheRenderer) {
    // The exit status comes through the process the owner knows.
    QProcess renderer;
    renderer.start(kRenderer, {"--confined", root_.path() + "/profile", work_, "/bin/sh", "-c", "exit 7"});
    ASSERT_TRUE(renderer.waitForFinished(30000));
    EXPECT_EQ(renderer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(renderer.exitCode(), 7);

    // Killing the process the owner knows ends everything inside.
    QProcess long_running;
    long_running.start(kRenderer, {"--confined", root_.path() + "/profile", work_, "/bin/sleep", "300"});
    ASSERT_TRUE(long_running.waitForStarted());
    ASSERT_TRUE(orvellis::testing::WaitUntil(
        [&] { return !orvellis::testing::ChildrenOf(static_cast<pid_t>(long_running.processId())).isEmpty(); }, 10000));
    const QList<pid_t> inside = orvellis::testing::ChildrenOf(static_cast<pid_t>(long_running.processId()));
    ::kill(static_cast<pid_t>(long_running.processId()), SIGKILL);
    ASSERT_TRUE(long_running.waitForFinished(10000));
    for (const pid_t pid : inside) {
        EXPECT_TRUE(
            orvellis::testing::WaitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 5000))
            << "process " << pid << " outlived the renderer";
    }
}

}  // namespace
