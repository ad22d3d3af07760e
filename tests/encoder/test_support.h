// Temporary folders, files and child processes for the encoder tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace enctest {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Names of everything in the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct ProcessResult {
    int exitCode = -1;  // -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs program with arguments (no shell) and collects its output; environment
// (NAME=VALUE) comes on top of ours.
ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});

// Starts program as Run does, without waiting for it; its output is thrown away.
pid_t Start(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment = {});
// Waits for a program from Start; its wait status.
int WaitFor(pid_t pid);

// The encoder under test, as built beside the main program.
std::string Jpeg2Swf();

// Environment for Run and Start that makes the encoder meet a file system
// without unnamed files, so it writes a named temporary file instead.
std::vector<std::string> WithoutUnnamedFiles();

// What stands for an earlier movie at the output path: a run that fails must
// leave it as it was.
inline const std::vector<uint8_t> kOldMovie = {'o', 'l', 'd', ' ', 'm', 'o', 'v', 'i', 'e'};

}  // namespace enctest
