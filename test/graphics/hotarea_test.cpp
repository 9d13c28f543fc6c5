// Hot areas and gestures, driven by touch states and times given directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/hotarea.h"
#include "graphics/hotarea_internal.h"
#include "graphics/layers_internal.h"

namespace {

// Feeds touch states with chosen times into the touch pass and checks which callbacks run and in
// what order. Each callback appends a short text to this shared log, so a whole interaction is
// compared as one list. Area callbacks receive the area's name through their data pointer; swipe
// callbacks take no data. Gestures are tested directly through GestureProcess and also through the
// touch pass, where a recognised swipe takes the release away from the areas.
std::vector<std::string> g_log;

// Callback data: the name printed into the log.
void OnPress(void *p) { g_log.push_back(std::string("press ") + static_cast<const char *>(p)); }
void OnRelease(void *p) { g_log.push_back(std::string("release ") + static_cast<const char *>(p)); }
void OnClick(void *p) { g_log.push_back(std::string("click ") + static_cast<const char *>(p)); }
void OnHold(void *p) { g_log.push_back(std::string("hold ") + static_cast<const char *>(p)); }
void OnRight() { g_log.push_back("swipe right"); }
void OnLeft() { g_log.push_back("swipe left"); }
void OnUp() { g_log.push_back("swipe up"); }
void OnDown() { g_log.push_back("swipe down"); }

using Log = std::vector<std::string>;

class HotAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipped outlines and the mirrored touch point further down are worked out for 800 by
    // 480.
    gScreenWidth = 800;
    gScreenHeight = 480;
    LayersResetForTest();
    // Areas and gesture callbacks are kept outside the fixture. Without this reset, handles would
    // not start at 0 and callbacks of an earlier test could still fire.
    HotAreaResetForTest();
    g_log.clear();
  }
  // One touch pass at time t.
  void Touch(TOUCHSTATUS_T state, S32 x, S32 y, U32 t) {
    TOUCHSTATE_T ts{x, y, state};
    // The time is an argument, so hold delays are tested exactly and without waiting.
    HotAreaProcessState(&ts, t);
  }
  void Press(S32 x, S32 y, U32 t) { Touch(TOUCH_PRESSED, x, y, t); }
  void Lift(S32 x, S32 y, U32 t) { Touch(TOUCH_RELEASED, x, y, t); }
  HOTAREAHANDLE_T Area(S32 l, S32 t, S32 r, S32 b, const char *name) {
    // The data pointer is not const, but the callbacks only read it as text. The names are string
    // literals, which live as long as the program, so the area may keep the pointer.
    const HOTAREAHANDLE_T h = HotAreaCreatePos(l, t, r, b, OnPress, OnRelease, const_cast<char *>(name));
    HotAreaSetClickedCallback(h, OnClick);
    return h;
  }
};

TEST_F(HotAreaTest, TapGivesPressReleaseAndClick) {
  Area(10, 10, 50, 50, "a");
  Press(10, 50, 1000);   // inclusive edges
  Press(11, 49, 1016);   // still pressed: nothing new
  Lift(11, 49, 1032);
  // Lifting inside the area reports the release first and the click after it.
  EXPECT_EQ(g_log, (Log{"press a", "release a", "click a"}));
}

TEST_F(HotAreaTest, OnlyTheHighestIndexUnderThePointIsPressed) {
  std::vector<HOTAREAHANDLE_T> h;
  // Ten areas outside the screen occupy indexes 0 to 9. Removing 5 and 9 leaves gaps, and new
  // areas take the lowest free index first.
  for (int i = 0; i < 10; ++i) h.push_back(HotAreaCreatePos(900, 900, 900, 900, nullptr, nullptr, nullptr));
  HotAreaRemove(h[5]);
  HotAreaRemove(h[9]);
  EXPECT_EQ(Area(0, 0, 100, 100, "five"), 5);
  EXPECT_EQ(Area(50, 50, 150, 150, "nine"), 9);
  // (60, 60) lies in both named areas, but index 9 wins and area 5 hears nothing.
  Press(60, 60, 100);
  Lift(60, 60, 200);
  EXPECT_EQ(g_log, (Log{"press nine", "release nine", "click nine"}));
}

