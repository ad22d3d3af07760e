// The few SWF records a slideshow needs, each appended to a byte buffer.
// Lengths and coordinates are in twips (1/20 px) where the format wants them.
#pragma once

#include <cstdint>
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
    kTagFileAttributes = 69,
};

// Bitmap fill style types 0x40-0x43: bit 0 clips the bitmap instead of
// repeating it, bit 1 turns smoothing off (from version 8 on; before, every
// bitmap fill is drawn unsmoothed).
constexpr uint8_t kFillClippedSmoothedBitmap = 0x41;

// The 8-byte start of every file: signature, version and a FileLength to patch later.
void AppendFileStart(Bytes& out, bool compressed, uint32_t fileLength);
// What follows it (and is compressed in a CWS file): stage size, frame rate, frame count.
void AppendMovieHeader(Bytes& out, int stageWidthPx, int stageHeightPx, uint16_t frameRate88, uint16_t frameCount);

void AppendTagHeader(Bytes& out, uint16_t code, uint32_t length, bool longForm = false);
// The first tag of the movie: no metadata, no ActionScript 3, no network use.
void AppendFileAttributes(Bytes& out);
void AppendSetBackgroundColor(Bytes& out, uint8_t red, uint8_t green, uint8_t blue);
// Only the tag header and the character id: the JPEG bytes follow as they are.
void AppendDefineBitsJpeg2Start(Bytes& out, uint16_t bitmapId, uint32_t jpegSize);
// A rectangle of the bitmap's size, filled with the bitmap (clipped, pixel for
// pixel at 1:1, smoothed when the player scales the movie).
void AppendDefineShape(Bytes& out, uint16_t shapeId, uint16_t bitmapId, int widthPx, int heightPx);
// Puts the character at depth; replace swaps out whatever is there already.
void AppendPlaceObject2(Bytes& out, uint16_t depth, uint16_t characterId, int32_t xTwips, int32_t yTwips, bool replace);
void AppendDoActionStop(Bytes& out);
void AppendShowFrame(Bytes& out);
void AppendEnd(Bytes& out);

void AppendU16(Bytes& out, uint16_t value);
void AppendU32(Bytes& out, uint32_t value);

}  // namespace swfenc
