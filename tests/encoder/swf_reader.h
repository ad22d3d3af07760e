// The tests' own SWF reader: just enough of the format to check a slideshow
// (header, tag sequence with FileAttributes, bitmaps, shapes, placements,
// frames). It throws std::runtime_error on anything malformed, so a broken
// movie fails loudly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace enctest {

struct SwfTag {
    int code = 0;
    bool longHeader = false;
    std::vector<uint8_t> body;
};

struct SwfBitmap {
    int id = 0;
    std::vector<uint8_t> jpeg;
};

struct SwfShape {
    int id = 0;
    int bitmapId = 0;
    int fillType = 0;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // bounds, twips
    double fillScaleX = 0, fillScaleY = 0;
};

struct SwfPlacement {
    int depth = 0;
    int characterId = 0;
    bool move = false;
    int32_t translateX = 0, translateY = 0;  // twips
};

struct SwfSlide {
    int shapeId = 0;
    int frames = 0;
};

struct SwfMovie {
    std::string signature;  // FWS or CWS
    int version = 0;
    uint32_t declaredLength = 0;
    uint64_t actualLength = 0;  // after inflating a CWS body
    int32_t stageWidthTwips = 0, stageHeightTwips = 0;
    uint16_t frameRate88 = 0;
    uint16_t declaredFrameCount = 0;
    std::vector<SwfTag> tags;
    std::map<int, SwfBitmap> bitmaps;
    std::map<int, SwfShape> shapes;
    std::vector<SwfPlacement> placements;
    std::vector<int> frameShapes;  // per frame: the shape at depth 1 (0: none)
    int displayListPeak = 0;      // most characters on the display list at once
    int stopFrame = -1;           // frame (0-based) holding ActionStop
    std::vector<int> definedIds;  // in order of definition

    std::vector<SwfSlide> Slides() const;  // consecutive frames showing the same shape
    double FramesPerSecond() const { return frameRate88 / 256.0; }
    double Seconds() const { return frameShapes.size() / FramesPerSecond(); }
};

SwfMovie ReadSwf(const std::vector<uint8_t>& file);

}  // namespace enctest
