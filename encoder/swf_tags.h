// The few SWF records a slideshow needs, each appended to a byte buffer.
// Lengths and coordinates are in twips (1/20 px) where the format wants them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfenc {

using Bytes = std::vector<uint8_t>;

constexpr int kTwipsPerPixel = 20;
// Players smooth a scaled bitmap fill only in movies of version 8 or later,
// which in turn want FileAttributes as their very first tag. zlib (CWS) needs 6.
constexpr uint8_t kSwfVersion = 8;

enum TagCode : uint16_t {
    kTagEnd = 0,
    kTagShowFrame = 1,
    kTagDefineShape = 2,
    kTagSetBackgroundColor = 9,
    kTagDoAction = 12,
    kTagDefineBitsJpeg2 = 21,
    kTagPlaceObject2 = 26,
    kTagRemoveObject2 = 28,
    kTagDefineButton2 = 34,
    kTagDefineSprite = 39,
    kTagFrameLabel = 43,
    kTagFileAttributes = 69,
    kTagMetadata = 77,
};

// The few ActionScript 1 actions a steered movie, one that holds its slides
// by counting frames, and its links run.
enum ActionCode : uint8_t {
    kActionEnd = 0x00,
    kActionPlay = 0x06,
    kActionStop = 0x07,
    kActionNot = 0x12,
    kActionGetVariable = 0x1C,
    kActionSetVariable = 0x1D,
    kActionEquals2 = 0x49,
    kActionGetMember = 0x4E,
    kActionSetMember = 0x4F,
    kActionDecrement = 0x51,
    kActionGreater = 0x67,
    kActionGotoFrame = 0x81,
    kActionGetUrl = 0x83,
    kActionSetTarget = 0x8B,
    kActionPush = 0x96,
    kActionIf = 0x9D,
};

// Button condition bits (the low byte) and the key code field above them.
constexpr uint16_t kCondOverDownToOverUp = 0x0008;  // a click released over the button
constexpr uint16_t KeyPressCondition(uint8_t key) { return static_cast<uint16_t>(key) << 9; }

// Codes of the keys a button can answer; printable keys are their ASCII code.
enum ButtonKey : uint8_t {
    kKeyLeft = 1,
    kKeyRight = 2,
    kKeyHome = 3,
    kKeyEnd = 4,
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyUp = 14,
    kKeyDown = 15,
    kKeyPageUp = 16,
    kKeyPageDown = 17,
    kKeySpace = 32,
};

// Button state bits of a button record.
constexpr uint8_t kButtonStateHitTest = 0x08;

// Bitmap fill style types 0x40-0x43: bit 0 clips the bitmap instead of
// repeating it, bit 1 turns smoothing off (from version 8 on; before, every
// bitmap fill is drawn unsmoothed).
constexpr uint8_t kFillClippedSmoothedBitmap = 0x41;

// The 8-byte start of every file: signature, version and a FileLength to patch later.
void AppendFileStart(Bytes& out, bool compressed, uint32_t fileLength);
// What follows it (and is compressed in a CWS file): stage size, frame rate, frame count.
void AppendMovieHeader(Bytes& out, int stageWidthPx, int stageHeightPx, uint16_t frameRate88, uint16_t frameCount);

