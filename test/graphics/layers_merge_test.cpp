// The layer merger against a reference that composes the whole screen pixel
// by pixel, over random drawing sequences on all three pages.
#include <array>
#include <random>

#include "test/graphics/layers_fixture.h"

namespace {

// Reference: every page pixel from the layers by the pixel rule, the bottom
// OH rows from the button area of layer 2.
std::vector<U16> Reference(U32 overlay, bool turned) {
  const S32 w = gScreenWidth, h = gScreenHeight;
  std::vector<U16> page((size_t)w * (size_t)h);
  for (S32 y = 0; y < h; ++y) {
    for (S32 x = 0; x < w; ++x) {
      S32 sx = x, sy = y;
      // The turned picture is rotated by 180 degrees: on a 320x240 screen, page pixel (0, 0) comes
      // from layer pixel (319, 239).
      if (turned) {
        sx = w - 1 - x;
        sy = h - 1 - y;
      }
      S32 frontRow = sy;
      // With h = 240 and an overlay of 20, screen row 220 reads layer row 240 and screen row 239
      // reads row 259. The turned picture has no button bar.
      if (!turned && sy >= h - (S32)overlay) frontRow = h + (sy - (h - (S32)overlay));
      const U16 front = L2(sx, frontRow);
      page[(size_t)y * (size_t)w + (size_t)x] = front == 0xFFFF ? L1(sx, sy) : front;
    }
  }
  return page;
}

// Three pages in rotation, as the display driver offers them.
struct Pages {
  std::array<std::vector<U16>, 3> page;
  U32 cur = 0;
  explicit Pages(size_t pixels) {
    // Each page starts with a value that no layer supplied, so a pixel that is not composed shows
    // up as a difference.
    for (auto &p : page) p.assign(pixels, 0x1234);   // garbage before first compose
  }
  // One frame: compose into the current page, end the frame. Returns the
  // page that was composed.
  const std::vector<U16> &Frame() {
    const U32 shown = cur;
    // Composing reads the current dirty list, so it must come before the flips that end the frame.
    merge_layers_compose(page[shown].data());
    DirtyRectFlip();
    ElementFlip();
    cur = (cur + 1) % 3;
    return page[shown];
  }
};

size_t FirstDifference(const std::vector<U16> &a, const std::vector<U16> &b) {
  for (size_t i = 0; i < a.size(); ++i) {
    // Equal pages give a.size(), which the callers compare with the page size. The second vector
    // must be at least as long as the first.
    if (a[i] != b[i]) return i;
  }
  return a.size();
}

// One random drawing step as a primitive would do it: pixels by the opacity
// rule, dirty rectangle and element box.
void RandomDraw(std::mt19937 &rng, const std::array<U32, 4> &ids) {
  const S32 w = gScreenWidth, h = gScreenHeight;
  std::uniform_int_distribution<int> pick(0, 99);
  // Out of 100 values, 3 fill a layer, 5 draw in the button rows, 6 change the overlay height, 10
  // erase an element and the other 76 draw a box.
  const int kind = pick(rng);
  auto coord = [&](S32 lo, S32 hi) { return std::uniform_int_distribution<S32>(lo, hi)(rng); };
  // 0xFFFF is listed twice so that see-through pixels come up more often.
  static const U16 colours[] = {BLACK, RED, GREEN, BLUE, WHITE_TEXT, 0xFFFF, MENU_COLOR, 0xFFFF, YELLOW};
  const U16 colour = colours[coord(0, 8)];
  const U16 layer = coord(0, 2) == 0 ? LAYER1 : LAYER2;
  if (kind < 3) {
    fill_lcd_screen(colour, layer);
    return;
  }
  if (kind < 8) {
    // Button bar: draws into the off-screen rows of layer 2, never dirty.
    const S32 y0 = coord(h, 2 * h - 1);
    const S32 y1 = std::min(2 * h - 1, y0 + coord(0, 20));
    // No dirty rectangle is needed here, because the merger draws the overlay rows again in each
    // frame.
    for (S32 y = y0; y <= y1; ++y) LayerPutSpan(LAYER2, 0, w - 1, y, colour, 100);
    return;
  }
  if (kind < 14) {
    SetButtonOverlayHeight((U32)coord(0, 60));
    return;
  }
  const U32 id = ids[(size_t)coord(0, 3)];
  if (kind < 24) {
    ElementFillPrevRect(id, colour, layer);
    return;
  }
  // A box, partly off the screen at times.
  const S32 left = coord(-10, w + 5), top = coord(-10, h + 5);
  const S32 right = left + coord(0, w / 3), bottom = top + coord(0, h / 3);
  static const U32 opacities[] = {0, 30, 50, 99, 100, 150};
  const U32 opacity = opacities[coord(0, 5)];
  // Only the pixels are clipped here; the dirty rectangle and the element get the full box and
  // must cope with it. A box wholly beside the screen gives cr below cl, for example 323 and 319,
  // which has to count as an empty span.
  const S32 cl = std::max(0, left), cr = std::min(w - 1, right);
  const S32 ct = std::max(0, top), cb = std::min(h - 1, bottom);
  for (S32 y = ct; y <= cb; ++y) LayerPutSpan(layer, cl, cr, y, colour, opacity);
  DirtyRectAdd(left, top, right, bottom);
  ElementUpdate(id, left, top, right, bottom);
}

class MergeRandomTest : public ::testing::TestWithParam<ScreenSize> {
 protected:
  void SetUp() override { ResetLayers(GetParam().w, GetParam().h); }
};

TEST_P(MergeRandomTest, DirtyComposeMatchesWholeScreenReferenceOnEveryPage) {
  std::mt19937 rng(20261218u + (U32)GetParam().w);
  // The pages hold garbage at first, so the first three frames match only if this blanking marks
  // the whole screen dirty for each page.
  vLcdBlankerEx(BLACK, 0xFFFF);
  Pages pages((size_t)gScreenWidth * (size_t)gScreenHeight);
  const std::array<U32, 4> ids = {ElementGetNewId(), ElementGetNewId(), 5, 9999};
  for (int frame = 0; frame < 90; ++frame) {
    // Frames without any drawing are wanted too: a page composed then must still receive the
    // changes made while other pages were current.
    const int steps = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int s = 0; s < steps; ++s) RandomDraw(rng, ids);
    // Forgetting the elements between drawing and composing must not lose the dirty rectangles of
    // this frame.
    if (frame % 17 == 0) ElementResetAll();
    const U32 overlay = GetButtonOverlayHeight();
    const std::vector<U16> &page = pages.Frame();
    const std::vector<U16> ref = Reference(overlay, false);
    const size_t diff = FirstDifference(page, ref);
    // The index is turned back into a position for the message: at width 320, index 1605 is pixel
    // (5, 5).
    ASSERT_EQ(diff, page.size()) << "frame " << frame << " page " << frame % 3 << " pixel ("
                                 << diff % (size_t)gScreenWidth << "," << diff / (size_t)gScreenWidth << ")";
  }
}

