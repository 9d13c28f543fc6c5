// The screen manager: registry, ring of screens, hooks, the order of a pass,
// and screen changes asked for by other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/layers.h"
#include "graphics/layers_internal.h"
#include "graphics/mmi.h"

namespace {

using Log = std::vector<std::string>;
std::mutex g_logLock;
Log g_log;
// Set by SetUp to the thread that runs the test; Note compares callers with it.
std::thread::id g_mainThread;
std::atomic<int> g_offMainCallbacks{0};

// Callbacks log through here. A call from a thread other than the test's is counted as well as
// logged, so a test can prove that callbacks stayed on the main thread.
void Note(const std::string &s) {
  if (std::this_thread::get_id() != g_mainThread) ++g_offMainCallbacks;
  std::lock_guard<std::mutex> g(g_logLock);
  g_log.push_back(s);
}

template <int N> void Enter() { Note("enter " + std::to_string(N)); }
template <int N> void Create() { Note("create " + std::to_string(N)); }
template <int N> void Update() { Note("update " + std::to_string(N)); }
template <int N> void Exit() { Note("exit " + std::to_string(N)); }
// Each N makes a separate function with its own address. The hook rows tell entries apart by
// address, so the tests for duplicates and full rows depend on this.
template <int N> void Hook() { Note("hook " + std::to_string(N)); }

template <int N> void Register() { MMIRegisterScreen(N, Enter<N>, Create<N>, Update<N>, Exit<N>); }

class MmiTest : public ::testing::Test {
 protected:
  // The thread identifier is stored before a callback can run, or Note would count calls from the
  // right thread. Four of the ten screen rows are used here; the death test counts on six being
  // free.
  void SetUp() override {
    gScreenWidth = 320;
    gScreenHeight = 240;
    LayersResetForTest();
    g_mainThread = std::this_thread::get_id();
    g_offMainCallbacks = 0;
    ASSERT_TRUE(MMIInit(10, 10, 10));
    Register<1>();
    Register<2>();
    Register<3>();
    Register<4>();
    Clear();
  }
  void TearDown() override { MMIDeInit(); }
  static void Clear() {
    std::lock_guard<std::mutex> g(g_logLock);
    g_log.clear();
  }
  // Copies and empties the log under one lock, so an entry written by another thread cannot get
  // lost between the two steps.
  static Log Taken() {
    std::lock_guard<std::mutex> g(g_logLock);
    Log l = g_log;
    g_log.clear();
    return l;
  }
};

// The first change moves from place 0 to place 1, which leaves place 0 empty and one step back
// invalid. Entering happens at once, but creating waits for the next pass and is done once.
TEST_F(MmiTest, FirstScreenLandsInPlaceOneWithNothingBelow) {
  MMIScreenGoto(1);
  EXPECT_EQ(Taken(), (Log{"enter 1"}));
  EXPECT_EQ(MMIGetScreenIdCurrent(), 1u);
  EXPECT_EQ(MMIGetScreenIdFromStack(1), SCREENID_INVALID);
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"create 1", "update 1"}));
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"update 1"}));
}

// Screens 1 and 2 take places 1 and 2, and going back returns to place 1. The next change again
// writes place 2, so 3 replaces 2 there, while 1 stays one step below.
TEST_F(MmiTest, BackGoesToThePreviousScreenAndGotoOverwritesTheAbandonedPlace) {
  MMIScreenGoto(1);
  MMIScreenGoto(2);
  MMIProcess();
  Clear();
  MMIScreenGotoPrev();
  EXPECT_EQ(Taken(), (Log{"exit 2", "enter 1"}));
  EXPECT_EQ(MMIGetScreenIdCurrent(), 1u);
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"create 1", "update 1"}));
  MMIScreenGoto(3);
  EXPECT_EQ(MMIGetScreenIdCurrent(), 3u);
  EXPECT_EQ(MMIGetScreenIdFromStack(1), 1u);
  EXPECT_EQ(MMIGetScreenIdFromStack(2), SCREENID_INVALID);   // place 0, never filled
}

