// Horizontal, vertical and general lines: pixels, thickness, style,
// clamping, opacity, dirty rectangles and element rectangles.
#include <gtest/gtest.h>

#include "gfx_fixture.h"
#include "graphics/gfx_line.h"

namespace {

// Draws lines with every setting passed as an argument and compares up to three results: the exact
// set of painted pixels, the dirty rectangles of the current frame, and the box recorded for an
// element. These can differ on purpose, since dotted or invisible lines still report their full
// box, and rows below the visible screen can be painted without becoming dirty. Tables hold most
// cases, and both layers are reset before each case so that no pixels carry over.
class LineTest : public GfxTest {};

struct HCase {
  const char *what;
  S32 x1, y, x2;
  THICKNESS_T thickness;
  LINESTYLE_T style;
  PixelSet expected;
  // The box before it is cut to the visible rows. The element must get it as it stands, while the
  // dirty list is compared with its visible part only.
  GFX_RECT_T dirty;
};

TEST_F(LineTest, HorizontalLinePixelsAndBox) {
  // A thick line is moved inwards, not cut, at the border: VERY_THICK at row 479 is centred on row
  // 477 and covers 475 to 479. Dotting goes by the absolute x, so a line from 5 to 10 starts
  // painting at 6 while its box still starts at 5.
  const HCase cases[] = {
      {"ends in any order", 10, 20, 5, NORMAL, SOLID, Row(20, {5, 6, 7, 8, 9, 10}), Rect(5, 20, 10, 20)},
      {"dotted skips odd x", 10, 20, 5, NORMAL, DOTTED, Row(20, {6, 8, 10}), Rect(5, 20, 10, 20)},
      {"thick at row 0 moves to row 1", 3, 0, 4, THICK, SOLID, Box(3, 0, 4, 2), Rect(3, 0, 4, 2)},
      {"very thick at the last row", 3, 479, 4, VERY_THICK, SOLID, Box(3, 475, 4, 479), Rect(3, 475, 4, 479)},
      {"thickness 2 draws one pixel", 3, 50, 4, (THICKNESS_T)2, SOLID, Row(50, {3, 4}), Rect(3, 50, 4, 50)},
      {"thickness 0 draws one pixel", 3, 50, 4, NOCHANGE, SOLID, Row(50, {3, 4}), Rect(3, 50, 4, 50)},
      {"ends clamped onto the screen", -7, 9, 400, NORMAL, SOLID, Box(0, 9, 319, 9), Rect(0, 9, 319, 9)},
      {"dotted thick skips whole columns", 0, 100, 3, THICK, DOTTED, Union(Box(0, 99, 0, 101), Box(2, 99, 2, 101)),
       Rect(0, 99, 3, 101)},
  };
  for (const HCase &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    hlineExEle(kId, c.x1, c.y, c.x2, c.thickness, c.style, RED, 100, LAYER1);
    EXPECT_EQ(Painted(Layer1Buffer), c.expected);
    EXPECT_TRUE(Painted(Layer2Buffer).empty());
    GFX_RECT_T visible = c.dirty;
    // A box wholly below the visible screen, such as rows 475 to 479, must leave the dirty list
    // empty; one that starts on the screen is cut at row H - 1.
    if (visible.Top <= H - 1) {
      visible.Bottom = std::min(visible.Bottom, H - 1);
      EXPECT_EQ(CurrentDirty(), std::vector<GFX_RECT_T>{visible});
    } else {
      EXPECT_TRUE(CurrentDirty().empty()) << "rows below the screen are never dirty";
    }
    EXPECT_EQ(ElementRect(kId), c.dirty);
  }
}

TEST_F(LineTest, VerticalLinePixelsAndBox) {
  // The same rules turned by 90 degrees: thickness spreads over columns, and at column 319 it
  // moves inwards to 315 to 319. Rows are limited to the 480 of the virtual screen, not to the
  // visible ones, so -3 to 900 becomes 0 to 479.
  struct VCase {
    const char *what;
    S32 x, y1, y2;
    THICKNESS_T thickness;
    LINESTYLE_T style;
    PixelSet expected;
    GFX_RECT_T box;
  } cases[] = {
      {"dotted skips odd y", 30, 3, 9, NORMAL, DOTTED, PixelSet{{30, 4}, {30, 6}, {30, 8}}, Rect(30, 3, 30, 9)},
      {"ends in any order", 30, 9, 7, NORMAL, SOLID, PixelSet{{30, 7}, {30, 8}, {30, 9}}, Rect(30, 7, 30, 9)},
      {"thick at column 0", 0, 7, 8, THICK, SOLID, Box(0, 7, 2, 8), Rect(0, 7, 2, 8)},
      {"very thick at the last column", 319, 7, 8, VERY_THICK, SOLID, Box(315, 7, 319, 8), Rect(315, 7, 319, 8)},
      {"rows clamped to the virtual screen", 5, -3, 900, NORMAL, SOLID, Box(5, 0, 5, 479), Rect(5, 0, 5, 479)},
  };
  for (const VCase &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    vlineExEle(kId, c.x, c.y1, c.y2, c.thickness, c.style, GREEN, 100, LAYER2);
    EXPECT_EQ(Painted(Layer2Buffer), c.expected);
    EXPECT_EQ(ElementRect(kId), c.box);
  }
}

TEST_F(LineTest, OpacityZeroRecordsTheBoxButDrawsNothing) {
  // Each line has its own id, so the three boxes can be read back separately.
  hlineExEle(kId, 10, 50, 20, THICK, SOLID, RED, 0, LAYER1);
  vlineExEle(kId + 1, 100, 60, 70, NORMAL, SOLID, RED, 0, LAYER2);
  lineExEle(kId + 2, 0, 0, 30, 40, NORMAL, SOLID, RED, 0, LAYER1);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  EXPECT_TRUE(Painted(Layer2Buffer).empty());
  const auto dirty = CurrentDirty();
  EXPECT_EQ(dirty.size(), 3u);
  // ElementGetPrevRect reports the finished frame, so the flip has to come before the boxes are
  // read.
  ElementFlip();
  GFX_RECT_T r;
  ASSERT_TRUE(ElementGetPrevRect(kId, &r));
  // Thickness counts even when nothing is painted: row 50 with THICK gives rows 49 to 51.
  EXPECT_EQ(r, Rect(10, 49, 20, 51));
  ASSERT_TRUE(ElementGetPrevRect(kId + 1, &r));
  EXPECT_EQ(r, Rect(100, 60, 100, 70));
  ASSERT_TRUE(ElementGetPrevRect(kId + 2, &r));
  EXPECT_EQ(r, Rect(0, 0, 30, 40));
}

TEST_F(LineTest, HalfOpacityOnLayer2BlendsWithLayer1Beneath) {
  FillLayer(Layer1Buffer, BLUE);
  FillLayer(Layer2Buffer, 0xFFFF);
  L2(12, 5) = GREEN;   // an opaque front pixel is blended with itself
  hlineExEle(ELEMENTID_INVALID, 10, 5, 12, NORMAL, SOLID, RED, 50, LAYER2);
  // 0xFFFF on layer 2 is transparent, so the blend takes the layer 1 pixel beneath it. Opacity 50
  // is expected as weight 127, half of 255 rounded down.
  EXPECT_EQ(L2(10, 5), ALPHABLEND_PIXEL(RED, BLUE, 127));
  EXPECT_EQ(L2(11, 5), ALPHABLEND_PIXEL(RED, BLUE, 127));
  EXPECT_EQ(L2(12, 5), ALPHABLEND_PIXEL(RED, GREEN, 127));
  EXPECT_EQ(L2(13, 5), 0xFFFF);
  // Layer 1 only supplies the colour to mix with; it must not be written.
  EXPECT_EQ(L1(10, 5), BLUE);
  // The same on layer 1 blends with layer 1 itself.
  vlineExEle(ELEMENTID_INVALID, 40, 0, 1, NORMAL, SOLID, RED, 150, LAYER1);
  EXPECT_EQ(L1(40, 0), RED) << "opacity above 100 stores";
}

TEST_F(LineTest, GeneralLinePixels) {
  struct Case {
    const char *what;
    S32 x1, y1, x2, y2;
    PixelSet expected;
  } cases[] = {
      {"diagonal", 0, 0, 4, 4, PixelSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"diagonal backwards", 4, 4, 0, 0, PixelSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"shallow", 0, 0, 10, 1, [] {
         // The row changes where the slope of 1/10 reaches one half: at x 5 the exact height is
         // 0.5, which already counts as row 1.
         PixelSet s = Row(0, {0, 1, 2, 3, 4});
         for (auto p : Row(1, {5, 6, 7, 8, 9, 10})) s.insert(p);
         return s;
       }()},
      {"start left of the screen is clamped", -50, 10, 100, 10, Box(0, 10, 100, 10)},
      {"steep", 7, 0, 8, 3, PixelSet{{7, 0}, {7, 1}, {8, 2}, {8, 3}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    lineExEle(kId, c.x1, c.y1, c.x2, c.y2, NORMAL, SOLID, YELLOW, 100, LAYER1);
    EXPECT_EQ(Painted(Layer1Buffer), c.expected);
  }
}

TEST_F(LineTest, GeneralLineBelowTheVirtualScreenEndsOnItsLastRow) {
  // The far end is clamped, not clipped along the line: y 1000 becomes 479 while x stays 20. A
  // clipped line would meet row 479 near x 11.
  lineExEle(kId, 10, 400, 20, 1000, NORMAL, SOLID, YELLOW, 100, LAYER1);
  const PixelSet p = Painted(Layer1Buffer);
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(p.count({10, 400}));
  EXPECT_TRUE(p.count({20, 479}));
  for (auto [x, y] : p) EXPECT_LE(y, 479);
  EXPECT_EQ(p.size(), 80u) << "one pixel per row from 400 to 479";
  EXPECT_EQ(ElementRect(kId), Rect(10, 400, 20, 479));
}

TEST_F(LineTest, GeneralLineWithEqualEndsStoresOnePixel) {
  FillLayer(Layer1Buffer, BLUE);
  lineExEle(kId, 50, 60, 50, 60, VERY_THICK, DOTTED, RED, 50, LAYER1);
  EXPECT_EQ(Painted(Layer1Buffer, BLUE), PixelSet({{50, 60}}));
  EXPECT_EQ(L1(50, 60), RED) << "stored, not blended";
  // Thickness, style and opacity do not affect the single pixel, but VERY_THICK still widens the
  // box by 2 on each side.
  EXPECT_EQ(ElementRect(kId), Rect(48, 58, 52, 62));
}

TEST_F(LineTest, ThickGeneralLineDrawsAColumnOfThreeAtEachX) {
  lineExEle(kId, 5, 5, 20, 8, THICK, SOLID, RED, 100, LAYER1);
  const PixelSet p = Painted(Layer1Buffer);
  // The line is longer in x than in y, so its thickness goes up and down: 16 columns of 3 pixels.
  EXPECT_EQ(p.size(), 16u * 3u);
  for (S32 x = 5; x <= 20; ++x) {
    // top starts above any possible row number, so the first pixel found in the column replaces
    // it.
    int n = 0, top = 1000;
    for (auto [px, py] : p)
      if (px == x) {
        ++n;
        top = std::min(top, py);
      }
    EXPECT_EQ(n, 3) << "x " << x;
    // With exactly three pixels in the column, finding the two just below the top one proves that
    // there is no gap.
    EXPECT_TRUE(p.count({x, top + 1}) && p.count({x, top + 2})) << "x " << x;
  }
  EXPECT_TRUE(p.count({5, 4}) && p.count({5, 6}));
  EXPECT_TRUE(p.count({20, 7}) && p.count({20, 9}));
  // The box grows by 1 in all directions, so it includes columns 4 and 21 although nothing is
  // painted there.
  EXPECT_EQ(ElementRect(kId), Rect(4, 4, 21, 9));
}

TEST_F(LineTest, DottedGeneralLineSkipsOddPositionsAlongItsMajorAxis) {
  lineExEle(kId, 0, 0, 9, 2, NORMAL, DOTTED, RED, 100, LAYER1);
  for (auto [x, y] : Painted(Layer1Buffer)) EXPECT_EQ(x % 2, 0) << x << "," << y;
  // x 0, 2, 4, 6 and 8 remain. Only the longer axis decides, so y may be odd here; the second line
  // swaps the axes.
  EXPECT_EQ(Painted(Layer1Buffer).size(), 5u);
  ResetLayers(W, H);
  lineExEle(kId, 0, 0, 2, 9, NORMAL, DOTTED, RED, 100, LAYER1);
  for (auto [x, y] : Painted(Layer1Buffer)) EXPECT_EQ(y % 2, 0) << x << "," << y;
  EXPECT_EQ(Painted(Layer1Buffer).size(), 5u);
}

TEST_F(LineTest, UntrackedWrappersUpdateNoElement) {
  hlineEx(0, 0, 5, NORMAL, SOLID, RED, 100, LAYER1);
  vlineEx(0, 0, 5, NORMAL, SOLID, RED, 100, LAYER1);
  ElementFlip();
  GFX_RECT_T r;
  EXPECT_FALSE(ElementGetPrevRect(ELEMENTID_INVALID, &r));
  // Six pixels each, with the corner (0, 0) shared: 6 + 6 - 1 = 11.
  EXPECT_EQ(Painted(Layer1Buffer).size(), 11u);
}

}  // namespace
