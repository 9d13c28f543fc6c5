// Callback-timer table: tick counts, restart on re-registration, full table,
// callbacks outside the lock.
#include "Platforms/K10/timer_drv.h"

#include <gtest/gtest.h>

#include "death_style.h"

#include <array>
#include <thread>
#include <vector>

namespace {

// Call counts by callback number. The special callbacks further down borrow slots 0, 2 and 3, so a
// test must not mix them with the Callback of the same number.
std::array<int, 16> g_calls;
std::vector<int> g_order;

// Every N makes a separate function with its own address, which gives the table distinct callbacks
// to tell apart. N also indexes g_calls and so has to stay below 16.
template <int N>
void Callback()
{
    g_calls[N]++;
    g_order.push_back(N);
}

// Gives each test an empty table of ten rows and clean records. The tests call timer_process
// themselves, so time passes in ticks and no result depends on the clock.
class TimerTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.fill(0);
        g_order.clear();
        ASSERT_TRUE(timer_init(10));
    }
    void TearDown() override { timer_deinit(); }

    // Ticks until the counter of callback n changes; 0 when it never does.
    static int TicksUntilCall(int n, int limit)
    {
        // Counts from the present moment: a call made by the very next timer_process gives 1.
        // Right after a call, the result is therefore the period. The ticks used up here are not
        // given back.
        int before = g_calls[n];
        for (int tick = 1; tick <= limit; ++tick) {
            timer_process();
            if (g_calls[n] != before) {
                return tick;
            }
        }
        return 0;
    }
};

TEST_F(TimerTable, OneShotAtZeroFiresOnNextTickAndFreesItsRow)
{
    ASSERT_TRUE(timer_register(Callback<0>, 0, 0));
    timer_process();
    EXPECT_EQ(g_calls[0], 1);
    // Fifty more ticks without a second call show that a repeat time of 0 means once.
    for (int i = 0; i < 50; ++i) {
        timer_process();
    }
    EXPECT_EQ(g_calls[0], 1);
    // Its row is free: ten other callbacks fit.
    EXPECT_TRUE(timer_register(Callback<1>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<2>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<3>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<4>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<5>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<6>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<7>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<8>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<9>, 100, 0));
    EXPECT_TRUE(timer_register(Callback<10>, 100, 0));
    // The eleventh callback is refused, which shows that the ten before it filled the table
    // exactly, the row of Callback<0> included.
    EXPECT_FALSE(timer_register(Callback<11>, 100, 0));
}

struct TickCase
{
    U32 initialMs;
    U32 repeatMs;
    int firstTick;   // tick of the first call after registration
    int period;      // ticks between later calls; 0 = never again
};

class TimerTicks : public TimerTable, public ::testing::WithParamInterface<TickCase>
{
};

TEST_P(TimerTicks, FirstCallAndPeriodRoundDownToWholeTicks)
{
    const TickCase& c = GetParam();
    ASSERT_TRUE(timer_register(Callback<0>, c.initialMs, c.repeatMs));
    // Stops on the tick that made the first call, so the searches below measure from one call to
    // the next.
    EXPECT_EQ(TicksUntilCall(0, 1000), c.firstTick);
    if (c.period == 0) {
        EXPECT_EQ(TicksUntilCall(0, 1000), 0);
    } else {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(TicksUntilCall(0, 1000), c.period);
        }
    }
}

// A tick is 10 ms and times round down, with a minimum of one tick: 15 ms gives 1, 20 ms gives 2,
// and 5 ms gives 1 instead of 0. The same holds for repeats, so 30 with 15 fires on tick 3 and
// then on every tick, while a repeat of exactly 0 means no further call.
INSTANTIATE_TEST_SUITE_P(Cases, TimerTicks,
                         ::testing::Values(TickCase{0, 0, 1, 0}, TickCase{5, 0, 1, 0}, TickCase{15, 0, 1, 0},
                                           TickCase{20, 0, 2, 0}, TickCase{0, 5, 1, 1}, TickCase{30, 15, 3, 1},
                                           TickCase{1000, 1000, 100, 100}, TickCase{500, 250, 50, 25},
                                           TickCase{9, 19, 1, 1}));

TEST_F(TimerTable, RegisteringAgainRestartsTheCountInsteadOfAddingARow)
{
    ASSERT_TRUE(timer_register(Callback<0>, 1000, 1000));
    // Uses up half of the 100 ticks. If the second registration did not restart the count, the
    // call would come 50 ticks later instead of 100.
    for (int i = 0; i < 50; ++i) {
        timer_process();
    }
    EXPECT_EQ(g_calls[0], 0);
    ASSERT_TRUE(timer_register(Callback<0>, 1000, 1000));
    // 100 ticks from the second registration, and one call per tick due.
    EXPECT_EQ(TicksUntilCall(0, 1000), 100);
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(TicksUntilCall(0, 1000), 100);
    EXPECT_EQ(g_calls[0], 2);
}

