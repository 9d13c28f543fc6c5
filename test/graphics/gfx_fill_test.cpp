// Boxes, frames, outlines, the shadow box, circles, the ellipse and arcs.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx_fixture.h"
#include "graphics/gfx_fill.h"

namespace {

class FillTest : public GfxTest {};

// Painted pixels have distances from (cx, cy) within [lo, hi].
void ExpectWithinRing(const PixelSet &p, double cx, double cy, double lo, double hi) {
  // An empty set passes, so callers also check that certain pixels are there.
  for (auto [x, y] : p) {
    const double d = std::hypot(x - cx, y - cy);
    EXPECT_GE(d, lo) << x << "," << y;
    EXPECT_LE(d, hi) << x << "," << y;
  }
}

// Opacity is a percentage turned into an alpha of opacity * 255 / 100, cut to a whole number: 1
// gives 2, 50 gives 127 and 99 gives 252. From 100 up the colour is stored as it is, and 0 neither
// paints nor records.
TEST_F(FillTest, BlockfillOpacity) {
  struct Case {
    U32 opacity;
    U16 expected;   // over BLUE on layer 1
    bool recorded;
  } cases[] = {
      {0, BLUE, false},
      {1, ALPHABLEND_PIXEL(RED, BLUE, 2), true},
      {50, ALPHABLEND_PIXEL(RED, BLUE, 127), true},
      {99, ALPHABLEND_PIXEL(RED, BLUE, 252), true},
      {100, RED, true},
      {150, RED, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.opacity);
    ResetLayers(W, H);
    FillLayer(Layer1Buffer, BLUE);
    blockfillExEle(kId, 10, 20, 12, 21, RED, c.opacity, LAYER1);
    EXPECT_EQ(L1(10, 20), c.expected);
    EXPECT_EQ(L1(12, 21), c.expected);
    // The corners belong to the box, so the first untouched pixels are column 13 and row 22.
    EXPECT_EQ(L1(13, 21), BLUE);
    EXPECT_EQ(L1(10, 22), BLUE);
    EXPECT_EQ(CurrentDirty().size(), c.recorded ? 1u : 0u);
    EXPECT_EQ(ElementHasRect(kId), c.recorded);
  }
}

TEST_F(FillTest, BlockfillOnTransparentLayer2BlendsWithLayer1) {
  FillLayer(Layer1Buffer, GREEN);
  FillLayer(Layer2Buffer, 0xFFFF);
  // One opaque pixel beside a transparent one shows that the ground is chosen pixel by pixel: (5,
  // 5) blends with the green of layer 1, (6, 5) with its own blue.
  L2(6, 5) = BLUE;
  blockfillExEle(ELEMENTID_INVALID, 5, 5, 6, 5, RED, 50, LAYER2);
  EXPECT_EQ(L2(5, 5), ALPHABLEND_PIXEL(RED, GREEN, 127));
  EXPECT_EQ(L2(6, 5), ALPHABLEND_PIXEL(RED, BLUE, 127));
  EXPECT_EQ(L1(5, 5), GREEN);
}

// Corners are put in order and each coordinate is then held to the virtual screen. A box wholly
// outside therefore does not vanish but shrinks onto the nearest edge: x from -10 to -5 becomes
// column 0, and y from 500 to 600 becomes row 479.
TEST_F(FillTest, BoxesBetweenCornersInAnyOrderAndClamped) {
  struct Case {
    const char *what;
    S32 x1, y1, x2, y2;
    PixelSet expected;
    GFX_RECT_T box;
  } cases[] = {
      {"in order", 3, 4, 6, 8, Box(3, 4, 6, 8), Rect(3, 4, 6, 8)},
      {"x swapped", 6, 4, 3, 8, Box(3, 4, 6, 8), Rect(3, 4, 6, 8)},
      {"y swapped", 3, 8, 6, 4, Box(3, 4, 6, 8), Rect(3, 4, 6, 8)},
      {"both swapped", 6, 8, 3, 4, Box(3, 4, 6, 8), Rect(3, 4, 6, 8)},
      {"wholly left of the screen: column 0", -10, 4, -5, 8, Box(0, 4, 0, 8), Rect(0, 4, 0, 8)},
      {"wholly below the virtual screen: last row", 3, 500, 6, 600, Box(3, 479, 6, 479), Rect(3, 479, 6, 479)},
      {"reaching past the right edge", 315, 0, 400, 1, Box(315, 0, 319, 1), Rect(315, 0, 319, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    blockfillExEle(kId, c.x1, c.y1, c.x2, c.y2, RED, 100, LAYER1);
    // The same corners go through the second function on the other layer and under another id, so
    // the two results can be told apart.
    blockclearExEle(kId + 1, c.x1, c.y1, c.x2, c.y2, GREEN, LAYER2);
    EXPECT_EQ(Painted(Layer1Buffer), c.expected);
    EXPECT_EQ(Painted(Layer2Buffer), c.expected);
    // One flip serves both elements. ElementRect flips at each call, so using it twice would read
    // the second element after a further, empty frame.
    ElementFlip();
    GFX_RECT_T r1, r2;
    ASSERT_TRUE(ElementGetPrevRect(kId, &r1));
    ASSERT_TRUE(ElementGetPrevRect(kId + 1, &r2));
    EXPECT_EQ(r1, c.box);
    EXPECT_EQ(r2, c.box);
  }
}

// No blending and no test for transparency: 0xFFFF replaces the opaque red on layer 2, which is
// how an area is made see-through again.
TEST_F(FillTest, BlockclearStoresPlainlyEvenTransparentOnLayer2) {
  FillLayer(Layer1Buffer, GREEN);
  FillLayer(Layer2Buffer, RED);
  blockclearExEle(ELEMENTID_INVALID, 0, 0, 1, 1, 0xFFFF, LAYER2);
  EXPECT_EQ(L2(0, 0), 0xFFFF);
  EXPECT_EQ(L2(1, 1), 0xFFFF);
  const GFX_RECT_T r = {2, 2, 3, 3};
  blockclearRectEle(kId, &r, BLUE, LAYER1);
  EXPECT_EQ(L1(2, 2), BLUE);
  EXPECT_EQ(L1(3, 3), BLUE);
  EXPECT_EQ(ElementRect(kId), r);
}

// The size is turned into a last column of x + w - 1, here 10 + 3 - 1 = 12, and held to W - 2 =
// 318 and 2H - 2 = 478. A negative corner moves to 0 and keeps its size, so -5 with width 2 paints
// columns 0 and 1.
TEST_F(FillTest, DrawrectangleNeverReachesTheLastColumnOrRow) {
  struct Case {
    const char *what;
    S32 x, y, w, h;
    PixelSet expected;
  } cases[] = {
      {"corner and size", 10, 20, 3, 2, Box(10, 20, 12, 21)},
      {"full width stops at W-2", 0, 0, 320, 1, Box(0, 0, 318, 0)},
      {"full height stops at 2H-2", 5, 0, 1, 1000, Box(5, 0, 5, 478)},
      {"negative corner clamped", -5, -5, 2, 2, Box(0, 0, 1, 1)},
      {"zero size draws nothing", 5, 5, 0, 4, PixelSet{}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    drawrectangleEle(kId, c.x, c.y, c.w, c.h, RED, LAYER2);
    EXPECT_EQ(Painted(Layer2Buffer), c.expected);
  }
}

TEST_F(FillTest, WindowFrameHasATransparentInside) {
  draw_windowEle(kId, 10, 10, 20, 16, VERY_THICK, RED, LAYER2);
  for (S32 y = 10; y <= 25; ++y)
    for (S32 x = 10; x <= 29; ++x) {
      // The window spans columns 10 to 29 and rows 10 to 25, and its frame is 4 pixels wide on
      // each side. The layer starts at 0, so finding 0xFFFF inside shows that the inside was
      // written and not just left out.
      const bool inside = x >= 14 && x <= 25 && y >= 14 && y <= 21;
      EXPECT_EQ(L2(x, y), inside ? 0xFFFF : RED) << x << "," << y;
    }
  EXPECT_EQ(L2(30, 10), 0);
  EXPECT_EQ(L2(10, 26), 0);
  EXPECT_EQ(ElementRect(kId), Rect(10, 10, 29, 25));
}

// Both functions take the two ends first, in either order, and then the fixed row or column. The
// paint is one pixel thick, but the recorded rectangle reaches one further: row 8 for a line on
// row 7.
TEST_F(FillTest, OnePixelLinesMarkOneMoreRowOrColumn) {
  draw_line_horizontalEle(kId, 9, 4, 7, RED, LAYER1);
  EXPECT_EQ(Painted(Layer1Buffer), Box(4, 7, 9, 7));
  EXPECT_EQ(CurrentDirty(), std::vector<GFX_RECT_T>{Rect(4, 7, 9, 8)});
  EXPECT_EQ(ElementRect(kId), Rect(4, 7, 9, 8));
  ResetLayers(W, H);
  draw_line_verticalEle(kId, 9, 4, 7, RED, LAYER1);
  EXPECT_EQ(Painted(Layer1Buffer), Box(7, 4, 7, 9));
  EXPECT_EQ(ElementRect(kId), Rect(7, 4, 8, 9));
}

// Half opacity makes a double blend visible: a corner painted by both of its sides would come out
// redder than the rest of the outline.
TEST_F(FillTest, OutlineRectangleBlendsEachCornerOnce) {
  FillLayer(Layer1Buffer, BLUE);
  rectangleExEle(kId, 10, 10, 20, 15, NORMAL, SOLID, RED, 50, LAYER1);
  const U16 once = ALPHABLEND_PIXEL(RED, BLUE, 127);
  for (auto [x, y] : PixelSet{{10, 10}, {20, 10}, {10, 15}, {20, 15}, {15, 10}, {10, 12}, {20, 13}})
    EXPECT_EQ(L1(x, y), once) << x << "," << y;
  EXPECT_EQ(L1(15, 12), BLUE);
  // Two full rows of 11 pixels, and two columns of 4, since rows 10 and 15 already hold the
  // corners.
  EXPECT_EQ(Painted(Layer1Buffer, BLUE).size(), 2u * 11u + 2u * 4u);
  EXPECT_EQ(ElementRect(kId), Rect(10, 10, 20, 15));
}

// Of the rectangle (10, 10) to (30, 20) the green box takes columns 10 to 28 and rows 10 to 18.
// The red shadow fills the last two columns and rows, and the element's rectangle covers both
// parts.
TEST_F(FillTest, ShadowBoxIsTwoPixelsSmallerWithAShadowBand) {
  shadow_boxExEle(kId, 10, 10, 30, 20, GREEN, RED, LAYER1);
  for (S32 y = 10; y <= 18; ++y)
    for (S32 x = 10; x <= 28; ++x) EXPECT_EQ(L1(x, y), GREEN) << x << "," << y;
  for (S32 y = 12; y <= 20; ++y) {
    EXPECT_EQ(L1(30, y), RED) << y;
    EXPECT_EQ(L1(29, y), RED) << y;
  }
  for (S32 x = 12; x <= 30; ++x) {
    EXPECT_EQ(L1(x, 20), RED) << x;
    EXPECT_EQ(L1(x, 19), RED) << x;
  }
  // The shadow starts two pixels in from the top and left.
  for (auto [x, y] : PixelSet{{29, 10}, {30, 10}, {29, 11}, {30, 11}, {10, 19}, {11, 19}, {10, 20}, {11, 20}})
    EXPECT_EQ(L1(x, y), 0) << x << "," << y;
  EXPECT_EQ(ElementRect(kId), Rect(10, 10, 30, 20));
}

TEST_F(FillTest, CircleOutline) {
  circleExEle(kId, 100, 100, 10, RED, LAYER1);
  const PixelSet whole = Painted(Layer1Buffer);
  EXPECT_TRUE(whole.count({110, 100}) && whole.count({90, 100}) && whole.count({100, 110}) && whole.count({100, 90}));
  // The outline follows the true circle to within 0.6 of a pixel.
  ExpectWithinRing(whole, 100, 100, 9.4, 10.6);
  EXPECT_EQ(ElementRect(kId), Rect(90, 90, 110, 110));
  // Mirroring about the centre turns x into 200 - x and y into 200 - y; each painted point must
  // have both partners.
  for (auto [x, y] : whole) EXPECT_TRUE(whole.count({200 - x, y}) && whole.count({x, 200 - y}));

  // A centre left of the screen moves onto column 0; points left of it are
  // skipped.
  ResetLayers(W, H);
  circleExEle(kId, -20, 50, 10, RED, LAYER1);
  PixelSet expected;
  // The centre (-20, 50) becomes (0, 50), so the expected picture is the whole circle moved by
  // (-100, -50), without the columns that fall below 0.
  for (auto [x, y] : whole)
    if (x >= 100) expected.insert({x - 100, y - 50});
  EXPECT_EQ(Painted(Layer1Buffer), expected);
}

TEST_F(FillTest, FilledCircle) {
  fillcircleExEle(kId, 100, 100, 10, RED, LAYER1);
  const PixelSet p = Painted(Layer1Buffer);
  ExpectWithinRing(p, 100, 100, 0, 10.6);
  // The reverse check: each pixel up to 9.4 from the centre must be painted, so the disc has no
  // holes. Between 9.4 and 10.6 a pixel may go either way.
  for (auto q : Box(90, 90, 110, 110))
    if (std::hypot(q.first - 100, q.second - 100) <= 9.4) {
      EXPECT_TRUE(p.count(q)) << q.first << "," << q.second;
    }
  EXPECT_EQ(ElementRect(kId), Rect(90, 90, 110, 110));
}

TEST_F(FillTest, FilledCircleRadiusZeroRecordsItsPoint) {
  fillcircleExEle(kId, 30, 40, 0, RED, LAYER1);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  // Nothing is painted, yet the point is entered both as a dirty area and for the element.
  EXPECT_EQ(CurrentDirty(), std::vector<GFX_RECT_T>{Rect(30, 40, 30, 40)});
  EXPECT_EQ(ElementRect(kId), Rect(30, 40, 30, 40));
}

// The disc would cover rows -7 to 13. The part above the screen is not cut off but lands on row 0.
TEST_F(FillTest, FilledCircleAboveRowZeroIsSqueezedOntoIt) {
  fillcircleExEle(kId, 50, 3, 10, RED, LAYER1);
  const PixelSet p = Painted(Layer1Buffer);
  for (S32 x = 42; x <= 58; ++x) EXPECT_TRUE(p.count({x, 0})) << x;
  EXPECT_TRUE(p.count({50, 13}));
  EXPECT_FALSE(p.count({50, 14}));
}

TEST_F(FillTest, EllipseWithEqualRadiiMatchesTheFilledCircle) {
  // Drawn without an element id, so the rectangle read for kId below belongs to the ellipse alone.
  fillcircleExEle(ELEMENTID_INVALID, 100, 100, 12, RED, LAYER1);
  fillellipseExEle(kId, 100, 100, 0, 12, 12, RED, LAYER2);
  const PixelSet c = Painted(Layer1Buffer), e = Painted(Layer2Buffer);
  size_t differ = 0;
  // Walks through the pixels that only one of the two shapes has. They must lie more than 11 from
  // the centre of a shape with radius 12, and there may be 16 of them at most.
  for (auto q : Union(c, e))
    if (c.count(q) != e.count(q)) {
      ++differ;
      const double d = std::hypot(q.first - 100, q.second - 100);
      EXPECT_GT(d, 11.0) << "only edge pixels may differ: " << q.first << "," << q.second;
    }
  EXPECT_LE(differ, 16u);
  const GFX_RECT_T r = ElementRect(kId);
  EXPECT_NEAR(r.Left, 88, 1);
  EXPECT_NEAR(r.Right, 112, 1);
  EXPECT_NEAR(r.Top, 88, 1);
  EXPECT_NEAR(r.Bottom, 112, 1);
}

// An odd number of quarter turns swaps the half axes and an even number restores them. Negative
// angles and a full turn follow the same rule, so -90 and 270 give the same extent.
TEST_F(FillTest, EllipseTurnedByThetaSwapsItsAxes) {
  struct Case {
    S32 theta;
    S32 halfW, halfH;
  } cases[] = {{0, 20, 6}, {90, 6, 20}, {180, 20, 6}, {-90, 6, 20}, {270, 6, 20}, {-180, 20, 6}, {360, 20, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.theta);
    ResetLayers(W, H);
    fillellipseExEle(kId, 150, 100, c.theta, 20, 6, RED, LAYER1);
    // The starting values lie beyond the screen on the wrong side, so the first painted pixel
    // replaces them; if nothing is painted they stay and the checks fail.
    S32 l = 1000, t = 1000, r = -1, b = -1;
    for (auto [x, y] : Painted(Layer1Buffer)) {
      l = std::min(l, x);
      r = std::max(r, x);
      t = std::min(t, y);
      b = std::max(b, y);
    }
    EXPECT_NEAR(l, 150 - c.halfW, 1);
    EXPECT_NEAR(r, 150 + c.halfW, 1);
    EXPECT_NEAR(t, 100 - c.halfH, 1);
    EXPECT_NEAR(b, 100 + c.halfH, 1);
  }
}

TEST_F(FillTest, EllipseTurnedCounterClockwise) {
  // At 45 degrees a long ellipse lies from the lower left to the upper right.
  fillellipseExEle(kId, 150, 100, 45, 30, 3, RED, LAYER1);
  const PixelSet p = Painted(Layer1Buffer);
  // Rows grow downwards, so (165, 85) is 15 right and 15 up. It is 21 pixels from the centre along
  // the long axis of 30, while (165, 115) is as far out along the short axis of 3.
  EXPECT_TRUE(p.count({165, 85}));
  EXPECT_TRUE(p.count({135, 115}));
  EXPECT_FALSE(p.count({165, 115}));
  EXPECT_FALSE(p.count({135, 85}));
}

// Unlike the filled circle of radius 0, which still records its point, these calls leave no dirty
// area.
TEST_F(FillTest, EllipseWithARadiusOfZeroDrawsNothing) {
  fillellipseExEle(kId, 50, 50, 30, 0, 10, RED, LAYER1);
  fillellipseExEle(kId, 50, 50, 30, 10, 0, RED, LAYER1);
  fillellipseExEle(kId, 50, 50, 0, 0, 0, RED, LAYER1);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  EXPECT_TRUE(CurrentDirty().empty());
}

// Only the centre moves, to (0, 0), while the radii stay. What can be seen is the lower right
// quarter, reaching column 10 and row 5.
TEST_F(FillTest, EllipseWithANegativeCentreMovesOntoTheEdge) {
  fillellipseExEle(kId, -40, -40, 0, 10, 5, RED, LAYER1);
  const PixelSet p = Painted(Layer1Buffer);
  EXPECT_TRUE(p.count({0, 0}));
  EXPECT_TRUE(p.count({10, 0}));
  EXPECT_TRUE(p.count({0, 5}));
  EXPECT_FALSE(p.count({0, 6}));
}

// Draws one arc about (100, 100) on cleared layers and returns its pixels. The angles come first
// here, while gfDrawArcExEle takes the radius before them. Since the layers are reset inside, two
// calls can be compared directly.
PixelSet Arc(float start, float end, U32 radius, U32 width) {
  ResetLayers(320, 240);
  gfDrawArcExEle(7, 100, 100, radius, start, end, width, RED, LAYER1);
  return Painted(Layer1Buffer);
}

// Angle 0 points right, 90 points up, and angles grow counter-clockwise. As rows grow downwards,
// the quarter from 90 to 180 has both x and y below the centre, which gives the signs -1, -1. The
// arc from 270 to 0 has an end smaller than its start and runs on through zero.
TEST_F(FillTest, ArcQuarters) {
  struct Case {
    float start, end;
    int sx, sy;   // the quarter's signs of x - xc and y - yc
    std::pair<int, int> ends[2];
  } cases[] = {
      {90, 180, -1, -1, {{100, 90}, {90, 100}}},
      {270, 0, 1, 1, {{100, 110}, {110, 100}}},
      {0, 90, 1, -1, {{110, 100}, {100, 90}}},
      {180, 270, -1, 1, {{90, 100}, {100, 110}}},
      {-270, -180, -1, -1, {{100, 90}, {90, 100}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    const PixelSet p = Arc(c.start, c.end, 10, 1);
    ASSERT_GE(p.size(), 12u);
    for (auto [x, y] : p) {
      EXPECT_GE((x - 100) * c.sx, 0) << x << "," << y;
      EXPECT_GE((y - 100) * c.sy, 0) << x << "," << y;
    }
    EXPECT_TRUE(p.count(c.ends[0]));
    EXPECT_TRUE(p.count(c.ends[1]));
    ExpectWithinRing(p, 100, 100, 9.0, 10.6);
  }
}

TEST_F(FillTest, ArcFromZeroTo360IsOnlyThePointAtThreeOClock) {
  // An end of 360 counts as 0, so start and end coincide and a single point remains. This call
  // does not give a full circle.
  EXPECT_EQ(Arc(0, 360, 10, 1), PixelSet({{110, 100}}));
}

TEST_F(FillTest, ArcWrappingThroughZeroCoversTheRest) {
  const PixelSet p = Arc(300, 60, 10, 1);
  EXPECT_TRUE(p.count({110, 100}));
  EXPECT_FALSE(p.count({90, 100}));
  // From 10 up through 360 to 0 leaves out only the 10 degrees just above three o'clock.
  const PixelSet most = Arc(10, 0, 10, 1);
  EXPECT_TRUE(most.count({90, 100}) && most.count({100, 90}) && most.count({100, 110}));
}

TEST_F(FillTest, ArcRings) {
  // The width grows inwards: radius 10 and width 3 give rings of radius 10, 9 and 8, so column 107
  // stays empty.
  PixelSet p = Arc(0, 90, 10, 3);
  ExpectWithinRing(p, 100, 100, 7.0, 10.6);
  EXPECT_TRUE(p.count({108, 100}) && p.count({109, 100}) && p.count({110, 100}));
  EXPECT_FALSE(p.count({107, 100}));

  p = Arc(0, 90, 2, 5);   // the radius grows to the width: rings 5 down to 1
  EXPECT_TRUE(p.count({105, 100}) && p.count({101, 100}));
  EXPECT_FALSE(p.count({106, 100}) || p.count({100, 100}));

  p = Arc(0, 90, 10, 0);
  EXPECT_TRUE(p.empty());
  // Arc has just reset the layers, so this list belongs to the arc of width 0 alone.
  EXPECT_TRUE(CurrentDirty().empty());
}

TEST_F(FillTest, ArcSkipsPointsOutsideAndRecordsWhatItDrew) {
  ResetLayers(W, H);
  // Half of this lower arc has negative columns. Those points are skipped and not pushed onto
  // column 0, so a quarter is left that reaches column 10 and row 10.
  gfDrawArcExEle(kId, 0, 0, 10, 180, 0, 1, RED, LAYER1);   // the lower half about the corner
  const PixelSet p = Painted(Layer1Buffer);
  ASSERT_FALSE(p.empty());
  S32 r = 0, b = 0;
  for (auto [x, y] : p) {
    r = std::max(r, x);
    b = std::max(b, y);
  }
  EXPECT_EQ(r, 10);
  EXPECT_EQ(b, 10);
  EXPECT_EQ(ElementRect(kId), Rect(0, 0, 10, 10));
}

// The first four shapes are 2 by 2 pixels side by side, so together they must fill one box of 8 by
// 2. The outline qualifies because a rectangle that small is all border.
TEST_F(FillTest, UntrackedWrappersDraw) {
  blockfillEx(0, 0, 1, 1, RED, 100, LAYER1);
  const GFX_RECT_T r = {2, 0, 3, 1};
  blockfillRect(&r, RED, 100, LAYER1);
  drawrectangle(4, 0, 2, 2, RED, LAYER1);
  rectangleEx(6, 0, 7, 1, NORMAL, SOLID, RED, 100, LAYER1);
  EXPECT_EQ(Painted(Layer1Buffer), Box(0, 0, 7, 1));
  circleEx(50, 50, 3, RED, LAYER2);
  fillcircleEx(80, 50, 3, RED, LAYER2);
  gfDrawArcEx(110, 50, 3, 0, 180, 1, RED, LAYER2);
  EXPECT_TRUE(Painted(Layer2Buffer).count({53, 50}));
  EXPECT_TRUE(Painted(Layer2Buffer).count({80, 50}));
  // The arc from 0 to 180 is the upper half, with its top 3 rows above the centre.
  EXPECT_TRUE(Painted(Layer2Buffer).count({110, 47}));
}

}  // namespace

namespace {

TEST_F(FillTest, FarAndInvalidAnglesEndPromptly) {
  // Angles far out or not numbers are reduced or taken as 0; drawing ends.
  const float odd[] = {1e30f, -1e30f, NAN, INFINITY, 720.0f + 90.0f};
  // The loop checks no pixels; what counts is that each call returns. Each odd value is tried as
  // the start and as the end of an arc.
  for (float a : odd) {
    SCOPED_TRACE(a);
    ResetLayers(W, H);
    gfDrawArcExEle(kId, 100, 100, 10, a, 90, 1, RED, LAYER1);
    gfDrawArcExEle(kId, 100, 100, 10, 0, a, 1, RED, LAYER1);
  }
  // 810 degrees is two full turns and 90, so both arcs must be the same pixel for pixel.
  EXPECT_EQ(Arc(720 + 90, 180, 10, 1), Arc(90, 180, 10, 1));
  ResetLayers(W, H);
  fillellipseExEle(kId, 150, 100, 2147483647, 20, 6, RED, LAYER1);
  // The lowest 32-bit value is written as a difference because 2147483648 does not fit an int. It
  // has no positive counterpart, so it also tries any change of sign in the angle's handling.
  fillellipseExEle(kId, 150, 100, -2147483647 - 1, 20, 6, RED, LAYER1);
  ResetLayers(W, H);
  // A thousand full turns plus 90 must give just the picture that 90 gives.
  fillellipseExEle(kId, 150, 100, 360 * 1000 + 90, 20, 6, RED, LAYER1);
  const PixelSet turned = Painted(Layer1Buffer);
  ResetLayers(W, H);
  fillellipseExEle(kId, 150, 100, 90, 20, 6, RED, LAYER1);
  EXPECT_EQ(turned, Painted(Layer1Buffer));
}

}  // namespace