TEST_P(MergeRandomTest, TurnedComposeMatchesReference) {
  std::mt19937 rng(77u + (U32)GetParam().h);
  vLcdBlankerEx(DARK_GRAY, 0xFFFF);
  vSetLcdFlipped(TRUE);
  Pages pages((size_t)gScreenWidth * (size_t)gScreenHeight);
  const std::array<U32, 4> ids = {ElementGetNewId(), 1, 2, 3};
  for (int frame = 0; frame < 30; ++frame) {
    const int steps = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int s = 0; s < steps; ++s) RandomDraw(rng, ids);
    const std::vector<U16> &page = pages.Frame();
    // The reference gets height 0 even if RandomDraw has set another, since the turned picture
    // shows no overlay.
    ASSERT_EQ(FirstDifference(page, Reference(0, true)), page.size()) << "frame " << frame;
  }
}

TEST_P(MergeRandomTest, WholeScreenComposeWithDirtyRectanglesDisabled) {
  std::mt19937 rng(5u);
  DirtyRectEnable(FALSE);
  const std::array<U32, 4> ids = {1, 2, 3, 4};
  for (int round = 0; round < 2; ++round) {
    // A new page in each round holds nothing from before, so the compose has to write every pixel
    // without help from a dirty list.
    std::vector<U16> page((size_t)gScreenWidth * (size_t)gScreenHeight, 0);
    for (int s = 0; s < 40; ++s) RandomDraw(rng, ids);
    const BOOL turned = round == 1 ? TRUE : FALSE;
    vSetLcdFlipped(turned);
    // Set after the drawing, because RandomDraw may have changed the height.
    SetButtonOverlayHeight(23);
    merge_layers_compose(page.data());
    ASSERT_EQ(FirstDifference(page, Reference(turned ? 0 : 23, turned)), page.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, MergeRandomTest,
                         ::testing::Values(ScreenSize{320, 240}, ScreenSize{800, 480}),
                         [](const auto &info) {
                           // Gives names such as 320x240, since a test name may hold only letters,
                           // digits and underscores.
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

using MergeTest = LayersTest;

TEST_F(MergeTest, PixelRuleOnWordsOfTwoPixels) {
  struct Case {
    U16 frontEven, frontOdd, wantEven, wantOdd;
  };
  // Pixels 10 and 11 form one word. The cases make neither, one or both of them see-through, and
  // the last checks that WHITE_TEXT is opaque, unlike 0xFFFF.
  const Case cases[] = {
      {RED, 0xFFFF, RED, GREEN},
      {0xFFFF, RED, BLUE, RED},
      {0xFFFF, 0xFFFF, BLUE, GREEN},
      {RED, YELLOW, RED, YELLOW},
      {WHITE_TEXT, 0xFFFF, WHITE_TEXT, GREEN},
  };
  for (const Case &c : cases) {
    ResetLayers(320, 240);
    L1(10, 5) = BLUE;
    L1(11, 5) = GREEN;
    L2(10, 5) = c.frontEven;
    L2(11, 5) = c.frontOdd;
    DirtyRectAdd(10, 5, 11, 5);
    std::vector<U16> page((size_t)320 * 240, 0);
    merge_layers_compose(page.data());
    EXPECT_EQ(page[5 * 320 + 10], c.wantEven);
    EXPECT_EQ(page[5 * 320 + 11], c.wantOdd);
  }
}

TEST_F(MergeTest, DirtyRectangleIsWidenedToWholeWords) {
  for (S32 x = 0; x < 12; ++x) L1(x, 0) = (U16)(x + 1);
  for (S32 x = 0; x < 12; ++x) L2(x, 0) = 0xFFFF;
  DirtyRectAdd(3, 0, 6, 0);
  std::vector<U16> page((size_t)320 * 240, 0);
  merge_layers_compose(page.data());
  // Composing widens the listed rectangle itself: the left edge goes down to an even column, 3 to
  // 2, and the right edge up to an odd one, 6 to 7. Columns 0, 1 and 8 to 11 stay 0.
  EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{2, 0, 7, 0}}));
  for (S32 x = 0; x < 12; ++x) EXPECT_EQ(page[(size_t)x], (x >= 2 && x <= 7) ? x + 1 : 0) << x;
}

TEST_F(MergeTest, OverlayShowsTopButtonRowsEveryFrame) {
  const S32 h = 240, w = 320;
  for (S32 y = h; y < 2 * h; ++y)
    for (S32 x = 0; x < w; ++x) L2(x, y) = (U16)(y - h + 1);   // row number of the bar
  for (S32 x = 0; x < w; ++x) L2(x, h + 1) = 0xFFFF;            // a see-through bar row
  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x) {
      L1(x, y) = 0x7000;
      L2(x, y) = 0xFFFF;
    }
  SetButtonOverlayHeight(3);
  // The second round uses a new page with no dirty rectangle, which shows that the bar is composed
  // in each frame.
  for (int frame = 0; frame < 2; ++frame) {
    std::vector<U16> page((size_t)w * h, 0);
    merge_layers_compose(page.data());   // nothing dirty
    DirtyRectFlip();
    EXPECT_EQ(page[(size_t)(h - 4) * w], 0);          // above the overlay: not composed
    // With height 3, screen rows 237 to 239 show bar rows 0 to 2, whose values are the row number
    // plus one.
    EXPECT_EQ(page[(size_t)(h - 3) * w + 5], 1);      // bar row 0
    EXPECT_EQ(page[(size_t)(h - 2) * w + 5], 0x7000); // transparent bar row shows layer 1
    EXPECT_EQ(page[(size_t)(h - 1) * w + 5], 3);      // bar row 2
  }
}

