// The three TrueType fonts the program carries in its data.
//   TTFONT_ARIAL      proportional sans-serif text font with a kerning table
//                     (DejaVu Sans)
//   TTFONT_COURIER    monospaced regular (DejaVu Sans Mono)
//   TTFONT_COURBDNUM  bold monospaced figures: space, "-", ".", the digits,
//                     ":" and the soft hyphen (a subset of DejaVu Sans Mono
//                     Bold, fonts/figures-bold.ttf)
#pragma once

#include "Platforms/K10/platform_types.h"

extern "C" {
extern const U8 TTFONT_ARIAL[];
extern const U32 TTFONT_ARIAL_SIZE;
extern const U8 TTFONT_COURIER[];
extern const U32 TTFONT_COURIER_SIZE;
extern const U8 TTFONT_COURBDNUM[];
extern const U32 TTFONT_COURBDNUM_SIZE;
}