TEST_F(TimerTable, FullTableRefusesANewCallbackButTakesAKnownOne)
{
    ASSERT_TRUE(timer_register(Callback<0>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<1>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<2>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<3>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<4>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<5>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<6>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<7>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<8>, 100, 100));
    ASSERT_TRUE(timer_register(Callback<9>, 100, 100));
    EXPECT_FALSE(timer_register(Callback<10>, 100, 100));
    // A known callback takes over its existing row, so a full table does not matter. The new time
    // counts: 30 ms gives 3 ticks, where the old 100 ms would give 10.
    EXPECT_TRUE(timer_register(Callback<5>, 30, 0));
    EXPECT_EQ(TicksUntilCall(5, 100), 3);
    EXPECT_EQ(g_calls[10], 0);
}

TEST_F(TimerTable, DeregisterReportsWhetherTheCallbackWasThere)
{
    ASSERT_TRUE(timer_register(Callback<0>, 10, 10));
    EXPECT_TRUE(timer_deregister(Callback<0>));
    EXPECT_FALSE(timer_deregister(Callback<0>));
    EXPECT_FALSE(timer_deregister(Callback<1>));
    EXPECT_EQ(TicksUntilCall(0, 10), 0);
}

TEST_F(TimerTable, DueCallbacksRunInTableOrder)
{
    // Rows are filled in the order 3, 1, 2. Callback 2 is due on the first tick; 3 and 1 are both
    // due on the second and run by row, not by number, which gives 2, 3, 1.
    ASSERT_TRUE(timer_register(Callback<3>, 20, 0));
    ASSERT_TRUE(timer_register(Callback<1>, 20, 0));
    ASSERT_TRUE(timer_register(Callback<2>, 10, 0));
    timer_process();
    timer_process();
    EXPECT_EQ(g_order, (std::vector<int>{2, 3, 1}));
}

// Runs on the ticking thread: registers a timer from another thread and
// waits for it, which would deadlock if the table lock were still held.
void RegisterFromOtherThread()
{
    g_calls[0]++;
    std::thread other([] { timer_register(Callback<1>, 10, 0); });
    other.join();
}

// Registered as repeating, so a second call would follow on the next tick if removing its own row
// from inside the call had no effect.
void DeregisterItself()
{
    g_calls[2]++;
    timer_deregister(DeregisterItself);
}

// Puts itself back as a one-shot while its own call is running; 50 ms makes the next call due five
// ticks after this one.
void ReRegisterItself()
{
    g_calls[3]++;
    timer_register(ReRegisterItself, 50, 0);
}

TEST_F(TimerTable, CallbacksRunOutsideTheLockAndMayChangeTheTable)
{
    ASSERT_TRUE(timer_register(RegisterFromOtherThread, 10, 0));
    ASSERT_TRUE(timer_register(DeregisterItself, 10, 10));
    ASSERT_TRUE(timer_register(ReRegisterItself, 10, 0));
    timer_process();
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(g_calls[2], 1);
    EXPECT_EQ(g_calls[3], 1);
    // The second tick. Callback<1> was added during the first with 10 ms, so it is due now and not
    // earlier.
    timer_process();
    EXPECT_EQ(g_calls[1], 1);   // registered from the other thread
    EXPECT_EQ(g_calls[2], 1);   // gone
    // Ticks three to five pass without a call; the sixth is five ticks after the re-registration
    // in the first.
    for (int i = 0; i < 3; ++i) {
        timer_process();
    }
    EXPECT_EQ(g_calls[3], 1);
    timer_process();
    EXPECT_EQ(g_calls[3], 2);   // re-registered one-shot, five ticks later
}

TEST(TimerUninitialised, TickIsIgnoredAndRegisterStopsTheProgram)
{
    // Makes sure there is no table, whatever ran before; the call has to be harmless when none
    // exists.
    timer_deinit();
    timer_process();  // nothing to do, no crash
    PANEL_THREADSAFE_DEATH_TESTS();
    EXPECT_DEATH(timer_register(Callback<0>, 10, 0), "Timer: Not initialised!");
    EXPECT_DEATH(timer_deregister(Callback<0>), "Timer: Not initialised!");
}

TEST(TimerInit, InitAgainReplacesTheTable)
{
    // The argument is the number of rows: with 2, the third callback is refused.
    ASSERT_TRUE(timer_init(2));
    g_calls.fill(0);
    ASSERT_TRUE(timer_register(Callback<0>, 10, 10));
    ASSERT_TRUE(timer_register(Callback<1>, 10, 10));
    EXPECT_FALSE(timer_register(Callback<2>, 10, 10));
    // Called without timer_deinit in between. Both old callbacks would be due on the next tick, so
    // the zero count for Callback<0> shows that its row was not carried over.
    ASSERT_TRUE(timer_init(3));
    timer_process();
    EXPECT_EQ(g_calls[0], 0);  // the old rows are gone
    EXPECT_TRUE(timer_register(Callback<2>, 10, 10));
    timer_deinit();
}

}  // namespace