TEST_F(MergeTest, ShrinkingOverlayUncoversItsRows) {
  std::vector<U16> page((size_t)320 * 240, 0);
  SetButtonOverlayHeight(38);
  merge_layers_compose(page.data());
  EXPECT_TRUE(CurrentDirty().empty());
  DirtyRectFlip();
  SetButtonOverlayHeight(34);
  merge_layers_compose(page.data());
  // Height 38 covers rows 202 to 239 and height 34 covers rows 206 to 239. The rectangle, rows 201
  // to 205, holds the four uncovered rows and the one above them.
  EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{0, 240 - 39, 319, 240 - 35}}));
  DirtyRectFlip();
  SetButtonOverlayHeight(50);   // growing adds nothing
  merge_layers_compose(page.data());
  // The shrink rectangle is still in this page's list; nothing else.
  EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{0, 240 - 39, 319, 240 - 35}}));
}

TEST_F(MergeTest, OverlayHeightIsCappedAtScreenHeight) {
  SetButtonOverlayHeight(1000);
  EXPECT_EQ(GetButtonOverlayHeight(), 240u);
  SetButtonOverlayHeight(17);
  EXPECT_EQ(GetButtonOverlayHeight(), 17u);
}

TEST_F(MergeTest, DebugViewShowsChangesOnBlackOutlinedInRed) {
  for (S32 y = 0; y < 240; ++y)
    for (S32 x = 0; x < 320; ++x) {
      L1(x, y) = BLUE;
      L2(x, y) = 0xFFFF;
    }
  DirtyRectDebugEnable(TRUE);
  EXPECT_TRUE(DirtyRectIsDebugEnabled());
  DirtyRectAdd(10, 10, 19, 19);
  std::vector<U16> page((size_t)320 * 240, 0x1111);
  merge_layers_compose(page.data());
  EXPECT_EQ(page[0], BLACK);
  EXPECT_EQ(page[10 * 320 + 10], RED);
  EXPECT_EQ(page[19 * 320 + 15], RED);
  // Inside the outline the merged picture shows as usual, here layer 1 through a see-through layer
  // 2.
  EXPECT_EQ(page[15 * 320 + 15], BLUE);
  EXPECT_EQ(page[15 * 320 + 21], BLACK);
  DirtyRectFlip();
  // Pages drawn in the debug view are black outside the outlines, so switching it off must make
  // the whole screen dirty to restore them.
  DirtyRectDebugEnable(FALSE);
  // The next page still holds the small rectangle; the whole screen is added.
  EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{0, 0, 319, 239}, {10, 10, 19, 19}}));
}

