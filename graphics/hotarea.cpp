// Touch hot areas and swipe gestures.
#include "graphics/hotarea.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "Platforms/K10/lcd_drv.h"
#include "Platforms/K10/multithread.h"
#include "Platforms/K10/platform.h"
#include "Platforms/K10/touch_drv.h"
#include "graphics/graphics_assert.h"
#include "graphics/hotarea_internal.h"
#include "graphics/layers_internal.h"

namespace {

// Idle has to be 0, so that the zero-initialised table starts with every area idle.
constexpr U8 HOTAREA_STATE_IDLE = 0;
constexpr U8 HOTAREA_STATE_PRESSED = 2;

// A handle is an index into this table. Zero initialisation marks every slot free.
std::array<HOTAREAENTRY_T, HOTAREA_MAX> m_hotAreas{};
// Status seen by the previous pass. Press and release are found as changes against it.
TOUCHSTATUS_T m_lastState = TOUCH_NONE;
// Where the current stroke began, kept until the release so that the two points can be compared as
// a gesture.
GFX_POINT_T m_pressPoint{0, 0};
BOOL m_isDebug = FALSE;

std::array<GESTURE_CALLBACK_T, GESTURE_MAX> m_gestures{};
// Set by a registration and cleared only by GestureReset. Deregistering one gesture leaves it set,
// and the empty slot is then skipped in GestureProcess.
BOOL m_isGestureRegistered = FALSE;
float m_maxDriftAngle = 30.0f;
U32 m_minGestureLength = 60;
constexpr VEC2_T HORIZONTAL_VECTOR = {1.0f, 0.0f};

// Turns a handle into its slot, or null when it is out of range or the slot is free. The setters
// rely on this to ignore such handles.
HOTAREAENTRY_T *entry(HOTAREAHANDLE_T handle) {
  if (handle < 0 || handle >= HOTAREA_MAX) return nullptr;
  HOTAREAENTRY_T *p = &m_hotAreas[(size_t)handle];
  return p->isUsed ? p : nullptr;
}

// The outlines go on the page during the merge, so a changed area has to mark the whole screen
// dirty for old outlines to vanish.
void debugRefresh() {
  if (m_isDebug) DirtyRectAdd(0, 0, gScreenWidth - 1, gScreenHeight - 1);
}

void call(HOTAREA_CALLBACK_T f, void *pData) {
  if (f != nullptr) f(pData);
}

// All four edges belong to the area, so a rectangle with Left equal to Right is one pixel wide.
bool contains(const GFX_RECT_T &r, S32 x, S32 y) {
  return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}

}  // namespace

// Takes the lowest free slot, so a removed handle's number can come back for a new area. A null
// rectangle becomes 0,0,0,0, which still covers the pixel at the origin. The hold delays keep
// their old values, which has no effect until a hold function is set, because that call writes
// both delays too.
HOTAREAHANDLE_T HotAreaCreate(GFX_RECT_T *pHotArea, HOTAREA_CALLBACK_T pPressFunc,
                              HOTAREA_CALLBACK_T pReleaseFunc, void *pCallbackData) {
  for (S32 i = 0; i < HOTAREA_MAX; ++i) {
    HOTAREAENTRY_T &e = m_hotAreas[(size_t)i];
    if (e.isUsed) continue;
    e.isUsed = TRUE;
    e.hotArea = pHotArea != nullptr ? *pHotArea : GFX_RECT_T{0, 0, 0, 0};
    e.pPressFunc = pPressFunc;
    e.pReleaseFunc = pReleaseFunc;
    e.pHoldFunc = nullptr;
    e.pClickedFunc = nullptr;
    e.heldTime = 0;
    e.state = HOTAREA_STATE_IDLE;
    e.pCallbackData = pCallbackData;
    debugRefresh();
    return i;
  }
  // A full table ends the program. The call does not return, so no handle value stands for
  // failure.
  GraphicsAssertFail("\"Hotarea: Unable to create!\" && 0", "hotarea", __LINE__, "HotAreaCreate");
}

HOTAREAHANDLE_T HotAreaCreatePos(S32 xLeft, S32 yTop, S32 xRight, S32 yBottom,
                                 HOTAREA_CALLBACK_T pPressFunc, HOTAREA_CALLBACK_T pReleaseFunc,
                                 void *pCallbackData) {
  GFX_RECT_T r{xLeft, yTop, xRight, yBottom};
  return HotAreaCreate(&r, pPressFunc, pReleaseFunc, pCallbackData);
}

