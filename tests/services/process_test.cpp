#include "platform/process.h"
#include "platform/error.h"
#include "support/environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <vector>

namespace orvellis {
namespace {

// Waits (without reaping) until the process has ended.
void WaitUntilEnded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

// Gone, or a zombie that only init may still have to reap: in either case
// no longer running.
bool ProcessGone(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QThread::msleep(10);
    }
    return true;
}

int RunToEnd(ChildProcess& child) {
    WaitUntilEnded(child.pid());
    EXPECT_FALSE(child.Poll());
    return child.ExitCode().value_or(-1);
}

TEST(ChildProcessTest, ExitCodesAndOutput) {
    const struct {
        QStringList arguments;
        int exitCode;
        QString output;
    } cases[] = {
        {{"-c", "exit 0"}, 0, ""},
        {{"-c", "exit 7"}, 7, ""},
        {{"-c", "echo out; echo err >&2; exit 3"}, 3, "out\nerr\n"},
        // Arguments reach the child as they are: no shell splits or expands them.
        {{"-c", "printf '%s|' \"$@\"", "sh", "a b", "$HOME", "*"}, 0, "a b|$HOME|*|"},
        {{"-c", "kill -TERM $$"}, 128 + SIGTERM, ""},
    };
    for (const auto& c : cases) {
        ChildProcess child("/bin/sh", c.arguments);
        EXPECT_EQ(RunToEnd(child), c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(child.Output(), c.output) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(child.Ended());
        // Reaped: nothing is left to wait for.
        EXPECT_EQ(::waitpid(child.pid(), nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST(ChildProcessTest, StartFailuresCarryTheirNumbers) {
    QTemporaryDir dir;
    QFile notExecutable(dir.path() + "/tool");
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.write("#!/bin/sh\n");
    notExecutable.close();
    const int before = testing::ChildCount();
    const struct {
        QString program;
        int number;
    } cases[] = {
        {dir.path() + "/missing", kErrFileNotFound},
        {"orvellis-no-such-program", kErrFileNotFound},
        {"", kErrFileNotFound},
        {dir.path() + "/tool", kErrPermissionDenied},
    };
    for (const auto& c : cases) {
        try {
            ChildProcess child(c.program, {});
            ADD_FAILURE() << "started " << c.program.toStdString();
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), c.number) << c.program.toStdString();
            if (!c.program.isEmpty()) {
                EXPECT_TRUE(e.description().contains(c.program));
            }
        }
    }
    EXPECT_EQ(testing::ChildCount(), before);
}

TEST(ChildProcessTest, ChildSeesNoDescriptorOfOurs) {
    // A descriptor opened without close-on-exec, as a careless library might.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    ChildProcess child("/bin/sleep", {"30"});
    // posix_spawn returns after the exec, but the dynamic loader may still
    // hold a descriptor of its own then: look once the sleeper is asleep,
    // in its own code.
    const auto asleep = [&] {
        QFile syscall(QStringLiteral("/proc/%1/syscall").arg(child.pid()));
        if (!syscall.open(QIODevice::ReadOnly)) return false;
        const long number = syscall.readAll().split(' ').value(0).toLong();
        return number == SYS_clock_nanosleep || number == SYS_nanosleep;
    };
    ASSERT_TRUE(WaitFor(asleep));
    QStringList descriptors;
    DIR* dir = ::opendir(QStringLiteral("/proc/%1/fd").arg(child.pid()).toUtf8().constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') descriptors.append(QString::fromUtf8(entry->d_name));
    }
    ::closedir(dir);
    std::sort(descriptors.begin(), descriptors.end());
    EXPECT_EQ(descriptors, (QStringList{"0", "1", "2"}));
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(child.pid())), "/dev/null");
    ::close(leaky);
    child.Kill();
}

TEST(ChildProcessTest, KillStopsTheWholeGroupAndLeavesNoZombie) {
    ChildProcess child("/bin/sh", {"-c", "sleep 300 & echo $!; wait"});
    ASSERT_TRUE(WaitFor([&] { return child.Output().endsWith('\n'); }));
    const pid_t grandchild = child.Output().trimmed().toInt();
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(child.Poll());
    child.Kill();
    EXPECT_TRUE(child.Ended());
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
    EXPECT_TRUE(ProcessGone(child.pid()));
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(grandchild); }));
}