TEST_F(HotAreaTest, SlidingOutReleasesWithoutClick) {
  Area(10, 10, 50, 50, "a");
  Press(20, 20, 0 + 5);
  // Leaving the area gives the release at once, on this pass. The later passes and the lift add
  // nothing, since no area is pressed any more.
  Press(60, 20, 30);
  Press(60, 25, 40);
  Lift(60, 25, 50);
  EXPECT_EQ(g_log, (Log{"press a", "release a"}));
}

TEST_F(HotAreaTest, HoldWithoutRepeatFiresOnceAndEndsThePress) {
  const HOTAREAHANDLE_T h = Area(0, 0, 99, 99, "a");
  HotAreaSetHoldCallback(h, OnHold, 1000);
  Log times;
  for (U32 t = 10; t <= 3010; t += 20) {
    // Remembering the log size before each pass lets new entries be stamped with the time of the
    // pass that caused them.
    const size_t before = g_log.size();
    Press(5, 5, t);
    for (size_t i = before; i < g_log.size(); ++i) times.push_back(g_log[i] + " @" + std::to_string(t));
  }
  Lift(5, 5, 3030);
  // The press at 10 plus the delay of 1000 falls on the pass at 1010. The release comes before the
  // hold, and the finger staying down until 3010 does not press the area again.
  EXPECT_EQ(times, (Log{"press a @10", "release a @1010", "hold a @1010"}));
  EXPECT_EQ(g_log.size(), 3u);   // nothing on lifting
}

TEST_F(HotAreaTest, HoldWithRepeatFiresEveryRepeatDelayThenClicks) {
  const HOTAREAHANDLE_T h = Area(0, 0, 99, 99, "a");
  HotAreaSetHoldAndRepeatCallback(h, OnHold, 500, 200);
  std::vector<U32> holds;
  for (U32 t = 100; t <= 1500; t += 10) {
    const size_t before = g_log.size();
    Press(5, 5, t);
    if (g_log.size() > before && g_log.back() == "hold a") holds.push_back(t);
  }
  Lift(5, 5, 1510);
  // The first hold comes 500 after the press at 100, the next ones 200 apart. 1600 would be the
  // next, but the last pressed pass is at 1500.
  EXPECT_EQ(holds, (std::vector<U32>{600, 800, 1000, 1200, 1400}));
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ(g_log[g_log.size() - 2], "release a");
  // With repeat the press survives its holds, so lifting still gives a release and a click, unlike
  // the hold without repeat.
  EXPECT_EQ(g_log.back(), "click a");
}

TEST_F(HotAreaTest, HandleOperationsAndInvalidHandles) {
  const HOTAREAHANDLE_T h = Area(10, 20, 29, 59, "a");   // 20 x 40
  // Moving keeps the size, and the edges are inclusive: 100 + 20 - 1 = 119 and 200 + 40 - 1 = 239.
  // Resizing keeps the top left corner, so width 5 ends at 104.
  HotAreaMove(h, 100, 200);
  GFX_RECT_T r{};
  HotAreaGet(h, &r);
  EXPECT_EQ(r.Left, 100);
  EXPECT_EQ(r.Top, 200);
  EXPECT_EQ(r.Right, 119);
  EXPECT_EQ(r.Bottom, 239);
  HotAreaResize(h, 5, 6);
  HotAreaGet(h, &r);
  EXPECT_EQ(r.Right, 104);
  EXPECT_EQ(r.Bottom, 205);
  int data = 0;
  HotAreaSetCallbackData(h, &data);
  EXPECT_EQ(HotAreaGetCallbackData(h), &data);
  EXPECT_EQ(HotAreaGetCallbackData(-1), nullptr);
  EXPECT_EQ(HotAreaGetCallbackData(200), nullptr);
  // Outside 0..199 and unused entries: nothing happens.
  HotAreaMove(-1, 0, 0);
  HotAreaMove(200, 0, 0);
  HotAreaRemove(h);
  HotAreaMove(h, 0, 0);
  // The odd starting values show whether HotAreaGet wrote anything for the removed handle.
  GFX_RECT_T untouched{1, 2, 3, 4};
  HotAreaGet(h, &untouched);
  EXPECT_EQ(untouched.Left, 1);
  EXPECT_EQ(HotAreaGetCallbackData(h), &data);   // an unused entry keeps its pointer
  // A removed area no longer reacts.
  Press(101, 201, 0);
  Lift(101, 201, 10);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(HotAreaTest, CreateWithoutRectangleAndResetAll) {
  // Without a rectangle all four edges are 0. Because edges are inclusive, that is still an area
  // of one pixel, and the press at (0, 0) hits it.
  const HOTAREAHANDLE_T h = HotAreaCreate(nullptr, OnPress, nullptr, const_cast<char *>("z"));
  GFX_RECT_T r{9, 9, 9, 9};
  HotAreaGet(h, &r);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Bottom, 0);
  Press(0, 0, 1);
  EXPECT_EQ(g_log, (Log{"press z"}));
  HotAreaResetAll();
  // Index 0 is free again although the area was pressed when everything was reset.
  EXPECT_EQ(HotAreaCreatePos(0, 0, 1, 1, nullptr, nullptr, nullptr), 0);
}

