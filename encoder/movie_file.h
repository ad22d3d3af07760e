// The movie being written: a hidden temporary file beside OUTPUT that takes
// OUTPUT's name only once it is complete. Until then a movie already at OUTPUT
// stays as it was, and a failed run leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swfenc {

class MovieFile {
public:
    MovieFile() = default;
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;
    ~MovieFile();  // removes the temporary file unless committed

    // Checks OUTPUT's folder and creates the temporary file. error: a full message.
    bool Create(const std::string& outputPath, std::string& error);
    bool Write(const uint8_t* data, size_t size);
    // Overwrites bytes already written (the file length in the header).
    bool Patch(uint64_t offset, const uint8_t* data, size_t size);
    // Flushes, closes and renames into place.
    bool Commit();
    const std::string& Error() const { return error_; }

private:
    bool Flush();
    bool WriteAll(const uint8_t* data, size_t size);
    bool Fail(const std::string& what);
    void Discard();

    int fd_ = -1;
    std::string outputPath_;
    std::string tempPath_;
    std::vector<uint8_t> buffer_;
    std::string error_;
};

// Async-signal-safe: removes the temporary file of a run that is being killed.
void RemovePendingMovieFile();

}  // namespace swfenc
