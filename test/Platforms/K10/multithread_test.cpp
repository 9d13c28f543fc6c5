// Threads, mutexes, events, clocks, debug print and the fatal-signal report.
#include "Platforms/K10/multithread.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "death_style.h"
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Platforms/K10/event_drv.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock isn't moved by changes of the wall clock. The cast cuts off the fraction, so
// 119.9 ms counts as 119, which matters to the lower bounds checked below.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Threads : public ::testing::Test
{
protected:
    // Runs before each TEST_F body, so ThreadInit has been called before a body's first
    // ThreadCreate, and the death-test style is set before its first EXPECT_DEATH.
    void SetUp() override
    {
        PANEL_THREADSAFE_DEATH_TESTS();
        ThreadInit();
    }
};

// ---- Threads ---------------------------------------------------------------

struct LoopShared
{
    // Written by the worker while the test polls, hence atomics. The -1 in policy means that the
    // worker has not recorded it yet; real policies are not negative.
    std::atomic<int> passes{0};
    std::atomic<bool> sawOwnHandleRunning{false};
    std::atomic<int> policy{-1};
    std::atomic<int> priority{-1};
    void* param = nullptr;
};

// Thread entry that records its own scheduling once and then loops until a shutdown is requested
// on its handle. The param must be a LoopShared that outlives the thread, so each test using it
// destroys the thread before its local goes out of scope.
U32 LoopUntilAsked(THREADHANDLE_T* self, void* param)
{
    LoopShared* shared = static_cast<LoopShared*>(param);
    shared->param = param;
    int policy = 0;
    struct sched_param sp;
    pthread_getschedparam(pthread_self(), &policy, &sp);
    shared->policy = policy;
    shared->priority = sp.sched_priority;
    // A request made before the first check ends the thread with passes still 0, so a test that
    // asks for shutdown at once can't count on a pass.
    while (ThreadIsRunning(self)) {
        shared->sawOwnHandleRunning = true;
        shared->passes++;
        ThreadSleepCurrent(1);
    }
    return 0;
}

// No shutdown is requested here before ThreadDestroy. The entry leaves its loop only when asked,
// so ThreadDestroy has to ask by itself, wait for the end and then null the handle.
TEST_F(Threads, RunsUntilJoinedAndDestroyResetsTheHandle)
{
    LoopShared shared;
    THREADHANDLE_T handle = nullptr;
    ASSERT_TRUE(ThreadCreate(&handle, LoopUntilAsked, &shared, THREADPRIORITY_NORMAL));
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(ThreadIsRunning(&handle));
    Clock::time_point start = Clock::now();
    // The 30 second limit turns a thread that never runs into a failed expectation below instead
    // of a test that hangs.
    while (shared.passes.load() < 3 && MsSince(start) < 30000) {
        ThreadSleepCurrent(1);
    }
    EXPECT_GE(shared.passes.load(), 3);
    EXPECT_TRUE(shared.sawOwnHandleRunning.load());
    EXPECT_TRUE(ThreadDestroy(&handle));
    EXPECT_EQ(handle, nullptr);
}

// Entry for a thread that ends without being asked. The param must point to an atomic bool; the
// misuse test passes null, but there ThreadCreate has to stop before the entry could run.
U32 ReturnAtOnce(THREADHANDLE_T*, void* param)
{
    static_cast<std::atomic<bool>*>(param)->store(true);
    return 7;
}