// The identifier must be looked up before anything is left: an unknown one runs no exit, no hook
// and no enter, and does not mark the screen for rebuilding.
TEST_F(MmiTest, GotoToAnUnregisteredScreenDoesNothing) {
  MMIRegisterCallback(MMICALLBACKTYPE_EXIT, Hook<1>);
  MMIRegisterCallback(MMICALLBACKTYPE_ENTER, Hook<2>);
  MMIScreenGoto(1);
  MMIProcess();
  Clear();
  MMIScreenGoto(99);
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(MMIGetScreenIdCurrent(), 1u);
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"update 1"}));   // not rebuilt
}

TEST_F(MmiTest, GotoRunsExitThenHooksThenEnter) {
  MMIRegisterCallback(MMICALLBACKTYPE_EXIT, Hook<1>);
  MMIRegisterCallback(MMICALLBACKTYPE_ENTER, Hook<2>);
  MMIScreenGoto(1);
  EXPECT_EQ(Taken(), (Log{"hook 1", "hook 2", "enter 1"}));   // no screen to leave yet
  MMIScreenGoto(1);   // the current one again: left, entered on a new place
  EXPECT_EQ(Taken(), (Log{"exit 1", "hook 1", "hook 2", "enter 1"}));
  EXPECT_EQ(MMIGetScreenIdFromStack(1), 1u);
}

// The first pass after a change has the create part, hooks 4 and 5 around the callback, between
// PREPROCESS and PREUPDATE. The second pass skips that whole part, hooks included.
TEST_F(MmiTest, PassRunsHooksAndCallbacksInOrder) {
  MMIRegisterCallback(MMICALLBACKTYPE_PREPROCESS, Hook<2>);
  MMIRegisterCallback(MMICALLBACKTYPE_POSTPROCESS, Hook<3>);
  MMIRegisterCallback(MMICALLBACKTYPE_PRECREATE, Hook<4>);
  MMIRegisterCallback(MMICALLBACKTYPE_POSTCREATE, Hook<5>);
  MMIRegisterCallback(MMICALLBACKTYPE_PREUPDATE, Hook<6>);
  MMIRegisterCallback(MMICALLBACKTYPE_POSTUPDATE, Hook<7>);
  MMIScreenGoto(2);
  Clear();
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"hook 2", "hook 4", "create 2", "hook 5", "hook 6", "update 2", "hook 7", "hook 3"}));
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"hook 2", "hook 6", "update 2", "hook 7", "hook 3"}));
}

TEST_F(MmiTest, RebuildResetsElements) {
  MMIScreenGoto(1);
  MMIProcess();
  ElementUpdate(77, 0, 0, 5, 5);
  // The flip turns the rectangle just recorded into the previous one, which is what
  // ElementGetPrevRect reads. A plain pass keeps it; a rebuild must forget it.
  ElementFlip();
  GFX_RECT_T r{};
  EXPECT_TRUE(ElementGetPrevRect(77, &r));
  MMIProcess();   // no rebuild
  EXPECT_TRUE(ElementGetPrevRect(77, &r));
  MMIInvalidate();
  MMIProcess();
  EXPECT_FALSE(ElementGetPrevRect(77, &r));
}

// Takes itself out of the row while that row is being run, so the change is asked for once and not
// on each later pass.
void GotoThreeFromPreprocess() {
  Note("pre");
  MMIScreenGoto(3);
  MMIDeregisterCallback(MMICALLBACKTYPE_PREPROCESS, GotoThreeFromPreprocess);
}

// PREPROCESS hooks run before the pass decides whether to build, so the pass goes on with screen 3
// and screen 1 gets no further update.
TEST_F(MmiTest, ChangeFromPreprocessHookIsBuiltInTheSamePass) {
  MMIScreenGoto(1);
  MMIProcess();
  MMIRegisterCallback(MMICALLBACKTYPE_PREPROCESS, GotoThreeFromPreprocess);
  Clear();
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"pre", "exit 1", "enter 3", "create 3", "update 3"}));
}

void CreateGoesToFour() {
  Note("create 5");
  MMIScreenGoto(4);
}

