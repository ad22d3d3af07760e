#include "movie_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace swfenc {

namespace {

constexpr size_t kBufferSize = 256 * 1024;

// One run writes one movie at a time; a signal handler may only read this.
char g_pendingPath[PATH_MAX + 1];

void SetPending(const std::string& path)
{
    size_t length = path.size() < PATH_MAX ? path.size() : PATH_MAX;
    std::memcpy(g_pendingPath, path.data(), length);
    g_pendingPath[length] = '\0';
}

mode_t CurrentUmask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

void RemovePendingMovieFile()
{
    if (g_pendingPath[0])
        unlink(g_pendingPath);
}

MovieFile::~MovieFile()
{
    Discard();
}

void MovieFile::Discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
        g_pendingPath[0] = '\0';
    }
}

bool MovieFile::Fail(const std::string& what)
{
    error_ = outputPath_ + ": " + what + ": " + std::strerror(errno);
    return false;
}

bool MovieFile::Create(const std::string& outputPath, std::string& error)
{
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
    std::string pattern = folder + "/." + name + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    fd_ = mkstemp(path.data());
    if (fd_ < 0) {
        error = outputPath + ": cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    tempPath_ = path.data();
    SetPending(tempPath_);
    // mkstemp makes the file private; a movie is an ordinary document.
    fchmod(fd_, 0666 & ~CurrentUmask());
    buffer_.reserve(kBufferSize);
    return true;
}

bool MovieFile::Write(const uint8_t* data, size_t size)
{
    if (buffer_.size() + size <= kBufferSize) {
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    if (!Flush())
        return false;
    if (size < kBufferSize) {
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    // Large image data goes straight to the file without another copy.
    return WriteAll(data, size);
}

bool MovieFile::WriteAll(const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd_, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Fail("cannot write");
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool MovieFile::Flush()
{
    if (!WriteAll(buffer_.data(), buffer_.size()))
        return false;
    buffer_.clear();
    return true;
}

bool MovieFile::Patch(uint64_t offset, const uint8_t* data, size_t size)
{
    if (!Flush())
        return false;
    if (pwrite(fd_, data, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size))
        return Fail("cannot write");
    return true;
}

bool MovieFile::Commit()
{
    if (!Flush())
        return false;
    if (close(fd_) != 0) {
        fd_ = -1;
        return Fail("cannot write");
    }
    fd_ = -1;
    if (rename(tempPath_.c_str(), outputPath_.c_str()) != 0)
        return Fail("cannot replace");
    tempPath_.clear();
    g_pendingPath[0] = '\0';
    return true;
}

}  // namespace swfenc
