// The text interface: the text and number settings, anchored text boxes,
// boxed text and the framed text box.
#include <gtest/gtest.h>

#include "ftf_fixture.h"
#include "graphics/gfx_fill.h"
#include "graphics/text.h"

namespace {

// The text and number settings are shared by the whole program, so they are put back before and
// after each test. The tests draw through the text interface and compare the layers with a
// reference drawn straight into a known box.
class TextTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    TextSettingsResetForTest();
  }
  void TearDown() override { TextSettingsResetForTest(); }

  // Draws the reference of a box and compares the layers with it.
  void ExpectDrawnAs(RefLayers &ref, const FTF_TEXTBOX_T &box, const char *text, U32 opacity = 100) {
    // Draws on top of what the reference already holds, so a test can paint a frame or background
    // into it first. An empty difference means that the layers match.
    ref_.Draw(ref, box, text, opacity);
    EXPECT_EQ(LayerDiff(ref), "");
  }
};

// Left alignment uses the columns from x to the right edge, right alignment those from 0 to x.
// Centred text gets a box even about x, as wide as the nearer edge allows: x = 310 is 9 from
// column 319, giving 301 to 319, and x = 160 gives 1 to 319. The box ends at row 239 for y on the
// screen and at 479 for y below it.
TEST_F(TextTest, AnchoredBoxFollowsTheAlignment) {
  struct Case {
    const char *what;
    FTF_HORIZONTAL_ALIGNMENT_T align;
    S32 x, y;
    FTF_RECT_T box;
  } cases[] = {
      {"left", HORIZONTAL_ALIGNMENT_LEFT, 30, 40, {30, 40, 319, 239}},
      {"unknown acts as left", (FTF_HORIZONTAL_ALIGNMENT_T)7, 30, 40, {30, 40, 319, 239}},
      {"right", HORIZONTAL_ALIGNMENT_RIGHT, 200, 40, {0, 40, 200, 239}},
      {"centre near the right edge", HORIZONTAL_ALIGNMENT_CENTRE, 320 - 10, 40, {320 - 19, 40, 319, 239}},
      {"centre near the left edge", HORIZONTAL_ALIGNMENT_CENTRE, 10, 40, {0, 40, 20, 239}},
      {"centre of the screen", HORIZONTAL_ALIGNMENT_CENTRE, 160, 40, {1, 40, 319, 239}},
      {"x clamped", HORIZONTAL_ALIGNMENT_LEFT, -30, 40, {0, 40, 319, 239}},
      {"off-screen rows reach to 2H-1", HORIZONTAL_ALIGNMENT_LEFT, 5, 250, {5, 250, 319, 479}},
      {"y far below: the box top is the last row", HORIZONTAL_ALIGNMENT_LEFT, 5, 3 * 240, {5, 479, 319, 479}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The comparison covers whole layers, so the text of the case before must be gone.
    ResetLayers(W, H);
    TextSetFont(FONT_INDEX_TTARIAL, 16, c.align, 1);
    RefLayers ref;
    outtextxyftExEle(kId, c.x, c.y, "Xg 25 lamp", RED, 100, LAYER1);
    ExpectDrawnAs(ref, TextBox(c.box.Left, c.box.Top, c.box.Right, c.box.Bottom, 0, 16, LAYER1, RED, c.align,
                               VERTICAL_ALIGNMENT_TOP, 1),
                  "Xg 25 lamp");
  }
}

TEST_F(TextTest, TextFarBelowShowsAtMostItsTopRowInTheLastRow) {
  TextSetFont(FONT_INDEX_TTARIAL, 20, HORIZONTAL_ALIGNMENT_LEFT, 0);
  outtextxyftExEle(kId, 5, 3 * H, "Mark", RED, 100, LAYER2);
  // The box is one row high, so paint in another row means that clipping failed. Painting nothing
  // also passes.
  for (auto [x, y] : Painted(Layer2Buffer)) EXPECT_EQ(y, 479) << x;
}

// Text and numbers have separate settings: both start left-aligned at size 10, but with different
// fonts and a different last value. One reference collects both strings and is compared once.
TEST_F(TextTest, SettingsAtStart) {
  RefLayers ref;
  outtextxyftExEle(ELEMENTID_INVALID, 10, 10, "Start", WHITE_TEXT, 100, LAYER1);
  ref_.Draw(ref, TextBox(10, 10, 319, 239, FONT_INDEX_TTARIAL, 10, LAYER1, WHITE_TEXT), "Start", 100);
  outnumxyftExEle(ELEMENTID_INVALID, 10, 100, "12.5", WHITE_TEXT, 100, LAYER1);
  ref_.Draw(ref,
            TextBox(10, 100, 319, 239, FONT_INDEX_TTCOURIERBDNUM, 10, LAYER1, WHITE_TEXT, HORIZONTAL_ALIGNMENT_LEFT,
                    VERTICAL_ALIGNMENT_TOP, 3),
            "12.5", 100);
  EXPECT_EQ(LayerDiff(ref), "");
}

TEST_F(TextTest, SettingAFontKeepsTheIndexWhenItIsUnknown) {
  TextSetFont(FONT_INDEX_TTCOURIER, 10, HORIZONTAL_ALIGNMENT_LEFT, 0);
  // Index 5 is unknown, so the Courier font stays, while size 14, right alignment and the last
  // value 2 are taken. The number font below keeps its starting index in the same way.
  TextSetFont((FONT_INDEX_T)5, 14, HORIZONTAL_ALIGNMENT_RIGHT, 2);
  NumSetFont(FONT_INDEX_END, 22, HORIZONTAL_ALIGNMENT_CENTRE, 0);
  RefLayers ref;
  outtextxyftExEle(ELEMENTID_INVALID, 300, 10, "Mono 14", WHITE_TEXT, 100, LAYER1);
  ref_.Draw(ref,
            TextBox(0, 10, 300, 239, FONT_INDEX_TTCOURIER, 14, LAYER1, WHITE_TEXT, HORIZONTAL_ALIGNMENT_RIGHT,
                    VERTICAL_ALIGNMENT_TOP, 2),
            "Mono 14", 100);
  outnumxyftEx(100, 120, "98:76", GREEN, 100, LAYER1);
  ref_.Draw(ref,
            TextBox(0, 120, 200, 239, FONT_INDEX_TTCOURIERBDNUM, 22, LAYER1, GREEN, HORIZONTAL_ALIGNMENT_CENTRE,
                    VERTICAL_ALIGNMENT_TOP, 0),
            "98:76", 100);
  EXPECT_EQ(LayerDiff(ref), "");
}

TEST_F(TextTest, BoxedTextTakesTheVerticalAlignment) {
  TextSetFont(FONT_INDEX_TTARIAL, 18, HORIZONTAL_ALIGNMENT_CENTRE, 0);
  // The last value is no known alignment; it is passed to the reference too, and both must treat
  // it alike.
  for (FTF_VERTICAL_ALIGNMENT_T v :
       {VERTICAL_ALIGNMENT_TOP, VERTICAL_ALIGNMENT_CENTRE, VERTICAL_ALIGNMENT_BOTTOM, (FTF_VERTICAL_ALIGNMENT_T)9}) {
    SCOPED_TRACE((int)v);
    ResetLayers(W, H);
    FTF_RECT_T r = {40, 60, 280, 120};
    RefLayers ref;
    outtextRectExEle(kId, &r, "Coolant", v, CYAN, 100, LAYER2);
    ExpectDrawnAs(ref, TextBox(40, 60, 280, 120, 0, 18, LAYER2, CYAN, HORIZONTAL_ALIGNMENT_CENTRE, v), "Coolant");
  }
  outtextRectExEle(kId, nullptr, "x", VERTICAL_ALIGNMENT_TOP, CYAN, 100, LAYER2);   // ignored
}

TEST_F(TextTest, FramedTextBox) {
  FillLayer(Layer2Buffer, GREEN);
  // Just the alignment of these settings reaches the framed box. Font and size come from its own
  // arguments, and the last value is 0 there, not 5.
  TextSetFont(FONT_INDEX_TTARIAL, 10, HORIZONTAL_ALIGNMENT_CENTRE, 5);
  DrawTextBoxExEle(kId, 20, 30, 100, 40, THICK, RED, 14, FONT_INDEX_TTARIAL, BLACK, "Boxed", 100, LAYER2);
  RefLayers ref;
  for (S32 y = 30; y <= 69; ++y)
    for (S32 x = 20; x <= 119; ++x) {
      // The box covers columns 20 to 20 + 100 - 1 = 119 and rows 30 to 69. THICK is 3 pixels, so
      // the frame takes columns 20 to 22 and 117 to 119. The inside is cleared to 0xFFFF, so no
      // GREEN is left.
      const bool frame = x < 23 || x > 116 || y < 33 || y > 66;
      ref.l2[(size_t)y * W + (size_t)x] = frame ? RED : 0xFFFF;
    }
  // The text is laid out in the whole box, frame included, not in the area inside it.
  ref_.Draw(ref, TextBox(20, 30, 119, 69, 0, 14, LAYER2, BLACK, HORIZONTAL_ALIGNMENT_CENTRE, VERTICAL_ALIGNMENT_TOP, 0),
            "Boxed", 100);
  EXPECT_EQ(LayerDiff(ref), "");
  EXPECT_EQ(ElementRect(kId), Rect(20, 30, 119, 69));
}

TEST_F(TextTest, UnframedTextBoxOnlyClears) {
  FillLayer(Layer1Buffer, GREEN);
  DrawTextBoxExEle(kId, 0, 0, 10, 10, NOCHANGE, RED, 14, FONT_INDEX_TTARIAL, BLACK, "", 100, LAYER1);
  // GREEN counts as unpainted here, so this lists what the call changed: ten by ten pixels, with
  // no RED frame.
  EXPECT_EQ(Painted(Layer1Buffer, GREEN), Box(0, 0, 9, 9));
  EXPECT_EQ(L1(5, 5), 0xFFFF);
}

}  // namespace
