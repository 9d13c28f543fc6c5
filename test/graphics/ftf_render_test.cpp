// The font engine's glyphs, placement, kerning, spacing, alignment, opacity
// and transparency against a rendering made with FreeType directly.
#include <gtest/gtest.h>

#include "ftf_fixture.h"

namespace {

// One text box to be drawn twice, by the engine and by the reference. The string in what only
// labels failures; text and opacity go to both draw calls by themselves, and the other fields are
// packed into an FTF_TEXTBOX_T.
struct RenderCase {
  const char *what;
  const char *text;
  U32 font, height;
  LAYER_T layer;
  FTF_HORIZONTAL_ALIGNMENT_T h;
  FTF_VERTICAL_ALIGNMENT_T v;
  int spacing;
  U32 opacity;
  FTF_RECT_T rect;
};

// For each row the reference draws into its own layers and the engine into the real ones. The
// return value, the pixels of both layers and the rectangle recorded for the element must then
// agree.
TEST_F(FontTest, TextBoxesMatchTheReferenceRendering) {
  const RenderCase cases[] = {
      {"small sans, left, top", "Engine 1500 rpm", 0, 11, LAYER1, HORIZONTAL_ALIGNMENT_LEFT, VERTICAL_ALIGNMENT_TOP, 0, 100,
       {5, 5, 319, 239}},
      {"kerned pairs", "AVATAR To We Yo", 0, 25, LAYER1, HORIZONTAL_ALIGNMENT_LEFT, VERTICAL_ALIGNMENT_TOP, 0, 100,
       {0, 30, 319, 239}},
      {"large sans", "Ay", 0, 65, LAYER2, HORIZONTAL_ALIGNMENT_CENTRE, VERTICAL_ALIGNMENT_CENTRE, 0, 100,
       {0, 0, 319, 239}},
      {"accents and euro", "\xC3\x96l \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 5", 0, 20, LAYER1, HORIZONTAL_ALIGNMENT_RIGHT,
       VERTICAL_ALIGNMENT_BOTTOM, 0, 100, {0, 0, 300, 200}},
      {"mono with spacing", "PRESSURE 12.5", 1, 14, LAYER2, HORIZONTAL_ALIGNMENT_LEFT, VERTICAL_ALIGNMENT_TOP, 2, 100,
       {10, 100, 319, 239}},
      {"figures", "12:34.5 -7", 2, 25, LAYER1, HORIZONTAL_ALIGNMENT_CENTRE, VERTICAL_ALIGNMENT_TOP, 3, 100,
       {0, 60, 319, 239}},
      {"figures lack letters: glyph 0", "1a2", 2, 20, LAYER1, HORIZONTAL_ALIGNMENT_LEFT, VERTICAL_ALIGNMENT_TOP, 0, 100,
       {0, 0, 319, 239}},
      {"half opacity", "Half", 0, 30, LAYER1, HORIZONTAL_ALIGNMENT_LEFT, VERTICAL_ALIGNMENT_TOP, 0, 50, {0, 0, 319, 239}},
      {"clipped by its box", "Clipped text", 0, 25, LAYER1, HORIZONTAL_ALIGNMENT_LEFT, VERTICAL_ALIGNMENT_CENTRE, 0, 100,
       {20, 40, 80, 52}},
      {"past the screen's right edge", "Wide wide wide wide wide", 0, 25, LAYER1, HORIZONTAL_ALIGNMENT_LEFT,
       VERTICAL_ALIGNMENT_TOP, 0, 100, {200, 0, 800, 239}},
      {"negative spacing", "Tight", 0, 18, LAYER1, HORIZONTAL_ALIGNMENT_LEFT, VERTICAL_ALIGNMENT_TOP, -2, 100,
       {0, 0, 319, 239}},
      {"off-screen rows", "Keys", 0, 12, LAYER2, HORIZONTAL_ALIGNMENT_CENTRE, VERTICAL_ALIGNMENT_CENTRE, 0, 100,
       {0, 240, 63, 277}},
  };
  for (const RenderCase &c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayers(W, H);
    FillLayer(Layer1Buffer, MENU_COLOR);
    // Layer 2 gets squares of 8 by 8 pixels, dark gray where tile column plus tile row divides by
    // 3 and the transparent 0xFFFF elsewhere, so text there crosses both kinds of ground. Pixel
    // (8, 16) has 1 + 2 = 3 and is gray; (8, 0) has 1 and is transparent. The loop runs to 2 * H
    // because the last case draws from row 240 down.
    for (S32 y = 0; y < 2 * H; ++y)
      for (S32 x = 0; x < W; ++x) L2(x, y) = (x / 8 + y / 8) % 3 == 0 ? DARK_GRAY : 0xFFFF;
    const FTF_TEXTBOX_T box = TextBox(c.rect.Left, c.rect.Top, c.rect.Right, c.rect.Bottom, c.font, c.height, c.layer,
                                      YELLOW, c.h, c.v, c.spacing);
    // The reference is made and drawn while the layers still hold nothing but the background,
    // before the engine's call paints over it.
    RefLayers ref;
    GFX_RECT_T changed;
    const int want = ref_.Draw(ref, box, c.text, c.opacity, &changed);
    EXPECT_EQ(FTFBlitTextBoxExEle(kId, &box, c.text, c.opacity), want);
    EXPECT_EQ(LayerDiff(ref), "");
    EXPECT_EQ(ElementRect(kId), changed);
    // Without this a case in which neither side draws would pass, since 0 equals 0 and the layers
    // match.
    EXPECT_GT(want, 0);
  }
}

// Kerning is measured by the rightmost painted column: "AV" is drawn once as it is and once with a
// spacing that cancels the kerning, and the ink must end further right by just that amount.
TEST_F(FontTest, KerningOnlyInTheTextFont) {
  // The text font has a kerning table and sets "AV" closer than "A" and "V"
  // drawn apart; the monospaced fonts have none.
  FT_Face sans = ref_.Face(0);
  ASSERT_TRUE(FT_HAS_KERNING(sans));
  // FT_Get_Kerning scales to the face's current size, so this must be the same 25 pixels as the
  // height of the box below. A width of 0 means equal to the height.
  FT_Set_Pixel_Sizes(sans, 0, 25);
  FT_Vector k;
  ASSERT_EQ(FT_Get_Kerning(sans, FT_Get_Char_Index(sans, 'A'), FT_Get_Char_Index(sans, 'V'), FT_KERNING_DEFAULT, &k), 0);
  // FreeType gives the kerning in 1/64 pixel; a value of -128 shifted right by 6 is -2 whole
  // pixels.
  EXPECT_LT(k.x >> 6, 0);
  EXPECT_FALSE(FT_HAS_KERNING(ref_.Face(1)));
  EXPECT_FALSE(FT_HAS_KERNING(ref_.Face(2)));

  auto rightmost = [] {
    // On a layer without paint the result stays -1, which lies left of each real column.
    S32 r = -1;
    for (auto [x, y] : Painted(Layer1Buffer)) r = std::max(r, x);
    return r;
  };
  const FTF_TEXTBOX_T box = TextBox(0, 0, 319, 239, 0, 25, LAYER1, WHITE_TEXT);
  FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "AV", 100);
  const S32 kerned = rightmost();
  ResetLayers(W, H);
  FTF_TEXTBOX_T spaced = box;
  // With a kerning of -2 pixels the spacing becomes 2, and the expected right edge is kerned -
  // (-2), two columns further right.
  spaced.CharSpacingAdjust = (int)-(k.x >> 6);   // undoes the kerning
  FTFBlitTextBoxExEle(ELEMENTID_INVALID, &spaced, "AV", 100);
  EXPECT_EQ(rightmost(), kerned - (k.x >> 6));
}

