#include "bit_writer.h"

namespace swfenc {

void BitWriter::WriteUnsigned(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        if (freeBits_ == 0) {
            bytes_.push_back(0);
            freeBits_ = 8;
        }
        --freeBits_;
        if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(1u << freeBits_);
    }
}

void BitWriter::WriteSigned(int32_t value, int bits) {
    // Two's complement, cut to the field width.
    WriteUnsigned(static_cast<uint32_t>(value) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)), bits);
}

void BitWriter::Align() { freeBits_ = 0; }

std::vector<uint8_t>& BitWriter::Bytes() {
    Align();
    return bytes_;
}

int UnsignedBits(uint32_t value) {
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

int SignedBits(int32_t value) {
    // Magnitude bits plus one sign bit; -2^n fits in n+1 bits like 2^n-1 does.
    uint32_t magnitude = value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return UnsignedBits(magnitude) + 1;
}

}  // namespace swfenc
