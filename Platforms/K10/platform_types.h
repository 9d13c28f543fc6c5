// Fixed-width integer names and the boolean type used throughout the panel
// software.
#pragma once

#include <cstdint>

typedef uint8_t U8;
typedef uint16_t U16;
typedef uint32_t U32;
typedef uint64_t U64;
typedef int8_t S8;
typedef int16_t S16;
typedef int32_t S32;
typedef int64_t S64;

// BOOL is a 32-bit signed integer: TRUE 1, FALSE 0.
typedef int32_t BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(BOOL) == 4, "BOOL is 32 bits on every target");