// Clears only the in-use flag. The other fields stay as they were until HotAreaCreate reuses the
// slot.
void HotAreaRemove(HOTAREAHANDLE_T handle) {
  HOTAREAENTRY_T *p = entry(handle);
  if (p == nullptr) return;
  p->isUsed = FALSE;
  debugRefresh();
}

// Keeps the size and moves the top left corner. With inclusive edges, 10..19 is 10 wide, and
// moving it to x = 50 gives 50..59.
void HotAreaMove(HOTAREAHANDLE_T handle, S32 x, S32 y) {
  HOTAREAENTRY_T *p = entry(handle);
  if (p == nullptr) return;
  const S32 w = p->hotArea.Right - p->hotArea.Left + 1;
  const S32 h = p->hotArea.Bottom - p->hotArea.Top + 1;
  p->hotArea = GFX_RECT_T{x, y, x + w - 1, y + h - 1};
  debugRefresh();
}

// The top left corner stays put. A width or height of 0 puts the far edge before the near one, so
// no point falls inside.
void HotAreaResize(HOTAREAHANDLE_T handle, S32 w, S32 h) {
  HOTAREAENTRY_T *p = entry(handle);
  if (p == nullptr) return;
  p->hotArea.Right = p->hotArea.Left + w - 1;
  p->hotArea.Bottom = p->hotArea.Top + h - 1;
  debugRefresh();
}

void HotAreaGet(HOTAREAHANDLE_T handle, GFX_RECT_T *pArea) {
  HOTAREAENTRY_T *p = entry(handle);
  if (p == nullptr || pArea == nullptr) return;
  *pArea = p->hotArea;
}

void HotAreaSetPressCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pPressFunc) {
  if (HOTAREAENTRY_T *p = entry(handle)) p->pPressFunc = pPressFunc;
}

void HotAreaSetReleaseCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pReleaseFunc) {
  if (HOTAREAENTRY_T *p = entry(handle)) p->pReleaseFunc = pReleaseFunc;
}

void HotAreaSetClickedCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pClickedFunc) {
  if (HOTAREAENTRY_T *p = entry(handle)) p->pClickedFunc = pClickedFunc;
}

void HotAreaSetHoldCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pHoldFunc, U32 holdDelayMs) {
  HotAreaSetHoldAndRepeatCallback(handle, pHoldFunc, holdDelayMs, 0);
}

// The hold delay counts from the press. A repeat delay of 0 selects the single hold, which ends
// the press when it fires.
void HotAreaSetHoldAndRepeatCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pHoldAndRepeatFunc,
                                     U32 holdDelayMs, U32 repeatDelayMs) {
  HOTAREAENTRY_T *p = entry(handle);
  if (p == nullptr) return;
  p->pHoldFunc = pHoldAndRepeatFunc;
  p->holdDelayMs = holdDelayMs;
  p->repeatDelayMs = repeatDelayMs;
}

void HotAreaSetCallbackData(HOTAREAHANDLE_T handle, void *pCallbackData) {
  if (HOTAREAENTRY_T *p = entry(handle)) p->pCallbackData = pCallbackData;
}

// Skips the in-use test of entry(), so a removed slot still returns its last data pointer.
void *HotAreaGetCallbackData(HOTAREAHANDLE_T handle) {
  if (handle < 0 || handle >= HOTAREA_MAX) return nullptr;
  return m_hotAreas[(size_t)handle].pCallbackData;
}

void HotAreaResetAll(void) {
  for (HOTAREAENTRY_T &e : m_hotAreas) e.isUsed = FALSE;
  debugRefresh();
}

