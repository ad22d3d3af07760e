// Carries the bytes of a movie into its file: the first 8 header bytes as
// they are, everything after them as is (FWS) or through zlib (CWS). Counts
// the uncompressed length, which the header's FileLength must hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "movie_file.h"

namespace swfenc {

class SwfStream {
public:
    SwfStream(MovieFile& file, bool compressed);
    ~SwfStream();
    SwfStream(const SwfStream&) = delete;
    SwfStream& operator=(const SwfStream&) = delete;

    bool Write(const uint8_t* data, size_t size);
    template <typename Container>
    bool Write(const Container& bytes) {
        return Write(bytes.data(), bytes.size());
    }
    // Ends the zlib stream and writes the true FileLength into the header.
    bool Finish();
    uint64_t UncompressedLength() const { return length_; }
    const std::string& Error() const { return error_.empty() ? file_.Error() : error_; }

private:
    bool Deflate(const uint8_t* data, size_t size, int flush);

    struct Zlib;
    MovieFile& file_;
    bool compressed_;
    uint64_t length_ = 0;
    std::unique_ptr<Zlib> zlib_;
    std::string error_;
};

}  // namespace swfenc
