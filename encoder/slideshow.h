// Turns JPEG images into an SWF slideshow: one slide per image, in order.
#pragma once

#include <string>
#include <vector>

namespace swfenc {

// Largest bitmap players show: Flash Player 10's limits.
constexpr int kMaxStageSide = 8191;
constexpr long kMaxStagePixels = 16777215;

struct EncodeOptions {
    double slidesPerSecond = 0;
    int quality = 0;      // 1..100 re-encodes every image at that quality; 0 keeps baseline images as they are
    int stageWidth = 0;   // 0: as wide as the widest image
    int stageHeight = 0;  // 0: as high as the highest image
    bool compressed = false;
    bool loop = false;
};

struct EncodeResult {
    bool ok = false;
    std::string error;  // names the file and the fault
};

EncodeResult EncodeSlideshow(const EncodeOptions& options, const std::vector<std::string>& images,
                             const std::string& outputPath);

struct FittedSize {
    int width;
    int height;
};
// The size an image takes on a stage of at most boxWidth x boxHeight (and the
// players' pixel limit), aspect kept, never enlarged.
FittedSize FitImage(int width, int height, int boxWidth, int boxHeight);

}  // namespace swfenc