// One pass over a touch sample: turn the point to match the screen, find press and release edges,
// offer a finished stroke to the gestures, then walk the areas. Callbacks run directly from here.
void HotAreaProcessState(const TOUCHSTATE_T *pTouchState, U32 now) {
  S32 x = pTouchState->x;
  S32 y = pTouchState->y;
  // Mirrors both axes when the picture is turned by 180 degrees: on a screen 800 wide, x = 0
  // becomes 799.
  if (isLcdFlipped()) {
    x = gScreenWidth - 1 - x;
    y = gScreenHeight - 1 - y;
  }
  const TOUCHSTATUS_T state = pTouchState->state;
  // An edge is true for one pass only. A finger that stays down gives no second press.
  const bool changed = state != m_lastState;
  const bool pressed = changed && state == TOUCH_PRESSED;
  const bool released = changed && state == TOUCH_RELEASED;
  const GFX_POINT_T point{x, y};
  BOOL isGesture = FALSE;
  if (pressed) m_pressPoint = point;
  // Gestures are judged before the areas, because a swipe must suppress the release and click
  // callbacks below.
  if (released) isGesture = GestureProcess(&m_pressPoint, &point);
  // Stored before the early return for a swipe. Otherwise the next pass would see the same release
  // as a new edge.
  m_lastState = state;
  if (isGesture) {
    // The stroke was a swipe: an area it pressed ends its press silently, so
    // that no hold fires after the finger has gone.
    for (HOTAREAENTRY_T &e : m_hotAreas) {
      if (!e.isUsed || e.state != HOTAREA_STATE_PRESSED) continue;
      e.state = HOTAREA_STATE_IDLE;
      e.heldTime = 0;
    }
    return;
  }

  bool taken = false;
  // Runs from the highest handle down, and the first area under the finger takes the press. Where
  // areas overlap, the highest handle wins.
  for (S32 i = HOTAREA_MAX - 1; i >= 0; --i) {
    HOTAREAENTRY_T &e = m_hotAreas[(size_t)i];
    // Read afresh for each slot, since a callback earlier in this pass may have removed or created
    // areas.
    if (!e.isUsed) continue;
    if (contains(e.hotArea, x, y)) {
      // With a press at 1000 and a delay of 500, the hold is due from 1500. The unsigned
      // difference stays right when the millisecond counter wraps. This stands before the release
      // test, so a single hold that falls due in the release pass replaces the click.
      if (e.heldTime != 0 && now - e.heldTime >= e.holdDelayMs) {
        if (e.repeatDelayMs != 0) {
          if (now - e.lastRepeatTimeMs >= e.repeatDelayMs) {
            call(e.pHoldFunc, e.pCallbackData);
            e.lastRepeatTimeMs = now;
          }
        } else {
          // A single hold ends the press: release first, then hold, then idle. Lifting the finger
          // later gives neither a second release nor a click.
          call(e.pReleaseFunc, e.pCallbackData);
          call(e.pHoldFunc, e.pCallbackData);
          e.state = HOTAREA_STATE_IDLE;
          e.heldTime = 0;
        }
      }
      if (pressed && !taken) {
        taken = true;
        e.state = HOTAREA_STATE_PRESSED;
        // The hold timer is armed only if a hold function exists at the moment of the press.
        e.heldTime = e.pHoldFunc != nullptr ? now : 0;
        call(e.pPressFunc, e.pCallbackData);
      }
      if (released && e.state == HOTAREA_STATE_PRESSED) {
        // The entry goes idle before its callbacks run, so nothing stored here overwrites what
        // they change. Release comes before click.
        e.state = HOTAREA_STATE_IDLE;
        e.heldTime = 0;
        call(e.pReleaseFunc, e.pCallbackData);
        call(e.pClickedFunc, e.pCallbackData);
      }
    } else if (e.state == HOTAREA_STATE_PRESSED) {
      // The finger slid off the area: it gets a release but no click. Sliding back does not press
      // it again, as that needs a new press edge.
      e.state = HOTAREA_STATE_IDLE;
      e.heldTime = 0;
      call(e.pReleaseFunc, e.pCallbackData);
    }
  }
}

void HotAreaProcess(void) {
  if (!PlatformHasTouch()) return;
  TOUCHSTATE_T ts{};
  touch_get_state(&ts);
  HotAreaProcessState(&ts, get_uptime_milliseconds());
}

// Switching off marks the whole screen dirty, so that the next merge wipes the outlines.
void HotAreaDebugEnable(BOOL isEnabled) {
  if (!PlatformHasTouch()) return;
  const BOOL wasOn = m_isDebug;
  m_isDebug = isEnabled ? TRUE : FALSE;
  if (wasOn && !m_isDebug) DirtyRectAdd(0, 0, gScreenWidth - 1, gScreenHeight - 1);
}

BOOL HotAreaIsDebugEnabled(void) { return m_isDebug; }

// Draws straight into a page after the layers are merged, leaving the layers untouched. Each
// rectangle is clipped as a copy, so the area itself keeps its off-screen part.
void HotAreaDrawDebugPage(U16 *pPage) {
  if (pPage == nullptr) return;
  const size_t w = (size_t)gScreenWidth;
  for (const HOTAREAENTRY_T &e : m_hotAreas) {
    if (!e.isUsed) continue;
    GFX_RECT_T r = e.hotArea;
    if (r.Left < 0) r.Left = 0;
    if (r.Top < 0) r.Top = 0;
    if (r.Right > gScreenWidth - 1) r.Right = gScreenWidth - 1;
    if (r.Bottom > gScreenHeight - 1) r.Bottom = gScreenHeight - 1;
    if (r.Right < r.Left || r.Bottom < r.Top) continue;
    for (S32 x = r.Left; x <= r.Right; ++x) {
      pPage[(size_t)r.Top * w + (size_t)x] = GREEN;
      pPage[(size_t)r.Bottom * w + (size_t)x] = GREEN;
    }
    for (S32 y = r.Top; y <= r.Bottom; ++y) {
      pPage[(size_t)y * w + (size_t)r.Left] = GREEN;
      pPage[(size_t)y * w + (size_t)r.Right] = GREEN;
    }
  }
}

