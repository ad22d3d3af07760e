// An input image mapped read-only into memory; only the pages touched are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace swfenc {

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    // readAhead: the whole file will be read, so fetch it in one go.
    // On failure returns false and sets error to the fault (without the path).
    bool Open(const std::string& path, bool readAhead, std::string& error);
    std::span<const uint8_t> Bytes() const { return {data_, size_}; }

private:
    void Close();
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace swfenc
