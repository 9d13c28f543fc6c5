// The older drawing interface: its setters and the calls that draw with the
// current settings.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx_fixture.h"
#include "graphics/gfx_legacy.h"

namespace {

// Exercises drawing calls that mostly take no colour, layer, style or alpha argument and read
// global settings instead. Each drawing test sets those globals through the setters, draws, and
// compares the pixels in the two layer buffers; calls ending in Ele are also checked by the box
// recorded for kId. The globals outlive a test, so the fixture gives the ones drawing depends on
// known values before and after each test. Within a test a setting stays in force until it is
// changed, even across ResetLayers.
class LegacyTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // The settings as the program starts with them.
    gucColor = BLACK;
    gucColor2 = LIGHT_GRAY;
    guiBackgroundColour = 0xFFFF;
    guiLayer = LAYER2;
    gucLineStyle = SOLID;
    gucThickness = NORMAL;
    guiAlphaControl = ALPHA_OVERWRITE;
  }
  void TearDown() override { SetUp(); }
};

TEST_F(LegacyTest, Setters) {
  struct ColourCase {
    // 0 and 1 both become BLACK and 2 becomes DARK_GRAY; the samples from 3 up are stored
    // unchanged as colour values.
    U16 in, out;
  } colours[] = {{0, BLACK}, {1, BLACK}, {2, DARK_GRAY}, {3, 3}, {RED, RED}, {0xFFFF, 0xFFFF}};
  for (const ColourCase &c : colours) {
    vSetColor(c.in);
    EXPECT_EQ(gucColor, c.out) << c.in;
  }
  struct LayerCase {
    int in;
    // Values outside the enum still end on a real layer: 0 gives LAYER1, while 3 and 7 give
    // LAYER2.
    LAYER_T out;
  } layers[] = {{0, LAYER1}, {1, LAYER1}, {2, LAYER2}, {3, LAYER2}, {7, LAYER2}};
  for (const LayerCase &c : layers) {
    vSetLayer((LAYER_T)c.in);
    EXPECT_EQ(guiLayer, c.out) << c.in;
  }
  // The two arguments are judged separately: an unknown value leaves its own setting alone while
  // the other one still takes effect.
  _setlinestyle(DOTTED, THICK);
  EXPECT_EQ(gucLineStyle, DOTTED);
  EXPECT_EQ(gucThickness, THICK);
  _setlinestyle(SOLID, (THICKNESS_T)2);   // the thickness is kept
  EXPECT_EQ(gucLineStyle, SOLID);
  EXPECT_EQ(gucThickness, THICK);
  _setlinestyle((LINESTYLE_T)2, VERY_THICK);   // the style is kept
  EXPECT_EQ(gucLineStyle, SOLID);
  EXPECT_EQ(gucThickness, VERY_THICK);
  _setlinestyle(DOTTED, NOCHANGE);
  EXPECT_EQ(gucThickness, VERY_THICK);

  vAlphaControl(ALPHA_INVARIANT);
  EXPECT_EQ(guiAlphaControl, ALPHA_INVARIANT);
  // Unlike the line style, an unknown alpha mode is not ignored but falls back to ALPHA_OVERWRITE.
  // ALPHA_INVARIANT is set first so that falling back can be told from keeping the old value.
  vAlphaControl((ALPHACONTROL_T)5);
  EXPECT_EQ(guiAlphaControl, ALPHA_OVERWRITE);

  vSetTextColour(2);
  EXPECT_EQ(gucFontColor, 2);
  // 2 is the largest text colour accepted here; 3 leaves the setting as it was. The fill pattern
  // behaves the same way between 6 and 7.
  vSetTextColour(3);
  EXPECT_EQ(gucFontColor, 2);
  _setfillstyle(6);
  EXPECT_EQ(gucFillPattern, 6);
  _setfillstyle(7);
  EXPECT_EQ(gucFillPattern, 6);
  vSetColour2(CYAN);
  EXPECT_EQ(gucColor2, CYAN);
  vSetBackgroundColour(NAVY);
  EXPECT_EQ(guiBackgroundColour, NAVY);
  vSetTextSpacing(4);
  vSetTextJustify(2);
  vSetNumJustify(1);
  vSetNumSpacing(9);
  EXPECT_EQ(gucLetterSpacing, 4);
  EXPECT_EQ(gucTextJust, 2);
  EXPECT_EQ(gucNumJust, 1);
  EXPECT_EQ(gucNumSpacing, 9);
}

