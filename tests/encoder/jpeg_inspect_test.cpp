// The JPEG reader: what it learns from each kind of JPEG, and how it refuses
// damaged ones.
#include <gtest/gtest.h>

#include "jpeg_fixtures.h"
#include "jpeg_inspect.h"

namespace {

using enctest::JpegKind;
using enctest::MakeJpeg;
using swfenc::InspectJpeg;
using swfenc::JpegCoding;
using swfenc::JpegColour;

TEST(JpegInspect, ClassifiesEveryKind) {
    struct Case {
        JpegKind kind;
        JpegCoding coding;
        JpegColour colour;
        int components;
        bool asIs;  // players show it without re-encoding
    };
    const Case cases[] = {
        {JpegKind::Baseline420, JpegCoding::Baseline, JpegColour::YCbCr, 3, true},
        {JpegKind::Baseline444, JpegCoding::Baseline, JpegColour::YCbCr, 3, true},
        {JpegKind::Gray, JpegCoding::Baseline, JpegColour::Gray, 1, true},
        {JpegKind::Progressive, JpegCoding::Progressive, JpegColour::YCbCr, 3, false},
        {JpegKind::Arithmetic, JpegCoding::Arithmetic, JpegColour::YCbCr, 3, false},
        {JpegKind::Cmyk, JpegCoding::Baseline, JpegColour::Cmyk, 4, false},
        {JpegKind::Rgb, JpegCoding::Baseline, JpegColour::Rgb, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enctest::KindName(c.kind));
        const auto jpeg = MakeJpeg(c.kind, 37, 21, {200, 40, 10});
        const auto result = InspectJpeg(jpeg);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.info.width, 37);
        EXPECT_EQ(result.info.height, 21);
        EXPECT_EQ(result.info.coding, c.coding);
        EXPECT_EQ(result.info.colour, c.colour);
        EXPECT_EQ(result.info.components, c.components);
        EXPECT_EQ(swfenc::PlayersShowAsIs(result.info), c.asIs);
        EXPECT_EQ(result.info.streamBegin, 0u);
        EXPECT_EQ(result.info.streamEnd, jpeg.size());
    }
}

TEST(JpegInspect, StreamEndsAtEoiEvenWithBytesAfterIt) {
    auto jpeg = MakeJpeg(JpegKind::Baseline420, 16, 16, {0, 0, 255});
    const size_t imageSize = jpeg.size();
    for (uint8_t byte : {0x00, 0xFF, 0xD9, 0x41}) jpeg.push_back(byte);
    const auto result = InspectJpeg(jpeg);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.info.streamEnd, imageSize);
}

TEST(JpegInspect, EveryTruncationIsRefused) {
    for (JpegKind kind : {JpegKind::Baseline420, JpegKind::Progressive, JpegKind::Gray}) {
        SCOPED_TRACE(enctest::KindName(kind));
        const auto jpeg = MakeJpeg(kind, 40, 24, {10, 200, 90});
        for (size_t length = 0; length < jpeg.size(); ++length) {
            const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(length));
            const auto result = InspectJpeg(cut);
            ASSERT_FALSE(result.ok) << "accepted the first " << length << " of " << jpeg.size() << " bytes";
            EXPECT_FALSE(result.error.empty());
        }
    }
}

TEST(JpegInspect, FrameHeaderLookNeedsOnlyTheStart) {
    const auto jpeg = MakeJpeg(JpegKind::Baseline420, 300, 200, {1, 2, 3});
    const enctest::FrameHeader frame = enctest::ReadFrameHeader(jpeg);
    ASSERT_TRUE(frame.found);
    // Cut inside the image data: the full check fails, the first look does not.
    const std::vector<uint8_t> start(jpeg.begin(), jpeg.end() - 10);
    const auto header = InspectJpeg(start, true);
    ASSERT_TRUE(header.ok) << header.error;
    EXPECT_EQ(header.info.width, 300);
    EXPECT_EQ(header.info.height, 200);
    EXPECT_FALSE(InspectJpeg(start).ok);
}

// Damage at a known place, and the words the message must contain.
TEST(JpegInspect, NamesTheFaultOfDamagedImages) {
    const auto good = MakeJpeg(JpegKind::Baseline420, 32, 32, {90, 90, 90});
    size_t sof = 2;  // offset of the SOF marker
    while (!(good[sof] == 0xFF && good[sof + 1] == 0xC0)) sof += 2 + (good[sof + 2] << 8 | good[sof + 3]);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* fault;
    };
    auto patched = [&](size_t offset, uint8_t value) {
        auto bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    const std::string png = "\x89PNG\r\n\x1a\n";
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"png", std::vector<uint8_t>(png.begin(), png.end()), "not a JPEG"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a JPEG"},
        {"soi only", {0xFF, 0xD8}, "truncated"},
        {"12-bit", patched(sof + 4, 12), "12-bit"},
        {"lossless", patched(sof + 1, 0xC3), "lossless"},
        {"hierarchical", patched(sof + 1, 0xC5), "hierarchical"},
        {"zero width",
         [&] {
             auto b = patched(sof + 7, 0);
             b[sof + 8] = 0;
             return b;
         }(),
         "width 0"},
        {"segment length 1",
         [&] {
             auto b = patched(sof + 2, 0);
             b[sof + 3] = 1;
             return b;
         }(),
         "length"},
        {"segment past the end",
         [&] {
             auto b = patched(sof + 2, 0xFF);
             return b;
         }(),
         "truncated"},
        {"two components", patched(sof + 9, 2), "components"},
        {"no EOI", std::vector<uint8_t>(good.begin(), good.end() - 2), "truncated"},
    };
    for (const Case& c : cases) {
        const auto result = InspectJpeg(c.bytes);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_NE(result.error.find(c.fault), std::string::npos) << c.name << ": " << result.error;
    }
}

}  // namespace
