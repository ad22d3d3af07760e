// Movies made without steering or slide times are the very bytes they were
// before those came, and movies without links those they were before links
// came (with no --links, or a file without any): the length and CRC-32 of
// each (its uncompressed bytes for a CWS movie) as the encoder wrote them
// then, from a JPEG kept here so that no JPEG library's version can change
// the input.
#include <gtest/gtest.h>

#include <zlib.h>

#include "test_support.h"

namespace {

using enctest::TempDir;

// An 8x8 grey baseline JPEG (ImageMagick, quality 75, no metadata): embedded as it is.
const std::vector<uint8_t> kGreyJpeg = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
    0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07, 0x07, 0x07, 0x09,
    0x09, 0x08, 0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12, 0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F,
    0x1E, 0x1D, 0x1A, 0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20, 0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29,
    0x2C, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1F, 0x27, 0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF,
    0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC4,
    0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0xFF, 0xD9,
};

struct UnchangedCase {
    const char* name;
    std::vector<std::string> options;  // besides the three images and -o
    size_t length;                     // of the uncompressed movie
    uint32_t crc;
};

void PrintTo(const UnchangedCase& c, std::ostream* out) { *out << c.name; }

class Jpeg2SwfUnchanged : public ::testing::TestWithParam<UnchangedCase> {};

// The movie's length and CRC-32, of its uncompressed bytes for a CWS movie.
void ExpectBytes(std::vector<uint8_t> movie, size_t length, uint32_t crc) {
    ASSERT_GE(movie.size(), 8u);
    if (movie[0] == 'C') {
        // The compressed bytes depend on zlib's version; what they hold must not change.
        std::vector<uint8_t> body(movie.at(4) | movie.at(5) << 8 | movie.at(6) << 16 | movie.at(7) << 24);
        ASSERT_GE(body.size(), 8u);
        uLongf size = static_cast<uLongf>(body.size() - 8);
        ASSERT_EQ(uncompress(body.data() + 8, &size, movie.data() + 8, static_cast<uLong>(movie.size() - 8)), Z_OK);
        ASSERT_EQ(size, body.size() - 8);
        std::copy(movie.begin(), movie.begin() + 8, body.begin());
        movie = std::move(body);
    }
    EXPECT_EQ(movie.size(), length);
    EXPECT_EQ(crc32(0, movie.data(), static_cast<uInt>(movie.size())), crc);
}

TEST_P(Jpeg2SwfUnchanged, WritesTheSameBytesAsBefore) {
    const UnchangedCase& c = GetParam();
    TempDir dir;
    enctest::WriteBytes(dir / "grey.jpg", kGreyJpeg);
    enctest::WriteBytes(dir / "none.txt", {});
    enctest::WriteBytes(dir / "blank.txt", {'\n', ' ', '\t', '\r', '\n', '\n'});
    for (const std::string links : {"", "none.txt", "blank.txt"}) {
        SCOPED_TRACE(links.empty() ? "without --links" : "--links " + links);
        std::vector<std::string> arguments = c.options;
        if (!links.empty()) arguments.insert(arguments.end(), {"--links", dir / links});
        for (int slide = 0; slide < 3; ++slide) arguments.push_back(dir / "grey.jpg");
        arguments.insert(arguments.end(), {"-o", dir / "deck.swf"});
        const auto run = enctest::Run(enctest::Jpeg2Swf(), arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ExpectBytes(enctest::ReadBytes(dir / "deck.swf"), c.length, c.crc);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jpeg2SwfUnchanged,
    ::testing::Values(
        UnchangedCase{"OneSecond", {"-r", "1"}, 692, 0xF9F9DBCE},
        UnchangedCase{"FiveSecondsLooping", {"-r", "0.2", "-l"}, 784, 0x9A3DE67B},
        UnchangedCase{"Compressed", {"-z", "-r", "2"}, 680, 0x1D4E9261},
        UnchangedCase{"CentredOnALargerStage", {"-X", "20", "-Y", "12", "-r", "0.33"}, 749, 0x799C9B79},
        UnchangedCase{"HundredPerSecond", {"-r", "100"}, 674, 0x7E129FFE},
        UnchangedCase{"Steered", {"--steer", "-r", "1"}, 1157, 0xD78FB1CC},
        UnchangedCase{"ManualLooping", {"--manual", "-l"}, 1170, 0xDEE552C8},
        UnchangedCase{"OwnTimesSteeredCompressed", {"-z", "--steer", "--durations", "1,2.5,0.5"}, 1165, 0x3C7334A8},
        UnchangedCase{
            "Transitions", {"--transitions", "cut,fade/0.5,push-up/0.25", "--durations", "1,1,2"}, 1282, 0x35BE8780},
        UnchangedCase{
            "TransitionsManual", {"--manual", "--transitions", "cut,wipe-left/0.5,split-vin/0.5"}, 1462, 0x2596670D}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
