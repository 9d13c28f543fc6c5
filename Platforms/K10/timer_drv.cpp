// The callback-timer table: 10 ms ticks, callbacks called outside the lock.
#include "Platforms/K10/timer_drv.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include "Platforms/K10/multithread.h"
#include "Platforms/K10/drv_assert.h"

#define TIMER_ASSERT(expr) DRV_ASSERT_IN("timer_drv.cpp", (expr), #expr)

namespace {

constexpr U32 kTickMs = 10;

TIMER_T* m_timers = nullptr;
U32 m_maxTimers = 0;
TIMERCALLBACKFUNC_T* m_timerCallbacks = nullptr;  // pending callbacks of one tick
U32 m_timerCallbackCount = 0;
MUTEXHANDLE_T m_mutex = nullptr;
// The other functions test this before they lock m_mutex, which exists only between timer_init and
// timer_deinit.
std::atomic<bool> m_bInitialised{false};

// Frees every row of the callback; the table lock is held.
BOOL remove_rows(TIMERCALLBACKFUNC_T pCallbackFunc)
{
    BOOL found = FALSE;
    for (U32 i = 0; i < m_maxTimers; ++i) {
        if (m_timers[i].pCallbackFunc == pCallbackFunc) {
            m_timers[i].pCallbackFunc = nullptr;
            m_timers[i].nextCallTime = 0;
            m_timers[i].repeatTime = 0;
            found = TRUE;
        }
    }
    return found;
}

}  // namespace

BOOL timer_init(U32 maxTimers)
{
    timer_deinit();
    if (!MutexCreate(&m_mutex)) {
        return FALSE;
    }
    // The trailing parentheses zero the rows, and a null callback marks a row as free. With
    // nothrow a failed allocation gives null, so both results are checked together and deleting
    // the null one does nothing.
    TIMER_T* timers = new (std::nothrow) TIMER_T[maxTimers]();
    TIMERCALLBACKFUNC_T* callbacks = new (std::nothrow) TIMERCALLBACKFUNC_T[maxTimers]();
    if (timers == nullptr || callbacks == nullptr) {
        delete[] timers;
        delete[] callbacks;
        MutexDestroy(&m_mutex);
        return FALSE;
    }
    MutexLock(&m_mutex);
    m_timers = timers;
    m_timerCallbacks = callbacks;
    m_maxTimers = maxTimers;
    m_timerCallbackCount = 0;
    m_bInitialised.store(true);
    MutexUnlock(&m_mutex);
    return TRUE;
}

void timer_deinit(void)
{
    if (!m_bInitialised.load()) {
        return;
    }
    MutexLock(&m_mutex);
    m_bInitialised.store(false);
    delete[] m_timers;
    delete[] m_timerCallbacks;
    m_timers = nullptr;
    m_timerCallbacks = nullptr;
    m_maxTimers = 0;
    m_timerCallbackCount = 0;
    MutexUnlock(&m_mutex);
    MutexDestroy(&m_mutex);
}

BOOL timer_register(TIMERCALLBACKFUNC_T pCallbackFunc, U32 initialTimeMs, U32 repeatTimeMs)
{
    // The text is a non-null pointer and does not affect the condition; it is there to appear in
    // the expression text handed to the assertion.
    TIMER_ASSERT("Timer: Not initialised!" && m_bInitialised.load());
    if (pCallbackFunc == nullptr) {
        return FALSE;
    }
    BOOL taken = FALSE;
    MutexLock(&m_mutex);
    // Registering a callback again replaces its timer, so a callback has at most one row. Its old
    // row is free for the search below, even in a full table.
    remove_rows(pCallbackFunc);
    for (U32 i = 0; i < m_maxTimers; ++i) {
        if (m_timers[i].pCallbackFunc == nullptr) {
            U32 initialTicks = initialTimeMs / kTickMs;
            U32 repeatTicks = repeatTimeMs / kTickMs;
            // Times round down to whole ticks: 25 ms becomes 2, while 5 ms would be 0 and is
            // raised to 1, the next tick. A repeat time of 0 stays 0, because that marks a
            // one-shot timer.
            m_timers[i].nextCallTime = (initialTicks == 0) ? 1 : initialTicks;
            m_timers[i].repeatTime = (repeatTimeMs == 0) ? 0 : ((repeatTicks == 0) ? 1 : repeatTicks);
            m_timers[i].pCallbackFunc = pCallbackFunc;
            taken = TRUE;
            break;
        }
    }
    MutexUnlock(&m_mutex);
    return taken;
}

BOOL timer_deregister(TIMERCALLBACKFUNC_T pCallbackFunc)
{
    TIMER_ASSERT("Timer: Not initialised!" && m_bInitialised.load());
    if (pCallbackFunc == nullptr) {
        return FALSE;
    }
    MutexLock(&m_mutex);
    BOOL found = remove_rows(pCallbackFunc);
    MutexUnlock(&m_mutex);
    return found;
}

// Works in two phases: under the lock it counts the rows down and collects the due callbacks, then
// it calls them with the lock released.
void timer_process(void)
{
    if (!m_bInitialised.load()) {
        return;
    }
    MutexLock(&m_mutex);
    if (!m_bInitialised.load()) {
        MutexUnlock(&m_mutex);
        return;
    }
    m_timerCallbackCount = 0;
    for (U32 i = 0; i < m_maxTimers; ++i) {
        TIMER_T& row = m_timers[i];
        if (row.pCallbackFunc == nullptr) {
            continue;
        }
        // With 30 ms initial and 20 ms repeat time the row starts at 3 and reloads with 2, so the
        // calls fall on ticks 3, 5 and 7.
        if (row.nextCallTime > 0) {
            --row.nextCallTime;
        }
        if (row.nextCallTime == 0) {
            // Cannot overrun: the list has as many entries as the table has rows, and a row adds
            // at most one per tick.
            m_timerCallbacks[m_timerCallbackCount++] = row.pCallbackFunc;
            // A one-shot row is freed before its callback is called, so that callback can register
            // itself again without its row being cleared afterwards.
            if (row.repeatTime == 0) {
                row.pCallbackFunc = nullptr;
            } else {
                row.nextCallTime = row.repeatTime;
            }
        }
    }
    // Copy the pending list out: a callback may re-initialise the table.
    TIMERCALLBACKFUNC_T pending[16];
    // Up to 16 due callbacks fit on the stack, which spares the usual tick a heap allocation.
    TIMERCALLBACKFUNC_T* calls = (m_timerCallbackCount <= 16) ? pending : new (std::nothrow) TIMERCALLBACKFUNC_T[m_timerCallbackCount];
    U32 count = (calls != nullptr) ? m_timerCallbackCount : 0;
    for (U32 i = 0; i < count; ++i) {
        calls[i] = m_timerCallbacks[i];
    }
    m_timerCallbackCount = 0;
    MutexUnlock(&m_mutex);

    // The list is fixed by now: a callback deregistered after the lock was released, even by an
    // earlier one of this tick, is still called once.
    for (U32 i = 0; i < count; ++i) {
        calls[i]();
    }
    if (calls != pending) {
        delete[] calls;
    }
}
