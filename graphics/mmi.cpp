// The screen manager.
//
// Only the main thread (the one that runs MMIProcess; before the first pass
// the one that called MMIInit) runs screen callbacks and hooks. A screen
// change asked for by any other thread is put into a small queue and made at
// the start of the next MMIProcess. The lock guards the registry, the ring,
// the hook table and the queue; it is never held while a callback runs, so a
// callback may call every operation of the manager.
#include "graphics/mmi.h"

#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <thread>

#include "Platforms/K10/multithread.h"
#include "graphics/graphics_assert.h"
#include "graphics/hotarea.h"
#include "graphics/layers.h"

namespace {

// Keeps three heap arrays under one lock: the registered screens, a ring of pointers into them for
// "back", and a hook table with one row per callback type. A goto runs the exit side, moves the
// ring index, sets the invalidated flag and runs the enter side. The create side follows in
// MMIProcess, which takes that flag and then runs the update side. Function pointers are copied
// out under the lock and called after it is released, so state read before a callback may have
// changed after it.
enum class Request : U8 { Goto, StackPosition };

// The value is a screen identifier for Goto and a distance back from the current ring slot for
// StackPosition.
struct PendingChange {
  Request kind;
  U32 value;
};

constexpr size_t PENDING_MAX = 64;

std::mutex m_lock;
std::atomic<bool> m_isInitialised{false};
// Set without the lock by both kinds of screen change and by MMIInvalidate, and taken by
// MMIProcess.
std::atomic<bool> m_isInvalidated{false};

// The ring points into this array, so it must not be reallocated while screens are on the ring;
// its size is fixed in MMIInit.
MMISCREENENTRY_T *m_pScreens = nullptr;
U32 m_maxScreens = 0;
U32 m_numScreens = 0;
// A null slot has not been entered yet. The index starts at 0 and moves before a goto stores, so
// the first screen lands in slot 1 and slot 0 stays null until the ring wraps.
MMISCREENENTRY_T **m_pStack = nullptr;
U32 m_maxStack = 0;
S32 m_stackIndex = 0;
MMICALLBACKFUNC_T *m_pHooks = nullptr;   // MMICALLBACKTYPE_MAX rows of m_maxHooks
U32 m_maxHooks = 0;

std::thread::id m_mainThread;
std::array<PendingChange, PENDING_MAX> m_pending{};
// The head is the oldest request and the next free slot is head plus count, modulo 64: with head
// 62 and count 3, slots 62, 63 and 0 are in use and the next one is 1.
size_t m_pendingHead = 0;
size_t m_pendingCount = 0;

void checkInit() {
  if (!m_isInitialised.load()) GraphicsAssertFail("\"MMI: Not initialised!\" && 0", "mmi", __LINE__, "MMI");
}

// Takes the lock itself, so the caller must not hold it: std::mutex is not recursive.
bool onMainThread() {
  std::lock_guard<std::mutex> g(m_lock);
  return std::this_thread::get_id() == m_mainThread;
}

// Caller holds the lock.
MMISCREENENTRY_T *findScreen(U32 screenId) {
  for (U32 i = 0; i < m_numScreens; ++i) {
    if (m_pScreens[i].id == screenId) return &m_pScreens[i];
  }
  return nullptr;
}

void enqueue(Request kind, U32 value) {
  std::lock_guard<std::mutex> g(m_lock);
  // The same change asked for twice before a pass (a repeated key or knob
  // event) is made once.
  if (m_pendingCount != 0) {
    // Compares with the newest entry alone, and for gotos alone: two "back" requests are two
    // separate moves, and goto 5, back, goto 5 keeps all three.
    const PendingChange &last = m_pending[(m_pendingHead + m_pendingCount - 1) % PENDING_MAX];
    if (last.kind == Request::Goto && kind == Request::Goto && last.value == value) return;
  }
  if (m_pendingCount == PENDING_MAX) {
    dbgprintf("MMI: too many screen changes pending, one dropped\n");
    return;
  }
  m_pending[(m_pendingHead + m_pendingCount) % PENDING_MAX] = PendingChange{kind, value};
  ++m_pendingCount;
}

bool dequeue(PendingChange *pOut) {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_pendingCount == 0) return false;
  *pOut = m_pending[m_pendingHead];
  m_pendingHead = (m_pendingHead + 1) % PENDING_MAX;
  --m_pendingCount;
  return true;
}