TEST_F(Threads, EntryReturningMarksTheThreadFinished)
{
    std::atomic<bool> ran{false};
    THREADHANDLE_T handle = nullptr;
    ASSERT_TRUE(ThreadCreate(&handle, ReturnAtOnce, &ran, THREADPRIORITY_LOWEST));
    Clock::time_point start = Clock::now();
    // The finished state must show up without any join. The handle stays usable after the entry
    // has returned, and ThreadDestroy must still accept it and null it.
    while (ThreadGetState(&handle) != THREADSTATE_FINISHED && MsSince(start) < 30000) {
        ThreadSleepCurrent(1);
    }
    EXPECT_EQ(ThreadGetState(&handle), THREADSTATE_FINISHED);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(ThreadDestroy(&handle));
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Threads, RequestShutdownOnlyAsks)
{
    LoopShared shared;
    THREADHANDLE_T handle = nullptr;
    ASSERT_TRUE(ThreadCreate(&handle, LoopUntilAsked, &shared, THREADPRIORITY_NORMAL));
    // The request returns without resetting the handle, so the handle can still be queried and
    // must still be destroyed afterwards.
    EXPECT_TRUE(ThreadRequestShutdown(&handle));
    EXPECT_EQ(ThreadGetState(&handle), THREADSTATE_SHUTTINGDOWN);
    EXPECT_FALSE(ThreadIsRunning(&handle));
    EXPECT_TRUE(ThreadDestroy(&handle));  // joins: the thread saw the request and ended
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Threads, PriorityClassIsAppliedWhenTheSystemAllowsIt)
{
    LoopShared shared;
    THREADHANDLE_T handle = nullptr;
    ASSERT_TRUE(ThreadCreate(&handle, LoopUntilAsked, &shared, THREADPRIORITY_HIGHEST));
    Clock::time_point start = Clock::now();
    // Waits for the worker's own report, since the policy is read inside the new thread and not
    // taken from the handle.
    while (shared.policy.load() < 0 && MsSince(start) < 30000) {
        ThreadSleepCurrent(1);
    }
    // Either round-robin at the class's priority, or refused and normal.
    if (shared.policy.load() == SCHED_RR) {
        EXPECT_EQ(shared.priority.load(), 90);
    } else {
        // Linux refuses real-time scheduling to a process without the right to it. Creation must
        // succeed all the same, with the thread at the normal policy.
        EXPECT_EQ(shared.policy.load(), SCHED_OTHER);
    }
    EXPECT_TRUE(ThreadDestroy(&handle));
}

// The classes rise in steps of 15 from 15 to 90, but time critical is 98, as a further step would
// give 105 and Linux's real-time range ends at 99. The values 7 and -1 are no class and get 60,
// the same as normal.
TEST(ThreadPriorityTable, ClassesMapToRoundRobinPriorities)
{
    const struct
    {
        int priorityClass;
        int realtime;
    } cases[] = {{THREADPRIORITY_IDLE, 15},         {THREADPRIORITY_LOWEST, 30},  {THREADPRIORITY_BELOW_NORMAL, 45},
                 {THREADPRIORITY_NORMAL, 60},       {THREADPRIORITY_ABOVE_NORMAL, 75}, {THREADPRIORITY_HIGHEST, 90},
                 {THREADPRIORITY_TIME_CRITICAL, 98}, {7, 60},                       {-1, 60}};
    for (const auto& c : cases) {
        EXPECT_EQ(ThreadPriorityToRealtime(static_cast<THREADPRIORITY_T>(c.priorityClass)), c.realtime)
            << "class " << c.priorityClass;
    }
}

// Asking for the state is the tolerant call: a null pointer, a null handle and an object with
// another magic all give undefined, where the calls in the misuse test below stop the program.
TEST_F(Threads, GetStateOfNullOrForeignHandleIsUndefined)
{
    EXPECT_EQ(ThreadGetState(nullptr), THREADSTATE_UNDEFINED);
    THREADHANDLE_T null = nullptr;
    EXPECT_EQ(ThreadGetState(&null), THREADSTATE_UNDEFINED);
    // Only the first word is set and the rest are zero, so the object looks like a mutex to a
    // check of the leading magic.
    U32 foreign[8] = {LINUXMUTEX_MAGIC};
    THREADHANDLE_T handle = foreign;
    EXPECT_EQ(ThreadGetState(&handle), THREADSTATE_UNDEFINED);
}

TEST_F(Threads, MisuseStopsTheProgramNamingTheModule)
{
    THREADHANDLE_T null = nullptr;
    U32 foreign[8] = {LINUXMUTEX_MAGIC};
    THREADHANDLE_T wrong = foreign;
    // The statement of each EXPECT_DEATH runs in a child process, so null and wrong are unchanged
    // here for the next line. The pattern is searched for in the child's standard error.
    EXPECT_DEATH(ThreadIsRunning(nullptr), "multithread");
    EXPECT_DEATH(ThreadIsRunning(&null), "multithread");
    EXPECT_DEATH(ThreadRequestShutdown(&wrong), "multithread.*magic");
    EXPECT_DEATH(ThreadJoin(&null), "multithread");
    EXPECT_DEATH(ThreadCreate(nullptr, ReturnAtOnce, nullptr, THREADPRIORITY_NORMAL), "multithread");
    EXPECT_DEATH(ThreadCreate(&null, nullptr, nullptr, THREADPRIORITY_NORMAL), "multithread");
}

