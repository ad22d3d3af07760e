#include "swf_reader.h"

#include <zlib.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace enctest {

namespace {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() {
        Need(1);
        return data_[pos_++];
    }
    uint16_t U16() {
        Need(2);
        uint16_t value = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return value;
    }
    uint32_t U32() {
        uint32_t low = U16();
        return low | static_cast<uint32_t>(U16()) << 16;
    }
    std::vector<uint8_t> Take(size_t count) {
        Need(count);
        std::vector<uint8_t> bytes(data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return bytes;
    }
    // Bit fields, most significant bit first.
    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (bitsLeft_ == 0) {
                current_ = U8();
                bitsLeft_ = 8;
            }
            --bitsLeft_;
            value = value << 1 | ((current_ >> bitsLeft_) & 1u);
        }
        return value;
    }
    int32_t SignedBits(int count) {
        if (count == 0) return 0;
        uint32_t value = Bits(count);
        if (value & (1u << (count - 1))) value |= ~0u << count;  // extend the sign
        return static_cast<int32_t>(value);
    }
    void Align() { bitsLeft_ = 0; }
    bool AtEnd() const { return pos_ == size_; }
    size_t Position() const { return pos_; }

private:
    void Need(size_t count) {
        if (count > size_ - pos_) throw std::runtime_error("SWF data ends early");
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint8_t current_ = 0;
    int bitsLeft_ = 0;
};

// An action list up to and with its End, which must close the data.
SwfActions ReadActions(ByteReader& in) {
    SwfActions actions;
    for (;;) {
        SwfAction action;
        action.code = in.U8();
        if (action.code == 0) return actions;
        if (action.code >= 0x80) action.data = in.Take(in.U16());
        actions.push_back(std::move(action));
    }
}

struct Matrix {
    double scaleX = 1, scaleY = 1;
    int32_t translateX = 0, translateY = 0;
};

Matrix ReadMatrix(ByteReader& in) {
    Matrix matrix;
    if (in.Bits(1)) {
        int bits = static_cast<int>(in.Bits(5));
        matrix.scaleX = in.SignedBits(bits) / 65536.0;
        matrix.scaleY = in.SignedBits(bits) / 65536.0;
    }
    if (in.Bits(1)) {
        int bits = static_cast<int>(in.Bits(5));
        in.SignedBits(bits);
        in.SignedBits(bits);
    }
    int bits = static_cast<int>(in.Bits(5));
    matrix.translateX = in.SignedBits(bits);
    matrix.translateY = in.SignedBits(bits);
    in.Align();
    return matrix;
}

void ReadRect(ByteReader& in, int32_t& xMin, int32_t& xMax, int32_t& yMin, int32_t& yMax) {
    int bits = static_cast<int>(in.Bits(5));
    xMin = in.SignedBits(bits);
    xMax = in.SignedBits(bits);
    yMin = in.SignedBits(bits);
    yMax = in.SignedBits(bits);
    in.Align();
}

std::vector<uint8_t> Inflate(const uint8_t* data, size_t size) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit failed");
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    std::vector<uint8_t> out;
    uint8_t chunk[65536];
    int status;
    do {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw std::runtime_error("CWS body is not a complete zlib stream");
        }
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (status != Z_STREAM_END);
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (trailing) throw std::runtime_error("bytes after the zlib stream");
    return out;
}

// Shape records of a one-fill-style rectangle: checks they parse and end.
void SkipShapeRecords(ByteReader& in) {
    int fillBits = static_cast<int>(in.Bits(4));
    int lineBits = static_cast<int>(in.Bits(4));
    for (;;) {
        if (in.Bits(1)) {      // edge
            if (in.Bits(1)) {  // straight
                int bits = static_cast<int>(in.Bits(4)) + 2;
                if (in.Bits(1)) {
                    in.SignedBits(bits);
                    in.SignedBits(bits);
                } else {
                    in.Bits(1);
                    in.SignedBits(bits);
                }
            } else {
                int bits = static_cast<int>(in.Bits(4)) + 2;
                for (int i = 0; i < 4; ++i) in.SignedBits(bits);
            }
            continue;
        }
        uint32_t flags = in.Bits(5);
        if (flags == 0) break;
        if (flags & 0x10) throw std::runtime_error("unexpected new styles in a slide shape");
        if (flags & 0x01) {
            int bits = static_cast<int>(in.Bits(5));
            in.SignedBits(bits);
            in.SignedBits(bits);
        }
        if (flags & 0x02) in.Bits(fillBits);
        if (flags & 0x04) in.Bits(fillBits);
        if (flags & 0x08) in.Bits(lineBits);
    }
    in.Align();
}

}  // namespace

