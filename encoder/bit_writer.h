// Packs SWF bit fields: most significant bit first, padded to whole bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace swfenc {

class BitWriter {
public:
    void WriteUnsigned(uint32_t value, int bits);
    void WriteSigned(int32_t value, int bits);
    // Pads the last byte with zero bits; the next field starts on a byte boundary.
    void Align();
    // The finished bytes (aligned first).
    std::vector<uint8_t>& Bytes();

private:
    std::vector<uint8_t> bytes_;
    int freeBits_ = 0;  // unused low bits in bytes_.back()
};

// Bits a signed field needs to hold value (sign bit included).
int SignedBits(int32_t value);
// Bits an unsigned field needs to hold value.
int UnsignedBits(uint32_t value);

}  // namespace swfenc