// Takes the lock anew for each slot, so a hook may register, deregister or even shut the manager
// down. A hook added to a later slot during the walk still runs in it; one added to an earlier
// slot waits for the next walk.
void _MMIDoCallbackHooks(MMICALLBACKTYPE_T type) {
  for (U32 slot = 0;; ++slot) {
    MMICALLBACKFUNC_T f = nullptr;
    {
      std::lock_guard<std::mutex> g(m_lock);
      if (m_pHooks == nullptr || slot >= m_maxHooks) return;
      // Rows lie one after another: type 2, slot 3 with 10 hooks per row is element 23.
      f = m_pHooks[(size_t)type * m_maxHooks + slot];
    }
    if (f != nullptr) f();
  }
}

MMICALLBACKFUNC_T currentExitFunc() {
  std::lock_guard<std::mutex> g(m_lock);
  const MMISCREENENTRY_T *p = m_pStack != nullptr ? m_pStack[m_stackIndex] : nullptr;
  return p != nullptr ? p->pExitFunc : nullptr;
}

// The exit function and exit hooks run while the old screen is still current; the enter hooks and
// enter function see the new one. An unknown identifier returns before anything has run. A goto to
// the current screen goes through the whole sequence and takes another slot.
void doGoto(U32 screenId) {
  MMISCREENENTRY_T *pScreen;
  {
    std::lock_guard<std::mutex> g(m_lock);
    pScreen = findScreen(screenId);
  }
  if (pScreen == nullptr) return;
  if (MMICALLBACKFUNC_T f = currentExitFunc()) f();
  _MMIDoCallbackHooks(MMICALLBACKTYPE_EXIT);
  MMICALLBACKFUNC_T enter;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // An exit callback may have called MMIDeInit; the ring size would then be 0 and the modulo
    // below would divide by zero.
    if (m_pStack == nullptr) return;
    // With 10 slots, index 9 is followed by 0, so the oldest entry is overwritten once the ring is
    // full.
    m_stackIndex = (S32)(((U32)m_stackIndex + 1) % m_maxStack);
    m_pStack[m_stackIndex] = pScreen;
    enter = pScreen->pEnterFunc;
  }
  m_isInvalidated.store(true);
  _MMIDoCallbackHooks(MMICALLBACKTYPE_ENTER);
  if (enter != nullptr) enter();
}

// Moves the index and leaves the ring contents alone, so the screens ahead of the new position
// stay reachable until a later goto overwrites them.
void doGotoStackPosition(U32 stackPosition) {
  S32 newIndex;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_pStack == nullptr) return;
    // From index 1 in a ring of 10, position 3 gives -2, which wraps to slot 8. Position 10
    // reduces to 0 and enters the current screen again. The signed 64-bit type lets the difference
    // go below zero.
    S64 idx = (S64)m_stackIndex - (S64)(stackPosition % m_maxStack);
    if (idx < 0) idx += m_maxStack;
    newIndex = (S32)idx;
    if (m_pStack[newIndex] == nullptr) {
      GraphicsAssertFail("\"MMI: Invalid Stack Position\" && 0", "mmi", __LINE__, "MMIScreenGotoStackPositon");
    }
  }
  if (MMICALLBACKFUNC_T f = currentExitFunc()) f();
  _MMIDoCallbackHooks(MMICALLBACKTYPE_EXIT);
  MMICALLBACKFUNC_T enter = nullptr;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_pStack == nullptr) return;
    m_stackIndex = newIndex;
    if (m_pStack[m_stackIndex] != nullptr) enter = m_pStack[m_stackIndex]->pEnterFunc;
  }
  m_isInvalidated.store(true);
  _MMIDoCallbackHooks(MMICALLBACKTYPE_ENTER);
  if (enter != nullptr) enter();
}

