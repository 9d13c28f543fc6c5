// Drawing elements: identifiers, frame bookkeeping and erasing.
#include "test/graphics/layers_fixture.h"

namespace {

using ElementTest = LayersTest;

TEST_F(ElementTest, IdentifiersCountUpFrom10001AndSurviveReset) {
  EXPECT_EQ(ElementGetNewId(), 10001u);
  EXPECT_EQ(ElementGetNewId(), 10002u);
  // The reset drops the elements but not the counter, so an identifier handed out earlier is not
  // given to a second element.
  ElementResetAll();
  EXPECT_EQ(ElementGetNewId(), 10003u);
}

TEST_F(ElementTest, InvalidIdentifierIsIgnored) {
  ElementUpdate(ELEMENTID_INVALID, 0, 0, 10, 10);
  ElementFlip();
  GFX_RECT_T r{};
  EXPECT_FALSE(ElementGetPrevRect(ELEMENTID_INVALID, &r));
  // Pixel (0, 0) lies inside the box passed above, so it would turn blue if that box had been
  // recorded.
  L1(0, 0) = RED;
  ElementFillPrevRect(ELEMENTID_INVALID, BLUE, LAYER1);
  EXPECT_EQ(L1(0, 0), RED);
  EXPECT_TRUE(CurrentDirty().empty());
}

TEST_F(ElementTest, PrevIsTheLastFrameInWhichTheElementWasDrawn) {
  const U32 id = ElementGetNewId();
  GFX_RECT_T r{};
  ElementUpdate(id, 10, 10, 20, 20);
  EXPECT_FALSE(ElementGetPrevRect(id, &r));   // nothing shown yet
  ElementFlip();                               // frame 1 ends
  ASSERT_TRUE(ElementGetPrevRect(id, &r));
  EXPECT_EQ(r, (GFX_RECT_T{10, 10, 20, 20}));
  // A flip without a new box keeps the previous one, since what was drawn then is still on the
  // layer and may have to be erased later.
  ElementFlip();                               // frame 2: not drawn
  ASSERT_TRUE(ElementGetPrevRect(id, &r));
  EXPECT_EQ(r, (GFX_RECT_T{10, 10, 20, 20}));
  // Frame 3 erases what frame 1 drew.
  L2(15, 15) = RED;
  // In layer 2 the value 0xFFFF is see-through, so this fill erases the element and lets layer 1
  // show. It also marks the box dirty, as the last check expects.
  ElementFillPrevRect(id, 0xFFFF, LAYER2);
  EXPECT_EQ(L2(15, 15), 0xFFFF);
  EXPECT_EQ(L2(10, 10), 0xFFFF);
  EXPECT_EQ(L2(21, 21), 0);
  EXPECT_EQ(L1(15, 15), 0);
  EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{10, 10, 20, 20}}));
}

TEST_F(ElementTest, BoxesOfOneFrameAreUnited) {
  const U32 id = 42;
  ElementUpdate(id, 10, 10, 20, 20);
  const GFX_RECT_T second{30, 5, 35, 12};
  ElementUpdateFromRect(id, &second);
  ElementFlip();
  GFX_RECT_T r{};
  // The union of both boxes takes left 10 and bottom 20 from the first, top 5 and right 35 from
  // the second.
  ASSERT_TRUE(ElementGetPrevRect(id, &r));
  EXPECT_EQ(r, (GFX_RECT_T{10, 5, 35, 20}));
  // The next frame starts afresh.
  ElementUpdate(id, 1, 1, 2, 2);
  ElementFlip();
  ASSERT_TRUE(ElementGetPrevRect(id, &r));
  EXPECT_EQ(r, (GFX_RECT_T{1, 1, 2, 2}));
}

TEST_F(ElementTest, IdentifiersInOneHashChainStayApart) {
  // The identifiers differ by multiples of 1000, so a lookup must compare the whole identifier and
  // not just its remainder. 3007 has the same remainder but was not drawn, so it must not be
  // found.
  ElementUpdate(7, 0, 0, 1, 1);
  ElementUpdate(1007, 5, 5, 6, 6);
  ElementUpdate(2007, 9, 9, 9, 9);
  ElementFlip();
  GFX_RECT_T r{};
  ASSERT_TRUE(ElementGetPrevRect(1007, &r));
  EXPECT_EQ(r, (GFX_RECT_T{5, 5, 6, 6}));
  ASSERT_TRUE(ElementGetPrevRect(7, &r));
  EXPECT_EQ(r, (GFX_RECT_T{0, 0, 1, 1}));
  EXPECT_FALSE(ElementGetPrevRect(3007, &r));
  EXPECT_FALSE(ElementGetPrevRect(7, nullptr));
}

TEST_F(ElementTest, FillPrevIsClippedToTheVirtualScreenAndDirtiesOnlyVisibleRows) {
  // A button-bar element partly below the virtual screen and left of it.
  ElementUpdate(3, -4, 470, 5, 500);
  ElementFlip();
  // The virtual screen has 480 rows, twice the visible height. The box is cut to columns 0 to 5
  // and rows 470 to 479.
  ElementFillPrevRect(3, RED, LAYER2);
  EXPECT_EQ(L2(0, 470), RED);
  EXPECT_EQ(L2(5, 479), RED);
  EXPECT_EQ(L2(6, 479), 0);
  EXPECT_EQ(L2(0, 469), 0);
  EXPECT_TRUE(CurrentDirty().empty());   // rows H and below are never dirty
  // On the screen.
  ElementUpdate(4, 300, 230, 330, 250);
  ElementFlip();
  // Rows 230 to 250 are painted, but only 230 to 239 become dirty.
  ElementFillPrevRect(4, GREEN, LAYER1);
  EXPECT_EQ(L1(319, 250), GREEN);
  EXPECT_EQ(CurrentDirty(), (std::vector<GFX_RECT_T>{{300, 230, 319, 239}}));
}

TEST_F(ElementTest, ResetForgetsPrevRectangles) {
  ElementUpdate(5, 0, 0, 3, 3);
  ElementFlip();
  ElementResetAll();
  L1(1, 1) = RED;
  ElementFillPrevRect(5, BLUE, LAYER1);
  EXPECT_EQ(L1(1, 1), RED);
  // Records are back in the pool: 2000 fresh elements fit again.
  for (U32 id = 0; id < NUM_ELEMENTS; ++id) ElementUpdate(id, 0, 0, 0, 0);
}

using ElementDeathTest = LayersTest;

TEST_F(ElementDeathTest, Element2001WithoutResetStopsTheProgram) {
  // The first message proves that NUM_ELEMENTS different identifiers fit, so the stop comes from
  // the one after them.
  EXPECT_DEATH(
      {
        for (U32 id = 0; id < NUM_ELEMENTS; ++id) ElementUpdate(id, 0, 0, 0, 0);
        fprintf(stderr, "two thousand fit\n");
        ElementUpdate(NUM_ELEMENTS, 0, 0, 0, 0);
      },
      "two thousand fit.*No free elements!");
}

}  // namespace
