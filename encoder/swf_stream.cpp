#include "swf_stream.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace swfenc {

namespace {
constexpr size_t kPlainHeaderSize = 8;  // signature, version, FileLength
constexpr size_t kChunk = 256 * 1024;
}  // namespace

struct SwfStream::Zlib {
    z_stream stream{};
    std::vector<uint8_t> out = std::vector<uint8_t>(kChunk);
    bool started = false;
};

SwfStream::SwfStream(MovieFile& file, bool compressed) : file_(file), compressed_(compressed) {
    if (compressed_) zlib_ = std::make_unique<Zlib>();
}

SwfStream::~SwfStream() {
    if (zlib_ && zlib_->started) deflateEnd(&zlib_->stream);
}

bool SwfStream::Write(const uint8_t* data, size_t size) {
    // The plain part: whatever of the first 8 bytes is still to come.
    if (length_ < kPlainHeaderSize) {
        size_t plain = std::min(size, static_cast<size_t>(kPlainHeaderSize - length_));
        if (!file_.Write(data, plain)) return false;
        length_ += plain;
        data += plain;
        size -= plain;
    }
    if (size == 0) return true;
    length_ += size;
    if (!compressed_) return file_.Write(data, size);
    return Deflate(data, size, Z_NO_FLUSH);
}

bool SwfStream::Deflate(const uint8_t* data, size_t size, int flush) {
    Zlib& z = *zlib_;
    if (!z.started) {
        if (deflateInit(&z.stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
            error_ = "cannot start zlib";
            return false;
        }
        z.started = true;
    }
    // zlib counts in uInt; feed large images in pieces.
    do {
        const size_t piece = std::min<size_t>(size, 1u << 30);
        z.stream.next_in = const_cast<Bytef*>(data);
        z.stream.avail_in = static_cast<uInt>(piece);
        const int pieceFlush = piece == size ? flush : Z_NO_FLUSH;
        int status;
        do {
            z.stream.next_out = z.out.data();
            z.stream.avail_out = static_cast<uInt>(z.out.size());
            status = deflate(&z.stream, pieceFlush);
            if (status == Z_STREAM_ERROR) {
                error_ = "zlib failed";
                return false;
            }
            const size_t produced = z.out.size() - z.stream.avail_out;
            if (produced && !file_.Write(z.out.data(), produced)) return false;
        } while (z.stream.avail_out == 0 || (pieceFlush == Z_FINISH && status != Z_STREAM_END));
        data += piece;
        size -= piece;
    } while (size > 0);
    return true;
}

bool SwfStream::Finish() {
    if (compressed_ && !Deflate(nullptr, 0, Z_FINISH)) return false;
    if (length_ > 0xFFFFFFFFull) {
        error_ = "the movie would be larger than the 4 GB an SWF file can hold";
        return false;
    }
    const uint32_t length = static_cast<uint32_t>(length_);
    const uint8_t bytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    return file_.Patch(4, bytes, sizeof bytes);
}

}  // namespace swfenc
