// Tick, delays, millisecond clocks, semaphore stand-ins and periodic timer
// descriptors.
#include "Port/COMPAT/rtos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The loaded-machine allowance on top of a sleep: only lower bounds are
// tight, upper bounds just catch a sleep of the wrong order.
constexpr long long kLateMs = 5000;

struct DelayUntilCase
{
    const char* what;
    bool nullBase;
    TickType_t base;   // *base before the call
    U32 msecs;
    TickType_t now;    // tick at entry
    U32 wantDelay;
    TickType_t wantBase;
};

class DelayUntil : public ::testing::TestWithParam<DelayUntilCase>
{
};

TEST_P(DelayUntil, ComputesTheSleepAndTheNewBaseAsSpecified)
{
    const DelayUntilCase& c = GetParam();
    TickType_t base = c.base;
    const TickType_t fresh = c.now + 1;  // the tick read after the first
    EXPECT_EQ(vTaskDelayUntilDelay(c.nullBase ? nullptr : &base, c.msecs, c.now, fresh), c.wantDelay) << c.what;
    EXPECT_EQ(base, c.wantBase) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayUntil,
    ::testing::Values(
        DelayUntilCase{"base 0 sleeps the period and stays 0", false, 0, 10, 5000, 10, 0},
        DelayUntilCase{"null base sleeps the period", true, 77, 10, 5000, 10, 77},
        DelayUntilCase{"base 3 ms old", false, 4997, 10, 5000, 7, 5001},
        DelayUntilCase{"base 12 ms old: period over", false, 4988, 10, 5000, 10, 5001},
        DelayUntilCase{"elapsed equals period: no sleep", false, 4990, 10, 5000, 0, 5001},
        DelayUntilCase{"elapsed one short of the period", false, 4991, 10, 5000, 1, 5001},
        DelayUntilCase{"base is now", false, 5000, 10, 5000, 10, 5001},
        DelayUntilCase{"base ahead of now sleeps longer", false, 5005, 10, 5000, 15, 5001},
        DelayUntilCase{"long period", false, 1000, 60000, 31000, 30000, 31001}),
    [](const ::testing::TestParamInfo<DelayUntilCase>& info) { return "case" + std::to_string(info.index); });

TEST(DelayUntilClock, BaseZeroSleepsTheFullPeriodAndStaysZero)
{
    TickType_t base = 0;
    Clock::time_point start = Clock::now();
    vTaskDelayUntil(&base, 60);
    long long slept = MsSince(start);
    EXPECT_GE(slept, 59);
    EXPECT_LT(slept, 60 + kLateMs);
    EXPECT_EQ(base, 0u);
}

TEST(DelayUntilClock, RecentBaseSleepsTheRestAndBecomesTheCallTime)
{
    reset_local_timer_snapshot();
    vTaskDelay(20);  // make the tick non-zero
    TickType_t base = xTaskGetTickCount();
    vTaskDelay(20);
    TickType_t before = xTaskGetTickCount();
    TickType_t elapsedBefore = before - base;
    vTaskDelayUntil(&base, 300);
    TickType_t after = xTaskGetTickCount();
    // It slept until about base + 300 (unless the machine was so slow the
    // period was already over, which then sleeps the whole period).
    if (elapsedBefore <= 300) {
        EXPECT_GE(after - (before - elapsedBefore), 299u);
    }
    EXPECT_GE(base, before);
    EXPECT_LE(base, after);
}

TEST(DelayUntilClock, StaleBaseSleepsOneWholePeriod)
{
    reset_local_timer_snapshot();
    vTaskDelay(60);
    TickType_t base = 1;  // more than a period ago
    Clock::time_point start = Clock::now();
    vTaskDelayUntil(&base, 40);
    EXPECT_GE(MsSince(start), 39);
    EXPECT_LT(MsSince(start), 40 + kLateMs);
    EXPECT_NE(base, 1u);
}

