#include "swf_tags.h"

#include <algorithm>

#include "bit_writer.h"

namespace swfenc {

void AppendU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

static void AppendBits(Bytes& out, BitWriter& bits) {
    const Bytes& packed = bits.Bytes();
    out.insert(out.end(), packed.begin(), packed.end());
}

static void WriteRect(BitWriter& bits, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    int width = std::max({SignedBits(xMin), SignedBits(xMax), SignedBits(yMin), SignedBits(yMax)});
    bits.WriteUnsigned(static_cast<uint32_t>(width), 5);
    for (int32_t value : {xMin, xMax, yMin, yMax}) bits.WriteSigned(value, width);
    bits.Align();
}

// scale16_16 == 0 leaves the scale out (identity).
static void WriteMatrix(BitWriter& bits, int32_t scale16_16, int32_t translateX, int32_t translateY) {
    bits.WriteUnsigned(scale16_16 ? 1 : 0, 1);  // HasScale
    if (scale16_16) {
        int width = SignedBits(scale16_16);
        bits.WriteUnsigned(static_cast<uint32_t>(width), 5);
        bits.WriteSigned(scale16_16, width);
        bits.WriteSigned(scale16_16, width);
    }
    bits.WriteUnsigned(0, 1);  // HasRotate
    int width = std::max(SignedBits(translateX), SignedBits(translateY));
    bits.WriteUnsigned(static_cast<uint32_t>(width), 5);
    bits.WriteSigned(translateX, width);
    bits.WriteSigned(translateY, width);
    bits.Align();
}

void AppendFileStart(Bytes& out, bool compressed, uint32_t fileLength) {
    out.push_back(compressed ? 'C' : 'F');
    out.push_back('W');
    out.push_back('S');
    out.push_back(kSwfVersion);
    AppendU32(out, fileLength);
}

void AppendMovieHeader(Bytes& out, int stageWidthPx, int stageHeightPx, uint16_t frameRate88, uint16_t frameCount) {
    BitWriter bits;
    WriteRect(bits, 0, stageWidthPx * kTwipsPerPixel, 0, stageHeightPx * kTwipsPerPixel);
    AppendBits(out, bits);
    AppendU16(out, frameRate88);
    AppendU16(out, frameCount);
}

void AppendTagHeader(Bytes& out, uint16_t code, uint32_t length, bool longForm) {
    if (longForm || length >= 0x3F) {
        AppendU16(out, static_cast<uint16_t>(code << 6 | 0x3F));
        AppendU32(out, length);
    } else {
        AppendU16(out, static_cast<uint16_t>(code << 6 | length));
    }
}

void AppendFileAttributes(Bytes& out, bool hasMetadata) {
    // A timeline with a stop action needs neither ActionScript 3 nor the
    // network; HasMetadata is bit 4 of the first byte.
    AppendTagHeader(out, kTagFileAttributes, 4);
    AppendU32(out, hasMetadata ? 0x10u : 0u);
}

void AppendMetadata(Bytes& out, const std::string& xml) {
    // A STRING: the text and its closing NUL.
    AppendTagHeader(out, kTagMetadata, static_cast<uint32_t>(xml.size() + 1), true);
    out.insert(out.end(), xml.begin(), xml.end());
    out.push_back(0);
}

void AppendSetBackgroundColor(Bytes& out, uint8_t red, uint8_t green, uint8_t blue) {
    AppendTagHeader(out, kTagSetBackgroundColor, 3);
    out.push_back(red);
    out.push_back(green);
    out.push_back(blue);
}

void AppendDefineBitsJpeg2Start(Bytes& out, uint16_t bitmapId, uint32_t jpegSize) {
    // Image tags always take the long header: some players expect it there.
    AppendTagHeader(out, kTagDefineBitsJpeg2, jpegSize + 2, true);
    AppendU16(out, bitmapId);
}

// The shape records of a width x height rectangle from the origin, filled
// with fill style 1 and no line.
static void AppendRectangleRecords(Bytes& body, int32_t width, int32_t height) {
    BitWriter records;
    records.WriteUnsigned(1, 4);  // NumFillBits
    records.WriteUnsigned(0, 4);  // NumLineBits
    // Style change: pick fill style 1 for the right-hand side and move to the origin.
    records.WriteUnsigned(0, 1);  // TypeFlag: non-edge
    records.WriteUnsigned(0, 1);  // StateNewStyles
    records.WriteUnsigned(0, 1);  // StateLineStyle
    records.WriteUnsigned(1, 1);  // StateFillStyle1
    records.WriteUnsigned(0, 1);  // StateFillStyle0
    records.WriteUnsigned(1, 1);  // StateMoveTo
    records.WriteUnsigned(1, 5);  // MoveBits
    records.WriteSigned(0, 1);
    records.WriteSigned(0, 1);
    records.WriteUnsigned(1, 1);  // FillStyle1 = the only fill style
    // Clockwise on screen (y grows downwards), so the inside is on the right.
    // An edge record holds at most 17 signed bits, so long sides go in pieces.
    constexpr int32_t kLongestEdge = (1 << 16) - 1;
    struct Side {
        bool vertical;
        int32_t length;
    };
    for (Side side : {Side{false, width}, Side{true, height}, Side{false, -width}, Side{true, -height}}) {
        for (int32_t left = side.length; left != 0;) {
            const int32_t delta = std::clamp(left, -kLongestEdge, kLongestEdge);
            left -= delta;
            const int bitsNeeded = std::max(2, SignedBits(delta));
            records.WriteUnsigned(1, 1);  // TypeFlag: edge
            records.WriteUnsigned(1, 1);  // StraightFlag
            records.WriteUnsigned(static_cast<uint32_t>(bitsNeeded - 2), 4);
            records.WriteUnsigned(0, 1);  // GeneralLineFlag
            records.WriteUnsigned(side.vertical ? 1 : 0, 1);
            records.WriteSigned(delta, bitsNeeded);
        }
    }
    records.WriteUnsigned(0, 6);  // EndShapeRecord
    AppendBits(body, records);
}

// The start of a DefineShape of a width x height rectangle (twips) at the
// origin: its id and its bounds.
static Bytes ShapeStart(uint16_t shapeId, int32_t width, int32_t height) {
    Bytes body;
    AppendU16(body, shapeId);
    BitWriter bounds;
    WriteRect(bounds, 0, width, 0, height);
    AppendBits(body, bounds);
    return body;
}

// The end of that DefineShape, after its fill styles: the rectangle, and
// the whole tag into `out`.
static void FinishShape(Bytes& out, Bytes& body, int32_t width, int32_t height) {
    body.push_back(0);  // no line styles
    AppendRectangleRecords(body, width, height);
    AppendTagHeader(out, kTagDefineShape, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

void AppendDefineShape(Bytes& out, uint16_t shapeId, uint16_t bitmapId, int widthPx, int heightPx) {
    const int32_t width = widthPx * kTwipsPerPixel;
    const int32_t height = heightPx * kTwipsPerPixel;

    Bytes body = ShapeStart(shapeId, width, height);
    body.push_back(1);  // one fill style
    // Smoothed, so that a slide scaled up to a full screen does not turn blocky.
    body.push_back(kFillClippedSmoothedBitmap);
    AppendU16(body, bitmapId);
    BitWriter matrix;
    // Bitmap pixels are twips in the fill's space; scale 20 makes one pixel one screen pixel.
    WriteMatrix(matrix, kTwipsPerPixel << 16, 0, 0);
    AppendBits(body, matrix);
    FinishShape(out, body, width, height);
}

void AppendDefineSolidShape(Bytes& out, uint16_t shapeId, int widthPx, int heightPx) {
    AppendDefineSolidShapeTwips(out, shapeId, widthPx * kTwipsPerPixel, heightPx * kTwipsPerPixel);
}

void AppendDefineSolidShapeTwips(Bytes& out, uint16_t shapeId, int32_t width, int32_t height) {
    Bytes body = ShapeStart(shapeId, width, height);
    body.push_back(1);     // one fill style:
    body.push_back(0x00);  // solid, black
    body.insert(body.end(), {0, 0, 0});
    FinishShape(out, body, width, height);
}

void AppendPlaceObject2(Bytes& out, uint16_t depth, uint16_t characterId, int32_t xTwips, int32_t yTwips,
                        bool replace) {
    Bytes body;
    // HasMatrix | HasCharacter, plus Move when a character is already at that depth.
    body.push_back(static_cast<uint8_t>(0x06 | (replace ? 0x01 : 0x00)));
    AppendU16(body, depth);
    AppendU16(body, characterId);
    BitWriter matrix;
    WriteMatrix(matrix, 0, xTwips, yTwips);
    AppendBits(body, matrix);
    AppendTagHeader(out, kTagPlaceObject2, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

void AppendPlacement(Bytes& out, const Placement& placement) {
    Bytes body;
    uint8_t flags = 0x04;  // HasMatrix: every placement says where
    if (placement.move) flags |= 0x01;
    if (placement.characterId) flags |= 0x02;
    if (placement.tinted) flags |= 0x08;
    if (!placement.name.empty()) flags |= 0x20;
    if (placement.clipDepth) flags |= 0x40;
    body.push_back(flags);
    AppendU16(body, placement.depth);
    if (placement.characterId) AppendU16(body, placement.characterId);
    BitWriter fields;
    const bool scaled = placement.scaleX != 0x10000 || placement.scaleY != 0x10000;
    fields.WriteUnsigned(scaled ? 1 : 0, 1);  // HasScale
    if (scaled) {
        const int width = std::max(SignedBits(placement.scaleX), SignedBits(placement.scaleY));
        fields.WriteUnsigned(static_cast<uint32_t>(width), 5);
        fields.WriteSigned(placement.scaleX, width);
        fields.WriteSigned(placement.scaleY, width);
    }
    fields.WriteUnsigned(0, 1);  // HasRotate
    const int width = std::max(SignedBits(placement.x), SignedBits(placement.y));
    fields.WriteUnsigned(static_cast<uint32_t>(width), 5);
    fields.WriteSigned(placement.x, width);
    fields.WriteSigned(placement.y, width);
    fields.Align();
    if (placement.tinted) {
        // CXFORMWITHALPHA: multiply terms only.
        const int bits = std::max(SignedBits(placement.colour), SignedBits(placement.alpha));
        fields.WriteUnsigned(0, 1);  // HasAddTerms
        fields.WriteUnsigned(1, 1);  // HasMultTerms
        fields.WriteUnsigned(static_cast<uint32_t>(bits), 4);
        for (int16_t term : {placement.colour, placement.colour, placement.colour, placement.alpha})
            fields.WriteSigned(term, bits);
        fields.Align();
    }
    AppendBits(body, fields);
    if (!placement.name.empty()) {
        body.insert(body.end(), placement.name.begin(), placement.name.end());
        body.push_back(0);
    }
    if (placement.clipDepth) AppendU16(body, placement.clipDepth);
    AppendTagHeader(out, kTagPlaceObject2, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

void AppendDefineSprite(Bytes& out, uint16_t spriteId, const std::vector<Bytes>& frameActions) {
    Bytes body;
    AppendU16(body, spriteId);
    AppendU16(body, static_cast<uint16_t>(frameActions.size()));
    for (const Bytes& actions : frameActions) {
        if (!actions.empty()) AppendDoAction(body, actions);
        AppendShowFrame(body);
    }
    AppendEnd(body);
    AppendTagHeader(out, kTagDefineSprite, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

void AppendDoActionStop(Bytes& out) {
    AppendTagHeader(out, kTagDoAction, 2);
    out.push_back(0x07);  // ActionStop
    out.push_back(0x00);  // end of actions
}

void AppendRemoveObject2(Bytes& out, uint16_t depth) {
    AppendTagHeader(out, kTagRemoveObject2, 2);
    AppendU16(out, depth);
}

void AppendFrameLabel(Bytes& out, const std::string& name) {
    AppendTagHeader(out, kTagFrameLabel, static_cast<uint32_t>(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

void AppendDefineButton2(Bytes& out, uint16_t buttonId, uint16_t hitShapeId,
                         const std::vector<ButtonCondAction>& condActions, int32_t hitX, int32_t hitY) {
    Bytes body;
    AppendU16(body, buttonId);
    body.push_back(0);  // a push button, not a menu item
    // ActionOffset: from this field to the first condition record, past one
    // button record and its end flag.
    Bytes record;
    record.push_back(kButtonStateHitTest);  // no filters, no blend mode, hit test only
    AppendU16(record, hitShapeId);
    AppendU16(record, 1);  // depth inside the button
    BitWriter matrix;
    WriteMatrix(matrix, 0, hitX, hitY);
    AppendBits(record, matrix);
    record.push_back(0);  // colour transform: neither add nor multiply terms (6 bits, padded)
    record.push_back(0);  // CharacterEndFlag
    AppendU16(body, condActions.empty() ? 0 : static_cast<uint16_t>(2 + record.size()));
    body.insert(body.end(), record.begin(), record.end());
    for (size_t i = 0; i < condActions.size(); ++i) {
        const ButtonCondAction& condAction = condActions[i];
        const bool last = i + 1 == condActions.size();
        // CondActionSize: this record's length with its own fields, 0 for the last.
        AppendU16(body, last ? 0 : static_cast<uint16_t>(4 + condAction.actions.size() + 1));
        AppendU16(body, condAction.conditions);
        body.insert(body.end(), condAction.actions.begin(), condAction.actions.end());
        body.push_back(kActionEnd);
    }
    AppendTagHeader(out, kTagDefineButton2, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

void AppendDoAction(Bytes& out, const Bytes& actions) {
    AppendTagHeader(out, kTagDoAction, static_cast<uint32_t>(actions.size() + 1));
    out.insert(out.end(), actions.begin(), actions.end());
    out.push_back(kActionEnd);
}

void AppendActionGotoFrame(Bytes& actions, uint16_t frame) {
    actions.push_back(kActionGotoFrame);
    AppendU16(actions, 2);
    AppendU16(actions, frame);
}

void AppendActionGetUrl(Bytes& actions, const std::string& url, const std::string& target) {
    actions.push_back(kActionGetUrl);
    AppendU16(actions, static_cast<uint16_t>(url.size() + 1 + target.size() + 1));
    actions.insert(actions.end(), url.begin(), url.end());
    actions.push_back(0);
    actions.insert(actions.end(), target.begin(), target.end());
    actions.push_back(0);
}

void AppendActionPushString(Bytes& actions, const std::string& text) {
    actions.push_back(kActionPush);
    AppendU16(actions, static_cast<uint16_t>(text.size() + 2));
    actions.push_back(0);  // a string
    actions.insert(actions.end(), text.begin(), text.end());
    actions.push_back(0);
}

void AppendActionPushStringAndBoolean(Bytes& actions, const std::string& text, bool value) {
    actions.push_back(kActionPush);
    AppendU16(actions, static_cast<uint16_t>(text.size() + 4));
    actions.push_back(0);  // a string
    actions.insert(actions.end(), text.begin(), text.end());
    actions.push_back(0);
    actions.push_back(5);  // a Boolean
    actions.push_back(value ? 1 : 0);
}

void AppendActionPushStringAndInteger(Bytes& actions, const std::string& text, int32_t value) {
    actions.push_back(kActionPush);
    AppendU16(actions, static_cast<uint16_t>(text.size() + 7));
    actions.push_back(0);  // a string
    actions.insert(actions.end(), text.begin(), text.end());
    actions.push_back(0);
    actions.push_back(7);  // a 32-bit integer
    AppendU32(actions, static_cast<uint32_t>(value));
}

void AppendActionPushInteger(Bytes& actions, int32_t value) {
    actions.push_back(kActionPush);
    AppendU16(actions, 5);
    actions.push_back(7);
    AppendU32(actions, static_cast<uint32_t>(value));
}

void AppendActionSetTarget(Bytes& actions, const std::string& target) {
    actions.push_back(kActionSetTarget);
    AppendU16(actions, static_cast<uint16_t>(target.size() + 1));
    actions.insert(actions.end(), target.begin(), target.end());
    actions.push_back(0);
}

void AppendActionIf(Bytes& actions, int16_t offset) {
    actions.push_back(kActionIf);
    AppendU16(actions, 2);
    AppendU16(actions, static_cast<uint16_t>(offset));
}

void AppendShowFrame(Bytes& out) { AppendTagHeader(out, kTagShowFrame, 0); }

void AppendEnd(Bytes& out) { AppendTagHeader(out, kTagEnd, 0); }

}  // namespace swfenc