TEST_F(HotAreaTest, DebugViewNeedsTouchAndOutlinesAreas) {
  // Outlines drawn into a page, clipped to the screen.
  Area(-10, 470, 20, 500, "a");
  std::vector<U16> page((size_t)800 * 480, 0);
  HotAreaDrawDebugPage(page.data());
  // The page is stored row by row, so a pixel is found at y * 800 + x. This one is on the top
  // edge.
  EXPECT_EQ(page[(size_t)470 * 800 + 0], GREEN);
  // The bottom edge, 500, lies below the screen and is drawn on the last row, 479, instead of
  // being dropped.
  EXPECT_EQ(page[(size_t)479 * 800 + 10], GREEN);
  EXPECT_EQ(page[(size_t)475 * 800 + 20], GREEN);
  // A point inside the area: only the outline is drawn.
  EXPECT_EQ(page[(size_t)475 * 800 + 10], 0);
}

using HotAreaDeathTest = HotAreaTest;

TEST_F(HotAreaDeathTest, TwoHundredAndFirstAreaStopsTheProgram) {
  // The block runs in a child process, so its areas do not stay behind in this one. The text
  // printed after the loop is part of the expected output and proves that the stop comes at the
  // extra area, not earlier.
  EXPECT_DEATH(
      {
        for (int i = 0; i < HOTAREA_MAX; ++i) HotAreaCreatePos(0, 0, 1, 1, nullptr, nullptr, nullptr);
        fprintf(stderr, "two hundred fit\n");
        HotAreaCreatePos(0, 0, 1, 1, nullptr, nullptr, nullptr);
      },
      "two hundred fit.*Hotarea: Unable to create!");
}

// ---- Gestures ---------------------------------------------------------------

struct Stroke {
  GFX_POINT_T from, to;
  const char *want;   // "" = no gesture
};

TEST_F(HotAreaTest, GestureTable) {
  GestureRegisterCallback(GESTURE_SWIPE_RIGHT, OnRight);
  GestureRegisterCallback(GESTURE_SWIPE_LEFT, OnLeft);
  GestureRegisterCallback(GESTURE_SWIPE_UP, OnUp);
  GestureRegisterCallback(GESTURE_SWIPE_DOWN, OnDown);
  // Drift is measured from the main direction of travel: from (100, 300) to (120, 200) it is 20
  // across on 100 up, about 11 degrees off vertical. The length limit is inclusive, so 60 pixels
  // pass and 59 do not.
  const Stroke strokes[] = {
      {{100, 100}, {200, 130}, "swipe right"},   // about 16.7 degrees
      {{100, 100}, {200, 160}, ""},              // about 31 degrees
      {{100, 100}, {200, 100}, ""},              // dy is 0
      {{100, 100}, {150, 120}, ""},              // both below 60
      {{300, 100}, {200, 120}, "swipe left"},
      {{100, 300}, {120, 200}, "swipe up"},
      {{100, 100}, {110, 200}, "swipe down"},
      {{100, 100}, {100, 300}, ""},              // dx is 0
      {{100, 100}, {159, 110}, ""},              // 59 pixels
      {{100, 100}, {160, 110}, "swipe right"},   // 60 pixels
      {{100, 100}, {200, 200}, ""},              // diagonal
  };
  for (const Stroke &s : strokes) {
    g_log.clear();
    const BOOL got = GestureProcess(&s.from, &s.to);
    const std::string want = s.want;
    // The return value and the log are checked separately, because a recognised gesture must both
    // report TRUE and run its callback exactly once.
    EXPECT_EQ(got, want.empty() ? FALSE : TRUE) << s.to.X << "," << s.to.Y;
    EXPECT_EQ(g_log, want.empty() ? Log{} : Log{want}) << s.to.X << "," << s.to.Y;
  }
}

