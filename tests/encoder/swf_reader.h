// The tests' own SWF reader: just enough of the format to check a slideshow
// (header, tag sequence with FileAttributes, bitmaps, shapes, placements,
// frames, and what steers a movie: buttons, frame labels and actions; what
// moves it: placements' matrices, colour transforms and clip depths, the
// display list of every frame, sprites; instance names). It throws std::runtime_error on
// anything malformed, so a broken movie fails loudly.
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
    int bitmapId = 0;  // 0 for a solid fill
    int fillType = 0;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // bounds, twips
    double fillScaleX = 0, fillScaleY = 0;
};

struct SwfPlacement {
    int depth = 0;
    int characterId = 0;
    bool move = false;
    int32_t translateX = 0, translateY = 0;  // twips
    bool hasMatrix = false, hasColour = false;
    double scaleX = 1, scaleY = 1;
    // Colour transform multiply terms (8.8: 256 = unchanged); add terms must be absent.
    int redMultiply = 256, greenMultiply = 256, blueMultiply = 256, alphaMultiply = 256;
    int clipDepth = 0;  // 0: not a clip layer
    std::string name;   // the instance's name; empty: none
};

// What one depth of the display list shows in a frame: the character and how
// it was last placed there.
struct SwfDisplayed {
    int characterId = 0;
    int32_t translateX = 0, translateY = 0;
    double scaleX = 1, scaleY = 1;
    int redMultiply = 256, greenMultiply = 256, blueMultiply = 256, alphaMultiply = 256;
    int clipDepth = 0;
    std::string name;
};
using SwfDisplayList = std::map<int, SwfDisplayed>;  // depth -> what is there

// One ActionScript 1 action: its code and, from 0x80 on, its data.
struct SwfAction {
    int code = 0;
    std::vector<uint8_t> data;
    bool operator==(const SwfAction&) const = default;
};
using SwfActions = std::vector<SwfAction>;  // without the closing End

struct SwfCondAction {
    uint16_t conditions = 0;  // state transition bits (low byte, bit 8) and the key code (bits 9-15)
    SwfActions actions;
    int Key() const { return conditions >> 9; }
    int Transitions() const { return conditions & 0x1FF; }
};

struct SwfButtonRecord {
    int states = 0;  // 1 up, 2 over, 4 down, 8 hit test
    int characterId = 0;
    int depth = 0;
    int32_t translateX = 0, translateY = 0;
    double scaleX = 1, scaleY = 1;
};

struct SwfButton {
    int id = 0;
    bool trackAsMenu = false;
    std::vector<SwfButtonRecord> records;
    std::vector<SwfCondAction> condActions;
};

// A sprite of frames with actions only (no display list of its own).
struct SwfSprite {
    int id = 0;
    int frameCount = 0;
    std::map<int, std::vector<SwfActions>> frameActions;  // frame -> its DoAction tags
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
    std::vector<int> frameShapes;               // per frame: the shape at depth 1 (0: none)
    std::vector<SwfDisplayList> frameDisplays;  // per frame: the whole display list
    int displayListPeak = 0;                    // most characters on the display list at once
    int stopFrame = -1;                         // the last frame (0-based) whose actions are ActionStop alone
    std::map<int, SwfButton> buttons;
    std::map<int, SwfSprite> sprites;
    std::vector<int> frameButtons;                        // per frame: the character at depth 2 (0: none)
    std::map<int, std::string> frameLabels;               // frame -> its label
    std::map<int, std::vector<SwfActions>> frameActions;  // frame -> its DoAction tags
    std::vector<int> definedIds;                          // in order of definition
    uint32_t fileAttributes = 0;                          // FileAttributes' flags, as a little-endian UI32
    bool hasMetadata = false;                             // a Metadata tag, whose text is `metadata`
    std::string metadata;

    std::vector<SwfSlide> Slides() const;  // consecutive frames showing the same shape
    double FramesPerSecond() const { return frameRate88 / 256.0; }
    double Seconds() const { return frameShapes.size() / FramesPerSecond(); }
};

SwfMovie ReadSwf(const std::vector<uint8_t>& file);

}  // namespace enctest