// Caller holds the lock. Deleting a null pointer does nothing, so this also serves a first start
// and a partly failed allocation.
void freeAll() {
  delete[] m_pScreens;
  delete[] m_pStack;
  delete[] m_pHooks;
  m_pScreens = nullptr;
  m_pStack = nullptr;
  m_pHooks = nullptr;
  m_maxScreens = m_numScreens = m_maxStack = m_maxHooks = 0;
  m_stackIndex = 0;
  m_pendingHead = m_pendingCount = 0;
}

}  // namespace

BOOL MMIInit(U32 maxScreens, U32 maxScreenStack, U32 maxCallbackFuncs) {
  // Must come before the lock below, because MMIDeInit takes the same lock.
  MMIDeInit();
  if (maxScreens < MIN_SCREENS) maxScreens = MIN_SCREENS;
  if (maxScreenStack < MIN_SCREEN_STACK) maxScreenStack = MIN_SCREEN_STACK;
  if (maxCallbackFuncs < MIN_CALLBACK_HOOKS) maxCallbackFuncs = MIN_CALLBACK_HOOKS;
  std::lock_guard<std::mutex> g(m_lock);
  // The empty parentheses zero the arrays; a null pointer is what marks a ring slot or hook slot
  // as free.
  m_pScreens = new (std::nothrow) MMISCREENENTRY_T[maxScreens]();
  m_pStack = new (std::nothrow) MMISCREENENTRY_T *[maxScreenStack]();
  m_pHooks = new (std::nothrow) MMICALLBACKFUNC_T[(size_t)MMICALLBACKTYPE_MAX * maxCallbackFuncs]();
  if (m_pScreens == nullptr || m_pStack == nullptr || m_pHooks == nullptr) {
    freeAll();
    return FALSE;
  }
  m_maxScreens = maxScreens;
  m_maxStack = maxScreenStack;
  m_maxHooks = maxCallbackFuncs;
  m_numScreens = 0;
  m_stackIndex = 0;
  m_mainThread = std::this_thread::get_id();
  m_isInvalidated.store(false);
  // Set after the arrays and limits are in place, because checkInit reads the flag without the
  // lock.
  m_isInitialised.store(true);
  return TRUE;
}

void MMIDeInit(void) {
  std::lock_guard<std::mutex> g(m_lock);
  m_isInitialised.store(false);
  freeAll();
}

// Adds to the registry without entering the screen. Identifiers are not compared, and findScreen
// returns the first match, so a second screen under the same identifier is not reached by a goto.
BOOL MMIRegisterScreen(U32 screenId, MMICALLBACKFUNC_T pEnterFunc, MMICALLBACKFUNC_T pCreateFunc,
                       MMICALLBACKFUNC_T pUpdateFunc, MMICALLBACKFUNC_T pExitFunc) {
  checkInit();
  std::lock_guard<std::mutex> g(m_lock);
  if (m_numScreens >= m_maxScreens) {
    GraphicsAssertFail("\"MMI: Maximum number of screens already registered!\" && 0", "mmi", __LINE__,
                       "MMIRegisterScreen");
  }
  m_pScreens[m_numScreens++] = MMISCREENENTRY_T{screenId, pEnterFunc, pCreateFunc, pUpdateFunc, pExitFunc};
  return TRUE;
}

// On the main thread the exit and enter callbacks have run by the time this returns. From another
// thread an unknown identifier is discarded here, so it takes no place in the queue.
void MMIScreenGoto(U32 screenId) {
  checkInit();
  if (!onMainThread()) {
    bool known;
    {
      std::lock_guard<std::mutex> g(m_lock);
      known = findScreen(screenId) != nullptr;
    }
    if (known) enqueue(Request::Goto, screenId);
    return;
  }
  doGoto(screenId);
}

void MMIScreenGotoPrev(void) { MMIScreenGotoStackPositon(1); }

void MMIScreenGotoStackPositon(U32 stackPosition) {
  checkInit();
  if (!onMainThread()) {
    enqueue(Request::StackPosition, stackPosition);
    return;
  }
  doGotoStackPosition(stackPosition);
}

U32 MMIGetScreenIdCurrent(void) { return MMIGetScreenIdFromStack(0); }

