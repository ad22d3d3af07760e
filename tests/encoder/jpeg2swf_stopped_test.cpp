// A run stopped part-way through writing its movie, however it is stopped:
// the output folder ends as it was, with no temporary movie in it and an older
// movie at OUTPUT unchanged.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "jpeg_fixtures.h"
#include "test_support.h"

namespace {

using enctest::JpegKind;
using enctest::TempDir;

// Many large progressive slides: each one is re-encoded, so the movie takes
// the encoder many seconds, and the first of them fill its write buffer.
constexpr int kSlides = 150;

const std::vector<uint8_t>& LargeSlide() {
    static const auto jpeg = enctest::MakeJpeg(JpegKind::Progressive, 2400, 1800, {200, 120, 40});
    return jpeg;
}

// The slide lies in source, so that a file the encoder has open in the output
// folder can only be its movie.
std::vector<std::string> LongMovie(const TempDir& source, const std::string& output) {
    enctest::WriteBytes(source / "slide.jpg", LargeSlide());
    std::vector<std::string> arguments{"-r", "1"};
    for (int i = 0; i < kSlides; ++i) arguments.push_back(source / "slide.jpg");
    arguments.insert(arguments.end(), {"-o", output});
    return arguments;
}

// The size of a file that process pid has open in folder, or -1 while it has none.
long long OpenFileSizeIn(pid_t pid, const std::filesystem::path& folder) {
    const std::string prefix = folder.string() + "/";
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error), end;
    for (; !error && entry != end; entry.increment(error)) {
        char target[4096];
        const ssize_t length = readlink(entry->path().c_str(), target, sizeof target);
        if (length <= 0 || std::string(target, static_cast<size_t>(length)).rfind(prefix, 0) != 0) continue;
        struct stat info {};
        if (stat(entry->path().c_str(), &info) == 0) return info.st_size;
    }
    return -1;
}

// Waits until process pid has written into a file in folder; false if it ended first.
bool WaitUntilWriting(pid_t pid, const std::filesystem::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (OpenFileSizeIn(pid, folder) > 0) return true;
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

struct StopCase {
    const char* name;
    int signal;
    bool unnamedFiles;  // false: the file system cannot make unnamed files
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class Jpeg2SwfStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(Jpeg2SwfStopped, LeavesTheOutputFolderAsItWas) {
    const StopCase& c = GetParam();
    for (bool olderMovie : {false, true}) {
        SCOPED_TRACE(olderMovie ? "with an older movie at OUTPUT" : "without a movie at OUTPUT");
        TempDir source, out;
        const std::string output = out / "deck.swf";
        const auto arguments = LongMovie(source, output);
        if (olderMovie) enctest::WriteBytes(output, enctest::kOldMovie);
        const auto before = out.List();

        const pid_t pid = enctest::Start(enctest::Jpeg2Swf(), arguments,
                                         c.unnamedFiles ? std::vector<std::string>{} : enctest::WithoutUnnamedFiles());
        const bool writing = WaitUntilWriting(pid, out.Path());
        const auto during = out.List();
        kill(pid, c.signal);
        const int status = enctest::WaitFor(pid);
        ASSERT_TRUE(writing) << "jpeg2swf ended before it was seen writing its movie";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
            << "jpeg2swf was not stopped by the signal part-way; wait status " << status;

        EXPECT_EQ(out.List(), before);
        if (olderMovie) {
            EXPECT_EQ(enctest::ReadBytes(output), enctest::kOldMovie);
        }
        // Where it was, the movie being written: without a name at all, or
        // under a hidden one beside OUTPUT.
        if (c.unnamedFiles) {
            EXPECT_EQ(during, before);
        } else {
            ASSERT_EQ(during.size(), before.size() + 1);
            EXPECT_TRUE(std::any_of(during.begin(), during.end(),
                                    [](const std::string& name) { return name.rfind(".deck.swf.", 0) == 0; }));
        }
    }
}

// Where the movie has a name while it is written, a SIGKILL leaves it behind:
// no case for that.
INSTANTIATE_TEST_SUITE_P(Cases, Jpeg2SwfStopped,
                         ::testing::Values(StopCase{"Kill", SIGKILL, true}, StopCase{"Terminate", SIGTERM, true},
                                           StopCase{"Interrupt", SIGINT, true}, StopCase{"HangUp", SIGHUP, true},
                                           StopCase{"TerminateNamed", SIGTERM, false},
                                           StopCase{"InterruptNamed", SIGINT, false},
                                           StopCase{"HangUpNamed", SIGHUP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