// The pass finishes with the screen it started building: update 5 still runs after 4 was entered.
// The rebuild mark must be cleared before the create callback is called, or the request made
// inside it would be lost and 4 would never be created. Screen 5 has no exit callback, so none is
// logged.
TEST_F(MmiTest, ChangeFromCreateIsBuiltOnTheNextPass) {
  MMIRegisterScreen(5, nullptr, CreateGoesToFour, Update<5>, nullptr);
  MMIScreenGoto(5);
  Clear();
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"create 5", "enter 4", "update 5"}));
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"create 4", "update 4"}));
}

void CreateInvalidates() {
  Note("create 6");
  MMIInvalidate();
}

// The same rule for a plain invalidate: the mark set during create survives to the next pass. The
// null callbacks of screen 6 are skipped.
TEST_F(MmiTest, InvalidateFromCreateBuildsAgainNextPass) {
  MMIRegisterScreen(6, nullptr, CreateInvalidates, nullptr, nullptr);
  MMIScreenGoto(6);
  Clear();
  MMIProcess();
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"create 6", "create 6"}));
}

// Registering a function twice succeeds both times but gives one call per pass, so one removal is
// enough and a second one fails.
TEST_F(MmiTest, HookRowsHoldEachFunctionOnceAndFill) {
  EXPECT_TRUE(MMIRegisterCallback(MMICALLBACKTYPE_PREUPDATE, Hook<1>));
  EXPECT_TRUE(MMIRegisterCallback(MMICALLBACKTYPE_PREUPDATE, Hook<1>));
  MMIScreenGoto(1);
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"enter 1", "create 1", "hook 1", "update 1"}));
  EXPECT_TRUE(MMIDeregisterCallback(MMICALLBACKTYPE_PREUPDATE, Hook<1>));
  EXPECT_FALSE(MMIDeregisterCallback(MMICALLBACKTYPE_PREUPDATE, Hook<1>));
  // Ten slots per row.
  const MMICALLBACKFUNC_T ten[] = {Hook<10>, Hook<11>, Hook<12>, Hook<13>, Hook<14>,
                                   Hook<15>, Hook<16>, Hook<17>, Hook<18>, Hook<19>};
  for (MMICALLBACKFUNC_T f : ten) EXPECT_TRUE(MMIRegisterCallback(MMICALLBACKTYPE_POSTUPDATE, f));
  EXPECT_FALSE(MMIRegisterCallback(MMICALLBACKTYPE_POSTUPDATE, Hook<20>));
  // The row is full, yet this succeeds because the function's old slot is freed for it.
  EXPECT_TRUE(MMIRegisterCallback(MMICALLBACKTYPE_POSTUPDATE, Hook<13>));   // already there: moves
  EXPECT_TRUE(MMIRegisterCallback(MMICALLBACKTYPE_PREUPDATE, Hook<20>));    // other rows are free
}

void AddsLaterHook() {
  Note("adder");
  MMIRegisterCallback(MMICALLBACKTYPE_POSTPROCESS, Hook<9>);
}

// The row is read slot by slot while it runs, not copied first, so a hook placed in a slot not yet
// reached still gets its turn in this pass.
TEST_F(MmiTest, HookAddedDuringItsRowRunsInTheSamePassWhenItLandsLater) {
  MMIRegisterCallback(MMICALLBACKTYPE_POSTPROCESS, AddsLaterHook);
  MMIScreenGoto(1);
  Clear();
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"create 1", "update 1", "adder", "hook 9"}));
}

