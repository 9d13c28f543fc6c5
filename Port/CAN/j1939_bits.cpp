/*
 * Copies bit fields into and out of a payload one bit at a time, so a field may start at any bit
 * and cross byte borders. Both functions number bits alike, so what one writes the other reads
 * back. No buffer length is passed: the caller must make sure that the field's last bit lies
 * inside the buffer.
 */
#include "Port/CAN/j1939_bits.h"

void F_SPN_vSetBits(U8* pau8Data, U8 u8StartBit, U8 u8BitLength, const U32 u32Value) {
  if (pau8Data == nullptr) return;
  if (u8BitLength > 32) u8BitLength = 32;
  for (U32 i = 0; i < u8BitLength; ++i) {
    // Widened to 32 bits so that start plus index cannot wrap at 256. Bit 47 is byte 5, bit 7.
    U32 u32Bit = static_cast<U32>(u8StartBit) + i;
    U8 u8Mask = static_cast<U8>(1u << (u32Bit % 8));
    U8* pu8Byte = &pau8Data[u32Bit / 8];
    if ((u32Value >> i) & 1u) {
      *pu8Byte = static_cast<U8>(*pu8Byte | u8Mask);
    } else {
      *pu8Byte = static_cast<U8>(*pu8Byte & ~u8Mask);
    }
  }
}

U32 F_SPN_u32readBits(U8* pau8Data, U8 u8StartBit, U8 u8BitLength) {
  if (pau8Data == nullptr) return 0;
  if (u8BitLength > 32) u8BitLength = 32;
  U32 u32Value = 0;
  for (U32 i = 0; i < u8BitLength; ++i) {
    U32 u32Bit = static_cast<U32>(u8StartBit) + i;
    // Example: reading 16 bits from bit 0 of the bytes 0x34 0x12 gives 0x1234.
    if ((pau8Data[u32Bit / 8] >> (u32Bit % 8)) & 1u) u32Value |= 1u << i;
  }
  return u32Value;
}
