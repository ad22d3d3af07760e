// Bit fields as the SWF format packs them.
#include <gtest/gtest.h>

#include "bit_writer.h"

namespace {

using swfenc::BitWriter;

TEST(BitWriter, PacksMostSignificantBitFirstAndPadsWithZeros) {
    BitWriter bits;
    bits.WriteUnsigned(0b101, 3);
    bits.WriteUnsigned(0b11, 2);
    bits.Align();
    bits.WriteUnsigned(0xA, 4);
    EXPECT_EQ(bits.Bytes(), (std::vector<uint8_t>{0b10111000, 0xA0}));
}

TEST(BitWriter, WritesNegativeValuesAsTwosComplementOfTheFieldWidth) {
    BitWriter bits;
    bits.WriteSigned(-1, 3);
    bits.WriteSigned(-4, 3);
    bits.WriteSigned(1, 2);
    EXPECT_EQ(bits.Bytes(), (std::vector<uint8_t>{0b11110001}));
}

TEST(BitWriter, SignedBitsLeaveRoomForTheSign) {
    struct Case {
        int32_t value;
        int bits;
    };
    // 1280 px = 25,600 twips needs 16 bits with its sign bit.
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{-1, 1}, Case{-2, 2}, Case{3, 3}, Case{-4, 3}, Case{25600, 16},
                   Case{20 << 16, 22}, Case{-32768, 16}, Case{32767, 16}})
        EXPECT_EQ(swfenc::SignedBits(c.value), c.bits) << c.value;
}

}  // namespace
