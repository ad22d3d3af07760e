#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace swfenc {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Close();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { Close(); }

void MappedFile::Close() {
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

bool MappedFile::Open(const std::string& path, bool readAhead, std::string& error) {
    Close();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "cannot read: is a folder, not an image";
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot read: not a regular file";
        close(fd);
        return false;
    }
    if (info.st_size == 0) {
        // An empty mapping is not allowed; an empty span says it all.
        close(fd);
        return true;
    }
    if (static_cast<unsigned long long>(info.st_size) >= (1ull << 31)) {
        error = "image file too large (2 GB or more)";
        close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (readAhead ? MAP_POPULATE : 0), fd, 0);
    const int mapError = errno;
    close(fd);
    if (mapped == MAP_FAILED) {
        error = std::string("cannot read: ") + std::strerror(mapError);
        return false;
    }
    if (readAhead) madvise(mapped, size, MADV_SEQUENTIAL);
    data_ = static_cast<const uint8_t*>(mapped);
    size_ = size;
    return true;
}

}  // namespace swfenc