TEST(Tick, CountsFromTheSnapshot)
{
    ::testing::internal::CaptureStdout();
    reset_local_timer_snapshot();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "reset_local_timer_snapshot\n");
    TickType_t first = xTaskGetTickCount();
    EXPECT_LT(first, 1000u);
    EXPECT_NE(u64EpochStartTimestamp.load(), 0u);
    vTaskDelay(40);
    TickType_t second = xTaskGetTickCount();
    EXPECT_GE(second - first, 39u);
    EXPECT_EQ(get_msecs_test() >= second, true);
}

TEST(Clocks, MonotonicMillisecondsAdvanceByTheSleep)
{
    U32 first = get_msecs_new();
    vTaskDelay(100);
    U32 elapsed = get_msecs_new() - first;  // modulo 2^32
    EXPECT_GE(elapsed, 99u);
    EXPECT_LT(elapsed, 100u + kLateMs);
}

TEST(Clocks, WallMillisecondsFallByTheElapsedTime)
{
    get_msecs();  // the first reading of the process is 0, not on the slope
    // A reading within the same microsecond as the reference is 0 as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    U32 earlier = get_msecs();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    U32 later = get_msecs();
    U32 elapsed = earlier - later;  // the readings fall
    EXPECT_GE(elapsed, 249u);
    EXPECT_LT(elapsed, 250u + kLateMs);
}

TEST(Clocks, MicrosecondsAreZeroOrNegativeAndFalling)
{
    S64 a = static_cast<S64>(get_usecs());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    S64 b = static_cast<S64>(get_usecs());
    EXPECT_LE(a, 0);
    EXPECT_LT(b, a);
    // get_msecs is the unsigned reading in milliseconds, in 32 bits.
    U64 us = get_usecs();
    U32 ms = get_msecs();
    EXPECT_LE(static_cast<U32>(static_cast<U32>(us / 1000u) - ms), 1000u);
}

TEST(Clocks, WallReadingsSitJustBelowTheTopOfTheRange)
{
    get_msecs();  // takes the reference if nobody has yet
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    U32 next = get_msecs();
    // The low 32 bits of 2^64 / 1000 are 1 271 310 319; the readings fall
    // from there by one per millisecond since the reference.
    EXPECT_LE(next, 1271310319u);
    EXPECT_LT(1271310319u - next, 3600u * 1000u);
}

TEST(Semaphores, DoNothingAndReturnZero)
{
    int resource = 0;
    EXPECT_EQ(xSemaphoreTake(&resource, 100), 0);
    EXPECT_EQ(xSemaphoreTake(nullptr, 0), 0);
    EXPECT_EQ(xSemaphoreGive(&resource), 0);
}

TEST(TimerDescriptor, ZeroOrNegativePeriodIsRefused)
{
    EXPECT_EQ(TimerCreateSingle(0), -1);
    EXPECT_EQ(TimerCreateSingle(-100), -1);
    EXPECT_EQ(TimerReadSingle(-1), -1);
}

TEST(TimerDescriptor, FirstReadAtOnceThenOnePeriodApart)
{
    Clock::time_point created = Clock::now();
    int fd = TimerCreateSingle(100);
    ASSERT_GE(fd, 0);
    int expirations = TimerReadSingle(fd);
    EXPECT_GE(expirations, 1);
    EXPECT_LT(MsSince(created), 100 + kLateMs);  // at once, not after a period
    for (int i = 0; i < 3; ++i) {
        int n = TimerReadSingle(fd);
        EXPECT_GE(n, 1);
        expirations += n;
    }
    // Expiries at 0, 100, 200 ... ms after creation.
    long long took = MsSince(created);
    EXPECT_GE(took + 1, 100LL * (expirations - 1));
    EXPECT_GE(expirations, 4);
    EXPECT_LT(took, 300 + kLateMs);
    TimerCloseSingle(fd);
}

}  // namespace
