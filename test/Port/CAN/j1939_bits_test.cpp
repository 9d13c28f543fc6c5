// Bit-field placement and extraction in the J1939 numbering: bit n is bit
// (n mod 8) of byte (n div 8), multi-byte fields little-endian.
#include <gtest/gtest.h>

#include <cstring>

#include "Port/CAN/j1939_bits.h"

namespace {

// The payload as one little-endian 64-bit number: J1939 bit n is bit n.
U64 AsNumber(const U8* data) {
  U64 value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | data[i];
  return value;
}

struct ReadCase {
  U8 data[8];
  U8 start;
  U8 length;
  U32 expect;
};

TEST(J1939Bits, ReadsFieldsAcrossByteBoundaries) {
  const ReadCase cases[] = {
      {{0x00, 0x00, 0x00, 0x40, 0x1F}, 24, 16, 0x1F40},             // bytes 3-4, byte 3 low: 8000
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, 47, 1, 1},              // conversion method bit
      {{0x00, 0x00, 0x00, 0x00, 0xE5}, 32, 5, 0x05},                 // FMI under the SPN's top bits
      {{0x00, 0x00, 0x00, 0x00, 0xE5}, 37, 3, 0x07},                 // the SPN's top bits
      {{0xF0, 0x0F}, 4, 8, 0xFF},                                    // nibble of byte 0 + nibble of byte 1
      {{0xAA, 0x55}, 7, 2, 0x03},                                    // bit 7 of byte 0 and bit 0 of byte 1
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 32, 32, 0x08070605},
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0, 32, 0x04030201},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 16, 32, 0xFFFFFFFF},
      {{0x00, 0x00, 0x30}, 20, 2, 0x3},                              // a two-bit DPFC1 field
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0}, 53, 3, 0x7},
      {{0x12, 0x34}, 0, 0, 0},                                       // no bits
  };
  for (const ReadCase& c : cases) {
    U8 data[8];
    std::memcpy(data, c.data, 8);
    EXPECT_EQ(F_SPN_u32readBits(data, c.start, c.length), c.expect)
        << "start " << int(c.start) << " length " << int(c.length);
  }
}

TEST(J1939Bits, EveryFieldMatchesTheLittleEndianNumber) {
  U8 data[8] = {0x5A, 0xC3, 0x96, 0x0F, 0xF0, 0x69, 0xA5, 0x3C};
  const U64 number = AsNumber(data);
  for (U8 start = 0; start < 64; ++start) {
    for (U8 length = 1; length <= 32 && start + length <= 64; ++length) {
      const U64 mask = (length == 64) ? ~0ull : ((1ull << length) - 1);
      ASSERT_EQ(F_SPN_u32readBits(data, start, length), static_cast<U32>((number >> start) & mask))
          << "start " << int(start) << " length " << int(length);
    }
  }
}

TEST(J1939Bits, SetBitsWritesOnlyItsFieldAndReadsBack) {
  const U8 backgrounds[2] = {0x00, 0xFF};
  const U32 values[] = {0x00000000u, 0xFFFFFFFFu, 0xA5A5A5A5u, 0x12345678u};
  for (U8 bg : backgrounds) {
    for (U32 value : values) {
      for (U8 start = 0; start < 64; start = static_cast<U8>(start + 3)) {
        for (U8 length = 1; length <= 32 && start + length <= 64; ++length) {
          U8 data[8];
          std::memset(data, bg, 8);
          const U64 before = AsNumber(data);
          F_SPN_vSetBits(data, start, length, value);
          const U64 mask = ((1ull << length) - 1) << start;
          const U64 want = (before & ~mask) | ((static_cast<U64>(value) << start) & mask);
          ASSERT_EQ(AsNumber(data), want) << "start " << int(start) << " length " << int(length);
          ASSERT_EQ(F_SPN_u32readBits(data, start, length), static_cast<U32>((static_cast<U64>(value) << start & mask) >> start));
        }
      }
    }
  }
}

TEST(J1939Bits, SetBitsPlacesAnOutgoingLampByte) {
  // Amber lamp on (bits 2-3 = 01), red stop lamp on (bits 4-5 = 01), flash bits untouched.
  U8 data[8] = {0xC3, 0xFF, 0, 0, 0, 0, 0, 0};
  F_SPN_vSetBits(data, 2, 2, 1);
  F_SPN_vSetBits(data, 4, 2, 1);
  EXPECT_EQ(data[0], 0xD7);
  EXPECT_EQ(data[1], 0xFF);
  // Only the low bits of the value count.
  F_SPN_vSetBits(data, 8, 4, 0xFFFFFFF0u);
  EXPECT_EQ(data[1], 0xF0);
}

TEST(J1939Bits, NullPayloadIsHarmless) {
  EXPECT_EQ(F_SPN_u32readBits(nullptr, 0, 8), 0u);
  F_SPN_vSetBits(nullptr, 0, 8, 1);
}

}  // namespace
