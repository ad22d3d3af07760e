// Reads a JPEG's marker structure without decoding it: size, coding, colour
// and where the one SOI..EOI stream lies. Untrusted input: every length is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace swfenc {

enum class JpegCoding {
    Baseline,     // SOF0: every player decodes it
    Extended,     // SOF1: 8-bit Huffman, but not baseline
    Progressive,  // SOF2
    Arithmetic,   // SOF9, SOF10
};

enum class JpegColour {
    Gray,
    YCbCr,
    Rgb,   // three components stored without the YCbCr transform
    Cmyk,  // four components, CMYK or YCCK
};

struct JpegInfo {
    int width = 0;
    int height = 0;
    int precision = 8;
    int components = 0;
    JpegCoding coding = JpegCoding::Baseline;
    JpegColour colour = JpegColour::YCbCr;
    bool hasHuffmanTables = false;
    bool adobeMarker = false;
    int adobeTransform = -1;  // -1 without an Adobe APP14 segment
    size_t streamBegin = 0;   // offset of SOI
    size_t streamEnd = 0;     // one past EOI; bytes after it are not part of the image
};

struct JpegInspection {
    bool ok = false;
    JpegInfo info;
    std::string error;  // the fault, for a message like "<file>: <error>"
};

// untilFrameHeader: stop once size and coding are known (a cheap first look);
// otherwise the whole stream is checked up to its EOI.
JpegInspection InspectJpeg(std::span<const uint8_t> data, bool untilFrameHeader = false);

// True when players show the stream as it is, so it can be embedded without re-encoding.
bool PlayersShowAsIs(const JpegInfo& info);

}  // namespace swfenc