TEST_F(LegacyTest, BlockfillInTheCurrentColourAndLayer) {
  // The green ground makes the black box visible: Painted is given GREEN as the background and
  // returns the pixels that differ from it.
  FillLayer(Layer2Buffer, GREEN);
  vSetColor(1);
  blockfill(0, 0, 9, 9);
  EXPECT_EQ(Painted(Layer2Buffer, GREEN), Box(0, 0, 9, 9));
  EXPECT_EQ(L2(5, 5), BLACK);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  // Boxes recorded while drawing can be read as previous ones only after the flip. The untracked
  // call must have left none under ELEMENTID_INVALID.
  ElementFlip();
  GFX_RECT_T r;
  EXPECT_FALSE(ElementGetPrevRect(ELEMENTID_INVALID, &r));

  vSetLayer(LAYER1);
  vSetColor(RED);
  blockfillEle(kId, 20, 20, 21, 21);
  EXPECT_EQ(Painted(Layer1Buffer), Box(20, 20, 21, 21));
  EXPECT_EQ(ElementRect(kId), Rect(20, 20, 21, 21));
}

TEST_F(LegacyTest, BlockclearFormsUseTheBackgroundOrTheirOwnColour) {
  vSetLayer(LAYER1);
  vSetBackgroundColour(BLUE);
  // Each form paints one pixel of its own, x 0 to 5 in row 0, so the x printed on failure tells
  // which form went wrong.
  blockclear(0, 0, 0, 0);
  _blockclear(1, 0, 1, 0);
  blockclear2(2, 0, 2, 0);
  blockclearEle(kId, 3, 0, 3, 0);
  _blockclearEle(kId, 4, 0, 4, 0);
  blockclear2Ele(kId, 5, 0, 5, 0);
  for (S32 x = 0; x <= 5; ++x) EXPECT_EQ(L1(x, 0), BLUE) << x;
  // The Ex forms must follow their arguments, RED on layer 2, although the current settings are
  // still BLUE and LAYER1.
  _blockclearEx(0, 1, 0, 1, RED, LAYER2);
  blockclear2Ex(1, 1, 1, 1, RED, LAYER2);
  _blockclearExEle(kId, 2, 1, 2, 1, RED, LAYER2);
  blockclear2ExEle(kId, 3, 1, 3, 1, RED, LAYER2);
  for (S32 x = 0; x <= 3; ++x) EXPECT_EQ(L2(x, 1), RED) << x;
  // The box joins the tracked calls on both layers: x 3 to 5 in row 0 and x 2 to 3 in row 1.
  EXPECT_EQ(ElementRect(kId), Rect(2, 0, 5, 1));
}

TEST_F(LegacyTest, LinesUseTheCurrentStyleThicknessColourAndLayer) {
  vSetLayer(LAYER1);
  vSetColor(YELLOW);
  _setlinestyle(DOTTED, THICK);
  hline(0, 10, 4);
  // DOTTED keeps the even columns 0, 2 and 4, and THICK spreads row 10 over rows 9 to 11.
  EXPECT_EQ(Painted(Layer1Buffer), Union(Union(Box(0, 9, 0, 11), Box(2, 9, 2, 11)), Box(4, 9, 4, 11)));
  ResetLayers(W, H);
  _setlinestyle(SOLID, NORMAL);
  vline(7, 3, 5);
  line(10, 10, 12, 12);
  rectangle(20, 20, 22, 22);
  PixelSet expected = Box(7, 3, 7, 5);
  expected = Union(expected, PixelSet{{10, 10}, {11, 11}, {12, 12}});
  expected = Union(expected, Union(Box(20, 20, 22, 20), Box(20, 22, 22, 22)));
  expected = Union(expected, PixelSet{{20, 21}, {22, 21}});
  EXPECT_EQ(Painted(Layer1Buffer), expected);
  hlineEle(kId, 50, 50, 55);
  vlineEle(kId, 50, 51, 52);
  lineEle(kId, 60, 60, 61, 61);
  rectangleEle(kId, 70, 70, 71, 71);
  EXPECT_EQ(ElementRect(kId), Rect(50, 50, 71, 71));
}

TEST_F(LegacyTest, RoundShapesUseTheCurrentColourAndLayer) {
  vSetColor(RED);
  circle(50, 50, 5);
  fillcircle(100, 50, 5);
  fillellipse(150, 50, 0, 6, 3);
  gfDrawArc(200, 50, 5, 0, 90, 2);
  EXPECT_EQ(L2(55, 50), RED);
  EXPECT_EQ(L2(100, 50), RED);
  EXPECT_EQ(L2(150, 50), RED);
  EXPECT_EQ(L2(205, 50), RED);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  circleEle(kId, 50, 150, 5);
  fillcircleEle(kId, 100, 150, 5);
  fillellipseEle(kId, 150, 150, 0, 6, 3);
  gfDrawArcEle(kId, 200, 150, 5, 0, 90, 1);
  // The box spans all four shapes: 50 - 5 = 45 on the left, 200 + 5 = 205 on the right, and 150 -
  // 5 to 150 + 5 in height.
  EXPECT_EQ(ElementRect(kId), Rect(45, 145, 205, 155));
}

