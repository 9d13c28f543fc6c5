// Image blits: clipping, source areas, opacity, transparency, the turned
// blit, and the program's own image records.
#include <gtest/gtest.h>

#include "assets/images.h"
#include "gfx_fixture.h"
#include "graphics/gfx_image.h"

namespace {

// Supplies a 64 by 38 image whose pixels name their own place, so a test can tell from a screen
// pixel which source pixel it came from.
class ImageTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // Records with another value here are not drawn, as RecordsThatAreNotDrawableAreIgnored shows.
    img.nb_layer = 0;
    img.x = 64;
    img.y = 38;
    // The values run from 0x1000 to 0x1000 + 37 * 64 + 63 = 0x197F. None is 0, the colour of a
    // cleared layer, and none is the transparent 0xFFFF, so each copied pixel counts as painted.
    for (U32 r = 0; r < 38; ++r)
      for (U32 c = 0; c < 64; ++c) img.bitmap[r * 64 + c] = Src(c, r);
  }
  // Every pixel of the test image tells its own column and row.
  static U16 Src(U32 c, U32 r) { return (U16)(0x1000 + r * 64 + c); }
  BITMAPA_IMAGE<64, 38> img{};
};

// Clipping must move the start in the source along with the start on the screen: at x = -10
// columns 0 to 53 show image columns 10 to 63. An image wholly to the left is not dropped; its
// last column, 63, appears at column 0.
TEST_F(ImageTest, WholeImageClippedAtTheEdges) {
  struct Case {
    const char *what;
    S32 x, y;
    S32 firstScreenCol, lastScreenCol, firstImageCol;
    S32 firstScreenRow, lastScreenRow, firstImageRow;
  } cases[] = {
      {"inside", 100, 50, 100, 163, 0, 50, 87, 0},
      {"left of the screen", -10, 0, 0, 53, 10, 0, 37, 0},
      {"at the right edge", 320 - 20, 0, 300, 319, 0, 0, 37, 0},
      {"above the screen", 5, -30, 5, 68, 0, 0, 7, 30},
      {"wholly left: the last column at column 0", -100, 0, 0, 0, 63, 0, 37, 0},
      {"past the last row", 0, 470, 0, 63, 0, 470, 479, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    outimageExEle(kId, c.x, c.y, &img, 100, ALPHA_OVERWRITE, LAYER1);
    PixelSet expected = Box(c.firstScreenCol, c.firstScreenRow, c.lastScreenCol, c.lastScreenRow);
    EXPECT_EQ(Painted(Layer1Buffer), expected);
    for (auto [x, y] : expected)
      ASSERT_EQ(L1(x, y), Src((U32)(c.firstImageCol + x - c.firstScreenCol), (U32)(c.firstImageRow + y - c.firstScreenRow)))
          << x << "," << y;
    EXPECT_EQ(ElementRect(kId), Rect(c.firstScreenCol, c.firstScreenRow, c.lastScreenCol, c.lastScreenRow));
  }
}

TEST_F(ImageTest, SourceArea) {
  // Both corners of the source area belong to it, so columns 5 to 8 and rows 6 to 7 give 4 by 2
  // pixels.
  outimageareaEle(kId, 10, 20, &img, 5, 6, 8, 7, 100, ALPHA_OVERWRITE, LAYER2);
  EXPECT_EQ(Painted(Layer2Buffer), Box(10, 20, 13, 21));
  EXPECT_EQ(L2(10, 20), Src(5, 6));
  EXPECT_EQ(L2(13, 21), Src(8, 7));
  // A source rectangle reaching outside the image is held to it.
  ResetLayers(W, H);
  outimageareaEle(kId, 0, 0, &img, -5, -5, 100, 100, 100, ALPHA_OVERWRITE, LAYER2);
  // The area is cut to the image before it is placed, so pixel (0, 0) lands on the target point
  // itself and not 5 pixels further in.
  EXPECT_EQ(Painted(Layer2Buffer), Box(0, 0, 63, 37));
}

// Source corners are not put in order, unlike the corners of a filled box. The loops run all eight
// mixes of opacity, transparency handling and layer, so plain and blended copies are both tried.
TEST_F(ImageTest, InvertedSourceAreasDrawNothing) {
  struct Case {
    const char *what;
    S32 l, t, r, b;
  } cases[] = {
      {"right of the area left of its left", 20, 0, 5, 10},
      {"bottom above top", 0, 20, 10, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    for (U32 opacity : {100u, 50u})
      for (ALPHACONTROL_T a : {ALPHA_OVERWRITE, ALPHA_INVARIANT})
        for (LAYER_T layer : {LAYER1, LAYER2}) outimageareaEle(kId, 10, 10, &img, c.l, c.t, c.r, c.b, opacity, a, layer);
    EXPECT_TRUE(Painted(Layer1Buffer).empty());
    EXPECT_TRUE(Painted(Layer2Buffer).empty());
  }
}

// The 21 source columns would cover -100 to -80 and shrink to column 0, while the 4 rows stay as
// they are. The second call does the same with rows.
TEST_F(ImageTest, AreaWhollyOffTheScreenIsSqueezedOntoItsEdge) {
  outimageareaEle(kId, -100, 5, &img, 0, 0, 20, 3, 100, ALPHA_OVERWRITE, LAYER1);
  EXPECT_EQ(Painted(Layer1Buffer), Box(0, 5, 0, 8));
  ResetLayers(W, H);
  outimageareaEle(kId, 5, -100, &img, 0, 0, 3, 20, 100, ALPHA_OVERWRITE, LAYER1);
  EXPECT_EQ(Painted(Layer1Buffer), Box(5, 0, 8, 0));
}

TEST_F(ImageTest, OpacityZeroRecordsTheBoxOnly) {
  outimageExEle(kId, 10, 10, &img, 0, ALPHA_OVERWRITE, LAYER1);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  // The box ends at 10 + 64 - 1 = 73 and 10 + 38 - 1 = 47. A filled box or a text with opacity 0
  // records nothing; an image does.
  EXPECT_EQ(CurrentDirty(), std::vector<GFX_RECT_T>{Rect(10, 10, 73, 47)});
  EXPECT_EQ(ElementRect(kId), Rect(10, 10, 73, 47));
}

// ALPHA_INVARIANT leaves the target alone under a transparent source pixel. ALPHA_OVERWRITE at
// full opacity stores 0xFFFF; at half opacity it stores 0xFFFF on layer 2 but on layer 1 blends it
// as white.
TEST_F(ImageTest, TransparentSourcePixels) {
  img.bitmap[0] = 0xFFFF;   // column 0, row 0
  // Src(1, 0), the opaque neighbour, shows that in each case only the transparent pixel gets
  // special treatment.
  const U16 opaque = img.bitmap[1];
  struct Case {
    const char *what;
    U32 opacity;
    ALPHACONTROL_T alpha;
    LAYER_T layer;
    U16 before;   // target before (layer 2 over BLUE in layer 1)
    U16 atTransparent, atOpaque;
  } cases[] = {
      {"full, invariant, layer 1", 100, ALPHA_INVARIANT, LAYER1, GREEN, GREEN, opaque},
      {"full, overwrite, layer 1", 100, ALPHA_OVERWRITE, LAYER1, GREEN, 0xFFFF, opaque},
      {"full, invariant, layer 2", 100, ALPHA_INVARIANT, LAYER2, GREEN, GREEN, opaque},
      {"full, overwrite, layer 2", 100, ALPHA_OVERWRITE, LAYER2, GREEN, 0xFFFF, opaque},
      {"half, invariant, layer 1", 50, ALPHA_INVARIANT, LAYER1, GREEN, GREEN, ALPHABLEND_PIXEL(opaque, GREEN, 127)},
      {"half, overwrite, layer 1: blended as white", 50, ALPHA_OVERWRITE, LAYER1, GREEN,
       ALPHABLEND_PIXEL(0xFFFF, GREEN, 127), ALPHABLEND_PIXEL(opaque, GREEN, 127)},
      {"half, overwrite, layer 2: made transparent", 50, ALPHA_OVERWRITE, LAYER2, GREEN, 0xFFFF,
       ALPHABLEND_PIXEL(opaque, GREEN, 127)},
      {"half, invariant, layer 2: left alone", 50, ALPHA_INVARIANT, LAYER2, GREEN, GREEN,
       ALPHABLEND_PIXEL(opaque, GREEN, 127)},
      {"half, layer 2 over transparent: mixed with layer 1", 50, ALPHA_INVARIANT, LAYER2, 0xFFFF, 0xFFFF,
       ALPHABLEND_PIXEL(opaque, BLUE, 127)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    // Only the layer 2 cases need a known colour beneath. In the last case the target is
    // transparent, so the opaque pixel blends with this blue.
    if (c.layer == LAYER2) FillLayer(Layer1Buffer, BLUE);
    FillLayer(LayerGetBuffer(c.layer), c.before);
    outimageExEle(ELEMENTID_INVALID, 0, 0, &img, c.opacity, c.alpha, c.layer);
    const U16 *p = LayerGetBuffer(c.layer);
    EXPECT_EQ(p[0], c.atTransparent);
    EXPECT_EQ(p[1], c.atOpaque);
  }
}

TEST_F(ImageTest, RecordsThatAreNotDrawableAreIgnored) {
  img.nb_layer = 1;
  GFX_POINT_T o = {0, 0};
  outimageExEle(kId, 0, 0, &img, 100, ALPHA_OVERWRITE, LAYER1);
  outimageareaEle(kId, 0, 0, &img, 0, 0, 5, 5, 100, ALPHA_OVERWRITE, LAYER1);
  outimagerotateExEle(kId, &o, &img, 0, &o, nullptr, ALPHA_OVERWRITE, LAYER1);
  outimageExEle(kId, 0, 0, nullptr, 100, ALPHA_OVERWRITE, LAYER1);
  // The storage has room for one pixel, but the head gives width and height as 0, and the head is
  // what decides.
  BITMAPA_IMAGE<1, 1> empty = {{0, {0, 0, 0}, 0, 0}, {0}};   // no pixels
  outimageExEle(kId, 0, 0, &empty, 100, ALPHA_OVERWRITE, LAYER1);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  EXPECT_TRUE(CurrentDirty().empty());
  EXPECT_FALSE(ElementHasRect(kId));
}

TEST_F(ImageTest, TurnedBlitByWholeTurnsCopiesTheImage) {
  // The image's top left corner lands at the layer origin minus the bitmap origin, (103 - 3, 54 -
  // 4) = (100, 50), and its last pixel at (163, 87).
  const GFX_POINT_T bo = {3, 4}, lo = {103, 54};
  for (S32 angle : {0, 360, -360, 720}) {
    SCOPED_TRACE(angle);
    ResetLayers(W, H);
    // Cleared for each angle, so a box left from the turn before cannot pass for a new one.
    GFX_RECT_T box = {};
    outimagerotateExEle(kId, &bo, &img, angle, &lo, &box, ALPHA_OVERWRITE, LAYER1);
    EXPECT_EQ(box, Rect(100, 50, 163, 87));
    EXPECT_EQ(Painted(Layer1Buffer), Box(100, 50, 163, 87));
    EXPECT_EQ(L1(103, 54), Src(3, 4)) << "the bitmap origin lands on the layer origin";
    EXPECT_EQ(L1(163, 87), Src(63, 37));
    EXPECT_EQ(ElementRect(kId), box);
  }
}

TEST_F(ImageTest, TurnedBlitByAQuarter) {
  const GFX_POINT_T bo = {0, 0}, lo = {100, 100};
  GFX_RECT_T box = {};
  outimagerotateExEle(kId, &bo, &img, 90, &lo, &box, ALPHA_INVARIANT, LAYER1);
  // A quarter turn maps image (dx, dy) to layer (lx - dy, ly + dx); the
  // turn's sine and cosine are truncated to 16.16, so a sample may come from
  // the neighbouring source pixel.
  EXPECT_NEAR(box.Left, 100 - 37, 1);
  EXPECT_NEAR(box.Bottom, 100 + 63, 1);
  struct Probe {
    S32 dx, dy;
  } probes[] = {{10, 0}, {5, 10}, {60, 30}, {1, 36}};
  for (const Probe &p : probes) {
    const U16 v = L1(100 - p.dy, 100 + p.dx);
    // An unpainted pixel holds 0 and would decode to a negative column and row, so the probe stops
    // here.
    ASSERT_GE(v, 0x1000);
    // Undoes Src: image pixel (5, 10) is 0x1000 + 645 and should be found at layer (90, 105); 645
    // % 64 is 5 and 645 / 64 is 10.
    const S32 col = (v - 0x1000) % 64, row = (v - 0x1000) / 64;
    EXPECT_NEAR(col, p.dx, 1) << p.dx << "," << p.dy;
    EXPECT_NEAR(row, p.dy, 1) << p.dx << "," << p.dy;
  }
  // Positive angles turn the image clockwise on the screen, the opposite of the ellipse. Its top
  // edge now runs down column 100 with the image to the left.
  EXPECT_EQ(L1(101, 100), 0) << "nothing right of the turned image's top edge";
}

TEST_F(ImageTest, TheProgramsImages) {
  struct Rec {
    const char *name;
    const void *p;
    U32 w, h;
  } recs[] = {
      {"up", &up, 64, 38},           {"up_s", &up_s, 64, 38},
      {"down", &down, 64, 38},       {"down_s", &down_s, 64, 38},
      {"blank", &blank, 64, 38},     {"back_s", &back_s, 64, 38},
      {"alarm_page", &alarm_page, 64, 38},
      {"AlarmBannerStop", &AlarmBannerStop, 112, 124},
      {"AlarmBannerWarning", &AlarmBannerWarning, 138, 117},
      {"GAMMATEST", &GAMMATEST, 320, 240},
      {"COLORBARS1", &COLORBARS1, 320, 240},
      {"COLORBARS2", &COLORBARS2, 320, 240},
  };
  for (const Rec &r : recs) {
    SCOPED_TRACE(r.name);
    BITMAPA head;
    // The records have different types, one for each image size, so the common head is copied out
    // of the raw bytes.
    std::memcpy(&head, r.p, sizeof head);
    EXPECT_EQ(head.nb_layer, 0);
    EXPECT_EQ(head.x, r.w);
    EXPECT_EQ(head.y, r.h);
  }
  // The head takes 12 bytes and the pixels 64 * 38 * 2 = 4864, together 4876 with nothing after
  // them.
  static_assert(sizeof(up) == 12 + 64 * 38 * 2, "a key face holds exactly its pixels");
  // A record's pixels follow its head, where the blitters read them.
  EXPECT_EQ(reinterpret_cast<const U8 *>(up.bitmap) - reinterpret_cast<const U8 *>(&up), 12);
  const BITMAPA *pHead = &up_s;   // records pass as their heads
  EXPECT_EQ(pHead->x, 64u);
  static_assert(sizeof(AlarmBannerWarning) == 12 + ((138 * 117 * 2 + 3) / 4) * 4, "rounded up to 4 bytes");
  // A pressed face differs from its normal face; a face is opaque but for
  // its rounded corners.
  EXPECT_NE(std::memcmp(up.bitmap, up_s.bitmap, sizeof up.bitmap), 0);
  EXPECT_EQ(up.bitmap[0], 0xFFFF);
  // A margin of 4 pixels on each side keeps the rounded corners out of the check.
  for (U32 r = 4; r < 34; ++r)
    for (U32 c = 4; c < 60; ++c) ASSERT_NE(up.bitmap[r * 64 + c], 0xFFFF) << c << "," << r;
  // The test pictures are opaque: pure white is 0xFFFE.
  for (U16 px : COLORBARS1.bitmap) ASSERT_NE(px, 0xFFFF);
  EXPECT_EQ(COLORBARS1.bitmap[0], 0xFFFE);
  EXPECT_EQ(COLORBARS1.bitmap[319], BLACK);
  // The pop-up pictures have transparent corners.
  EXPECT_EQ(AlarmBannerWarning.bitmap[0], 0xFFFF);
  outimageExEle(kId, 0, 0, &COLORBARS1, 100, ALPHA_OVERWRITE, LAYER1);
  // White stored as 0xFFFE must arrive unchanged, for as 0xFFFF it would count as transparent.
  EXPECT_EQ(L1(0, 0), 0xFFFE);
  EXPECT_EQ(L1(200, 100), RED);
}

TEST_F(ImageTest, UntrackedWrapperDraws) {
  outimageEx(0, 0, &img, 100, ALPHA_OVERWRITE, LAYER1);
  EXPECT_EQ(Painted(Layer1Buffer), Box(0, 0, 63, 37));
}

}  // namespace
