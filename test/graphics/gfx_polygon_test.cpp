// Vertices, the anti-aliased polygon fill, outline and line.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx_fixture.h"
#include "graphics/gfx_polygon.h"

namespace {

// Checks the vertex helpers as plain arithmetic and then the polygon fill, outline and line
// through the pixels they leave. Anti-aliased edges have no simple exact pixel set, so the drawing
// tests look at points well inside or outside a shape, count partly coloured pixels, or compute a
// blend with AaBlend. Recorded boxes are exact and wider than the shape, with margins that differ
// between the drawing routines.
class PolygonTest : public GfxTest {};

TEST_F(PolygonTest, ConvexShapeTest) {
  // Fewer than three points count as convex. A repeated point makes the answer FALSE even though
  // the outline is still a square, so callers must drop duplicates to get TRUE.
  struct Case {
    const char *what;
    std::vector<VERTEX_T> points;
    BOOL expected;
  } cases[] = {
      {"no points", {}, TRUE},
      {"one point", {{1, 1}}, TRUE},
      {"two points", {{1, 1}, {5, 5}}, TRUE},
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, TRUE},
      {"triangle", {{0, 0}, {10, 0}, {5, 8}}, TRUE},
      {"needle", {{100, 98}, {160, 100}, {100, 102}, {90, 100}}, TRUE},
      {"arrow-shaped hexagon", {{0, 0}, {10, 5}, {0, 10}, {4, 5}, {-1, 12}, {-1, -2}}, FALSE},
      {"concave notch", {{0, 0}, {10, 0}, {5, 3}, {10, 10}, {0, 10}}, FALSE},
      {"two equal consecutive points", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}, FALSE},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VertexIsValidConvexShape((U32)c.points.size(), c.points.data()), c.expected);
  }
}