TEST_F(Threads, SleepOnAnotherThreadsHandleStopsTheProgram)
{
    LoopShared shared;
    THREADHANDLE_T handle = nullptr;
    ASSERT_TRUE(ThreadCreate(&handle, LoopUntilAsked, &shared, THREADPRIORITY_NORMAL));
    // ThreadSleep accepts only the calling thread's own handle, and the test's thread isn't the
    // one behind this handle. Only the child dies, so the worker here still runs and must be
    // destroyed while shared exists.
    EXPECT_DEATH(ThreadSleep(&handle, 1), "multithread");
    EXPECT_TRUE(ThreadDestroy(&handle));
}

TEST(ThreadSleepCurrent, SleepsAtLeastTheTimeAsked)
{
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(ThreadSleepCurrent(50));
    EXPECT_GE(MsSince(start), 50);
}

// ---- Mutexes ---------------------------------------------------------------

TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
    MUTEXHANDLE_T mutex = nullptr;
    ASSERT_TRUE(MutexCreate(&mutex));
    // Three successful locks by one thread need three unlocks: the depth goes 1, 2, 3 and the
    // mutex is free only after the third MutexUnlock.
    EXPECT_TRUE(MutexLock(&mutex));
    EXPECT_TRUE(MutexLock(&mutex));  // the same thread again
    EXPECT_TRUE(MutexTryLock(&mutex));
    BOOL otherGot = TRUE;
    // The attempt has to come from another thread, because this one would just lock again. The
    // join comes before otherGot is read, so a plain BOOL is enough; it starts TRUE so that only a
    // refused attempt can make it false.
    std::thread([&] { otherGot = MutexTryLock(&mutex); }).join();
    EXPECT_FALSE(otherGot);
    EXPECT_TRUE(MutexUnlock(&mutex));
    EXPECT_TRUE(MutexUnlock(&mutex));
    EXPECT_TRUE(MutexUnlock(&mutex));
    std::thread([&] {
        otherGot = MutexTryLock(&mutex);
        if (otherGot) {
            // The thread that took the lock must release it itself, before the mutex is destroyed.
            MutexUnlock(&mutex);
        }
    }).join();
    EXPECT_TRUE(otherGot);
    EXPECT_TRUE(MutexDestroy(&mutex));
    EXPECT_EQ(mutex, nullptr);
}

// A null pointer to the handle is answered with FALSE, but a null handle behind a valid pointer,
// or one with another magic, stops the program. MutexCreate has nowhere to store its result and
// stops on the null pointer too.
TEST(Mutex, NullHandlePointerIsFalseAndForeignHandleStops)
{
    PANEL_THREADSAFE_DEATH_TESTS();
    EXPECT_FALSE(MutexLock(nullptr));
    EXPECT_FALSE(MutexTryLock(nullptr));
    EXPECT_FALSE(MutexUnlock(nullptr));
    EXPECT_FALSE(MutexDestroy(nullptr));
    MUTEXHANDLE_T null = nullptr;
    U32 foreign[16] = {LINUXEVENT_MAGIC};
    MUTEXHANDLE_T wrong = foreign;
    EXPECT_DEATH(MutexLock(&null), "multithread");
    EXPECT_DEATH(MutexLock(&wrong), "multithread");
    EXPECT_DEATH(MutexCreate(nullptr), "multithread");
}

// ---- Events ----------------------------------------------------------------

TEST(Event, AutoResetSignalledOnceWakesExactlyOneTimedWait)
{
    EVENTHANDLE_T event = nullptr;
    ASSERT_TRUE(EventCreate(&event, FALSE));
    // The signal comes before any wait and must be remembered. The first wait uses it up, so the
    // second finds nothing and times out.
    EXPECT_TRUE(EventSignal(&event));
    EXPECT_TRUE(EventTimedWait(&event, 1000));
    EXPECT_FALSE(EventTimedWait(&event, 20));
    EXPECT_TRUE(EventDestroy(&event));
    EXPECT_EQ(event, nullptr);
}

