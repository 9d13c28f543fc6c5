// Real-time priority with the fallback to normal priority and its one note.
#include "Platforms/host/rt_priority.h"

#include <gtest/gtest.h>

#include "death_style.h"
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

// Gives up the right to real-time scheduling (an unprivileged user without
// a real-time allowance); FALSE when that is not possible here.
bool DropRealtimeRight()
{
    // Sets both the soft and the hard limit to zero. That alone does not bind a process running as
    // root, so the user is changed as well.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    // All three user ids are changed, so the process cannot take root back. This cannot be undone,
    // which is why the caller runs it in a child process.
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) {
        return false;
    }
    struct sched_param param = {};
    param.sched_priority = 10;
    // Tries a real request instead of trusting the steps above, and returns true only if the
    // system refuses it.
    return pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0;
}

// Shows whether the created threads really ran. It is atomic because MarkRan increments it on
// another thread.
std::atomic<int> g_ran{0};

void* MarkRan(void*)
{
    g_ran++;
    return nullptr;
}

TEST(RealtimePriority, RefusedPriorityKeepsTheThreadNormalWithOneNote)
{
    PANEL_THREADSAFE_DEATH_TESTS();
    // The rights are given up in the child of the death test, so the other tests keep theirs. Two
    // refused calls, one refused thread creation and one direct note must together print a single
    // line. The thread must still be created and run at normal priority.
    EXPECT_EXIT(
        {
            if (!DropRealtimeRight()) {
                std::exit(0);  // cannot be refused on this machine
            }
            ::testing::internal::CaptureStdout();
            BOOL first = host_set_thread_realtime(pthread_self(), SCHED_RR, 60);
            BOOL second = host_set_thread_realtime(pthread_self(), SCHED_FIFO, 50);
            pthread_t thread;
            int created = host_thread_create_realtime(&thread, SCHED_FIFO, 50, MarkRan, nullptr);
            if (created == 0) {
                pthread_join(thread, nullptr);
            }
            host_note_realtime_refused("the process", 1);
            std::string out = ::testing::internal::GetCapturedStdout();
            int policy = -1;
            struct sched_param param = {};
            pthread_getschedparam(pthread_self(), &policy, &param);
            long lines = std::count(out.begin(), out.end(), '\n');
            bool ok = !first && !second && created == 0 && g_ran.load() == 1 && policy == SCHED_OTHER &&
                      lines == 1 && out.find("normal priority") != std::string::npos;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RealtimePriority, GrantedPriorityIsTakenWhereAllowed)
{
    struct sched_param param = {};
    int policy = -1;
    pthread_t thread;
    // Starts the count again, since the check below expects exactly one run.
    g_ran = 0;
    ASSERT_EQ(host_thread_create_realtime(&thread, SCHED_FIFO, 50, MarkRan, nullptr), 0);
    pthread_join(thread, nullptr);
    EXPECT_EQ(g_ran.load(), 1);  // created either way
    // On a thread of its own, so this test's thread keeps its scheduling.
    std::atomic<int> result{-1};
    pthread_t probe;
    pthread_create(
        &probe, nullptr,
        [](void* arg) -> void* {
            BOOL taken = host_set_thread_realtime(pthread_self(), SCHED_RR, 30);
            int p = -1;
            struct sched_param sp = {};
            pthread_getschedparam(pthread_self(), &p, &sp);
            // Either outcome is accepted, but the result and the real scheduling have to agree:
            // taken means SCHED_RR at 30, refused means still SCHED_OTHER. A mismatch stores 0 and
            // fails the test.
            static_cast<std::atomic<int>*>(arg)->store((taken && p == SCHED_RR && sp.sched_priority == 30) ||
                                                        (!taken && p == SCHED_OTHER));
            return nullptr;
        },
        &result);
    // The join must come before the load, and before result goes out of scope, because the probe
    // thread writes to it through the pointer.
    pthread_join(probe, nullptr);
    EXPECT_EQ(result.load(), 1);
    (void)param;
    (void)policy;
}

}  // namespace