std::vector<SwfSlide> SwfMovie::Slides() const {
    std::vector<SwfSlide> slides;
    for (int shape : frameShapes) {
        if (slides.empty() || slides.back().shapeId != shape) slides.push_back({shape, 0});
        ++slides.back().frames;
    }
    return slides;
}

SwfMovie ReadSwf(const std::vector<uint8_t>& file) {
    if (file.size() < 8) throw std::runtime_error("shorter than an SWF header");
    SwfMovie movie;
    movie.signature.assign(file.begin(), file.begin() + 3);
    movie.version = file[3];
    movie.declaredLength =
        static_cast<uint32_t>(file[4] | file[5] << 8 | file[6] << 16) | static_cast<uint32_t>(file[7]) << 24;
    std::vector<uint8_t> body;
    if (movie.signature == "FWS")
        body.assign(file.begin() + 8, file.end());
    else if (movie.signature == "CWS")
        body = Inflate(file.data() + 8, file.size() - 8);
    else
        throw std::runtime_error("not an SWF signature: " + movie.signature);
    movie.actualLength = 8 + body.size();

    ByteReader in(body.data(), body.size());
    int32_t xMin, yMin;
    ReadRect(in, xMin, movie.stageWidthTwips, yMin, movie.stageHeightTwips);
    if (xMin != 0 || yMin != 0) throw std::runtime_error("stage does not start at 0,0");
    movie.frameRate88 = in.U16();
    movie.declaredFrameCount = in.U16();

    SwfDisplayList displayList;
    std::set<int> defined;
    bool ended = false;
    while (!ended) {
        uint16_t codeAndLength = in.U16();
        SwfTag tag;
        tag.code = codeAndLength >> 6;
        uint32_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            tag.longHeader = true;
            length = in.U32();
        }
        tag.body = in.Take(length);
        ByteReader body(tag.body.data(), tag.body.size());
        auto define = [&](int id) {
            if (id == 0 || !defined.insert(id).second)
                throw std::runtime_error("character id " + std::to_string(id) + " is 0 or defined twice");
            movie.definedIds.push_back(id);
        };
        switch (tag.code) {
            case 0:
                ended = true;
                break;
            case 1: {
                auto at1 = displayList.find(1), at2 = displayList.find(2);
                movie.frameShapes.push_back(at1 == displayList.end() ? 0 : at1->second.characterId);
                movie.frameButtons.push_back(at2 == displayList.end() ? 0 : at2->second.characterId);
                movie.frameDisplays.push_back(displayList);
                break;
            }
            case 39: {
                SwfSprite sprite;
                sprite.id = body.U16();
                define(sprite.id);
                const int frameCount = body.U16();
                // Only frames and their actions: the timer sprite draws nothing.
                for (bool end = false; !end;) {
                    const uint16_t inner = body.U16();
                    uint32_t innerLength = inner & 0x3F;
                    if (innerLength == 0x3F) innerLength = body.U32();
                    const auto innerBody = body.Take(innerLength);
                    ByteReader actions(innerBody.data(), innerBody.size());
                    switch (inner >> 6) {
                        case 0:
                            end = true;
                            break;
                        case 1:
                            ++sprite.frameCount;
                            break;
                        case 12:
                            sprite.frameActions[sprite.frameCount].push_back(ReadActions(actions));
                            if (!actions.AtEnd()) throw std::runtime_error("sprite DoAction has bytes after its End");
                            break;
                        default:
                            throw std::runtime_error("unexpected tag " + std::to_string(inner >> 6) + " in a sprite");
                    }
                }
                if (!body.AtEnd()) throw std::runtime_error("DefineSprite has bytes after its End");
                if (sprite.frameCount != frameCount)
                    throw std::runtime_error("DefineSprite's FrameCount is not its number of frames");
                movie.sprites[sprite.id] = std::move(sprite);
                break;
            }
            case 34: {
                SwfButton button;
                button.id = body.U16();
                define(button.id);
                const uint8_t flags = body.U8();
                if (flags & 0xFE) throw std::runtime_error("DefineButton2 with reserved flags set");
                button.trackAsMenu = flags & 1;
                const size_t offsetAt = body.Position();
                const uint16_t actionOffset = body.U16();
                for (;;) {
                    const uint8_t recordFlags = body.U8();
                    if (recordFlags == 0) break;
                    if (recordFlags & 0xF0)
                        throw std::runtime_error("button record with filters, a blend mode or reserved bits");
                    SwfButtonRecord record;
                    record.states = recordFlags & 0x0F;
                    record.characterId = body.U16();
                    if (!defined.count(record.characterId))
                        throw std::runtime_error("button shows an undefined character");
                    record.depth = body.U16();
                    Matrix matrix = ReadMatrix(body);
                    record.translateX = matrix.translateX;
                    record.translateY = matrix.translateY;
                    record.scaleX = matrix.scaleX;
                    record.scaleY = matrix.scaleY;
                    // Colour transform with alpha: which terms, their width, the terms.
                    const bool add = body.Bits(1), multiply = body.Bits(1);
                    const int bits = static_cast<int>(body.Bits(4));
                    for (int term = 0; term < 4 * (add + multiply); ++term) body.SignedBits(bits);
                    body.Align();
                    button.records.push_back(record);
                }
                if (actionOffset != 0 && body.Position() != offsetAt + actionOffset)
                    throw std::runtime_error("DefineButton2 ActionOffset does not point at its first action");
                if (actionOffset == 0 && !body.AtEnd())
                    throw std::runtime_error("DefineButton2 without ActionOffset has actions");
                while (actionOffset != 0) {
                    const size_t start = body.Position();
                    const uint16_t size = body.U16();
                    SwfCondAction condAction;
                    condAction.conditions = body.U16();
                    condAction.actions = ReadActions(body);
                    button.condActions.push_back(std::move(condAction));
                    if (size == 0) break;
                    if (body.Position() != start + size)
                        throw std::runtime_error("CondActionSize does not match its actions");
                }
                if (!body.AtEnd()) throw std::runtime_error("DefineButton2 has bytes after its last action");
                movie.buttons[button.id] = std::move(button);
                break;
            }
            case 43: {
                const auto name = body.Take(length);
                if (name.empty() || name.back() != 0 || std::find(name.begin(), name.end(), 0) != name.end() - 1)
                    throw std::runtime_error("FrameLabel is not one closed string");
                const int frame = static_cast<int>(movie.frameShapes.size());
                if (!movie.frameLabels.emplace(frame, std::string(name.begin(), name.end() - 1)).second)
                    throw std::runtime_error("two labels on frame " + std::to_string(frame));
                break;
            }
            case 69:
                if (length != 4) throw std::runtime_error("FileAttributes of wrong length");
                for (int shift = 0; shift < 32; shift += 8) movie.fileAttributes |= uint32_t{body.Take(1)[0]} << shift;
                break;
            case 77: {
                const auto text = body.Take(length);
                if (text.empty() || text.back() != 0 || std::find(text.begin(), text.end(), 0) != text.end() - 1)
                    throw std::runtime_error("Metadata is not one closed string");
                if (movie.hasMetadata) throw std::runtime_error("two Metadata tags");
                if (!(movie.fileAttributes & 0x10)) throw std::runtime_error("Metadata without HasMetadata");
                movie.hasMetadata = true;
                movie.metadata.assign(text.begin(), text.end() - 1);
                break;
            }
            case 9:
                if (length != 3) throw std::runtime_error("SetBackgroundColor of wrong length");
                break;
            case 21: {
                SwfBitmap bitmap;
                bitmap.id = body.U16();
                define(bitmap.id);
                bitmap.jpeg = body.Take(length - 2);
                movie.bitmaps[bitmap.id] = std::move(bitmap);
                break;
            }
            case 2: {
                SwfShape shape;
                shape.id = body.U16();
                define(shape.id);
                ReadRect(body, shape.xMin, shape.xMax, shape.yMin, shape.yMax);
                int fills = body.U8();
                if (fills != 1) throw std::runtime_error("slide shape with " + std::to_string(fills) + " fill styles");
                shape.fillType = body.U8();
                if (shape.fillType == 0x00) {
                    body.Take(3);  // a solid colour
                } else {
                    if (shape.fillType < 0x40 || shape.fillType > 0x43)
                        throw std::runtime_error("shape fill is neither solid nor a bitmap");
                    shape.bitmapId = body.U16();
                    if (!movie.bitmaps.count(shape.bitmapId))
                        throw std::runtime_error("shape fills with an undefined bitmap");
                    Matrix matrix = ReadMatrix(body);
                    shape.fillScaleX = matrix.scaleX;
                    shape.fillScaleY = matrix.scaleY;
                }
                if (body.U8() != 0) throw std::runtime_error("slide shape with line styles");
                SkipShapeRecords(body);
                if (!body.AtEnd()) throw std::runtime_error("DefineShape has bytes after its records");
                movie.shapes[shape.id] = shape;
                break;
            }
            case 26: {
                SwfPlacement placement;
                uint8_t flags = body.U8();
                placement.move = flags & 0x01;
                placement.depth = body.U16();
                // Ratio and clip actions are never written.
                if (flags & 0x90) throw std::runtime_error("PlaceObject2 with unexpected flags");
                if (flags & 0x02) {
                    placement.characterId = body.U16();
                    if (!defined.count(placement.characterId))
                        throw std::runtime_error("placing an undefined character");
                }
                if (flags & 0x04) {
                    Matrix matrix = ReadMatrix(body);
                    placement.hasMatrix = true;
                    placement.translateX = matrix.translateX;
                    placement.translateY = matrix.translateY;
                    placement.scaleX = matrix.scaleX;
                    placement.scaleY = matrix.scaleY;
                }
                if (flags & 0x08) {
                    // CXFORMWITHALPHA: which terms, their width, multiply terms, then add terms.
                    placement.hasColour = true;
                    const bool add = body.Bits(1), multiply = body.Bits(1);
                    const int bits = static_cast<int>(body.Bits(4));
                    if (add) throw std::runtime_error("colour transform with add terms");
                    if (multiply) {
                        placement.redMultiply = body.SignedBits(bits);
                        placement.greenMultiply = body.SignedBits(bits);
                        placement.blueMultiply = body.SignedBits(bits);
                        placement.alphaMultiply = body.SignedBits(bits);
                    }
                    body.Align();
                }
                if (flags & 0x20) {
                    for (uint8_t c = body.U8(); c != 0; c = body.U8()) placement.name.push_back(static_cast<char>(c));
                    if (placement.name.empty()) throw std::runtime_error("PlaceObject2 with an empty name");
                }
                if (flags & 0x40) placement.clipDepth = body.U16();
                if (!body.AtEnd()) throw std::runtime_error("PlaceObject2 has bytes after its fields");
                const bool occupied = displayList.count(placement.depth) != 0;
                if (occupied != placement.move)
                    throw std::runtime_error("PlaceObject2 move flag does not match the display list");
                if (!placement.move && !placement.characterId)
                    throw std::runtime_error("PlaceObject2 places nothing at an empty depth");
                // A move changes what it gives and keeps the rest.
                SwfDisplayed& shown = displayList[placement.depth];
                if (placement.characterId) shown.characterId = placement.characterId;
                if (placement.hasMatrix) {
                    shown.translateX = placement.translateX;
                    shown.translateY = placement.translateY;
                    shown.scaleX = placement.scaleX;
                    shown.scaleY = placement.scaleY;
                }
                if (placement.hasColour) {
                    shown.redMultiply = placement.redMultiply;
                    shown.greenMultiply = placement.greenMultiply;
                    shown.blueMultiply = placement.blueMultiply;
                    shown.alphaMultiply = placement.alphaMultiply;
                }
                if (flags & 0x40) shown.clipDepth = placement.clipDepth;
                if (flags & 0x20) shown.name = placement.name;
                movie.displayListPeak = std::max(movie.displayListPeak, static_cast<int>(displayList.size()));
                movie.placements.push_back(placement);
                break;
            }
            case 28:
                if (!displayList.erase(body.U16())) throw std::runtime_error("RemoveObject2 at an empty depth");
                break;
            case 12: {
                const int frame = static_cast<int>(movie.frameShapes.size());
                SwfActions actions = ReadActions(body);
                if (!body.AtEnd()) throw std::runtime_error("DoAction has bytes after its End");
                if (actions == SwfActions{SwfAction{0x07, {}}}) movie.stopFrame = frame;
                movie.frameActions[frame].push_back(std::move(actions));
                break;
            }
            default:
                throw std::runtime_error("unexpected tag " + std::to_string(tag.code));
        }
        movie.tags.push_back(std::move(tag));
    }
    if (!in.AtEnd()) throw std::runtime_error("bytes after the End tag");
    return movie;
}

}  // namespace enctest
