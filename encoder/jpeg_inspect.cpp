#include "jpeg_inspect.h"

#include <cstring>

namespace swfenc {

namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDht = 0xC4, kDqt = 0xDB;
constexpr uint8_t kDac = 0xCC, kJpg = 0xC8, kApp14 = 0xEE, kTem = 0x01;

bool IsRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != kJpg && marker != kDac;
}

unsigned ReadU16(const uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

struct Fail {
    std::string text;
};

std::string Hex(uint8_t marker) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("FF") + digits[marker >> 4] + digits[marker & 15];
}

}  // namespace

JpegInspection InspectJpeg(std::span<const uint8_t> data, bool untilFrameHeader) {
    JpegInspection result;
    JpegInfo& info = result.info;
    auto fail = [&](std::string text) {
        result.ok = false;
        result.error = std::move(text);
        return result;
    };

    const uint8_t* bytes = data.data();
    const size_t size = data.size();
    if (size == 0) return fail("empty file");
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != kSoi) return fail("not a JPEG image (no SOI marker at the start)");

    bool haveFrame = false, haveQuantTables = false, rgbComponentIds = false;
    int scans = 0;
    size_t pos = 2;
    for (;;) {
        if (pos >= size) return fail("truncated JPEG (ends before the EOI marker)");
        if (bytes[pos] != 0xFF) return fail("corrupt JPEG (marker expected at byte " + std::to_string(pos) + ")");
        while (pos < size && bytes[pos] == 0xFF)  // fill bytes may pad before a marker
            ++pos;
        if (pos >= size) return fail("truncated JPEG (ends before the EOI marker)");
        const uint8_t marker = bytes[pos++];
        if (marker == kEoi) {
            if (!haveFrame) return fail("corrupt JPEG (no frame header before EOI)");
            if (scans == 0) return fail("corrupt JPEG (no image data before EOI)");
            info.streamEnd = pos;
            break;
        }
        if (marker == kSoi || marker == 0x00 || IsRestart(marker))
            return fail("corrupt JPEG (unexpected marker " + Hex(marker) + ")");
        if (marker == kTem) continue;
        if (pos + 2 > size) return fail("truncated JPEG (ends inside a marker segment)");
        const size_t length = ReadU16(bytes + pos);
        if (length < 2)
            return fail("corrupt JPEG (marker segment " + Hex(marker) + " with length " + std::to_string(length) + ")");
        if (pos + length > size) return fail("truncated JPEG (ends inside a marker segment)");
        const uint8_t* segment = bytes + pos + 2;
        const size_t segmentSize = length - 2;
        pos += length;

        if (IsStartOfFrame(marker)) {
            if (haveFrame) return fail("corrupt JPEG (more than one frame header)");
            haveFrame = true;
            if (segmentSize < 6) return fail("corrupt JPEG (short frame header)");
            info.precision = segment[0];
            info.height = static_cast<int>(ReadU16(segment + 1));
            info.width = static_cast<int>(ReadU16(segment + 3));
            info.components = segment[5];
            if (segmentSize < 6 + 3u * info.components) return fail("corrupt JPEG (short frame header)");
            switch (marker) {
                case 0xC0:
                    info.coding = JpegCoding::Baseline;
                    break;
                case 0xC1:
                    info.coding = JpegCoding::Extended;
                    break;
                case 0xC2:
                    info.coding = JpegCoding::Progressive;
                    break;
                case 0xC9:
                case 0xCA:
                    info.coding = JpegCoding::Arithmetic;
                    break;
                case 0xC3:
                case 0xCB:
                    return fail("lossless JPEG is not supported");
                default:
                    return fail("hierarchical JPEG is not supported");
            }
            if (info.precision != 8)
                return fail(std::to_string(info.precision) + "-bit JPEG is not supported (8-bit samples only)");
            if (info.width == 0) return fail("corrupt JPEG (width 0)");
            if (info.height == 0)
                return fail("JPEG with its height defined after the image data (DNL) is not supported");
            if (info.components != 1 && info.components != 3 && info.components != 4)
                return fail("JPEG with " + std::to_string(info.components) + " colour components is not supported");
            rgbComponentIds = info.components == 3 && segment[6] == 'R' && segment[9] == 'G' && segment[12] == 'B';
            for (int c = 0; c < info.components; ++c) {
                uint8_t sampling = segment[6 + 3 * c + 1];
                if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 || (sampling & 15) > 4)
                    return fail("corrupt JPEG (bad sampling factors)");
            }
            if (untilFrameHeader) break;
        } else if (marker == kDht) {
            info.hasHuffmanTables = true;
        } else if (marker == kDqt) {
            haveQuantTables = true;
        } else if (marker == kApp14 && segmentSize >= 12 && std::memcmp(segment, "Adobe", 5) == 0) {
            info.adobeMarker = true;
            info.adobeTransform = segment[11];
        } else if (marker == kSos) {
            if (!haveFrame) return fail("corrupt JPEG (image data before the frame header)");
            if (!haveQuantTables) return fail("corrupt JPEG (no quantization tables)");
            if (segmentSize < 1 || segmentSize < 1 + 2u * segment[0] + 3)
                return fail("corrupt JPEG (short scan header)");
            ++scans;
            // Entropy-coded data runs to the next marker that is neither a
            // stuffed zero nor a restart marker.
            for (;;) {
                const void* found = std::memchr(bytes + pos, 0xFF, size - pos);
                if (!found) return fail("truncated JPEG (ends inside the image data, no EOI marker)");
                pos = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes);
                size_t next = pos + 1;
                while (next < size && bytes[next] == 0xFF) ++next;
                if (next >= size) return fail("truncated JPEG (ends inside the image data, no EOI marker)");
                if (bytes[next] == 0x00 || IsRestart(bytes[next])) {
                    pos = next + 1;
                    continue;
                }
                pos = next - 1;  // at the 0xFF before the marker
                break;
            }
        }
    }

    if (info.components == 1) {
        info.colour = JpegColour::Gray;
    } else if (info.components == 4) {
        info.colour = JpegColour::Cmyk;
    } else {
        // Same rule as libjpeg: an Adobe transform of 0 or component ids 'R','G','B' mean RGB.
        info.colour = JpegColour::YCbCr;
        if ((info.adobeMarker && info.adobeTransform == 0) || (!info.adobeMarker && rgbComponentIds))
            info.colour = JpegColour::Rgb;
    }
    info.streamBegin = 0;
    result.ok = true;
    return result;
}

bool PlayersShowAsIs(const JpegInfo& info) {
    return info.coding == JpegCoding::Baseline && info.precision == 8 && info.hasHuffmanTables &&
           (info.colour == JpegColour::Gray || info.colour == JpegColour::YCbCr);
}

}  // namespace swfenc
