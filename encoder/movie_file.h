// The movie being written: a file in OUTPUT's folder that takes OUTPUT's name
// only once it is complete. Until then a movie already at OUTPUT stays as it
// was, and a failed run leaves nothing behind.
//
// The file has no name while it is written, so nothing of it outlives the
// program, however the program ends. Where the file system cannot make an
// unnamed file, it is a hidden temporary file beside OUTPUT instead, removed
// on failure and by the signal handler of a run that is being killed.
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
    ~MovieFile();  // drops the file unless committed

    // Checks OUTPUT's folder and creates the file. error: a full message.
    bool Create(const std::string& outputPath, std::string& error);
    bool Write(const uint8_t* data, size_t size);
    // Overwrites bytes already written (the file length in the header).
    bool Patch(uint64_t offset, const uint8_t* data, size_t size);
    // Flushes, closes and puts the file in place under OUTPUT's name.
    bool Commit();
    const std::string& Error() const { return error_; }

private:
    bool Flush();
    bool WriteAll(const uint8_t* data, size_t size);
    bool Fail(const std::string& what);
    bool CommitUnnamed();
    bool CommitNamed();
    void Discard();

    int fd_ = -1;
    std::string outputPath_;
    std::string tempPrefix_;  // folder/.NAME. ; a temporary name adds six characters
    std::string tempPath_;    // the named temporary file, while there is one
    std::vector<uint8_t> buffer_;
    std::string error_;
};

// Async-signal-safe: removes the named temporary file of a run that is being killed.
void RemovePendingMovieFile();

}  // namespace swfenc
