// Touch hot areas (rectangles that report press, release, click and hold)
// and swipe gestures. Main thread only.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "graphics/layers.h"

// Index from 0 to HOTAREA_MAX - 1. The number may be given out again after the area is removed.
typedef S32 HOTAREAHANDLE_T;
typedef void (*HOTAREA_CALLBACK_T)(void *pCallbackData);

// Creating one more area than this stops the program.
constexpr S32 HOTAREA_MAX = 200;

// One slot of the area table, holding the rectangle, its callbacks and the progress of a press.
typedef struct _tagHOTAREAENTRY {
  BOOL isUsed;
  GFX_RECT_T hotArea;   // inclusive
  HOTAREA_CALLBACK_T pPressFunc;
  HOTAREA_CALLBACK_T pReleaseFunc;
  HOTAREA_CALLBACK_T pHoldFunc;
  HOTAREA_CALLBACK_T pClickedFunc;
  // Milliseconds from the press until the hold is due.
  U32 holdDelayMs;
  U32 repeatDelayMs;    // 0 = no repeat
  // Time of the last repeated hold call. A single hold does not use it.
  U32 lastRepeatTimeMs;
  U32 heldTime;         // press time while a hold is pending, else 0
  U8 state;             // 0 idle, 2 pressed
  // Handed to all four callbacks as their argument.
  void *pCallbackData;
} HOTAREAENTRY_T;

HOTAREAHANDLE_T HotAreaCreate(GFX_RECT_T *pHotArea, HOTAREA_CALLBACK_T pPressFunc,
                              HOTAREA_CALLBACK_T pReleaseFunc, void *pCallbackData);
// Both corners are inclusive pixel positions.
HOTAREAHANDLE_T HotAreaCreatePos(S32 xLeft, S32 yTop, S32 xRight, S32 yBottom,
                                 HOTAREA_CALLBACK_T pPressFunc, HOTAREA_CALLBACK_T pReleaseFunc,
                                 void *pCallbackData);
void HotAreaRemove(HOTAREAHANDLE_T handle);
void HotAreaMove(HOTAREAHANDLE_T handle, S32 x, S32 y);
void HotAreaResize(HOTAREAHANDLE_T handle, S32 w, S32 h);
void HotAreaGet(HOTAREAHANDLE_T handle, GFX_RECT_T *pArea);
void HotAreaSetPressCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pPressFunc);
void HotAreaSetReleaseCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pReleaseFunc);
void HotAreaSetClickedCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pClickedFunc);
void HotAreaSetHoldCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pHoldFunc, U32 holdDelayMs);
void HotAreaSetHoldAndRepeatCallback(HOTAREAHANDLE_T handle, HOTAREA_CALLBACK_T pHoldAndRepeatFunc,
                                     U32 holdDelayMs, U32 repeatDelayMs);
void HotAreaSetCallbackData(HOTAREAHANDLE_T handle, void *pCallbackData);
void *HotAreaGetCallbackData(HOTAREAHANDLE_T handle);
void HotAreaResetAll(void);
// Must be called regularly: presses, holds and repeats advance only when it runs.
void HotAreaProcess(void);
void HotAreaDebugEnable(BOOL isEnabled);
BOOL HotAreaIsDebugEnabled(void);
// Draws on the page that lcd_buffer returns.
void HotAreaDrawDebug(void);

typedef enum {
  GESTURE_SWIPE_DOWN = 0,
  GESTURE_SWIPE_UP = 1,
  GESTURE_SWIPE_RIGHT = 2,
  GESTURE_SWIPE_LEFT = 3,
  // Size of the callback table, not a gesture. Registration rejects it.
  GESTURE_MAX = 4,
} GESTURE_T;

// Gets no data, unlike an area callback.
typedef void (*GESTURE_CALLBACK_T)(void);

typedef struct _tagVEC2 {
  float x;
  float y;
} VEC2_T;

// FALSE means the type is out of range. A second registration for a type replaces the first.
BOOL GestureRegisterCallback(GESTURE_T gestureType, GESTURE_CALLBACK_T pFunction);
BOOL GestureDeregisterCallback(GESTURE_T gestureType);
void GestureReset(void);
void GestureSetMaxDriftAngle(float angle);
void GestureSetMinGestureLengthPx(U32 lenghtInPixels);
// TRUE only if a registered callback matched and was called.
BOOL GestureProcess(const GFX_POINT_T *pPressPoint, const GFX_POINT_T *pReleasePoint);