TEST_F(HotAreaTest, GestureNeedsItsCallbackAndARegistration) {
  const GFX_POINT_T a{100, 100}, b{200, 130};
  EXPECT_FALSE(GestureProcess(&a, &b));                       // nothing registered
  EXPECT_TRUE(GestureRegisterCallback(GESTURE_SWIPE_LEFT, OnLeft));
  // The stroke has the shape of a right swipe, but without a callback for that direction it does
  // not count as a gesture.
  EXPECT_FALSE(GestureProcess(&a, &b));                       // no right-swipe callback
  EXPECT_TRUE(GestureRegisterCallback(GESTURE_SWIPE_RIGHT, OnRight));
  EXPECT_TRUE(GestureProcess(&a, &b));
  EXPECT_TRUE(GestureDeregisterCallback(GESTURE_SWIPE_RIGHT));
  EXPECT_FALSE(GestureProcess(&a, &b));
  EXPECT_FALSE(GestureRegisterCallback(GESTURE_MAX, OnRight));
  EXPECT_FALSE(GestureDeregisterCallback((GESTURE_T)7));
  GestureRegisterCallback(GESTURE_SWIPE_RIGHT, OnRight);
  GestureReset();
  EXPECT_FALSE(GestureProcess(&a, &b));
}

TEST_F(HotAreaTest, GestureThresholdsCanBeChanged) {
  GestureRegisterCallback(GESTURE_SWIPE_RIGHT, OnRight);
  // b drifts about 31 degrees, over the starting limit but under 35. c drifts only about 18
  // degrees and fails on its length of 30 until the minimum is lowered to exactly that.
  const GFX_POINT_T a{100, 100}, b{200, 160}, c{130, 110};
  EXPECT_FALSE(GestureProcess(&a, &b));
  GestureSetMaxDriftAngle(35.0f);
  EXPECT_TRUE(GestureProcess(&a, &b));
  EXPECT_FALSE(GestureProcess(&a, &c));
  GestureSetMinGestureLengthPx(30);
  EXPECT_TRUE(GestureProcess(&a, &c));
}

TEST_F(HotAreaTest, RecognisedGestureHidesTheReleaseFromHotAreas) {
  const HOTAREAHANDLE_T h = Area(0, 0, 799, 479, "a");
  HotAreaSetHoldCallback(h, OnHold, 500);
  GestureRegisterCallback(GESTURE_SWIPE_RIGHT, OnRight);
  Press(100, 100, 10);
  Press(150, 115, 50);
  // The swipe is judged from the first pressed point to the lifting point, 100 across and 30 down.
  // The area gets neither release nor click for it.
  Lift(200, 130, 100);
  EXPECT_EQ(g_log, (Log{"press a", "swipe right"}));
  // The press ended with the swipe: no hold fires later.
  Lift(200, 130, 2000);
  EXPECT_EQ(g_log, (Log{"press a", "swipe right"}));
  // A stroke that is no gesture reaches the area.
  Press(100, 100, 3000);
  // 10 pixels are too short for a swipe, so the lift is handled as an ordinary tap.
  Lift(110, 100, 3100);
  EXPECT_EQ(g_log, (Log{"press a", "swipe right", "press a", "release a", "click a"}));
}

TEST_F(HotAreaTest, TurnedPictureMirrorsTheTouchPoint) {
  Area(0, 0, 9, 9, "corner");
  vSetLcdFlipped(TRUE);
  // Turned by 180 degrees, the point becomes 799 - 795 = 4 and 479 - 475 = 4, which lies inside
  // the corner area.
  Press(795, 475, 0);
  Lift(795, 475, 10);
  // The setting is turned off again before the check, so that a failure here cannot leave later
  // touches mirrored.
  vSetLcdFlipped(FALSE);
  EXPECT_EQ(g_log, (Log{"press corner", "release corner", "click corner"}));
}

}  // namespace
