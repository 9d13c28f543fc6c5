// Fixed-width integer names and the boolean type used throughout the panel
// software.
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/types.h>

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

// The panel keeps its clock and file offsets in 64 bits on every target: the
// armhf build asks for them with _TIME_BITS=64 and _FILE_OFFSET_BITS=64.
static_assert(sizeof(time_t) == 8, "time_t must be 64 bits (build with -D_TIME_BITS=64)");
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits (build with -D_FILE_OFFSET_BITS=64)");
#if defined(__arm__)
// On the panel long and pointers are 32 bits: code must not assume more.
static_assert(sizeof(long) == 4 && sizeof(void*) == 4, "the panel is a 32-bit ARM target");
#endif