TEST_F(PolygonTest, RotationTurnsClockwiseOnTheScreen) {
  // y grows downwards, so a positive quarter turn takes (10, 0) to (0, 10). The fourth angle adds
  // two full turns and must give the same result as the quarter turn alone.
  struct Case {
    S32 cx, cy;
    float angle;
    VERTEX_T in, out;
  } cases[] = {
      {0, 0, 1.5707964f, {10, 0}, {0, 10}},
      {0, 0, -1.5707964f, {10, 0}, {0, -10}},
      {0, 0, 3.1415927f, {10, 0}, {-10, 0}},
      {0, 0, 4 * 3.1415927f + 1.5707964f, {10, 0}, {0, 10}},
      {100, 50, 1.5707964f, {110, 50}, {100, 60}},
      {100, 50, 0.0f, {123.5f, 7.25f}, {123.5f, 7.25f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    VERTEX_T v[2] = {c.in, c.in};
    // Source and target are the same array, so the old x must still be available when the new y is
    // worked out. Two equal vertices show that the second is handled like the first.
    VertexRotateRad(c.cx, c.cy, c.angle, 2, v, v);   // in place
    for (const VERTEX_T &r : v) {
      EXPECT_NEAR(r.x, c.out.x, 1e-3);
      EXPECT_NEAR(r.y, c.out.y, 1e-3);
    }
  }
  VERTEX_T src = {10, 0}, dst = {0, 0};
  VertexRotateDeg(0, 0, 90.0f, 1, &src, &dst);
  EXPECT_NEAR(dst.x, 0, 1e-3);
  EXPECT_NEAR(dst.y, 10, 1e-3);
  EXPECT_EQ(src.x, 10) << "the source is left alone";
}

TEST_F(PolygonTest, TranslateAndScale) {
  VERTEX_T v[2] = {{1.5f, 2}, {-3, 4}};
  VertexTranslate(10, -1, 2, v, v);
  EXPECT_FLOAT_EQ(v[0].x, 11.5f);
  EXPECT_FLOAT_EQ(v[0].y, 1);
  EXPECT_FLOAT_EQ(v[1].x, 7);
  VERTEX_T s[2];
  // Scaling starts from the moved points: 11.5 * 2 = 23, 1 * 0.5 = 0.5, and for the second point 3
  // * 0.5 = 1.5.
  VertexScale(2, 0.5f, 2, v, s);
  EXPECT_FLOAT_EQ(s[0].x, 23);
  EXPECT_FLOAT_EQ(s[0].y, 0.5f);
  EXPECT_FLOAT_EQ(s[1].y, 1.5f);
}

TEST_F(PolygonTest, VertexFillFillsTheWidenedBox) {
  VERTEX_T v[3] = {{10.7f, 20.2f}, {15, 25}, {12, 22}};
  VertexFillEle(kId, 3, v, RED, 100, LAYER1);
  // The corners are cut to whole pixels and widened by 2: 10.7 becomes 10 and then 8, while 15 and
  // 25 become 17 and 27.
  EXPECT_EQ(Painted(Layer1Buffer), Box(8, 18, 17, 27));
  ResetLayers(W, H);
  VERTEX_T edge[2] = {{0, 5}, {10, 10}};   // a coordinate of 0: nothing
  VertexFillEle(kId, 2, edge, RED, 100, LAYER1);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
}

TEST_F(PolygonTest, OpacityZeroRecordsTheWidenedBox) {
  VERTEX_T v[3] = {{10, 20}, {30, 20}, {20, 40}};
  PolyFillAAEle(kId, 3, v, RED, 0, LAYER1);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  // The polygon's margin is 2 at the left and top but 4 at the right and bottom: 10 - 2, 20 - 2,
  // 30 + 4, 40 + 4.
  EXPECT_EQ(CurrentDirty(), std::vector<GFX_RECT_T>{Rect(8, 18, 34, 44)});
  EXPECT_EQ(ElementRect(kId), Rect(8, 18, 34, 44));
}

TEST_F(PolygonTest, FilledSquareHasASolidInside) {
  VERTEX_T v[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  PolyFillAAEle(kId, 4, v, RED, 100, LAYER1);
  // Rows and columns 10 and 20 are left out because they carry the soft edge.
  for (auto [x, y] : Box(11, 11, 19, 19)) EXPECT_EQ(L1(x, y), RED) << x << "," << y;
  // Nothing is drawn far from the square.
  for (auto [x, y] : Painted(Layer1Buffer)) {
    EXPECT_GE(x, 8);
    EXPECT_LE(x, 22);
    EXPECT_GE(y, 8);
    EXPECT_LE(y, 22);
  }
}

// The blend of the edge routine: out = s - floor((65536 - w)(s - d) / 65536)
// per colour part.
U16 AaBlend(U16 s, U16 d, S64 w) {
  auto part = [w](S64 sp, S64 dp) {
    // w is the share of s out of 65536: the full value gives s and 0 gives d.
    const S64 num = (65536 - w) * (sp - dp);
    S64 q = num / 65536;
    // Integer division rounds towards zero, so a negative remainder needs one step down to reach
    // the floor. With s 0, d 31 and w 32768 the quotient is -15.5, q becomes -16 and the part 16.
    if (num % 65536 != 0 && num < 0) --q;
    return sp - q;
  };
  return (U16)((part(RGB_GET_RED(s), RGB_GET_RED(d)) << 11) | (part(RGB_GET_GREEN(s), RGB_GET_GREEN(d)) << 5) |
               part(RGB_GET_BLUE(s), RGB_GET_BLUE(d)));
}

TEST_F(PolygonTest, HalfOpacityBlendsTheInsideWithTheEdgeRule) {
  FillLayer(Layer1Buffer, BLUE);
  VERTEX_T v[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  PolyFillAAEle(kId, 4, v, YELLOW, 50, LAYER1);
  EXPECT_EQ(L1(15, 15), AaBlend(YELLOW, BLUE, 32768));
  // These two guard the comparison above: they fail if the expected blend happens to equal one of
  // its inputs.
  EXPECT_NE(L1(15, 15), BLUE);
  EXPECT_NE(L1(15, 15), YELLOW);
}

TEST_F(PolygonTest, SlantedEdgeHasASoftFringe) {
  // A needle-like triangle; the pixels just outside its long edges take
  // part of the colour.
  VERTEX_T v[3] = {{20.0f, 30.3f}, {120.0f, 40.6f}, {20.0f, 50.9f}};
  PolyFillAAEle(kId, 3, v, WHITE_TEXT, 100, LAYER1);
  int partial = 0;
  for (auto [x, y] : Painted(Layer1Buffer))
    if (L1(x, y) != WHITE_TEXT) ++partial;
  // Each long edge is about 100 pixels wide, so 50 is a loose bound that does not tie the test to
  // exact edge weights.
  EXPECT_GT(partial, 50) << "a fringe along both long edges";
  EXPECT_EQ(L1(50, 40), WHITE_TEXT);
}

TEST_F(PolygonTest, FringeOnTransparentLayer2MixesWithLayer1) {
  FillLayer(Layer1Buffer, BLUE);
  FillLayer(Layer2Buffer, 0xFFFF);
  VERTEX_T v[3] = {{20.0f, 30.3f}, {120.0f, 40.6f}, {20.0f, 50.9f}};
  PolyFillAAEle(kId, 3, v, RED, 100, LAYER2);
  int mixed = 0;
  for (auto [x, y] : Painted(Layer2Buffer, 0xFFFF)) {
    const U16 p = L2(x, y);
    if (p == RED) continue;
    ++mixed;
    // 0x07E0 masks the green bits. Mixing with the transparent value 0xFFFF itself, instead of the
    // blue below, would bring green in.
    EXPECT_EQ(p & 0x07E0, 0) << "no green from nowhere at " << x << "," << y;
    EXPECT_NE(p & 0x001F, 0) << "blue from layer 1 at " << x << "," << y;
  }
  EXPECT_GT(mixed, 50);
}

TEST_F(PolygonTest, ConcavePolygonFillsItsNotch) {
  // A "U": the notch between x 14 and 26 above row 30 is filled too.
  VERTEX_T v[8] = {{10, 10}, {14, 10}, {14, 30}, {26, 30}, {26, 10}, {30, 10}, {30, 40}, {10, 40}};
  PolyFillAAEle(kId, 8, v, RED, 100, LAYER1);
  // (20, 15) lies in the notch, outside the outline, and is still expected in full colour. Concave
  // shapes therefore cannot be drawn exactly with one fill.
  EXPECT_EQ(L1(20, 15), RED);
  EXPECT_EQ(L1(20, 35), RED);
}

TEST_F(PolygonTest, EdgesAboveRowZeroAndPastTheScreen) {
  VERTEX_T v[3] = {{10, -20}, {30, 20}, {0, 20}};
  PolyFillAAEle(kId, 3, v, RED, 100, LAYER1);
  EXPECT_EQ(L1(15, 10), RED);
  EXPECT_EQ(L1(15, 19), RED);
  // The top is clamped from -20 to 0 before the margin is taken off, which gives -2. The larger
  // triangle below shows the same at the far side: 319 + 4 and 479 + 4.
  EXPECT_EQ(ElementRect(kId), Rect(-2, -2, 34, 24));

  ResetLayers(W, H);
  VERTEX_T big[3] = {{-5000, -5000}, {5000, 300}, {-5000, 5000}};
  PolyFillAAEle(kId, 3, big, GREEN, 100, LAYER2);
  EXPECT_EQ(L2(0, 240), GREEN);
  EXPECT_EQ(L2(100, 240), GREEN);
  EXPECT_EQ(ElementRect(kId), Rect(-2, -2, 323, 483));

  ResetLayers(W, H);
  VERTEX_T wild[3] = {{NAN, 1e30f}, {-1e30f, INFINITY}, {3, 4}};
  PolyFillAAEle(kId, 3, wild, GREEN, 100, LAYER2);   // must not crash
  PolyStrokeAAEle(kId, 3, wild, GREEN, 100, LAYER2);
}

TEST_F(PolygonTest, StrokeOutlinesWithoutFilling) {
  VERTEX_T v[4] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
  PolyStrokeAAEle(kId, 4, v, RED, 100, LAYER1);
  EXPECT_EQ(L1(25, 10), RED);
  EXPECT_EQ(L1(40, 25), RED);
  EXPECT_EQ(L1(25, 25), 0) << "the inside stays";
  EXPECT_EQ(ElementRect(kId), Rect(8, 8, 44, 44));
}

TEST_F(PolygonTest, AntiAliasedLine) {
  LineAAEle(kId, 10, 10, 50, 10, RED, 100, LAYER1);
  EXPECT_EQ(L1(30, 10), RED);
  EXPECT_EQ(L1(50, 10), RED);
  EXPECT_EQ(L1(10, 10), AaBlend(RED, 0, 32768)) << "the first end at half weight";
  // The line has smaller margins than the polygon: 1 at the left and top, 2 at the right and
  // bottom.
  EXPECT_EQ(ElementRect(kId), Rect(9, 9, 52, 12));
  ResetLayers(W, H);
  LineAAEle(kId, 10, 10, 50, 10, RED, 0, LAYER1);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  EXPECT_EQ(CurrentDirty().size(), 1u);
}

TEST_F(PolygonTest, UntrackedFillDraws) {
  VERTEX_T v[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  PolyFillAA(4, v, RED, 100, LAYER1);
  EXPECT_EQ(L1(15, 15), RED);
}

}  // namespace

namespace {

TEST_F(PolygonTest, FarAndInvalidRotationAnglesEndPromptly) {
  // At 1e30 taking off one full turn leaves a float unchanged, so reducing the angle by repeated
  // subtraction would never end. Only a finite result is required here.
  for (float a : {1e30f, -1e30f, NAN, INFINITY}) {
    VERTEX_T v = {10, 0};
    VertexRotateRad(0, 0, a, 1, &v, &v);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << a;
  }
  VERTEX_T v = {10, 0};
  VertexRotateRad(0, 0, 1.5707964f + 2 * 6.2831855f * 1000, 1, &v, &v);
  // After 2000 full turns the angle is near 12568, where neighbouring floats are about 0.001
  // apart. At radius 10 that costs several thousandths, hence the wider tolerance.
  EXPECT_NEAR(v.x, 0, 0.01);
  EXPECT_NEAR(v.y, 10, 0.01);
}

}  // namespace