// With 47 places, 46 changes fill places 1 to 46 and the 47th wraps to place 0. From there 46
// steps back is place 1, holding screen 1, and one step back is place 46, holding screen 2. Going
// back 47 steps ends on the same place, so the screen is left and entered again and its neighbours
// stay as they were.
TEST_F(MmiTest, RingWrapsAndAFullTurnReentersInPlace) {
  ASSERT_TRUE(MMIInit(47, 47, 10));
  Register<1>();
  Register<2>();
  for (int i = 0; i < 46; ++i) MMIScreenGoto(i % 2 == 0 ? 1 : 2);
  EXPECT_EQ(MMIGetScreenIdFromStack(46), SCREENID_INVALID);   // place 0 still empty
  MMIScreenGoto(1);                                          // 47th change fills it
  EXPECT_EQ(MMIGetScreenIdFromStack(46), 1u);
  EXPECT_EQ(MMIGetScreenIdCurrent(), 1u);
  EXPECT_EQ(MMIGetScreenIdFromStack(1), 2u);
  Clear();
  MMIScreenGotoStackPositon(47);
  EXPECT_EQ(Taken(), (Log{"exit 1", "enter 1"}));
  EXPECT_EQ(MMIGetScreenIdCurrent(), 1u);
  EXPECT_EQ(MMIGetScreenIdFromStack(1), 2u);
  MMIScreenGotoStackPositon(0);   // rebuilds the current screen
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"exit 1", "enter 1", "create 1", "update 1"}));
}

TEST_F(MmiTest, SmallSizesAreRaisedToTen) {
  // A second MMIInit starts with an empty registry: screens 1 and 2 are registered again, and
  // eight more fit beside them in the ten rows.
  ASSERT_TRUE(MMIInit(3, 3, 3));
  Register<1>();
  Register<2>();
  for (int i = 3; i <= 10; ++i) EXPECT_TRUE(MMIRegisterScreen((U32)i, nullptr, nullptr, nullptr, nullptr));
  // The changes fill places 1 to 9 and then 0. Nine steps back from place 0 is place 1, the first
  // change, which held screen 1.
  for (int i = 0; i < 10; ++i) MMIScreenGoto(i % 2 == 0 ? 1 : 2);   // ten places: ends on place 0
  EXPECT_EQ(MMIGetScreenIdFromStack(9), 1u);
  EXPECT_EQ(MMIGetScreenIdFromStack(10), 2u);   // a whole turn: the current one
  const MMICALLBACKFUNC_T ten[] = {Hook<10>, Hook<11>, Hook<12>, Hook<13>, Hook<14>,
                                   Hook<15>, Hook<16>, Hook<17>, Hook<18>, Hook<19>};
  for (MMICALLBACKFUNC_T f : ten) EXPECT_TRUE(MMIRegisterCallback(MMICALLBACKTYPE_ENTER, f));
  EXPECT_FALSE(MMIRegisterCallback(MMICALLBACKTYPE_ENTER, Hook<20>));
}

// The second registration still takes a row, but the lookup stops at the first match, so Enter<8>
// is not called.
TEST_F(MmiTest, FirstRegisteredRowWinsForADuplicateIdentifier) {
  MMIRegisterScreen(1, Enter<8>, nullptr, nullptr, nullptr);
  MMIScreenGoto(1);
  EXPECT_EQ(Taken(), (Log{"enter 1"}));
}

using MmiDeathTest = MmiTest;

// EXPECT_DEATH runs its statement in a child process, so screens registered there do not appear
// here. The text printed after the sixth registration proves that the ten rows were filled first
// and that the eleventh screen is what stops the program. TearDown calls MMIDeInit again after the
// one below, so a second call must be harmless.
TEST_F(MmiDeathTest, MisuseStopsTheProgram) {
  EXPECT_DEATH(MMIScreenGotoPrev(), "MMI: Invalid Stack Position");   // from the first screen... none yet
  MMIScreenGoto(1);
  EXPECT_DEATH(MMIScreenGotoPrev(), "MMI: Invalid Stack Position");
  EXPECT_DEATH(
      {
        for (int i = 0; i < 6; ++i) MMIRegisterScreen(100 + (U32)i, nullptr, nullptr, nullptr, nullptr);
        fprintf(stderr, "ten registered\n");
        MMIRegisterScreen(200, nullptr, nullptr, nullptr, nullptr);
      },
      "ten registered.*MMI: Maximum number of screens already registered!");
  MMIDeInit();
  EXPECT_DEATH(MMIProcess(), "MMI: Not initialised!");
  EXPECT_DEATH(MMIScreenGoto(1), "MMI: Not initialised!");
  EXPECT_DEATH(MMIInvalidate(), "MMI: Not initialised!");
  EXPECT_DEATH(MMIGetScreenIdCurrent(), "MMI: Not initialised!");
  EXPECT_DEATH(MMIRegisterCallback(MMICALLBACKTYPE_ENTER, Hook<1>), "MMI: Not initialised!");
}

