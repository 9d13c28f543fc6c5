// Dirty rectangles: clipping, the three lists, merging and the pool.
#include <random>

#include "test/graphics/layers_fixture.h"

namespace {

using DirtyRectTest = LayersTest;

TEST_F(DirtyRectTest, RectanglesAreClippedToTheVisibleScreen) {
  struct Case {
    GFX_RECT_T in;
    bool stored;
    GFX_RECT_T out;
  };
  // Edges are inclusive, so {5, 5, 5, 5} is one pixel and is kept. A rectangle that crosses the
  // screen edge is cut to columns 0 to 319 and rows 0 to 239; one with nothing left is dropped
  // instead of being stored empty.
  const Case cases[] = {
      {{-5, 0, 10, 5}, true, {0, 0, 10, 5}},
      {{-50, -50, 1000, 1000}, true, {0, 0, 319, 239}},
      {{0, 243, 10, 250}, false, {}},    // entirely in the off-screen rows
      {{10, 0, 9, 5}, false, {}},        // Right < Left
      {{0, 6, 5, 5}, false, {}},         // Bottom < Top
      {{320, 0, 400, 5}, false, {}},     // right of the screen
      {{5, 5, 5, 5}, true, {5, 5, 5, 5}},
      {{300, 230, 330, 260}, true, {300, 230, 319, 239}},
  };
  for (const Case &c : cases) {
    // Without a reset the rectangles of earlier cases would still be listed, and the comparison
    // with a single entry would fail.
    ResetLayers(320, 240);
    DirtyRectAddFromRect(&c.in);
    const auto got = CurrentDirty();
    if (c.stored) {
      EXPECT_EQ(got, std::vector<GFX_RECT_T>{c.out}) << testing::PrintToString(c.in);
    } else {
      EXPECT_TRUE(got.empty()) << testing::PrintToString(c.in);
    }
  }
}

TEST_F(DirtyRectTest, EachRectangleStaysForThreePages) {
  DirtyRectAdd(1, 2, 3, 4);
  for (int page = 0; page < 3; ++page) {
    EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{1, 2, 3, 4}})) << page;
    DirtyRectFlip();
  }
  EXPECT_TRUE(CurrentDirty().empty());
  // Added after one flip: in the two lists that remain, and the next one.
  DirtyRectFlip();
  // This rectangle is still listed after the next flip, behind {9, 9, 9, 9}, because a new
  // rectangle goes in at the head.
  DirtyRectAdd(7, 7, 8, 8);
  DirtyRectFlip();
  DirtyRectAdd(9, 9, 9, 9);
  EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{9, 9, 9, 9}, {7, 7, 8, 8}}));
}

TEST_F(DirtyRectTest, IntersectionTable) {
  struct Case {
    GFX_RECT_T a, b;
    BOOL want;
  };
  const Case cases[] = {
      {{0, 0, 9, 9}, {9, 9, 20, 20}, TRUE},      // one shared corner pixel
      {{0, 0, 9, 9}, {10, 0, 20, 9}, FALSE},     // side by side
      {{0, 0, 9, 9}, {0, 10, 9, 20}, FALSE},     // one above the other
      {{0, 0, 20, 20}, {5, 5, 6, 6}, TRUE},      // contained
      {{5, 5, 6, 6}, {0, 0, 20, 20}, TRUE},
      {{0, 5, 20, 6}, {5, 0, 6, 20}, TRUE},      // a cross
      {{0, 0, 0, 0}, {0, 0, 0, 0}, TRUE},
      {{0, 0, 9, 9}, {3, 10, 4, 12}, FALSE},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GfxRectDoesIntersect(&c.a, &c.b), c.want)
        << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
    // The answer must not depend on the order of the arguments.
    EXPECT_EQ(GfxRectDoesIntersect(&c.b, &c.a), c.want);
  }
  GFX_RECT_T u{5, 6, 7, 8};
  const GFX_RECT_T other{1, 7, 6, 20};
  // The union is written into the first argument: left min(5, 1) = 1, top min(6, 7) = 6, right
  // max(7, 6) = 7, bottom max(8, 20) = 20.
  GfxRectUnion(&u, &other);
  EXPECT_EQ(u, (GFX_RECT_T{1, 6, 7, 20}));
}

// The list after DirtyRectFixup, given rectangles in the order added.
std::vector<GFX_RECT_T> FixupOf(const std::vector<GFX_RECT_T> &added) {
  ResetLayers(320, 240);
  for (const GFX_RECT_T &r : added) DirtyRectAddFromRect(&r);
  DirtyRectFixup();
  return CurrentDirty();
}

TEST_F(DirtyRectTest, FixupCases) {
  struct Case {
    const char *what;
    std::vector<GFX_RECT_T> added;
    std::vector<GFX_RECT_T> want;   // head first (the last added is the head)
  };
  // In "growth reaches a third" the list is {10,10,20,20}, {0,0,10,10}, {15,0,40,5}. The first two
  // share pixel (10, 10) and become {0,0,20,20}, which now overlaps the third, giving {0,0,40,20}.
  const Case cases[] = {
      {"corner pixel", {{0, 0, 9, 9}, {9, 9, 20, 20}}, {{0, 0, 20, 20}}},
      {"side by side", {{0, 0, 9, 9}, {10, 0, 20, 9}}, {{10, 0, 20, 9}, {0, 0, 9, 9}}},
      {"empty list", {}, {}},
      {"one", {{1, 1, 2, 2}}, {{1, 1, 2, 2}}},
      {"duplicates", {{1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 2, 2}}, {{1, 1, 2, 2}}},
      // The union of two meets a third that met neither of them.
      {"growth reaches a third", {{15, 0, 40, 5}, {0, 0, 10, 10}, {10, 10, 20, 20}}, {{0, 0, 40, 20}}},
      {"chain", {{100, 100, 110, 110}, {0, 0, 55, 55}, {50, 50, 60, 60}, {58, 58, 102, 102}},
       {{0, 0, 110, 110}}},
      // A rectangle before the merged pair in list order takes their union.
      {"earlier one takes the grown one", {{10, 0, 20, 12}, {3, 10, 10, 20}, {0, 0, 5, 5}},
       {{0, 0, 20, 20}}},
      {"apart", {{0, 0, 1, 1}, {5, 5, 6, 6}, {10, 10, 11, 11}}, {{10, 10, 11, 11}, {5, 5, 6, 6}, {0, 0, 1, 1}}},
  };
  for (const Case &c : cases) EXPECT_EQ(FixupOf(c.added), c.want) << c.what;
}