// Opacity 0, an empty string, a null string and a null box must each return 0 and leave no trace.
// The three checks at the end cover all four calls together, so a trace left by one of them fails
// the test.
TEST_F(FontTest, OpacityZeroAndEmptyTextDrawNothing) {
  const FTF_TEXTBOX_T box = TextBox(0, 0, 319, 239, 0, 20, LAYER1, WHITE_TEXT);
  EXPECT_EQ(FTFBlitTextBoxExEle(kId, &box, "Text", 0), 0);
  EXPECT_EQ(FTFBlitTextBoxExEle(kId, &box, "", 100), 0);
  EXPECT_EQ(FTFBlitTextBoxExEle(kId, &box, nullptr, 100), 0);
  EXPECT_EQ(FTFBlitTextBoxExEle(kId, nullptr, "Text", 100), 0);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  EXPECT_TRUE(CurrentDirty().empty());
  // ElementHasRect ends the element frame before it looks, so it stands after the calls whose
  // records it is to judge.
  EXPECT_FALSE(ElementHasRect(kId));
}

TEST_F(FontTest, HalfOpacityHalvesFullCoverage) {
  // The "l" of the sans font at 40 pixels has fully covered pixels.
  FillLayer(Layer1Buffer, BLACK);
  const FTF_TEXTBOX_T box = TextBox(10, 10, 319, 239, 0, 40, LAYER1, WHITE_TEXT);
  FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "l", 50);
  // Counts the pixels that hit the half blend exactly. The upper bound in the loop alone would
  // also hold if nothing were painted. The alpha is 255 * 50 / 100 = 127.5, cut to 127.
  int half = 0;
  for (auto [x, y] : Painted(Layer1Buffer)) {
    EXPECT_LE(RGB_GET_GREEN(L1(x, y)), RGB_GET_GREEN(ALPHABLEND_PIXEL(WHITE_TEXT, BLACK, 127)));
    if (L1(x, y) == ALPHABLEND_PIXEL(WHITE_TEXT, BLACK, 127)) ++half;
  }
  EXPECT_GT(half, 20) << "coverage 255 becomes 127";
}

