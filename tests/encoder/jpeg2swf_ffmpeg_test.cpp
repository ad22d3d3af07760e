// An independent reader: Debian's ffprobe/ffmpeg must find one picture per
// slide in our movies and decode each to the right picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "jpeg_fixtures.h"
#include "test_support.h"

namespace {

using enctest::Colour;
using enctest::JpegKind;
using enctest::TempDir;

struct Slide {
    JpegKind kind;
    Colour colour;
};

// ffmpeg rescales every picture to the first one's size, so all slides here
// share one size and can be compared as raw frames.
constexpr int kWidth = 64, kHeight = 48;

TEST(Jpeg2SwfFfmpeg, DecodesOnePicturePerSlideInOrder) {
    const std::vector<Slide> slides = {
        {JpegKind::Baseline420, {220, 30, 30}},  {JpegKind::Progressive, {30, 200, 30}},
        {JpegKind::Cmyk, {30, 30, 220}},         {JpegKind::Gray, {128, 128, 128}},
        {JpegKind::Arithmetic, {240, 240, 20}},  {JpegKind::Rgb, {20, 200, 200}},
        {JpegKind::Baseline444, {120, 60, 200}},
    };
    TempDir dir;
    std::vector<std::string> arguments = {"-r", "0.5"};
    for (size_t i = 0; i < slides.size(); ++i) {
        const std::string path = dir / ("Slide" + std::to_string(i + 1) + ".jpg");
        enctest::WriteBytes(path, enctest::MakeJpeg(slides[i].kind, kWidth, kHeight, slides[i].colour));
        arguments.push_back(path);
    }
    const std::string movie = dir / "deck.swf";
    arguments.insert(arguments.end(), {"-o", movie});
    const auto encoded = enctest::Run(enctest::Jpeg2Swf(), arguments);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;

    const auto probe =
        enctest::Run("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_name,nb_read_packets", "-of", "default=noprint_wrappers=1", movie});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.err, "");
    EXPECT_NE(probe.out.find("codec_name=mjpeg"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("nb_read_packets=" + std::to_string(slides.size())), std::string::npos) << probe.out;

    const auto decoded = enctest::Run("ffmpeg", {"-nostdin", "-v", "error", "-i", movie, "-fps_mode", "passthrough",
                                                 "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.err, "") << "the decoder complained";
    const size_t frameSize = static_cast<size_t>(kWidth) * kHeight * 3;
    ASSERT_EQ(decoded.out.size(), frameSize * slides.size());
    for (size_t i = 0; i < slides.size(); ++i) {
        SCOPED_TRACE("slide " + std::to_string(i + 1) + " " + enctest::KindName(slides[i].kind));
        double sum[3] = {0, 0, 0};
        for (size_t p = 0; p < frameSize; ++p) sum[p % 3] += static_cast<uint8_t>(decoded.out[i * frameSize + p]);
        const Colour& expected = slides[i].colour;
        const double pixels = kWidth * kHeight;
        // Gray keeps only the luma; everything else must keep its colour.
        if (slides[i].kind == JpegKind::Gray) {
            EXPECT_NEAR(sum[0] / pixels, sum[1] / pixels, 2);
            EXPECT_NEAR(sum[1] / pixels, sum[2] / pixels, 2);
        }
        EXPECT_NEAR(sum[0] / pixels, expected.red, 10);
        EXPECT_NEAR(sum[1] / pixels, expected.green, 10);
        EXPECT_NEAR(sum[2] / pixels, expected.blue, 10);
    }
}

}  // namespace
