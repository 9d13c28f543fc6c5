// The callback-timer table driven by the 10 ms tick of the signal thread.
//
// Callbacks run on the ticking thread after the table lock is released, so
// a callback may register or deregister timers (its own included).
#pragma once

#include "Platforms/K10/platform_types.h"

typedef void (*TIMERCALLBACKFUNC_T)(void);

typedef struct
{
    TIMERCALLBACKFUNC_T pCallbackFunc;  // null marks a free row
    U32 nextCallTime;                   // ticks of 10 ms until the next call
    U32 repeatTime;                     // reload in ticks; 0 = one-shot
} TIMER_T;

// Tears down a previous table, then allocates maxTimers free rows.
BOOL timer_init(U32 maxTimers);
void timer_deinit(void);
// Removes every row of the callback, then takes the first free row: first
// call after initialTimeMs / 10 ticks (at least 1), then every
// repeatTimeMs / 10 ticks (at least 1; repeatTimeMs 0 = once). FALSE when
// the table is full.
BOOL timer_register(TIMERCALLBACKFUNC_T pCallbackFunc, U32 initialTimeMs, U32 repeatTimeMs);
// Frees every row of the callback; TRUE when at least one was found.
BOOL timer_deregister(TIMERCALLBACKFUNC_T pCallbackFunc);
// One 10 ms tick; does nothing before timer_init.
void timer_process(void);
