#include "movie_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace swfenc {

namespace {

constexpr size_t kBufferSize = 256 * 1024;

// One run writes one movie at a time; a signal handler may only read this.
char g_pendingPath[PATH_MAX + 1];

void SetPending(const std::string& path) {
    size_t length = path.size() < PATH_MAX ? path.size() : PATH_MAX;
    std::memcpy(g_pendingPath, path.data(), length);
    g_pendingPath[length] = '\0';
}

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Holds back every signal that can be caught, so that a run being stopped
// cannot land between two steps that must happen together.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// What a file system says when it cannot make unnamed files (kernels that do
// not know O_TMPFILE see a folder opened for writing).
bool RefusesUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Six characters for a temporary name, as mkstemp would choose them.
std::string RandomSuffix() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Only uniqueness matters here, and a taken name is tried again.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = (static_cast<uint64_t>(now.tv_nsec) * 2654435761u) ^ static_cast<uint64_t>(getpid());
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix = mix >> 8 | mix << 56;
        }
    }
    std::string suffix;
    for (unsigned char byte : bytes) suffix += kLetters[byte % (sizeof kLetters - 1)];
    return suffix;
}

}  // namespace

void RemovePendingMovieFile() {
    if (g_pendingPath[0]) unlink(g_pendingPath);
}

MovieFile::~MovieFile() { Discard(); }

void MovieFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        g_pendingPath[0] = '\0';
    }
}

bool MovieFile::Fail(const std::string& what) {
    error_ = outputPath_ + ": " + what + ": " + std::strerror(errno);
    return false;
}

bool MovieFile::Create(const std::string& outputPath, std::string& error) {
    outputPath_ = outputPath;
    if (outputPath.empty() || outputPath.back() == '/') {
        error = "'" + outputPath + "': OUTPUT must name a file";
        return false;
    }
    const size_t slash = outputPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : outputPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = outputPath + ": the output folder " + folder + " does not exist";
        return false;
    }
    if (stat(outputPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = outputPath + ": is a folder";
        return false;
    }
    // ".NAME." and six characters must still be a name the folder takes;
    // for a long NAME its start will do, the name only has to be unused.
    long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = 255;
    const size_t room = static_cast<size_t>(std::max(nameMax - 8, 1L));
    tempPrefix_ = folder + "/." + name.substr(0, room) + ".";

    // A file without a name: whatever ends the run, even SIGKILL, the file
    // system takes it back. It gets a name only when it is complete, through
    // /proc, so without /proc it is no use.
    fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0 && access(DescriptorPath(fd_).c_str(), F_OK) != 0) {
        close(fd_);
        fd_ = -1;
        errno = EOPNOTSUPP;
    }
    if (fd_ < 0 && RefusesUnnamedFiles(errno)) {
        // A hidden file then, removed by Discard or by the signal handler;
        // no signal may come between creating it and recording its name.
        SignalsHeld held;
        std::string pattern = tempPrefix_ + "XXXXXX";
        fd_ = mkstemp(pattern.data());
        if (fd_ >= 0) {
            tempPath_ = pattern;
            SetPending(tempPath_);
        }
    }
    if (fd_ < 0) {
        error = outputPath + ": cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private, and not every kernel applies the umask
    // to an unnamed file; a movie is an ordinary document.
    fchmod(fd_, 0666 & ~CurrentUmask());
    buffer_.reserve(kBufferSize);
    return true;
}

bool MovieFile::Write(const uint8_t* data, size_t size) {
    if (buffer_.size() + size <= kBufferSize) {
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    if (!Flush()) return false;
    if (size < kBufferSize) {
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    // Large image data goes straight to the file without another copy.
    return WriteAll(data, size);
}

bool MovieFile::WriteAll(const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return Fail("cannot write");
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool MovieFile::Flush() {
    if (!WriteAll(buffer_.data(), buffer_.size())) return false;
    buffer_.clear();
    return true;
}

bool MovieFile::Patch(uint64_t offset, const uint8_t* data, size_t size) {
    if (!Flush()) return false;
    if (pwrite(fd_, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) return Fail("cannot write");
    return true;
}

bool MovieFile::Commit() {
    if (!Flush()) return false;
    return tempPath_.empty() ? CommitUnnamed() : CommitNamed();
}

bool MovieFile::CommitUnnamed() {
    // linkat cannot replace a file, so the movie first gets a hidden name of
    // its own, which rename then puts over OUTPUT in one step. With signals
    // held, only SIGKILL can come between the two and leave that name behind.
    const std::string source = DescriptorPath(fd_);
    SignalsHeld held;
    std::string tempPath;
    for (int attempt = 0;; ++attempt) {
        tempPath = tempPrefix_ + RandomSuffix();
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, tempPath.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST || attempt == 100) return Fail("cannot replace");
    }
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0 || rename(tempPath.c_str(), outputPath_.c_str()) != 0) {
        const int cause = errno;
        unlink(tempPath.c_str());
        errno = cause;
        return Fail(closed != 0 ? "cannot write" : "cannot replace");
    }
    return true;
}

bool MovieFile::CommitNamed() {
    if (close(fd_) != 0) {
        fd_ = -1;
        return Fail("cannot write");
    }
    fd_ = -1;
    if (rename(tempPath_.c_str(), outputPath_.c_str()) != 0) return Fail("cannot replace");
    tempPath_.clear();
    g_pendingPath[0] = '\0';
    return true;
}

}  // namespace swfenc