TEST_F(MergeTest, DebugViewCannotBeSwitchedOnWhileDisabled) {
  DirtyRectEnable(FALSE);
  DirtyRectDebugEnable(TRUE);
  EXPECT_FALSE(DirtyRectIsDebugEnabled());
  // The refused call must not add a whole-screen rectangle either.
  EXPECT_EQ(DirtyRectGetFirst(), nullptr);
}

TEST_F(MergeTest, FillScreenLeavesButtonRowsAndMarksScreenDirty) {
  for (S32 x = 0; x < 320; ++x) L2(x, 240) = RED;
  // The fill stops at the last visible row, so the button bar kept below it survives clearing the
  // screen.
  fill_lcd_screen(0xFFFF, LAYER2);
  EXPECT_EQ(L2(0, 0), 0xFFFF);
  EXPECT_EQ(L2(319, 239), 0xFFFF);
  EXPECT_EQ(L2(0, 240), RED);
  EXPECT_EQ(L2(319, 240), RED);
  EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{0, 0, 319, 239}}));
  vLcdBlankerEx(MENU_COLOR, 0xFFFF);
  EXPECT_EQ(L1(5, 5), MENU_COLOR);
  EXPECT_EQ(L1(5, 240), BLACK);
}

TEST_F(MergeTest, LayerSelectionPicksLayerOneOnlyForLayerOne) {
  EXPECT_EQ(LayerGetBuffer(LAYER1), Layer1Buffer);
  EXPECT_EQ(LayerGetBuffer(LAYER2), Layer2Buffer);
  // Any value other than LAYER1, even one that names no layer, selects layer 2, so the caller gets
  // a usable buffer.
  EXPECT_EQ(LayerGetBuffer(0), Layer2Buffer);
  EXPECT_EQ(LayerGetBuffer(7), Layer2Buffer);
}

}  // namespace