TEST(Event, AutoResetWithTwoWaitersReleasesOne)
{
    EVENTHANDLE_T event = nullptr;
    ASSERT_TRUE(EventCreate(&event, FALSE));
    std::atomic<int> woken{0};
    std::atomic<int> timedOut{0};
    auto waiter = [&] {
        if (EventTimedWait(&event, 1500)) {
            woken++;
        } else {
            timedOut++;
        }
    };
    std::thread a(waiter);
    std::thread b(waiter);
    // Gives both threads time to block. If one is late the counts still hold, since one signal
    // satisfies one wait and the other runs into its 1500 ms limit.
    ThreadSleepCurrent(100);
    EventSignal(&event);
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
    EXPECT_EQ(timedOut.load(), 1);
    EventDestroy(&event);
}

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    EVENTHANDLE_T event = nullptr;
    ASSERT_TRUE(EventCreate(&event, TRUE));
    EXPECT_FALSE(EventTimedWait(&event, 10));
    EventSignal(&event);
    // None of the three waits uses up the signal; only EventReset ends it.
    EXPECT_TRUE(EventWait(&event));
    EXPECT_TRUE(EventTimedWait(&event, 10));
    EXPECT_TRUE(EventTimedWait(&event, 10));
    EXPECT_TRUE(EventReset(&event));
    EXPECT_FALSE(EventTimedWait(&event, 10));
    EventDestroy(&event);
}

TEST(Event, SignalFromAnotherThreadWakesABlockedWait)
{
    EVENTHANDLE_T event = nullptr;
    ASSERT_TRUE(EventCreate(&event, FALSE));
    std::thread signaller([&] {
        // The delay lets the main thread block first, as a rule. EventWait has no time limit, so a
        // lost signal would show as a hang and not as a failed expectation.
        ThreadSleepCurrent(50);
        EventSignal(&event);
    });
    EXPECT_TRUE(EventWait(&event));
    signaller.join();
    EventDestroy(&event);
}

TEST(Event, TimedWaitTimesOutNoEarlierThanAsked)
{
    EVENTHANDLE_T event = nullptr;
    ASSERT_TRUE(EventCreate(&event, FALSE));
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(EventTimedWait(&event, 120));
    // One below the 120 asked, which leaves room for the fraction that MsSince cuts off.
    EXPECT_GE(MsSince(start), 119);
    EventDestroy(&event);
}

// As with mutexes, a null pointer gives FALSE, while a null handle and a foreign one must both end
// in the same magic assertion.
TEST(Event, NullHandlePointerIsFalseAndForeignHandleStops)
{
    PANEL_THREADSAFE_DEATH_TESTS();
    EXPECT_FALSE(EventSignal(nullptr));
    EXPECT_FALSE(EventReset(nullptr));
    EXPECT_FALSE(EventWait(nullptr));
    EXPECT_FALSE(EventTimedWait(nullptr, 1));
    EXPECT_FALSE(EventDestroy(nullptr));
    EVENTHANDLE_T null = nullptr;
    U32 foreign[32] = {LINUXMUTEX_MAGIC};
    EVENTHANDLE_T wrong = foreign;
    EXPECT_DEATH(EventSignal(&null), "pLinuxEvent->magic == LINUXEVENT_MAGIC");
    EXPECT_DEATH(EventTimedWait(&wrong, 1), "pLinuxEvent->magic == LINUXEVENT_MAGIC");
}

// For 10 s and 600000000 ns plus 1500 ms, the nanoseconds reach 1100000000, so one second is
// carried and the result is 12 s and 100000000 ns. A sum of exactly 1000000000 must carry too,
// giving 11 s and 0 ns, because a timespec with that many nanoseconds is invalid. The largest U32
// shows that the milliseconds are not multiplied up in 32 bits.
TEST(EventDeadline, MillisecondsAreAddedWithNanosecondCarry)
{
    const struct
    {
        time_t sec;
        long nsec;
        U32 ms;
        time_t wantSec;
        long wantNsec;
    } cases[] = {
        {0, 0, 1500, 1, 500000000},
        {10, 600000000, 1500, 12, 100000000},
        {10, 999999999, 1, 11, 999999},
        {10, 400000000, 600, 11, 0},
        {7, 123, 0, 7, 123},
        {0, 0, 4294967295u, 4294967, 295000000},
    };
    for (const auto& c : cases) {
        struct timespec t = {c.sec, c.nsec};
        _GetTimespecTimeoutAbs(&t, c.ms);
        EXPECT_EQ(t.tv_sec, c.wantSec) << c.ms << " ms";
        EXPECT_EQ(t.tv_nsec, c.wantNsec) << c.ms << " ms";
    }
}