// Glyph edges have partial coverage. Where layer 2 is transparent there is no colour of its own to
// blend with, so the edge is mixed with layer 1 and the result is stored in layer 2.
TEST_F(FontTest, TextOnTransparentLayer2MixesWithLayer1AtItsEdges) {
  FillLayer(Layer1Buffer, BLUE);
  FillLayer(Layer2Buffer, 0xFFFF);
  const FTF_TEXTBOX_T box = TextBox(10, 10, 319, 239, 0, 30, LAYER2, RED);
  FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "Oil", 100);
  int withBlue = 0;
  // The ground must be named here: with the default of 0 the whole 0xFFFF fill would count as
  // painted.
  for (auto [x, y] : Painted(Layer2Buffer, 0xFFFF)) {
    const U16 p = L2(x, y);
    if (RGB_GET_BLUE(p) != 0) ++withBlue;
    // Red mixed with blue holds no green, while 0xFFFF taken as white would bring some in.
    EXPECT_EQ(RGB_GET_GREEN(p), 0) << "no white from the transparent colour at " << x << "," << y;
  }
  EXPECT_GT(withBlue, 10) << "edge pixels take the blue of layer 1";
}

// The decoder keeps its place between calls, so a line given up in the middle must not spoil the
// one drawn after it.
TEST_F(FontTest, InvalidUtf8EndsTheLineAndTheNextLineIsWhole) {
  const FTF_TEXTBOX_T box = TextBox(0, 0, 319, 239, 0, 20, LAYER1, WHITE_TEXT);
  RefLayers ref;
  ref_.Draw(ref, box, "AB", 100);
  // The literal is split after \xC3 because C and D are hex digits and would be read as part of
  // the escape. The two characters before the broken sequence are drawn and counted.
  EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "AB\xC3" "CD", 100), 2);
  // This comparison has to come before the next draw, as the reference holds only "AB".
  EXPECT_EQ(LayerDiff(ref), "");
  EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "ABCD", 100), 4);
  EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "xy\xE2\x82", 100), 2) << "ends inside a sequence";
}

TEST_F(FontTest, LinesLongerThanTheGlyphTableAreCut) {
  std::string text(260, 'i');
  text += "WWWW";
  // At 8000 pixels the box leaves 40 for each of 200 characters, far more than an "i" of height 11
  // needs, so its width is not what ends the line.
  const FTF_TEXTBOX_T box = TextBox(0, 0, 8000, 239, 0, 11, LAYER1, WHITE_TEXT);
  RefLayers ref;
  // The last argument holds the reference to the same 200 characters, out of the 264 in the
  // string.
  ref_.Draw(ref, box, text.c_str(), 100, nullptr, 200);
  EXPECT_EQ(FTFBlitTextBoxExEle(kId, &box, text.c_str(), 100), 200);
  EXPECT_EQ(LayerDiff(ref), "");
}