// The plain rule, step by step, on a vector in list order.
std::vector<GFX_RECT_T> PlainFixup(std::vector<GFX_RECT_T> v) {
  size_t i = 0;
  while (i < v.size()) {
    bool merged = false;
    for (size_t j = i + 1; j < v.size(); ++j) {
      if (GfxRectDoesIntersect(&v[i], &v[j])) {
        // The entry nearer the head takes the union and keeps its place, and the later one is
        // removed. This decides the order of the result, which the tests compare as well.
        GfxRectUnion(&v[i], &v[j]);
        v.erase(v.begin() + (std::ptrdiff_t)j);
        merged = true;
        break;
      }
    }
    // A grown rectangle may now meet one that was already passed, so the search starts again at
    // the head. It ends because each merge makes the vector one shorter.
    i = merged ? 0 : i + 1;
  }
  return v;
}

TEST_F(DirtyRectTest, FixupGivesTheResultOfThePlainRule) {
  std::mt19937 rng(4242);
  for (int trial = 0; trial < 300; ++trial) {
    // Every fiftieth trial uses 400 rectangles, to cover long lists with many merges.
    const int n = trial % 50 == 49 ? 400 : std::uniform_int_distribution<int>(0, 60)(rng);
    const S32 maxSize = std::uniform_int_distribution<S32>(2, 80)(rng);
    std::vector<GFX_RECT_T> added;
    for (int k = 0; k < n; ++k) {
      const S32 l = std::uniform_int_distribution<S32>(0, 319)(rng);
      const S32 t = std::uniform_int_distribution<S32>(0, 239)(rng);
      // Right and bottom are capped at the screen edge so that adding does not clip anything;
      // PlainFixup gets the same rectangles without that clipping.
      added.push_back({l, t, std::min(319, l + std::uniform_int_distribution<S32>(0, maxSize)(rng)),
                       std::min(239, t + std::uniform_int_distribution<S32>(0, maxSize)(rng))});
    }
    // The last rectangle added is the head, so the reference needs the reverse order.
    std::vector<GFX_RECT_T> listOrder(added.rbegin(), added.rend());
    const auto got = FixupOf(added);
    ASSERT_EQ(got, PlainFixup(listOrder)) << "trial " << trial;
    for (size_t a = 0; a < got.size(); ++a)
      for (size_t b = a + 1; b < got.size(); ++b) ASSERT_FALSE(GfxRectDoesIntersect(&got[a], &got[b]));
  }
}

TEST_F(DirtyRectTest, FixupReturnsMergedRecordsToThePool) {
  // 6000 rectangles take the whole pool; merged ones come back.
  for (int k = 0; k < 6000; ++k) DirtyRectAdd(0, 0, 1, 1);
  DirtyRectFixup();
  EXPECT_EQ(CurrentDirty().size(), 1u);
  // Flipping between the calls takes the merge through all three lists. The third flip leaves the
  // current list empty, so the 5999 counted below are all new.
  DirtyRectFlip();
  DirtyRectFixup();
  DirtyRectFlip();
  DirtyRectFixup();
  DirtyRectFlip();
  for (int k = 0; k < 5999; ++k) DirtyRectAdd(2, 2, 3, 3);
  EXPECT_EQ(CurrentDirty().size(), 5999u);
}

TEST_F(DirtyRectTest, DisabledRecordsNothing) {
  DirtyRectEnable(FALSE);
  EXPECT_FALSE(DirtyRectIsEnabled());
  DirtyRectAdd(0, 0, 10, 10);
  EXPECT_EQ(DirtyRectGetFirst(), nullptr);
  DirtyRectEnable(TRUE);
  // Enabling again neither brings back the rectangle added meanwhile nor marks the screen dirty.
  EXPECT_TRUE(CurrentDirty().empty());
}

TEST_F(DirtyRectTest, InitTwiceKeepsTheLists) {
  DirtyRectAdd(0, 0, 3, 3);
  DirtyRectInit();
  EXPECT_EQ(CurrentDirty().size(), 1u);
}

using DirtyRectDeathTest = LayersTest;

TEST_F(DirtyRectDeathTest, PoolRunsDryAfterSixThousandRectangles) {
  // The message printed after 6000 additions must come before the error text, which shows that the
  // program stops at the next addition and not earlier. Columns repeat after 320 additions, so
  // equal rectangles take records of their own until they are merged.
  EXPECT_DEATH(
      {
        for (int k = 0; k < 6000; ++k) DirtyRectAdd(k % 320, 0, k % 320, 0);
        fprintf(stderr, "six thousand fit\n");
        DirtyRectAdd(0, 1, 0, 1);
      },
      "six thousand fit.*No free dirty rectangles!");
}

}  // namespace
