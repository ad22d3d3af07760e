// Decodes a JPEG that players cannot show as it is (or that must shrink or
// change quality) and encodes it again as a baseline JPEG.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jpeg_inspect.h"

namespace swfenc {

constexpr int kDefaultQuality = 90;

struct TranscodeResult {
    bool ok = false;
    std::vector<uint8_t> jpeg;  // one baseline SOI..EOI stream
    std::string error;
};

// targetWidth/targetHeight: the size of the result, no larger than the source.
TranscodeResult TranscodeToBaseline(std::span<const uint8_t> jpeg, const JpegInfo& info, int targetWidth,
                                    int targetHeight, int quality);

}  // namespace swfenc