// Stopping asks first and kills only what does not listen: a child that
// ends on SIGTERM ends at once by it; one that ignores it is killed after
// the grace, with whatever it started.
TEST(ChildProcessTest, StopAsksFirstThenKillsAfterTheGrace) {
    const struct {
        const char* script;
        int exitCode;
        bool waitsTheGrace;
    } cases[] = {
        {"sleep 300 & echo $!; wait", 128 + SIGTERM, false},
        {"trap '' TERM; sleep 300 & echo $!; while :; do wait; done", 128 + SIGKILL, true},
    };
    for (const auto& c : cases) {
        ChildProcess child("/bin/sh", {"-c", c.script});
        ASSERT_TRUE(WaitFor([&] { return child.Output().endsWith('\n'); }));
        const pid_t grandchild = child.Output().trimmed().toInt();
        QElapsedTimer timer;
        timer.start();
        child.Stop(400);
        const qint64 took = timer.elapsed();
        EXPECT_TRUE(child.Ended()) << c.script;
        EXPECT_EQ(child.ExitCode(), c.exitCode) << c.script;
        if (c.waitsTheGrace)
            EXPECT_GE(took, 400) << c.script;
        else
            EXPECT_LT(took, 400) << c.script;
        EXPECT_TRUE(ProcessGone(child.pid()));
        EXPECT_TRUE(WaitFor([&] { return ProcessGone(grandchild); })) << c.script;
    }
}

// Terminate only asks, and returns at once: a child that listens ends by
// it, one that does not runs on until it is stopped.
TEST(ChildProcessTest, TerminateAsksAndReturnsAtOnce) {
    const struct {
        const char* script;
        bool ends;
    } cases[] = {
        {"echo; exec sleep 300", true},
        {"trap '' TERM; echo; while :; do sleep 1; done", false},
    };
    for (const auto& c : cases) {
        ChildProcess child("/bin/sh", {"-c", c.script});
        ASSERT_TRUE(WaitFor([&] { return child.Output().endsWith('\n'); })) << c.script;
        QElapsedTimer timer;
        timer.start();
        child.Terminate();
        EXPECT_LT(timer.elapsed(), 100) << c.script;
        EXPECT_EQ(child.WaitForEnd(1000), c.ends) << c.script;
        if (c.ends) {
            EXPECT_EQ(child.ExitCode(), 128 + SIGTERM) << c.script;
        } else {
            child.Stop(100);
            EXPECT_EQ(child.ExitCode(), 128 + SIGKILL) << c.script;
        }
    }
}

// Everything written to `fd` until its last writer closes it.
QByteArray ReadToEnd(int fd) {
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// Descriptors handed over reach the child at the numbers asked for, beside
// the standard streams or in place of one: a child's error stream handed
// our descriptor goes there, not into what Output keeps.
TEST(ChildProcessTest, HandedOverDescriptorsReachTheChildAtTheirNumbers) {
    const struct {
        std::vector<int> numbers;
        QString output;
        std::map<int, QByteArray> received;
    } cases[] = {
        {{3}, "out\nerr\n", {{3, "three\n"}}},
        {{3, 2}, "out\n", {{3, "three\n"}, {2, "err\n"}}},
        {{2, 3, 7}, "out\n", {{2, "err\n"}, {3, "three\n"}, {7, "seven\n"}}},
    };
    for (const auto& c : cases) {
        std::map<int, int> ours;  // the child's number: our end to read
        std::vector<std::pair<int, int>> handed;
        for (const int number : c.numbers) {
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            ours[number] = fds[0];
            handed.push_back({fds[1], number});
        }
        ChildProcess child("/bin/sh",
                           {"-c",
                            "echo out; echo err >&2; echo three >&3; "
                            "if [ -e /proc/self/fd/7 ]; then echo seven >&7; fi"},
                           {}, handed);
        for (const auto& [fd, number] : handed) ::close(fd);
        ASSERT_TRUE(child.WaitForEnd(10000));
        const std::string what = QString::number(c.numbers.size()).toStdString() + " handed over";
        EXPECT_EQ(child.Output(), c.output) << what;
        for (const auto& [number, fd] : ours) {
            EXPECT_EQ(ReadToEnd(fd), c.received.at(number)) << what << ", descriptor " << number;
            ::close(fd);
        }
    }
}

TEST(ChildProcessTest, AChildLeftRunningIsStoppedWithItsObject) {
    const int before = testing::ChildCount();
    pid_t pid = 0;
    {
        ChildProcess sleeper("/bin/sleep", {"300"});
        pid = sleeper.pid();
        EXPECT_EQ(testing::ChildCount(), before + 1);
    }
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_EQ(testing::ChildCount(), before);
}

// What a child is given on top of our environment replaces ours.
TEST(ChildProcessTest, EnvironmentAddsAndReplacesVariables) {
    qputenv("ORVELLIS_TEST_KEPT", "ours");
    qputenv("ORVELLIS_TEST_REPLACED", "ours");
    ChildProcess child("/bin/sh", {"-c", "echo \"$ORVELLIS_TEST_KEPT $ORVELLIS_TEST_REPLACED $ORVELLIS_TEST_ADDED\""},
                       {"ORVELLIS_TEST_REPLACED=theirs", "ORVELLIS_TEST_ADDED=new"});
    ASSERT_TRUE(child.WaitForEnd(10000));
    EXPECT_EQ(child.Output().trimmed(), "ours theirs new");
}

}  // namespace
}  // namespace orvellis
