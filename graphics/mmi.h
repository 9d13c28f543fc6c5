// The screen manager: a registry of screens (four callbacks under an
// identifier), a ring of the screens entered so that "back" works, eight hook
// points, and the per-frame pass MMIProcess on the main thread.
//
// All screen callbacks and hooks run on the main thread (the thread that runs
// MMIProcess). A screen change asked for by another thread (MMIScreenGoto,
// MMIScreenGotoPrev, MMIScreenGotoStackPositon) is queued and made at the
// start of the next MMIProcess, in the order asked (a goto to the screen of
// the goto queued just before it is dropped); MMIInvalidate only sets a
// flag. The manager's state is guarded by a lock that is never held while a
// callback runs, so every operation may be called from any thread.
#pragma once

#include "Platforms/K10/platform_types.h"

typedef void (*MMICALLBACKFUNC_T)(void);

typedef struct _tagMMISCREENENTRY {
  U32 id;
  MMICALLBACKFUNC_T pEnterFunc;
  MMICALLBACKFUNC_T pCreateFunc;
  MMICALLBACKFUNC_T pUpdateFunc;
  MMICALLBACKFUNC_T pExitFunc;
} MMISCREENENTRY_T;

typedef enum {
  MMICALLBACKTYPE_ENTER = 0,
  MMICALLBACKTYPE_EXIT = 1,
  MMICALLBACKTYPE_PREPROCESS = 2,
  MMICALLBACKTYPE_POSTPROCESS = 3,
  MMICALLBACKTYPE_PRECREATE = 4,
  MMICALLBACKTYPE_POSTCREATE = 5,
  MMICALLBACKTYPE_PREUPDATE = 6,
  MMICALLBACKTYPE_POSTUPDATE = 7,
  MMICALLBACKTYPE_MAX = 8,
} MMICALLBACKTYPE_T;

constexpr U32 SCREENID_INVALID = 0xFFFFFFFFu;
constexpr U32 MIN_SCREENS = 10;
constexpr U32 MIN_SCREEN_STACK = 10;
constexpr U32 MIN_CALLBACK_HOOKS = 10;

BOOL MMIInit(U32 maxScreens, U32 maxScreenStack, U32 maxCallbackFuncs);
void MMIDeInit(void);
BOOL MMIRegisterScreen(U32 screenId, MMICALLBACKFUNC_T pEnterFunc, MMICALLBACKFUNC_T pCreateFunc,
                       MMICALLBACKFUNC_T pUpdateFunc, MMICALLBACKFUNC_T pExitFunc);
void MMIScreenGoto(U32 screenId);
void MMIScreenGotoPrev(void);
void MMIScreenGotoStackPositon(U32 stackPosition);
U32 MMIGetScreenIdCurrent(void);
U32 MMIGetScreenIdFromStack(U32 stackPosition);
void MMIInvalidate(void);
BOOL MMIRegisterCallback(MMICALLBACKTYPE_T callbackType, MMICALLBACKFUNC_T pCallbackFunc);
BOOL MMIDeregisterCallback(MMICALLBACKTYPE_T callbackType, MMICALLBACKFUNC_T pCallbackFunc);
void MMIProcess(void);