void HotAreaDrawDebug(void) { HotAreaDrawDebugPage(lcd_buffer()); }

// The cast turns negative values into large ones, so one comparison rejects both ends of the
// range.
BOOL GestureRegisterCallback(GESTURE_T gestureType, GESTURE_CALLBACK_T pFunction) {
  if ((U32)gestureType > 3u) return FALSE;
  m_gestures[(size_t)gestureType] = pFunction;
  m_isGestureRegistered = TRUE;
  return TRUE;
}

BOOL GestureDeregisterCallback(GESTURE_T gestureType) {
  if ((U32)gestureType > 3u) return FALSE;
  m_gestures[(size_t)gestureType] = nullptr;
  return TRUE;
}

void GestureReset(void) {
  m_gestures.fill(nullptr);
  m_isGestureRegistered = FALSE;
}

// In degrees from the nearest axis. Values above 45 widen nothing, since the longer axis already
// picks the direction.
void GestureSetMaxDriftAngle(float angle) { m_maxDriftAngle = angle; }

// Compared with each axis, not with the stroke's length: 50 across and 50 down is about 71 pixels
// long, yet fails a minimum of 60.
void GestureSetMinGestureLengthPx(U32 lenghtInPixels) { m_minGestureLength = lenghtInPixels; }

// Measures the stroke's angle to the horizontal and calls the matching callback. For dx = 100, dy
// = 20 the angle is about 11.3 degrees, under the default drift of 30, so it is a swipe right.
// TRUE means a callback ran, and the touch pass then drops the press.
BOOL GestureProcess(const GFX_POINT_T *pPressPoint, const GFX_POINT_T *pReleasePoint) {
  if (!m_isGestureRegistered || pPressPoint == nullptr || pReleasePoint == nullptr) return FALSE;
  const S32 dx = pReleasePoint->X - pPressPoint->X;
  const S32 dy = pReleasePoint->Y - pPressPoint->Y;
  const U32 adx = (U32)std::abs(dx);
  const U32 ady = (U32)std::abs(dy);
  if (adx < m_minGestureLength && ady < m_minGestureLength) return FALSE;
  if (dx == 0 || dy == 0) return FALSE;
  const float len = std::sqrt((float)dx * (float)dx + (float)dy * (float)dy);
  const float ux = (float)dx / len;
  const float uy = (float)dy / len;
  float cosAngle = ux * HORIZONTAL_VECTOR.x + uy * HORIZONTAL_VECTOR.y;
  // Rounding can push the cosine just past 1, where acos would return NaN.
  if (cosAngle > 1.0f) cosAngle = 1.0f;
  if (cosAngle < -1.0f) cosAngle = -1.0f;
  const float angle = std::acos(cosAngle) * 180.0f / 3.1415927f;
  // Folds the angle to its distance from the horizontal axis: 168.7 for a stroke to the left
  // becomes 11.3. The vertical tests use 90 minus this value.
  const float a = angle > 90.0f ? 180.0f - angle : angle;
  const float drift = m_maxDriftAngle;
  GESTURE_CALLBACK_T f;
  // The longer axis chooses between horizontal and vertical. An exact diagonal matches none of the
  // four tests.
  if ((f = m_gestures[GESTURE_SWIPE_RIGHT]) != nullptr && ady < adx && dx > 0 && angle <= 90.0f && a < drift) {
    f();
    return TRUE;
  }
  if ((f = m_gestures[GESTURE_SWIPE_LEFT]) != nullptr && ady < adx && dx < 0 && angle >= 90.0f && a < drift) {
    f();
    return TRUE;
  }
  if ((f = m_gestures[GESTURE_SWIPE_DOWN]) != nullptr && adx < ady && dy > 0 && 90.0f - a < drift) {
    f();
    return TRUE;
  }
  if ((f = m_gestures[GESTURE_SWIPE_UP]) != nullptr && adx < ady && dy < 0 && 90.0f - a < drift) {
    f();
    return TRUE;
  }
  return FALSE;
}

void HotAreaResetForTest(void) {
  m_hotAreas = {};
  m_lastState = TOUCH_NONE;
  m_pressPoint = GFX_POINT_T{0, 0};
  m_isDebug = FALSE;
  GestureReset();
  m_maxDriftAngle = 30.0f;
  m_minGestureLength = 60;
}