TEST_F(LegacyTest, ShadowBoxes) {
  vSetLayer(LAYER1);
  vSetColor(RED);      // shadow
  vSetColour2(GREEN);  // box
  shadow_box(10, 10, 30, 20);
  EXPECT_EQ(L1(15, 15), GREEN);
  EXPECT_EQ(L1(30, 20), RED);
  ResetLayers(W, H);

  // Everything is set again so that the second half does not depend on what shadow_box leaves
  // behind.
  vSetColor(RED);
  vSetColour2(GREEN);
  vSetBackgroundColour(BLUE);
  vSetLayer(LAYER1);
  _shadow_box(10, 10, 30, 20);
  EXPECT_EQ(L1(30, 20), RED) << "shadow in the colour at the call";
  EXPECT_EQ(L1(15, 15), BLUE) << "box cleared on layer 1";
  EXPECT_EQ(L2(15, 15), BLUE) << "and on layer 2";
  EXPECT_EQ(L2(10, 10), GREEN) << "outline in the second colour on layer 2";
  // _shadow_box changes the globals for its caller: afterwards layer 2 is current and the second
  // colour has become the drawing colour.
  EXPECT_EQ(guiLayer, LAYER2);
  EXPECT_EQ(gucColor, GREEN);
}

TEST_F(LegacyTest, ImagesUseTheCurrentAlphaControl) {
  // A header for a picture 2 wide and 1 high, then its pixels: the transparent value 0xFFFF and
  // RED.
  BITMAPA_IMAGE<2, 1> img = {{0, {0, 0, 0}, 2, 1}, {0xFFFF, RED}};
  FillLayer(Layer2Buffer, GREEN);
  FillLayer(Layer1Buffer, GREEN);
  outimage(0, 0, &img);   // overwrite at start: the transparent pixel is copied
  EXPECT_EQ(L2(0, 0), 0xFFFF);
  EXPECT_EQ(L2(1, 0), RED);
  vAlphaControl(ALPHA_INVARIANT);
  outimageEle(kId, 0, 1, &img);
  EXPECT_EQ(L2(0, 1), GREEN);
  drawPicture(&img, 0, 2, LAYER1);
  drawPictureEle(kId, &img, 0, 3, LAYER1);
  EXPECT_EQ(L1(0, 2), GREEN);
  EXPECT_EQ(L1(1, 3), RED);
  const GFX_POINT_T o = {0, 0}, at = {10, 10};
  GFX_RECT_T box;
  // At angle 0 the picture's origin lands on (10, 10), so its red pixel (1, 0) must appear at (11,
  // 10).
  outimagerotate(&o, &img, 0, &at, &box);
  EXPECT_EQ(L2(11, 10), RED);
  drawPictureRotate(0, &img, &o, LAYER1, &at, nullptr);
  EXPECT_EQ(L1(11, 10), RED);
  outimagerotateEle(kId, &o, &img, 0, &at, nullptr);
  drawPictureRotateEle(kId, 0, &img, &o, LAYER1, &at, nullptr);
  // Left is 0 although only the skipped transparent pixel lies in that column: the box covers the
  // whole picture, not just the stored pixels.
  EXPECT_EQ(ElementRect(kId), Rect(0, 1, 11, 10));
}

TEST_F(LegacyTest, BlankerAfterStart) {
  vLcdBlanker();
  for (S32 y : {0, 239})
    for (S32 x : {0, 319}) {
      EXPECT_EQ(L1(x, y), 0xFFFF);
      EXPECT_EQ(L2(x, y), 0xFFFF);
    }
  EXPECT_EQ(L2(0, 240), 0) << "the off-screen rows stay";
  // At the start the background is 0xFFFF too, so both layers look alike. A different background
  // shows that only layer 1 takes it, while layer 2 becomes transparent.
  vSetBackgroundColour(MENU_COLOR);
  vLcdBlanker();
  EXPECT_EQ(L1(100, 100), MENU_COLOR);
  EXPECT_EQ(L2(100, 100), 0xFFFF);
}

TEST_F(LegacyTest, NumericHelpers) {
  struct AtanCase {
    // The first argument is the vertical part: (1, 0) gives a quarter turn and (0, -1) a half
    // turn. (0, 0) is defined as 0.
    float a, b, expected;
  } atans[] = {
      {0, 0, 0}, {1, 0, 1.5707964f}, {-2, 0, -1.5707964f}, {1, 1, 0.78539819f}, {0, -1, 3.1415927f}, {-1, -1, -2.3561945f},
  };
  for (const AtanCase &c : atans) EXPECT_FLOAT_EQ(_atan2(c.a, c.b), c.expected) << c.a << "," << c.b;
  struct PowCase {
    int power;
    float expected;
  } pows[] = {{0, 1}, {1, 10}, {3, 1000}, {-1, 0.1f}, {-3, 0.001f}};
  // The tolerance grows with the result, 0.01 for 1000 but 1e-8 for 0.001, so small powers are
  // checked as strictly as large ones.
  for (const PowCase &c : pows) EXPECT_NEAR(_pow10(c.power), c.expected, c.expected * 1e-5f) << c.power;
}

}  // namespace
