// Bad input: a clear message naming the file and the fault, the right exit
// code, and no movie written, nor an older movie at OUTPUT damaged.
#include <gtest/gtest.h>

#include <functional>

#include "jpeg_fixtures.h"
#include "swf_reader.h"
#include "test_support.h"

namespace {

using enctest::JpegKind;
using enctest::TempDir;

struct BadInputCase {
    const char* name;
    // Prepares the folder and returns the arguments; OUTPUT is dir/deck.swf
    // unless the arguments say otherwise.
    std::function<std::vector<std::string>(const TempDir&)> prepare;
    int exitCode;
    std::vector<std::string> words;  // the message must contain each ("@" = the folder)
};

std::vector<uint8_t> Good(int width = 16, int height = 16) {
    return enctest::MakeJpeg(JpegKind::Baseline420, width, height, {10, 20, 30});
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

std::vector<std::string> WithImage(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                                   std::vector<std::string> before = {"-r", "1"}) {
    enctest::WriteBytes(dir / name, bytes);
    before.push_back(dir / name);
    before.insert(before.end(), {"-o", dir / "deck.swf"});
    return before;
}

class Jpeg2SwfBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(Jpeg2SwfBadInput, FailsCleanly) {
    const BadInputCase& c = GetParam();
    for (int round = 0; round < 4; ++round) {
        const bool olderMovie = round % 2 == 1, unnamedFiles = round < 2;
        SCOPED_TRACE(olderMovie ? "with an older movie at OUTPUT" : "without a movie at OUTPUT");
        SCOPED_TRACE(unnamedFiles ? "on a file system with unnamed files" : "on a file system without unnamed files");
        TempDir dir;
        const auto arguments = c.prepare(dir);
        if (olderMovie) enctest::WriteBytes(dir / "deck.swf", enctest::kOldMovie);
        const auto before = dir.List();

        const auto run = enctest::Run(enctest::Jpeg2Swf(), arguments,
                                      unnamedFiles ? std::vector<std::string>{} : enctest::WithoutUnnamedFiles());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err.rfind("jpeg2swf: ", 0), 0u) << run.err;
        for (std::string word : c.words) {
            if (word.find('@') != std::string::npos) word.replace(word.find('@'), 1, dir.Path().string());
            EXPECT_NE(run.err.find(word), std::string::npos) << "missing '" << word << "' in: " << run.err;
        }
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("Usage: jpeg2swf"), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out, "");
        // Nothing new in the folder (no movie, no temporary file), the older movie intact.
        EXPECT_EQ(dir.List(), before);
        if (olderMovie) {
            EXPECT_EQ(enctest::ReadBytes(dir / "deck.swf"), enctest::kOldMovie);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jpeg2SwfBadInput,
    ::testing::Values(
        BadInputCase{"MissingImage",
                     [](const TempDir& dir) {
                         return std::vector<std::string>{"-r", "1", dir / "gone.jpg", "-o", dir / "deck.swf"};
                     },
                     1,
                     {"@/gone.jpg", "no such file"}},
        BadInputCase{"UnreadableImage",
                     [](const TempDir& dir) {
                         std::filesystem::create_directory(dir.Path() / "folder.jpg");
                         return std::vector<std::string>{"-r", "1", dir / "folder.jpg", "-o", dir / "deck.swf"};
                     },
                     1,
                     {"@/folder.jpg", "cannot read"}},
        BadInputCase{"EmptyImage",
                     [](const TempDir& dir) { return WithImage(dir, "empty.jpg", {}); },
                     1,
                     {"@/empty.jpg", "empty file"}},
        BadInputCase{
            "TruncatedBaseline",
            [](const TempDir& dir) { return WithImage(dir, "cut.jpg", Cut(Good(64, 64), Good(64, 64).size() - 30)); },
            1,
            {"@/cut.jpg", "truncated"}},
        BadInputCase{"TruncatedInTheHeader",
                     [](const TempDir& dir) { return WithImage(dir, "cut.jpg", Cut(Good(), 40)); },
                     1,
                     {"@/cut.jpg", "truncated"}},
        BadInputCase{"TruncatedProgressive",
                     [](const TempDir& dir) {
                         auto jpeg = enctest::MakeJpeg(JpegKind::Progressive, 64, 64, {200, 0, 0});
                         return WithImage(dir, "cut.jpg", Cut(jpeg, jpeg.size() * 2 / 3));
                     },
                     1,
                     {"@/cut.jpg", "truncated"}},
        BadInputCase{"NotAJpeg",
                     [](const TempDir& dir) {
                         return WithImage(dir, "slide.jpg", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
                     },
                     1,
                     {"@/slide.jpg", "not a JPEG"}},
        BadInputCase{"TwelveBitImage",
                     [](const TempDir& dir) {
                         auto jpeg = Good();
                         for (size_t i = 2; i + 4 < jpeg.size(); i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]))
                             if (jpeg[i + 1] == 0xC0) {
                                 jpeg[i + 4] = 12;
                                 break;
                             }
                         return WithImage(dir, "deep.jpg", jpeg);
                     },
                     1,
                     {"@/deep.jpg", "12-bit"}},
        BadInputCase{
            "BadImageAfterGoodOnes",
            [](const TempDir& dir) {
                enctest::WriteBytes(dir / "a.jpg", Good());
                enctest::WriteBytes(dir / "b.jpg", Good());
                // Damage the third past its header, so it fails only while the movie is written.
                auto jpeg = Good(48, 48);
                return WithImage(dir, "c.jpg", Cut(jpeg, jpeg.size() - 3), {"-r", "1", dir / "a.jpg", dir / "b.jpg"});
            },
            1,
            {"@/c.jpg", "truncated"}},
        BadInputCase{"OverTheStageLimit",
                     [](const TempDir& dir) { return WithImage(dir, "wide.jpg", Good(8192, 8)); },
                     1,
                     {"@/wide.jpg", "8192x8", "-X/-Y"}},
        BadInputCase{"OverThePixelLimit",
                     [](const TempDir& dir) { return WithImage(dir, "big.jpg", Good(4100, 4100)); },
                     1,
                     {"@/big.jpg", "4100x4100"}},
        BadInputCase{
            "RateMissing", [](const TempDir& dir) { return WithImage(dir, "a.jpg", Good(), {}); }, 2, {"no RATE"}},
        BadInputCase{"NoArguments", [](const TempDir&) { return std::vector<std::string>{}; }, 2, {"no RATE"}},
        BadInputCase{"RateNotANumber",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"-r", "five"});
                     },
                     1,
                     {"'five'", "not a number"}},
        BadInputCase{"RateZero",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"-r", "0"});
                     },
                     1,
                     {"RATE", "more than 0"}},
        BadInputCase{"RateNegative",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"-r", "-2"});
                     },
                     1,
                     {"RATE", "more than 0"}},
        BadInputCase{"RateTooFast",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"-r", "1000"});
                     },
                     1,
                     {"RATE 1000", "cannot be timed"}},
        BadInputCase{"NoImages",
                     [](const TempDir& dir) {
                         return std::vector<std::string>{"-r", "1", "-o", dir / "deck.swf"};
                     },
                     2,
                     {"no images"}},
        BadInputCase{"OutputFolderMissing",
                     [](const TempDir& dir) {
                         enctest::WriteBytes(dir / "a.jpg", Good());
                         return std::vector<std::string>{"-r", "1", dir / "a.jpg", "-o", dir / "nowhere/deck.swf"};
                     },
                     1,
                     {"@/nowhere", "does not exist"}},
        BadInputCase{"OutputIsAFolder",
                     [](const TempDir& dir) {
                         enctest::WriteBytes(dir / "a.jpg", Good());
                         std::filesystem::create_directory(dir.Path() / "movies");
                         return std::vector<std::string>{"-r", "1", dir / "a.jpg", "-o", dir / "movies"};
                     },
                     1,
                     {"@/movies", "is a folder"}},
        BadInputCase{"UnknownOption",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"-r", "1", "-x"});
                     },
                     2,
                     {"unknown option -x"}},
        BadInputCase{"OptionWithoutValue",
                     [](const TempDir& dir) {
                         enctest::WriteBytes(dir / "a.jpg", Good());
                         return std::vector<std::string>{"-o", dir / "deck.swf", dir / "a.jpg", "-r"};
                     },
                     2,
                     {"-r needs a value"}},
        BadInputCase{"QualityOutOfRange",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"-r", "1", "-q", "0"});
                     },
                     1,
                     {"QUALITY"}},
        BadInputCase{"MoreTimesThanImages",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"--durations", "2,5"});
                     },
                     1,
                     {"--durations gives 2 slide times for 1 image;"}},
        BadInputCase{"FewerTimesThanImages",
                     [](const TempDir& dir) {
                         enctest::WriteBytes(dir / "a.jpg", Good());
                         enctest::WriteBytes(dir / "times.txt", {'3', '\n'});
                         return WithImage(dir, "b.jpg", Good(), {"--durations-file", dir / "times.txt", dir / "a.jpg"});
                     },
                     1,
                     {"--durations-file gives 1 slide times for 2 images"}},
        BadInputCase{"TimeTooShort",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"--durations", "0.009"});
                     },
                     1,
                     {"'0.009'", "0.01 to 600 seconds"}},
        BadInputCase{"TimeTooLong",
                     [](const TempDir& dir) { return WithImage(dir, "a.jpg", Good(), {"--durations=600.5"}); },
                     1,
                     {"'600.5'", "0.01 to 600 seconds"}},
        BadInputCase{"TimeNotANumber",
                     [](const TempDir& dir) {
                         enctest::WriteBytes(dir / "a.jpg", Good());
                         return WithImage(dir, "b.jpg", Good(), {"--durations", "2,2s", dir / "a.jpg"});
                     },
                     1,
                     {"time 2", "'2s' is not a number"}},
        BadInputCase{"TimesFileMissing",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"--durations-file", dir / "gone.txt"});
                     },
                     1,
                     {"@/gone.txt", "cannot read"}},
        BadInputCase{"TimesFileWithAWrongLine",
                     [](const TempDir& dir) {
                         enctest::WriteBytes(dir / "times.txt", {'2', '\n', 'f', 'a', 's', 't', '\n'});
                         return WithImage(dir, "a.jpg", Good(), {"--durations-file", dir / "times.txt"});
                     },
                     1,
                     {"@/times.txt: line 2", "'fast'"}},
        BadInputCase{"RateAndTimes",
                     [](const TempDir& dir) {
                         return WithImage(dir, "a.jpg", Good(), {"-r", "1", "--durations", "2"});
                     },
                     2,
                     {"-r and --durations"}},
        BadInputCase{"TimesWithoutValue",
                     [](const TempDir& dir) {
                         enctest::WriteBytes(dir / "a.jpg", Good());
                         return std::vector<std::string>{"-o", dir / "deck.swf", dir / "a.jpg", "--durations"};
                     },
                     2,
                     {"--durations needs a value"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