// ---- Clocks and print ------------------------------------------------------

TEST(Uptime, ClocksAgreeAndAdvance)
{
    // The order of the reads matters: microseconds come last, so their whole seconds can't be
    // below the seconds read first, and may be one more if a second passed in between.
    U32 seconds = get_uptime_seconds();
    U32 ms = get_uptime_milliseconds();
    U64 us = get_uptime_microseconds();
    EXPECT_LE(seconds, static_cast<U32>(us / 1000000u));
    EXPECT_LE(static_cast<U32>(us / 1000000u) - seconds, 1u);
    // Both sides are cut to 32 bits before subtracting, so the difference stays right when the
    // millisecond count wraps, after about 49.7 days.
    EXPECT_LE(static_cast<U32>(static_cast<U32>(us / 1000u) - ms), 1000u);
    ThreadSleepCurrent(30);
    EXPECT_GE(static_cast<U32>(get_uptime_milliseconds() - ms), 30u);
}

TEST(DebugPrint, WritesTheTextUnchangedToStandardOutput)
{
    ::testing::internal::CaptureStdout();
    dbgprintf("White walker :%s: is at the wall.\n", "x");
    // This text has no newline and must still appear, directly after the first.
    dbgprintf("%d%%", 5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "White walker :x: is at the wall.\n5%");
}

// ---- Event hook ----------------------------------------------------------------

std::atomic<int> g_hookCalls[3];

void Hook(EVENTID_T id)
{
    // The identifier is used as an index without a check, so the array has a slot beyond the two
    // known events. That slot must stay 0, which shows that EVENTID_MAX_EVENTS was not passed on.
    g_hookCalls[id]++;
}

TEST(EventHook, PassesKnownIdentifiersToTheOneCallback)
{
    for (auto& c : g_hookCalls) {
        c = 0;
    }
    // The callback is shared by the whole process, so the test clears it first and again at the
    // end, leaving no later test with Hook registered.
    event_register(nullptr);
    event_trigger(EVENTID_EVENT1);  // nothing registered: nothing happens
    event_register(Hook);
    event_trigger(EVENTID_EVENT1);
    event_trigger(EVENTID_EVENT2);
    event_trigger(EVENTID_EVENT2);
    event_trigger(EVENTID_MAX_EVENTS);
    EXPECT_EQ(g_hookCalls[0].load(), 1);
    EXPECT_EQ(g_hookCalls[1].load(), 2);
    EXPECT_EQ(g_hookCalls[2].load(), 0);
    event_register(nullptr);
}

// ---- Fatal signals -----------------------------------------------------------

TEST(StackTraceHandler, FirstFatalSignalPrintsHeadingAndTraceThenEndsBySignal)
{
    // The report must not hide how the program ended: after printing, the process still dies by
    // the same signal. The parentheses are escaped because the text is a regular expression, and
    // the closing .+ asks for at least some trace after the heading.
    PANEL_THREADSAFE_DEATH_TESTS();
    EXPECT_EXIT(
        {
            StackTraceInstall();
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "SIGNAL: Segmentation fault\\(11\\):\nSTACKTRACE:\n.+");
    EXPECT_EXIT(
        {
            StackTraceInstall();
            abort();
        },
        ::testing::KilledBySignal(SIGABRT), "SIGNAL: Aborted\\(6\\):\nSTACKTRACE:\n");
}

// Sets the in-progress flag by hand to stand for a first signal whose report has begun. The
// pattern ^$ accepts only empty standard error, while the process must still end by SIGFPE.
TEST(StackTraceHandler, SecondFatalSignalPrintsNothingMore)
{
    // The emulator reports a program that ends by a signal in its own way.
    if (std::getenv("PANEL_EMULATED") != nullptr)
        GTEST_SKIP() << "signal ends are the emulator's under emulation";
    PANEL_THREADSAFE_DEATH_TESTS();
    EXPECT_EXIT(
        {
            StackTraceInstall();
            m_fatalErrorInProgress = 1;  // a first signal is being reported
            raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "^$");
}

}  // namespace
