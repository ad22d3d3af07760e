// Shrinks an interleaved 8-bit image by area averaging: every source pixel
// counts by how much of it falls into the output pixel, so text stays legible.
#pragma once

#include <cstdint>
#include <vector>

namespace swfenc {

struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> data;  // rows of width * channels bytes, no padding
};

// targetWidth <= source.width and targetHeight <= source.height, both >= 1.
Pixels ShrinkByAreaAverage(const Pixels& source, int targetWidth, int targetHeight);

}  // namespace swfenc
