// The kernel interface on Linux threads: tick, delays, clocks, semaphore
// stand-ins and periodic timer descriptors.
#include "Port/COMPAT/rtos.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "Platforms/K10/multithread.h"

std::atomic<U64> u64EpochStartTimestamp{0};

namespace {

U64 monotonic_raw_msecs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
    return static_cast<U64>(now.tv_sec) * 1000u + static_cast<U64>(now.tv_nsec) / 1000000u;
}

}  // namespace

// ---- Tick and delays -------------------------------------------------------

TickType_t xTaskGetTickCount(void)
{
    return get_msecs_test();
}

void vTaskDelay(U32 msecs)
{
    (void)ThreadSleepCurrent(msecs);
}

// With base 1000 and msecs 100, a call at 1030 yields 70, one at 1100 yields 0, and one at 1150 is
// overdue and yields the full 100. A null or zero base also yields the full period, and a zero
// base stays zero.
U32 vTaskDelayUntilDelay(TickType_t* base, U32 msecs, TickType_t now, TickType_t fresh)
{
    U64 delay = msecs;
    if (base != nullptr && *base != 0) {
        // Signed, so that a base later than now counts as negative elapsed time and not as a huge
        // overrun.
        S64 elapsed = static_cast<S64>(now - *base);
        delay = *base + msecs - now;
        if (elapsed > static_cast<S64>(msecs)) {
            delay = msecs;
        }
        *base = fresh;
    }
    return static_cast<U32>(delay);
}

void vTaskDelayUntil(TickType_t* base, U32 msecs)
{
    TickType_t now = xTaskGetTickCount();
    U32 delay = vTaskDelayUntilDelay(base, msecs, now, xTaskGetTickCount());
    vTaskDelay(delay);
}

void reset_local_timer_snapshot(void)
{
    dbgprintf("%s\n", "reset_local_timer_snapshot");
    // From here on the tick counts from 0 again, so tick values taken earlier can't be compared
    // with later ones.
    u64EpochStartTimestamp.store(monotonic_raw_msecs());
}

U64 get_msecs_test(void)
{
    return monotonic_raw_msecs() - u64EpochStartTimestamp.load();
}

U32 get_msecs_new(void)
{
    // Independent of the snapshot; the cut to 32 bits makes it wrap after about 49.7 days.
    return static_cast<U32>(monotonic_raw_msecs());
}

U64 get_usecs(void)
{
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        return 0;
    }
    // The reference is the wall clock of the first call, kept for the life
    // of the process (thread-safe one-time initialisation).
    static const struct timeval reference = now;
    S64 referenceUs = static_cast<S64>(reference.tv_sec) * 1000000 + reference.tv_usec;
    S64 nowUs = static_cast<S64>(now.tv_sec) * 1000000 + now.tv_usec;
    // Example: 2.5 s after the first call this is -2500000 stored as an unsigned value.
    return static_cast<U64>(referenceUs - nowUs);
}

U32 get_msecs(void)
{
    return static_cast<U32>(get_usecs() / 1000u);
}

// ---- Semaphores ------------------------------------------------------------

int xSemaphoreTake(SemaphoreHandle_t resource, TickType_t max_delay)
{
    (void)resource;
    (void)max_delay;
    return 0;
}

int xSemaphoreGive(SemaphoreHandle_t resource)
{
    (void)resource;
    return 0;
}

// ---- Periodic timer descriptors --------------------------------------------

int TimerCreateSingle(int msecs)
{
    if (msecs <= 0) {
        return -1;
    }
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct itimerspec period;
    memset(&period, 0, sizeof(period));
    period.it_value.tv_sec = 0;
    // An it_value of zero would disarm the timer, so the shortest non-zero time is used.
    period.it_value.tv_nsec = 1;  // first expiry at once
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    period.it_interval.tv_sec = static_cast<time_t>(msecs / 1000);
    period.it_interval.tv_nsec = static_cast<long>(msecs % 1000) * 1000000L;
    if (timerfd_settime(fd, 0, &period, nullptr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int TimerReadSingle(int fd)
{
    U64 expirations = 0;
    for (;;) {
        // A timer descriptor delivers an 8-byte count of expiries and resets it. A result above 1
        // therefore means that periods passed between two reads. A read interrupted by a signal is
        // simply repeated.
        ssize_t got = read(fd, &expirations, sizeof(expirations));
        if (got == static_cast<ssize_t>(sizeof(expirations))) {
            return static_cast<int>(static_cast<U32>(expirations));
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return -1;
    }
}

void TimerCloseSingle(int fd)
{
    if (fd >= 0) {
        close(fd);
    }
}
