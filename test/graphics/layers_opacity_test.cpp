// Colours, the blend table and the opacity rule.
#include "test/graphics/layers_fixture.h"

namespace {

using OpacityTest = LayersTest;

TEST(ColourTest, Rgb565PackingAndComponents) {
  EXPECT_EQ(MAKERGB565(255, 255, 255), 0xFFFF);
  EXPECT_EQ(MAKERGB565(255, 0, 0), RED);
  EXPECT_EQ(MAKERGB565(0, 255, 0), GREEN);
  EXPECT_EQ(MAKERGB565(0, 0, 255), BLUE);
  // Each colour byte keeps its top 5, 6 or 5 bits, so 0x80 becomes 16, 32 and 16, packed as
  // 0x8410.
  EXPECT_EQ(MAKERGB565(0x80, 0x80, 0x80), DARK_GRAY);
  EXPECT_EQ(RGB_GET_RED(MENU_GRAY), 0x0B);
  EXPECT_EQ(RGB_GET_GREEN(MENU_GRAY), 0x19);
  EXPECT_EQ(RGB_GET_BLUE(MENU_GRAY), 0x0C);
  EXPECT_EQ(WHITE_TEXT, 0xFFFE);
  EXPECT_EQ(ALPHA_COLOR, 0xFFFF);
}

// The table has a row of 64 entries per alpha, enough for the six-bit green; red and blue use the
// first 32. For a = 127 and c = 31 the entry is 3937 >> 8 = 15.
TEST(ColourTest, BlendTableHoldsProductsShifted) {
  for (U32 a = 0; a < 256; ++a)
    for (U32 c = 0; c < 64; ++c) ASSERT_EQ(ALPHABLEND_LOOKUP_TABLE[a * 64 + c], (a * c) >> 8) << a << " " << c;
}

// The blend of one component as the rule states it.
U32 Blend(U32 src, U32 dst, U32 a) { return ((a * src) >> 8) + (((255 - a) * dst) >> 8); }

TEST_F(OpacityTest, OpacityTable) {
  struct Case {
    U32 opacity;
    U16 colour, before, want;
  };
  const U16 src = MAKERGB565(200, 100, 40), dst = MAKERGB565(10, 220, 180);
  auto blended = [&](U32 a) {
    return (U16)((Blend(RGB_GET_RED(src), RGB_GET_RED(dst), a) << 11) |
                 (Blend(RGB_GET_GREEN(src), RGB_GET_GREEN(dst), a) << 5) |
                 Blend(RGB_GET_BLUE(src), RGB_GET_BLUE(dst), a));
  };
  // Opacity 100 or more stores the colour as it is and 0 leaves the pixel alone. Between them
  // alpha is opacity * 255 / 100, cut down: 1 gives 2, 50 gives 127, 99 gives 252. At 127 red is
  // (127 * 25 >> 8) + (128 * 1 >> 8) = 12.
  const Case cases[] = {
      {0, src, dst, dst},
      {100, src, dst, src},
      {150, src, dst, src},
      {50, src, dst, blended(127)},
      {1, src, dst, blended(2)},
      {99, src, dst, blended(252)},
  };
  for (const Case &c : cases) {
    // Blending reads the pixel already there, so it has to be set again before every case.
    L1(3, 3) = c.before;
    LayerPutPixel(LAYER1, 3, 3, c.colour, c.opacity);
    EXPECT_EQ(L1(3, 3), c.want) << c.opacity;
    L1(4, 3) = c.before;
    L1(5, 3) = c.before;
    LayerPutSpan(LAYER1, 4, 5, 3, c.colour, c.opacity);
    EXPECT_EQ(L1(4, 3), c.want) << c.opacity;
    EXPECT_EQ(L1(5, 3), c.want) << c.opacity;
  }
  EXPECT_EQ(OPACITY_TO_ALPHA(50), 127u);
}

TEST_F(OpacityTest, HalfOpacityOnTransparentFrontBlendsWithBackLayer) {
  L1(7, 8) = BLUE;
  // On layer 2 0xFFFF means transparent, so the blend must take the BLUE below it, not white.
  L2(7, 8) = 0xFFFF;
  L2(8, 8) = 0xFFFF;
  L1(8, 8) = BLUE;
  LayerPutPixel(LAYER2, 7, 8, RED, 50);
  LayerPutSpan(LAYER2, 8, 8, 8, RED, 50);
  const U16 want = ALPHABLEND_PIXEL(RED, BLUE, 127);
  EXPECT_EQ(want, (U16)((15u << 11) | 15u));
  EXPECT_EQ(L2(7, 8), want);
  EXPECT_EQ(L2(8, 8), want);
  EXPECT_EQ(L1(7, 8), BLUE);
  // On layer 1 0xFFFF is plain white.
  L1(0, 0) = 0xFFFF;
  LayerPutPixel(LAYER1, 0, 0, BLACK, 50);
  EXPECT_EQ(L1(0, 0), ALPHABLEND_PIXEL(BLACK, 0xFFFF, 127));
}

TEST_F(OpacityTest, PointsOutsideTheVirtualScreenAreSkipped) {
  LayerPutPixel(LAYER1, -1, 0, RED, 100);
  LayerPutPixel(LAYER1, 320, 0, RED, 100);
  LayerPutPixel(LAYER1, 0, 480, RED, 100);
  // The span is cut to columns 0 to 319 of row 479, the last one. The element after that row must
  // stay 0.
  LayerPutSpan(LAYER2, -5, 400, 479, RED, 100);
  EXPECT_EQ(L2(0, 479), RED);
  EXPECT_EQ(L2(319, 479), RED);
  EXPECT_EQ(Layer2Buffer[320 * 480], 0);
  EXPECT_EQ(L1(0, 0), 0);
}

}  // namespace
