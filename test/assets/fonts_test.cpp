/*
 * Checks that the three built-in fonts look like complete TrueType data, by reading the version
 * number and searching the table directory for the tables that text drawing needs.
 */
#include "assets/fonts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
struct FontCase {
  const char* name;
  const U8* data;
  U32 size;
};

// The casts keep the shifts unsigned; a plain p[0] << 24 could reach the sign bit of int.
U32 be32(const U8* p) { return (U32(p[0]) << 24) | (U32(p[1]) << 16) | (U32(p[2]) << 8) | p[3]; }

// Finds a table of the TrueType directory by its tag.
bool hasTable(const U8* data, U32 size, const char* tag) {
  if (size < 12) return false;
  U32 tables = (U32(data[4]) << 8) | data[5];
  // Directory entries of 16 bytes follow a 12-byte header. The second condition stops at the last
  // whole entry: 40 bytes hold one, since a second would end at 44.
  for (U32 i = 0; i < tables && 12 + 16 * (i + 1) <= size; ++i) {
    if (std::memcmp(data + 12 + 16 * i, tag, 4) == 0) return true;
  }
  return false;
}
}  // namespace

TEST(EmbeddedFonts, AreWholeTrueTypeFiles) {
  const FontCase cases[] = {
      {"sans", TTFONT_ARIAL, TTFONT_ARIAL_SIZE},
      {"mono", TTFONT_COURIER, TTFONT_COURIER_SIZE},
      {"figures", TTFONT_COURBDNUM, TTFONT_COURBDNUM_SIZE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.size, 1000u);
    EXPECT_EQ(be32(c.data), 0x00010000u);  // TrueType outlines
    EXPECT_TRUE(hasTable(c.data, c.size, "cmap"));
    EXPECT_TRUE(hasTable(c.data, c.size, "glyf"));
  }
}

TEST(EmbeddedFonts, TextFontHasALegacyKerningTable) {
  EXPECT_TRUE(hasTable(TTFONT_ARIAL, TTFONT_ARIAL_SIZE, "kern"));
  EXPECT_FALSE(hasTable(TTFONT_COURIER, TTFONT_COURIER_SIZE, "kern"));
}