TEST_F(FontTest, NothingBeforeTheEngineStartsOrForAnUnknownFont) {
  // The font table has entries 0 to 2, so index 3 is the first one outside it. This is tried while
  // the engine still runs, to keep it apart from the stopped engine below.
  const FTF_TEXTBOX_T bad = TextBox(0, 0, 319, 239, 3, 20, LAYER1, WHITE_TEXT);
  EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &bad, "Text", 100), 0);
  FTFDoneForTest();
  const FTF_TEXTBOX_T box = TextBox(0, 0, 319, 239, 0, 20, LAYER1, WHITE_TEXT);
  EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "Text", 100), 0);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());

  // A table whose font bytes are no font: the engine starts, draws nothing.
  static const U8 junk[64] = {1, 2, 3};
  // The table stores the addresses of the bytes and of their size, so both are static and outlive
  // the call.
  static const U32 junkSize = sizeof junk;
  static const FTF_FONT_DATA_T table[1] = {{junk, &junkSize, FTF_RENDER_TYPE_ALPHABLEND}};
  ASSERT_EQ(FTFInit(table, 1), 0);
  EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "Text", 100), 0);
  EXPECT_TRUE(Painted(Layer1Buffer).empty());
  // Starting again with the real table, with no shutdown in between, must replace the junk font;
  // all four characters are then drawn.
  ASSERT_EQ(FTFInit(gpaFreetypeFontData, 3), 0);
  EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "Text", 100), 4);
}

TEST_F(FontTest, SizesThatTheCacheCannotHoldDoNotFail) {
  // Size 0 has no glyphs; glyphs too large for the small-bitmap cache are
  // left undrawn; neither may fail.
  for (U32 size : {0u, 120u, 300u, 1000u}) {
    SCOPED_TRACE(size);
    ResetLayers(W, H);
    const FTF_TEXTBOX_T box = TextBox(0, 0, 319, 479, 0, size, LAYER1, WHITE_TEXT);
    const S32 n = FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "Wg", 100);
    // Only an upper bound is checked, because how many of the two characters count as drawn may
    // differ with the size.
    EXPECT_LE(n, 2);
  }
  const FTF_TEXTBOX_T box = TextBox(0, 0, 319, 239, 0, 20, LAYER1, WHITE_TEXT);
  // A normal size afterwards must still give both characters, so the odd sizes have left the
  // engine usable.
  EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "Wg", 100), 2);
}

TEST_F(FontTest, AllThreeFontsInTurnKeepDrawingTheSame) {
  // Faces and sizes in turn, more of them than a cache keeps by default; the
  // second round, drawn from the cache, matches the reference.
  for (int round = 0; round < 2; ++round) {
    ResetLayers(W, H);
    RefLayers ref;
    // The offset runs on through all three fonts: 18 boxes, 24 rows apart, put the last one at row
    // 17 * 24 = 408, inside the 480 rows. Larger sizes may overlap the next box, which does no
    // harm since both sides draw in the same order.
    int y = 0;
    for (U32 font = 0; font < 3; ++font)
      for (U32 size : {9u, 13u, 17u, 21u, 26u, 33u}) {
        const FTF_TEXTBOX_T box = TextBox((int)(font * 100), y, 319, 479, font, size, LAYER1, WHITE_TEXT);
        y += 24;
        ref_.Draw(ref, box, "10:25", 100);
        EXPECT_EQ(FTFBlitTextBoxExEle(ELEMENTID_INVALID, &box, "10:25", 100), 5);
      }
    EXPECT_EQ(LayerDiff(ref), "") << "round " << round;
  }
}

TEST_F(FontTest, TheFiguresFontHoldsItsFourteenGlyphs) {
  FT_Face f = ref_.Face(2);
  // FT_Get_Char_Index answers 0 for a character the font lacks. That is what 'A' must give here,
  // and it is why the "1a2" case above shows glyph 0 for its letter.
  for (unsigned long cp : {0x20ul, 0x2Dul, 0x2Eul, 0x30ul, 0x35ul, 0x39ul, 0x3Aul, 0xADul})
    EXPECT_NE(FT_Get_Char_Index(f, cp), 0u) << cp;
  EXPECT_EQ(FT_Get_Char_Index(f, 'A'), 0u);
}

}  // namespace
