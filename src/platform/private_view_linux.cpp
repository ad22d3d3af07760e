#include "platform/private_view.h"

#include "platform/filesystem.h"
#include "platform/user_namespace_linux.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvellis {
namespace {

// Where the new root is put together before the process moves into it.
// Any folder will do: it is covered only in the view's own mount
// namespace, and every source is held open before it is covered.
constexpr const char* kAssembly = "/tmp";

// One step of putting the view together, planned while the system's own
// tree can still be looked at.
struct Step {
    enum Kind { kFolder, kFile, kLink, kBind } kind;
    std::string path;    // inside the view
    std::string target;  // kLink: what the link says
    int source = -1;     // kBind: the folder or file, held open
    bool writable = false;
};

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class Plan {
public:
    ~Plan() {
        for (const Step& step : steps_)
            if (step.source >= 0) ::close(step.source);
    }

    // Makes `path` reachable in the view by the same name as outside:
    // the folders on the way made, each link on the way copied as it is
    // (and what it leads to made reachable too), and the folder or file
    // itself bound in. A path that does not exist is left out.
    void Add(const std::string& path, bool writable) { Reach(path, writable, 0); }

    const std::vector<Step>& steps() const { return steps_; }
    bool HasPath(const std::string& path) const {
        return std::any_of(steps_.begin(), steps_.end(), [&](const Step& s) { return s.path == path; });
    }

private:
    void Push(Step step) {
        if (step.kind != Step::kBind && HasPath(step.path)) return;
        steps_.push_back(std::move(step));
    }

    void Reach(const std::string& path, bool writable, int depth) {
        if (depth > 16 || path.empty() || path[0] != '/') return;
        const std::string clean =
            NativeFromPath(QDir::cleanPath(PathFromNative(QByteArray::fromStdString(path)))).toStdString();
        std::string reached;
        std::size_t at = 1;
        while (at <= clean.size()) {
            const std::size_t end = std::min(clean.find('/', at), clean.size());
            const std::string component = clean.substr(at, end - at);
            at = end + 1;
            if (component.empty()) continue;
            const std::string next = reached + "/" + component;
            struct stat info {};
            if (::lstat(next.c_str(), &info) != 0) return;
            const bool last = at > clean.size();
            if (S_ISLNK(info.st_mode)) {
                char target[4096];
                const ssize_t length = ::readlink(next.c_str(), target, sizeof target - 1);
                if (length <= 0) return;
                const std::string said(target, static_cast<std::size_t>(length));
                Push(Step{Step::kLink, next, said, -1, false});
                const std::string rest = last ? std::string() : clean.substr(at - 1);
                const std::string resolved = (said[0] == '/' ? said : reached + "/" + said) + rest;
                Reach(resolved, writable, depth + 1);
                return;
            }
            if (last) {
                const int fd = ::open(next.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
                if (fd < 0) return;
                Push(Step{S_ISDIR(info.st_mode) ? Step::kFolder : Step::kFile, next, {}, -1, false});
                Push(Step{Step::kBind, next, {}, fd, writable});
                return;
            }
            if (!S_ISDIR(info.st_mode)) return;
            Push(Step{Step::kFolder, next, {}, -1, false});
            reached = next;
        }
    }

    std::vector<Step> steps_;
};

// The flags a bind mount must keep when it is made read-only: those the
// mount already has may not be dropped by a process in a user namespace.
unsigned long KeptFlags(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return 0;
    unsigned long flags = 0;
    if (info.f_flag & ST_NOSUID) flags |= MS_NOSUID;
    if (info.f_flag & ST_NODEV) flags |= MS_NODEV;
    if (info.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
    if (info.f_flag & ST_NOATIME) flags |= MS_NOATIME;
    if (info.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (info.f_flag & ST_RELATIME) flags |= MS_RELATIME;
    return flags;
}

bool MakeFolder(const std::string& path, mode_t mode) { return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST; }

bool MakeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno == EEXIST;
    ::close(fd);
    return true;
}

bool MountTmpfs(const std::string& path, const char* options) {
    return ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
}

// Binds the held-open `source` at `target`.
bool Bind(int source, const std::string& target, bool writable) {
    const std::string from = "/proc/self/fd/" + std::to_string(source);
    if (::mount(from.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
    if (writable) return true;
    return ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | KeptFlags(target), nullptr) ==
           0;
}

// Puts the view together under kAssembly and moves into it. On failure
// returns what went wrong; the process has not moved then.
std::string Assemble(const FileConfinement& confinement) {
    // Nothing done here may be seen outside, and nothing outside may come in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Errno("private mounts");

    Plan plan;
    for (const QString& path : confinement.readable) {
        const std::string native = NativeFromPath(path).toStdString();
        // /proc and /dev are made anew below; /tmp is the view's own.
        if (native == "/proc" || native == "/dev" || native == "/tmp") continue;
        plan.Add(native, false);
    }
    for (const QString& path : confinement.writable) {
        const std::string native = NativeFromPath(path).toStdString();
        if (native == "/dev" || native == "/tmp") continue;
        plan.Add(native, true);
    }
    std::vector<std::pair<std::string, int>> devices;
    for (const QString& path : confinement.devices) {
        const std::string native = NativeFromPath(path).toStdString();
        const int fd = ::open(native.c_str(), O_PATH | O_CLOEXEC);
        struct stat info {};
        if (fd < 0) continue;
        if (::fstat(fd, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) ||
            native.rfind("/dev/", 0) != 0 || native.find('/', 5) != std::string::npos) {
            ::close(fd);
            continue;
        }
        devices.emplace_back(native, fd);
    }
    const auto closeDevices = [&] {
        for (const auto& [name, fd] : devices) ::close(fd);
    };

    const std::string root = kAssembly;
    if (!MountTmpfs(root, "mode=0755,size=4m,nr_inodes=4096")) {
        closeDevices();
        return Errno("a root of its own");
    }
    std::string failed;
    const auto fail = [&](const std::string& what) {
        if (failed.empty()) failed = Errno(what.c_str());
    };
    // The view's own /tmp, /dev and /dev/shm, before anything is bound
    // below them.
    if (!MakeFolder(root + "/tmp", 01777) || !MountTmpfs(root + "/tmp", "mode=1777,size=50%"))
        fail("a /tmp of its own");
    if (!MakeFolder(root + "/dev", 0755) || !MountTmpfs(root + "/dev", "mode=0755,size=64k,nr_inodes=64"))
        fail("a /dev of its own");
    if (!MakeFolder(root + "/dev/shm", 01777) || !MountTmpfs(root + "/dev/shm", "mode=1777,size=25%"))
        fail("a /dev/shm of its own");
    for (const auto& [name, fd] : devices) {
        if (!MakeFile(root + name) || !Bind(fd, root + name, true)) fail("the device " + name);
    }
    closeDevices();
    for (const char* stream : {"stdin", "stdout", "stderr"}) {
        const std::string target = "/proc/self/fd/" + std::to_string(stream[3] == 'i' ? 0 : stream[3] == 'o' ? 1 : 2);
        (void)!::symlink(target.c_str(), (root + "/dev/" + stream).c_str());
    }
    (void)!::symlink("/proc/self/fd", (root + "/dev/fd").c_str());

    for (const Step& step : plan.steps()) {
        if (!failed.empty()) break;
        const std::string target = root + step.path;
        switch (step.kind) {
            case Step::kFolder:
                if (!MakeFolder(target, 0755)) fail("the folder " + step.path);
                break;
            case Step::kFile:
                if (!MakeFile(target)) fail("the file " + step.path);
                break;
            case Step::kLink:
                if (::symlink(step.target.c_str(), target.c_str()) != 0 && errno != EEXIST)
                    fail("the link " + step.path);
                break;
            case Step::kBind:
                if (!Bind(step.source, target, step.writable)) fail("the folder " + step.path);
                break;
        }
    }
    // Only the processes of this view: a /proc of its own process numbers.
    if (failed.empty() &&
        (!MakeFolder(root + "/proc", 0555) ||
         ::mount("proc", (root + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0))
        fail("a /proc of its own");
    if (!failed.empty()) {
        ::umount2(root.c_str(), MNT_DETACH);
        return failed;
    }
    // The root itself holds nothing to write to.
    ::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr);

    char cwd[4096];
    const bool hadCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
    if (::chdir(root.c_str()) != 0) return Errno("entering the view");
    if (::syscall(SYS_pivot_root, ".", ".") != 0) return Errno("entering the view");
    // The system's own tree, now stacked under the view's root, goes.
    if (::umount2(".", MNT_DETACH) != 0) return Errno("leaving the system's tree");
    if (!hadCwd || ::chdir(cwd) != 0) (void)!::chdir("/");
    return {};
}

// Closes every descriptor above the standard streams but `kept`.
void CloseAllBut(int kept) {
    if (::syscall(SYS_close_range, 3U, static_cast<unsigned>(kept - 1), 0U) == 0 &&
        ::syscall(SYS_close_range, static_cast<unsigned>(kept + 1), ~0U, 0U) == 0)
        return;
    for (int fd = 3; fd < 65536; ++fd)
        if (fd != kept) ::close(fd);
}

// Waits for the process inside and ends as it ended.
[[noreturn]] void WaitAndEndAlike(pid_t inside) {
    int status = 0;
    while (::waitpid(inside, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

QStringList CommonDeviceNodes() {
    return {QStringLiteral("/dev/null"), QStringLiteral("/dev/zero"), QStringLiteral("/dev/full"),
            QStringLiteral("/dev/random"), QStringLiteral("/dev/urandom")};
}

bool EnterPrivateView(const FileConfinement& confinement, QString* why) {
    int said[2];      // inside to outside: "" when the view is entered, else why not
    int lifeline[2];  // held by the outside: its end tells the inside it is gone
    if (::pipe2(said, O_CLOEXEC) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::pipe2(lifeline, O_CLOEXEC) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(said[0]);
        ::close(said[1]);
        return false;
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // A process with the right to make namespaces (root, or one already in
    // a user namespace of its own) makes them as it is; anyone else makes a
    // user namespace with them, in which they stay themselves.
    bool ownUsers = false;
    long inside = ::syscall(SYS_clone, CLONE_NEWNS | CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (inside < 0 && errno == EPERM) {
        ownUsers = true;
        inside = ::syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr,
                           nullptr);
    }
    if (inside < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        for (const int fd : {said[0], said[1], lifeline[0], lifeline[1]}) ::close(fd);
        return false;
    }
    if (inside == 0) {
        // Inside: ends with the process outside, which may already be gone.
        ::close(said[0]);
        ::close(lifeline[1]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        pollfd outside{lifeline[0], POLLIN, 0};
        if (::poll(&outside, 1, 0) > 0) ::_exit(1);
        ::close(lifeline[0]);
        std::string failed;
        if (ownUsers && !MapOwnUser(uid, gid)) failed = Errno("a user namespace of its own");
        if (failed.empty()) failed = Assemble(confinement);
        if (!failed.empty()) {
            (void)!::write(said[1], failed.data(), failed.size());
            ::_exit(1);
        }
        ::close(said[1]);
        return true;
    }
    // Outside: the answer, then either the wait or back to the caller.
    ::close(said[1]);
    ::close(lifeline[0]);
    std::string answer;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(said[0], buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(said[0]);
    if (!answer.empty()) {
        int status = 0;
        while (::waitpid(static_cast<pid_t>(inside), &status, 0) < 0 && errno == EINTR) {
        }
        ::close(lifeline[1]);
        *why = QString::fromStdString(answer);
        return false;
    }
    // Nothing of the caller's stays open here but the standard streams and
    // the lifeline: the pipes to the owner end when the inside ends.
    CloseAllBut(lifeline[1]);
    WaitAndEndAlike(static_cast<pid_t>(inside));
}

}  // namespace orvellis
