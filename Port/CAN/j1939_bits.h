// J1939 bit fields: bit n of a payload is bit (n mod 8) of byte (n div 8),
// least significant bit first, so multi-byte fields are little-endian.
#pragma once

#include "Platforms/K10/platform_types.h"

// Writes the low u8BitLength bits of u32Value into pau8Data from bit
// u8StartBit upward, setting or clearing each of them and leaving every
// other bit alone. A length of 0 writes nothing; lengths above 32 are taken
// as 32.
void F_SPN_vSetBits(U8* pau8Data, U8 u8StartBit, U8 u8BitLength, const U32 u32Value);

// The field of u8BitLength bits (1 to 32) starting at u8StartBit: bit i of
// the result is payload bit u8StartBit + i. A length of 0 reads 0; lengths
// above 32 are taken as 32.
U32 F_SPN_u32readBits(U8* pau8Data, U8 u8StartBit, U8 u8BitLength);
