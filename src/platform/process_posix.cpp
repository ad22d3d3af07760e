#include "platform/process.h"

#include "platform/error.h"
#include "platform/filesystem.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvellis {
namespace {

constexpr off_t kOutputKept = 64 * 1024;

// A program and its arguments as execv and posix_spawn take them; paths
// among the arguments keep the bytes of their names.
class ArgumentVector {
public:
    ArgumentVector(const QString& program, const QStringList& arguments) {
        bytes_.reserve(arguments.size() + 1);
        bytes_.push_back(NativeFromPath(program));
        for (const QString& argument : arguments) bytes_.push_back(NativeFromPath(argument));
        for (QByteArray& bytes : bytes_) argv_.push_back(bytes.data());
        argv_.push_back(nullptr);
    }
    const char* program() const { return bytes_.front().constData(); }
    char** argv() { return argv_.data(); }

private:
    std::vector<QByteArray> bytes_;
    std::vector<char*> argv_;
};

int StartErrorNumber(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return kErrFileNotFound;
        case EACCES:
        case EPERM:
            return kErrPermissionDenied;
        default:
            return kErrInvalidArgument;
    }
}

// posix_spawn's own helpers return the error instead of setting errno.
void Check(int result, const char* what) {
    if (result != 0)
        throw PlatformError(kErrInvalidArgument, QStringLiteral("%1: %2").arg(what, std::strerror(result)));
}

class SpawnSetup {
public:
    SpawnSetup() {
        Check(posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init");
        if (posix_spawnattr_init(&attributes_) != 0) {
            posix_spawn_file_actions_destroy(&actions_);
            throw PlatformError(kErrInvalidArgument, QStringLiteral("posix_spawnattr_init failed"));
        }
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

namespace {

// Our environment with `changes` (NAME=value) laid over it.
std::vector<QByteArray> EnvironmentWith(const QStringList& changes) {
    std::vector<QByteArray> result;
    QSet<QByteArray> changedNames;  // "NAME="
    for (const QString& change : changes) {
        const QByteArray bytes = NativeFromPath(change);
        changedNames.insert(bytes.left(bytes.indexOf('=') + 1));
        result.push_back(bytes);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const QByteArray item(*entry);
        if (!changedNames.contains(item.left(item.indexOf('=') + 1))) result.push_back(item);
    }
    return result;
}

}  // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const QStringList& environment)
    : ChildProcess(program, arguments, environment, {}) {}

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const QStringList& environment,
                           const std::vector<std::pair<int, int>>& descriptors) {
    if (program.isEmpty()) throw PlatformError(kErrFileNotFound, DescriptionOf(kErrFileNotFound));
    ArgumentVector argv(program, arguments);
    std::vector<QByteArray> environmentBytes;
    std::vector<char*> envp;
    if (!environment.isEmpty()) {
        environmentBytes = EnvironmentWith(environment);
        for (QByteArray& bytes : environmentBytes) envp.push_back(bytes.data());
        envp.push_back(nullptr);
    }
    char** childEnvironment = environment.isEmpty() ? environ : envp.data();

    std::vector<int> handedOver;
    struct CloseHandedOver {
        std::vector<int>& fds;
        ~CloseHandedOver() {
            for (const int fd : fds) ::close(fd);
        }
    } closeHandedOver{handedOver};

    outputFd_ = ::memfd_create("orvellis-child-output", MFD_CLOEXEC);
    if (outputFd_ < 0) throw PlatformError::FromErrno(errno, QStringLiteral("memfd_create"));

    try {
        SpawnSetup setup;
        Check(posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0), "addopen");
        Check(posix_spawn_file_actions_adddup2(&setup.actions_, outputFd_, 1), "adddup2");
        Check(posix_spawn_file_actions_adddup2(&setup.actions_, outputFd_, 2), "adddup2");
        // The descriptors handed over are first copied above every number
        // the child gets, so that no hand-over overwrites another: just
        // above, so that it works however few descriptors we may open.
        int firstFree = 3;
        for (const auto& handOver : descriptors) firstFree = std::max(firstFree, handOver.second + 1);
        for (const auto& [ours, theirs] : descriptors) {
            const int high = ::fcntl(ours, F_DUPFD_CLOEXEC, firstFree);
            if (high < 0) throw PlatformError::FromErrno(errno, QStringLiteral("fcntl"));
            handedOver.push_back(high);
            Check(posix_spawn_file_actions_adddup2(&setup.actions_, high, theirs), "adddup2");
        }
        // Whatever descriptor some library of ours opened without
        // close-on-exec must not reach the child either.
        Check(posix_spawn_file_actions_addclosefrom_np(&setup.actions_, firstFree), "addclosefrom");

        // A fresh signal state and a process group of its own.
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        Check(posix_spawnattr_setsigdefault(&setup.attributes_, &all), "setsigdefault");
        Check(posix_spawnattr_setsigmask(&setup.attributes_, &none), "setsigmask");
        Check(posix_spawnattr_setpgroup(&setup.attributes_, 0), "setpgroup");
        Check(posix_spawnattr_setflags(&setup.attributes_,
                                       POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP),
              "setflags");

        const bool search = !program.contains(u'/');
        const int result = search ? posix_spawnp(&pid_, argv.program(), &setup.actions_, &setup.attributes_,
                                                 argv.argv(), childEnvironment)
                                  : posix_spawn(&pid_, argv.program(), &setup.actions_, &setup.attributes_, argv.argv(),
                                                childEnvironment);
        if (result != 0) {
            const int number = StartErrorNumber(result);
            throw PlatformError(number, QStringLiteral("%1: %2").arg(program, std::strerror(result)));
        }
    } catch (...) {
        ::close(outputFd_);
        outputFd_ = -1;
        pid_ = -1;
        throw;
    }
#ifdef SYS_pidfd_open
    // Not yet reaped, so the pid still names our child.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
}

ChildProcess::~ChildProcess() {
    if (!ended_) Stop();
    if (outputFd_ >= 0) ::close(outputFd_);
    if (pidFd_ >= 0) ::close(pidFd_);
}

bool ChildProcess::WaitForEnd(int milliseconds) {
    if (!Poll()) return true;
    if (pidFd_ >= 0) {
        pollfd item{pidFd_, POLLIN, 0};
        ::poll(&item, 1, milliseconds);
    } else {
        ::usleep(static_cast<useconds_t>(std::min(milliseconds, 10)) * 1000);
    }
    return !Poll();
}

bool ChildProcess::Poll() {
    if (ended_) return false;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return true;
    ended_ = true;
    if (result == pid_) {
        if (WIFEXITED(status))
            exitCode_ = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            exitCode_ = 128 + WTERMSIG(status);
    }
    return false;
}

void ChildProcess::Kill() {
    if (ended_ || pid_ <= 0) return;
    // The child leads its own group, and the group cannot be taken over by
    // anyone else while the child is not yet reaped.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    ended_ = true;
    if (result == pid_ && WIFSIGNALED(status))
        exitCode_ = 128 + WTERMSIG(status);
    else if (result == pid_ && WIFEXITED(status))
        exitCode_ = WEXITSTATUS(status);
}

void ChildProcess::Terminate() {
    if (ended_ || pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
}

void ChildProcess::Stop(int graceMs) {
    if (ended_ || pid_ <= 0) return;
    Terminate();
    if (!WaitForEnd(graceMs)) {
        Kill();  // the child and its group
        return;
    }
    // The child ended in time; whatever it started in its group goes too.
    ::kill(-pid_, SIGKILL);
}

QString ChildProcess::Output() const {
    if (outputFd_ < 0) return {};
    struct stat info {};
    if (::fstat(outputFd_, &info) != 0) return {};
    const off_t start = std::max<off_t>(0, info.st_size - kOutputKept);
    QByteArray bytes(static_cast<qsizetype>(info.st_size - start), '\0');
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(outputFd_, bytes.data() + done, bytes.size() - done, start + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    bytes.truncate(done);
    return QString::fromUtf8(bytes);
}

bool WriteAll(int fd, const QByteArray& data) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    // One already waiting for this thread is not ours to take.
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    qsizetype done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && errno == EPIPE && !alreadyPending) {
                const struct timespec none {};
                while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
                }
            }
            ok = false;
            break;
        }
        done += n;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

int OpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

void RaiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

qint64 ProcessResidentKiB(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/statm", static_cast<long>(pid));
    FILE* statm = std::fopen(path, "re");
    if (statm == nullptr) return 0;
    long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%ld %ld", &size, &resident) == 2;
    std::fclose(statm);
    return read ? qint64{resident} * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

qint64 ProcessTreeResidentKiB(pid_t pid) {
    // A few levels are all our programs make; the bound keeps a loop in a
    // list read while it changes from going on.
    std::vector<pid_t> pending{pid};
    qint64 total = 0;
    for (int counted = 0; !pending.empty() && counted < 256; ++counted) {
        const pid_t next = pending.back();
        pending.pop_back();
        total += ProcessResidentKiB(next);
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/task", static_cast<long>(next));
        DIR* tasks = ::opendir(path);
        if (tasks == nullptr) continue;
        while (const dirent* task = ::readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            char children[384];
            std::snprintf(children, sizeof children, "/proc/%ld/task/%s/children", static_cast<long>(next),
                          task->d_name);
            FILE* list = std::fopen(children, "re");
            if (list == nullptr) continue;
            long child = 0;
            while (std::fscanf(list, "%ld", &child) == 1) pending.push_back(static_cast<pid_t>(child));
            std::fclose(list);
        }
        ::closedir(tasks);
    }
    return total;
}

qint64 ProcessGroupResidentKiB(pid_t group) {
    qint64 total = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* stat = std::fopen(path, "re");
        if (stat == nullptr) continue;
        char line[1024] = {};
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        // pid (name) state ppid pgrp ...: the name may hold anything, so
        // the fields are counted from its closing parenthesis.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3 && pgrp == group)
            total += ProcessResidentKiB(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return total;
}

std::optional<qint64> DecimalIn(const QByteArray& field, qint64 smallest, qint64 largest) {
    const bool negative = field.startsWith('-');
    const QByteArray digits = negative ? field.mid(1) : field;
    // Nineteen digits hold every 64-bit number (times in nanoseconds
    // among them), and no more than nineteen can overflow an unsigned one.
    if (digits.isEmpty() || digits.size() > 19) return std::nullopt;
    quint64 magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<quint64>(c - '0');
    }
    constexpr quint64 kLargest = static_cast<quint64>(std::numeric_limits<qint64>::max());
    if (magnitude > kLargest + (negative ? 1 : 0)) return std::nullopt;
    const qint64 value = negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
    if (value < smallest || value > largest) return std::nullopt;
    return value;
}

bool StartDetached(const QString& program, const QStringList& arguments, int passedFd) {
    // Everything the new process needs is made before the fork: between
    // fork and exec only calls that are safe in a copy of a threaded
    // program run.
    ArgumentVector argv(program, arguments);

    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t middle = ::fork();
    if (middle == 0) {
        // The middle process only starts the real one and ends, so that
        // one is nobody's child but init's.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0) ::_exit(127);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        int firstClosed = 3;
        if (passedFd >= 0) {
            if (passedFd == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(passedFd, 3);
            firstClosed = 4;
        }
        ::close_range(firstClosed, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv.program(), argv.argv());
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (middle < 0) return false;
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace orvellis
