// Real-time scheduling with a fallback to normal priority.
#include "Platforms/host/rt_priority.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

namespace {

// Shared by every thread of the process and changed only by the compare-exchange below, from false
// to true.
std::atomic<bool> g_noteShown{false};

}  // namespace

void host_note_realtime_refused(const char* what, int error)
{
    bool expected = false;
    // Exactly one caller wins this exchange, so threads refused at the same moment cannot both
    // print.
    if (g_noteShown.compare_exchange_strong(expected, true)) {
        fprintf(stdout, "NOTE: real-time priority refused for %s (%s): running at normal priority\n",
                what ? what : "a thread", strerror(error));
        fflush(stdout);
    }
}

BOOL host_set_thread_realtime(pthread_t thread, int policy, int priority)
{
    struct sched_param param;
    memset(&param, 0, sizeof(param));
    param.sched_priority = priority;
    // The error number is the return value, not errno, so it is passed on to the note.
    int result = pthread_setschedparam(thread, policy, &param);
    if (result != 0) {
        host_note_realtime_refused("a thread", result);
        return FALSE;
    }
    return TRUE;
}

int host_thread_create_realtime(pthread_t* pThread, int policy, int priority, void* (*pStart)(void*), void* pArg)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Without this the new thread inherits its creator's scheduling, and the policy and priority
    // set below are ignored.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, policy);
    struct sched_param param;
    memset(&param, 0, sizeof(param));
    param.sched_priority = priority;
    pthread_attr_setschedparam(&attr, &param);
    int result = pthread_create(pThread, &attr, pStart, pArg);
    pthread_attr_destroy(&attr);
    // Other errors, such as EAGAIN, go back to the caller without a second attempt.
    if (result == EPERM || result == EINVAL) {
        host_note_realtime_refused("a thread", result);
        result = pthread_create(pThread, nullptr, pStart, pArg);
    }
    return result;
}
