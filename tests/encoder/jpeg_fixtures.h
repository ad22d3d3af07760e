// Small JPEGs of every kind the encoder meets, written with libjpeg itself
// (not through the encoder's code), so no binary fixtures live in the repo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enctest {

enum class JpegKind {
    Baseline420,
    Baseline444,
    Progressive,
    Gray,
    Cmyk,  // Adobe YCCK with inverted inks, as Photoshop writes it
    Arithmetic,
    Rgb,  // three components without the YCbCr transform
};

const char* KindName(JpegKind kind);

struct Colour {
    uint8_t red, green, blue;
};

// A solid picture of colour (gray kinds take the colour's luma).
std::vector<uint8_t> MakeJpeg(JpegKind kind, int width, int height, Colour colour, int quality = 90);

// Start-of-frame facts of a JPEG stream, read by the tests themselves.
struct FrameHeader {
    bool found = false;
    uint8_t marker = 0;  // 0xC0 baseline, 0xC2 progressive, ...
    int precision = 0;
    int width = 0;
    int height = 0;
    int components = 0;
};
FrameHeader ReadFrameHeader(const std::vector<uint8_t>& jpeg);

}  // namespace enctest