U32 MMIGetScreenIdFromStack(U32 stackPosition) {
  checkInit();
  std::lock_guard<std::mutex> g(m_lock);
  if (m_pStack == nullptr) return SCREENID_INVALID;
  // The same wrap as in doGotoStackPosition, without moving the index; position 0 is the current
  // screen.
  S64 idx = (S64)m_stackIndex - (S64)(stackPosition % m_maxStack);
  if (idx < 0) idx += m_maxStack;
  const MMISCREENENTRY_T *p = m_pStack[idx];
  return p != nullptr ? p->id : SCREENID_INVALID;
}

// Makes a coming MMIProcess create the current screen again, without its exit and enter callbacks.
void MMIInvalidate(void) {
  checkInit();
  m_isInvalidated.store(true);
}

BOOL MMIRegisterCallback(MMICALLBACKTYPE_T callbackType, MMICALLBACKFUNC_T pCallbackFunc) {
  checkInit();
  if ((U32)callbackType >= (U32)MMICALLBACKTYPE_MAX) return FALSE;
  std::lock_guard<std::mutex> g(m_lock);
  MMICALLBACKFUNC_T *row = m_pHooks + (size_t)callbackType * m_maxHooks;
  // Removing earlier copies first keeps a function at most once per row. It then takes the first
  // free slot, so registering again can move it forward in the calling order.
  for (U32 i = 0; i < m_maxHooks; ++i) {
    if (row[i] == pCallbackFunc) row[i] = nullptr;
  }
  for (U32 i = 0; i < m_maxHooks; ++i) {
    if (row[i] == nullptr) {
      row[i] = pCallbackFunc;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL MMIDeregisterCallback(MMICALLBACKTYPE_T callbackType, MMICALLBACKFUNC_T pCallbackFunc) {
  checkInit();
  if ((U32)callbackType >= (U32)MMICALLBACKTYPE_MAX || pCallbackFunc == nullptr) return FALSE;
  std::lock_guard<std::mutex> g(m_lock);
  MMICALLBACKFUNC_T *row = m_pHooks + (size_t)callbackType * m_maxHooks;
  for (U32 i = 0; i < m_maxHooks; ++i) {
    if (row[i] == pCallbackFunc) {
      // Leaves a hole and shifts nothing, so the other hooks keep their order.
      row[i] = nullptr;
      return TRUE;
    }
  }
  return FALSE;
}

void MMIProcess(void) {
  checkInit();
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_mainThread = std::this_thread::get_id();
  }
  // Screen changes that other threads asked for since the last pass.
  PendingChange change;
  // Requests that other threads add while these callbacks run are still picked up by this loop.
  while (dequeue(&change)) {
    if (change.kind == Request::Goto) {
      doGoto(change.value);
    } else {
      doGotoStackPosition(change.value);
    }
  }

  HotAreaProcess();
  _MMIDoCallbackHooks(MMICALLBACKTYPE_PREPROCESS);

  MMISCREENENTRY_T screen{SCREENID_INVALID, nullptr, nullptr, nullptr, nullptr};
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Copied after the hot areas and the preprocess hooks, so a screen change made there is
    // created and updated in this same pass.
    if (m_pStack != nullptr && m_pStack[m_stackIndex] != nullptr) screen = *m_pStack[m_stackIndex];
  }
  // Reads and clears in one step before the create callbacks, so an invalidation raised during
  // create or update is kept for the next pass.
  const bool invalidated = m_isInvalidated.exchange(false);
  if (invalidated) {
    // The resets precede the create callbacks, which would otherwise lose the elements and hot
    // areas they set up.
    ElementResetAll();
    HotAreaResetAll();
    GestureReset();
    _MMIDoCallbackHooks(MMICALLBACKTYPE_PRECREATE);
    if (screen.pCreateFunc != nullptr) screen.pCreateFunc();
    _MMIDoCallbackHooks(MMICALLBACKTYPE_POSTCREATE);
  }
  _MMIDoCallbackHooks(MMICALLBACKTYPE_PREUPDATE);
  if (screen.pUpdateFunc != nullptr) screen.pUpdateFunc();
  _MMIDoCallbackHooks(MMICALLBACKTYPE_POSTUPDATE);
  _MMIDoCallbackHooks(MMICALLBACKTYPE_POSTPROCESS);
}