void AppendTagHeader(Bytes& out, uint16_t code, uint32_t length, bool longForm = false);
// The first tag of the movie: no ActionScript 3, no network use; whether a
// Metadata tag follows.
void AppendFileAttributes(Bytes& out, bool hasMetadata = false);
// A description of the movie as XML text, for tools that read movies; players
// do nothing with it.
void AppendMetadata(Bytes& out, const std::string& xml);
void AppendSetBackgroundColor(Bytes& out, uint8_t red, uint8_t green, uint8_t blue);
// Only the tag header and the character id: the JPEG bytes follow as they are.
void AppendDefineBitsJpeg2Start(Bytes& out, uint16_t bitmapId, uint32_t jpegSize);
// A rectangle of the bitmap's size, filled with the bitmap (clipped, pixel for
// pixel at 1:1, smoothed when the player scales the movie).
void AppendDefineShape(Bytes& out, uint16_t shapeId, uint16_t bitmapId, int widthPx, int heightPx);
// A rectangle from the origin filled with one solid colour.
void AppendDefineSolidShape(Bytes& out, uint16_t shapeId, int widthPx, int heightPx);
// The same, of a size in twips.
void AppendDefineSolidShapeTwips(Bytes& out, uint16_t shapeId, int32_t width, int32_t height);
// Puts the character at depth; replace swaps out whatever is there already.
void AppendPlaceObject2(Bytes& out, uint16_t depth, uint16_t characterId, int32_t xTwips, int32_t yTwips, bool replace);
void AppendDoActionStop(Bytes& out);

// A placement with all a transition changes from frame to frame. Scales are
// 16.16 fixed point; the colour transform multiplies red, green and blue by
// `colour` and alpha by `alpha` (8.8: 256 leaves them as they are).
struct Placement {
    uint16_t depth = 0;
    uint16_t characterId = 0;  // 0: keeps the character at depth (with move)
    bool move = false;         // something is at depth already
    int32_t x = 0, y = 0;      // twips
    int32_t scaleX = 0x10000, scaleY = 0x10000;
    bool tinted = false;  // carries the colour transform
    int16_t colour = 256, alpha = 256;
    uint16_t clipDepth = 0;  // a clip layer: cuts the depths above it up to this one
    std::string name;        // the instance's name, for ActionScript; empty: none
};
void AppendPlacement(Bytes& out, const Placement& placement);
// A sprite of as many frames as actions are given, each frame running its
// actions (none when empty); the sprite loops through them while it plays.
void AppendDefineSprite(Bytes& out, uint16_t spriteId, const std::vector<Bytes>& frameActions);
void AppendRemoveObject2(Bytes& out, uint16_t depth);
// Names the frame it is in, for gotos by label.
void AppendFrameLabel(Bytes& out, const std::string& name);

struct ButtonCondAction {
    uint16_t conditions;  // condition bits | KeyPressCondition(key)
    Bytes actions;        // without the closing kActionEnd
};
// A button that only has a hit area (hitShapeId at hitX, hitY twips from the
// button's origin): it draws nothing, and runs the actions whose conditions
// are met.
void AppendDefineButton2(Bytes& out, uint16_t buttonId, uint16_t hitShapeId,
                         const std::vector<ButtonCondAction>& condActions, int32_t hitX = 0, int32_t hitY = 0);
// A frame's actions; the closing kActionEnd is added.
void AppendDoAction(Bytes& out, const Bytes& actions);

// Action records, appended to an action list.
void AppendActionGotoFrame(Bytes& actions, uint16_t frame);  // and stop there
// Opens url in the browser window or frame named target ("_blank": a new one).
void AppendActionGetUrl(Bytes& actions, const std::string& url, const std::string& target);
void AppendActionPushString(Bytes& actions, const std::string& text);
void AppendActionPushStringAndBoolean(Bytes& actions, const std::string& text, bool value);
void AppendActionPushStringAndInteger(Bytes& actions, const std::string& text, int32_t value);
void AppendActionPushInteger(Bytes& actions, int32_t value);
// Where the actions after it act: "/" the movie's own timeline, "" back to
// the one running them.
void AppendActionSetTarget(Bytes& actions, const std::string& target);
// Skips `offset` bytes of actions after it when the value it takes is true.
void AppendActionIf(Bytes& actions, int16_t offset);
void AppendShowFrame(Bytes& out);
void AppendEnd(Bytes& out);

void AppendU16(Bytes& out, uint16_t value);
void AppendU32(Bytes& out, uint32_t value);

}  // namespace swfenc
