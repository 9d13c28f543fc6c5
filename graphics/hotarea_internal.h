// The touch pass with its inputs given, for the tests: HotAreaProcess reads
// the touch state and the clock and calls this.
#pragma once

#include "Platforms/K10/touch_drv.h"
#include "graphics/hotarea.h"

void HotAreaProcessState(const TOUCHSTATE_T *pTouchState, U32 nowMs);
// Back to the state at start (tests only).
void HotAreaResetForTest(void);
