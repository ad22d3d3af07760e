// Main of the encoder tests: a home, settings and cache folder of their own,
// so nothing the tools they start (ffmpeg, ffprobe) keep reaches the user's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    char pattern[] = "/tmp/orvellis-encoder-test-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (home != nullptr) {
        const std::string base(home);
        ::setenv("HOME", home, 1);
        ::setenv("XDG_CONFIG_HOME", (base + "/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (base + "/.cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (base + "/.local/share").c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (home != nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    return result;
}