// ---- Screen changes from another thread -------------------------------------

TEST_F(MmiTest, ChangeFromAnotherThreadIsMadeAtTheStartOfTheNextPass) {
  // This hook shows where in the pass the waiting changes are made: before PREPROCESS.
  MMIRegisterCallback(MMICALLBACKTYPE_PREPROCESS, Hook<1>);
  MMIScreenGoto(1);
  MMIProcess();
  Clear();
  // The requests wait in order. Screens 1, 2 and 3 take places 1, 2 and 3, and the step back lands
  // on 2. Had the repeated 3 been made twice, the step back would have landed on 3 instead.
  // Screens 2 and 3 are entered and left on the way, but just the final screen is created.
  std::thread t([] {
    MMIScreenGoto(2);
    MMIScreenGoto(99);   // unregistered: nothing
    MMIScreenGoto(3);
    MMIScreenGoto(3);    // the same again before a pass: made once
    MMIScreenGotoPrev();
  });
  t.join();
  EXPECT_TRUE(Taken().empty());            // nothing ran on the other thread
  EXPECT_EQ(MMIGetScreenIdCurrent(), 1u);  // not made yet
  MMIProcess();
  EXPECT_EQ(Taken(), (Log{"exit 1", "enter 2", "exit 2", "enter 3", "exit 3", "enter 2", "hook 1", "create 2",
                          "update 2"}));
  EXPECT_EQ(MMIGetScreenIdCurrent(), 2u);
  EXPECT_EQ(g_offMainCallbacks.load(), 0);
}

// Enters minus exits. It must be 0 when a screen is entered, and 1 once the changes are done.
std::atomic<int> g_depth{0};
void EnterChecked() {
  Note("enter");
  if (g_depth.fetch_add(1) != 0) ++g_offMainCallbacks;   // entered twice without exit
}
void ExitChecked() {
  Note("exit");
  g_depth.fetch_sub(1);
}

TEST_F(MmiTest, ScreenChangesFromAnotherThreadWhileTheMainLoopRuns) {
  ASSERT_TRUE(MMIInit(10, 10, 10));
  for (U32 id = 1; id <= 3; ++id) MMIRegisterScreen(id, EnterChecked, Create<0>, Update<0>, ExitChecked);
  g_depth = 0;
  // A screen has to be current before the thread starts, because the thread counts an identifier
  // outside 1 to 3 as an error.
  MMIScreenGoto(1);
  std::atomic<bool> done{false};
  std::thread other([&] {
    for (int i = 0; i < 2000; ++i) {
      MMIScreenGoto((U32)(i % 3) + 1);
      if (i % 7 == 0) MMIInvalidate();
      // Stepping back onto an empty place ends the program, so the place below is looked at first.
      // Errors seen on this thread go into the same counter as callbacks on the wrong thread.
      if (i % 11 == 0 && MMIGetScreenIdFromStack(1) != SCREENID_INVALID) MMIScreenGotoPrev();
      const U32 cur = MMIGetScreenIdCurrent();
      if (cur < 1 || cur > 3) ++g_offMainCallbacks;
      // A request every 20 us or so: far more than the program ever asks.
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    done = true;
  });
  int passes = 0;
  // At least ten passes are made even if the other thread ends early. Clearing the log keeps it
  // from growing with every pass.
  while (!done.load() || passes < 10) {
    MMIProcess();
    ++passes;
    Clear();
  }
  other.join();
  MMIProcess();   // the last requests
  EXPECT_EQ(g_offMainCallbacks.load(), 0);
  EXPECT_EQ(g_depth.load(), 1);   // exactly one screen entered
  const U32 cur = MMIGetScreenIdCurrent();
  EXPECT_TRUE(cur >= 1 && cur <= 3);
}

}  // namespace
