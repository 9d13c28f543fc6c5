// Threads, recursive mutexes, events, uptime clocks, debug print and the
// fatal-signal stack trace.
#include "Platforms/K10/multithread.h"

#include <errno.h>
#include <execinfo.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "Platforms/K10/drv_assert.h"
#include "Platforms/host/rt_priority.h"

// Misuse stops the program, naming this module and the line, in every build.
#define MT_ASSERT(expr) DRV_ASSERT_IN("multithread.cpp", (expr), #expr)

namespace {

// The heap record behind a THREADHANDLE_T. ThreadCreate allocates it and ThreadDestroy frees it
// after the join, so it outlives the thread that uses it. The magic tells a live record from a
// wrong handle.
struct LINUXTHREAD_T
{
    U32 magic;
    std::atomic<THREADSTATE_T> state;  // a request flag polled by the thread itself
    pthread_t handle;
    THREADFUNC_T pEntryFunc;
    void* pEntryParam;
    THREADPRIORITY_T priority;
};

struct LINUXMUTEX_T
{
    U32 magic;
    pthread_mutex_t mutex;
};

// isSignaled is the event itself and is guarded by mutex; cond only wakes the waiters, which then
// look at the flag again.
struct LINUXEVENT_T
{
    U32 magic;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    BOOL isSignaled;
    BOOL isManualReset;
};

// A gate for new threads: ThreadCreate holds it while it starts the thread and stores the handle.
MUTEXHANDLE_T m_mutexThreadCreate = nullptr;

// Turns a handle into its record and stops the program if the pointer, the handle or the magic is
// wrong.
LINUXTHREAD_T* thread_of(THREADHANDLE_T* pThreadHandle)
{
    MT_ASSERT(pThreadHandle != 0);
    LINUXTHREAD_T* pLinuxThread = static_cast<LINUXTHREAD_T*>(*pThreadHandle);
    MT_ASSERT((pLinuxThread != 0) && (pLinuxThread->magic == LINUXTHREAD_MAGIC));
    return pLinuxThread;
}

LINUXMUTEX_T* mutex_of(MUTEXHANDLE_T* pMutexHandle)
{
    // Does not check pMutexHandle itself; the public functions that can be given a null pointer
    // return FALSE before they get here.
    LINUXMUTEX_T* pLinuxMutex = static_cast<LINUXMUTEX_T*>(*pMutexHandle);
    MT_ASSERT((pLinuxMutex != 0) && (pLinuxMutex->magic == LINUXMUTEX_MAGIC));
    return pLinuxMutex;
}

LINUXEVENT_T* event_of(EVENTHANDLE_T* pEventHandle)
{
    LINUXEVENT_T* pLinuxEvent = static_cast<LINUXEVENT_T*>(*pEventHandle);
    MT_ASSERT((pLinuxEvent != 0) && (pLinuxEvent->magic == LINUXEVENT_MAGIC));
    return pLinuxEvent;
}

void event_lock(LINUXEVENT_T* pLinuxEvent)
{
    int result = pthread_mutex_lock(&pLinuxEvent->mutex);
    MT_ASSERT(result == 0);
}

void event_unlock(LINUXEVENT_T* pLinuxEvent)
{
    int result = pthread_mutex_unlock(&pLinuxEvent->mutex);
    MT_ASSERT(result == 0);
}

// Sets the event and wakes every waiter.
void event_signal_all(LINUXEVENT_T* pLinuxEvent)
{
    event_lock(pLinuxEvent);
    pLinuxEvent->isSignaled = TRUE;
    pthread_cond_broadcast(&pLinuxEvent->cond);
    event_unlock(pLinuxEvent);
}

void* _ThreadEntryFunc(void* pArg)
{
    LINUXTHREAD_T* pLinuxThread = static_cast<LINUXTHREAD_T*>(pArg);
    MT_ASSERT((pLinuxThread != 0) && (pLinuxThread->magic == LINUXTHREAD_MAGIC));

    // Runs only once the creator has stored the handle.
    MutexLock(&m_mutexThreadCreate);
    // Nothing is protected here. Getting the lock once proves that ThreadCreate has let go of it,
    // so it is released at once.
    MutexUnlock(&m_mutexThreadCreate);

    StackTraceInstall();
    THREADHANDLE_T self = pLinuxThread;
    // Raises the thread from its inherited scheduling to its own priority before the entry
    // function runs.
    ThreadSetPriority(&self, pLinuxThread->priority);
    // The entry function gets the address of a local copy of the handle, valid only until that
    // function returns.
    pLinuxThread->pEntryFunc(&self, pLinuxThread->pEntryParam);
    // Replaces RUNNING or SHUTTINGDOWN, so a thread that ends by itself also stops counting as
    // running.
    pLinuxThread->state.store(THREADSTATE_FINISHED);
    return nullptr;
}

void sleep_ms(U32 sleepTimeMs)
{
    struct timespec request;
    request.tv_sec = static_cast<time_t>(sleepTimeMs / 1000u);
    request.tv_nsec = static_cast<long>(sleepTimeMs % 1000u) * 1000000L;
    struct timespec remaining;
    // A signal can cut the sleep short; the loop then sleeps for the time that was left. 1500 ms
    // starts as 1 s and 500000000 ns.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
        request = remaining;
    }
}

void monotonic_now(struct timespec* pTime)
{
    // Not moved by changes to the wall clock. EventTimedWait builds its deadlines from this, so it
    // must stay the clock that EventCreate gives the condition variable.
    clock_gettime(CLOCK_MONOTONIC, pTime);
}

}  // namespace

// Maps the abstract levels to Linux real-time priorities, where a larger number is more urgent and
// 99 is the highest. A value outside the enum gets 60, the same as normal.
int ThreadPriorityToRealtime(THREADPRIORITY_T priority)
{
    switch (priority) {
    case THREADPRIORITY_IDLE: return 15;
    case THREADPRIORITY_LOWEST: return 30;
    case THREADPRIORITY_BELOW_NORMAL: return 45;
    case THREADPRIORITY_NORMAL: return 60;
    case THREADPRIORITY_ABOVE_NORMAL: return 75;
    case THREADPRIORITY_HIGHEST: return 90;
    case THREADPRIORITY_TIME_CRITICAL: return 98;
    }
    return 60;
}

// ---- Threads ---------------------------------------------------------------

BOOL ThreadInit(void)
{
    // Repeated calls keep the existing mutex. ThreadInit has to come before the first
    // ThreadCreate, which asserts that the mutex exists.
    if (m_mutexThreadCreate == nullptr) {
        BOOL created = MutexCreate(&m_mutexThreadCreate);
        MT_ASSERT(created);
    }
    return TRUE;
}

BOOL ThreadDeInit(void)
{
    if (m_mutexThreadCreate != nullptr) {
        MutexDestroy(&m_mutexThreadCreate);
    }
    return TRUE;
}

BOOL ThreadCreate(THREADHANDLE_T* pThreadHandle, THREADFUNC_T pEntryFunc, void* pEntryParam,
                  THREADPRIORITY_T priority)
{
    // Misuse and a failed start both end in an assertion, so a caller that gets control back has a
    // started thread.
    MT_ASSERT(pThreadHandle != 0);
    MT_ASSERT(pEntryFunc != 0);
    MT_ASSERT(m_mutexThreadCreate != 0);

    LINUXTHREAD_T* pLinuxThread = new (std::nothrow) LINUXTHREAD_T;
    MT_ASSERT(pLinuxThread != 0);
    pLinuxThread->magic = LINUXTHREAD_MAGIC;
    pLinuxThread->state.store(THREADSTATE_CREATING);
    pLinuxThread->handle = pthread_t();
    pLinuxThread->pEntryFunc = pEntryFunc;
    pLinuxThread->pEntryParam = pEntryParam;
    pLinuxThread->priority = priority;

    // Round-robin at 60 is asked for, but the attributes keep inheriting the
    // creator's scheduling: the class takes effect in the entry wrapper.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setschedpolicy(&attr, SCHED_RR);
    struct sched_param param;
    memset(&param, 0, sizeof(param));
    param.sched_priority = 60;
    pthread_attr_setschedparam(&attr, &param);

    MutexLock(&m_mutexThreadCreate);
    // Set before the thread exists, so ThreadIsRunning is true as soon as the handle is out and
    // the thread's first poll does not end it.
    pLinuxThread->state.store(THREADSTATE_RUNNING);
    int result = pthread_create(&pLinuxThread->handle, &attr, _ThreadEntryFunc, pLinuxThread);
    if (result == 0) {
        *pThreadHandle = pLinuxThread;
    }
    // Lets the new thread pass its gate; by now the caller's handle is stored.
    MutexUnlock(&m_mutexThreadCreate);
    pthread_attr_destroy(&attr);

    if (result != 0) {
        // No thread took over the record, so it is freed here. The caller's handle has not been
        // written.
        pLinuxThread->magic = 0;
        delete pLinuxThread;
    }
    MT_ASSERT(result == 0);
    return TRUE;
}

BOOL ThreadRequestShutdown(THREADHANDLE_T* pThreadHandle)
{
    // Only sets the flag. The thread has to poll ThreadIsRunning, and one that is blocked in an
    // event wait also needs that event signalled.
    thread_of(pThreadHandle)->state.store(THREADSTATE_SHUTTINGDOWN);
    return TRUE;
}

BOOL ThreadIsRunning(THREADHANDLE_T* pThreadHandle)
{
    return (thread_of(pThreadHandle)->state.load() == THREADSTATE_RUNNING) ? TRUE : FALSE;
}

// The tolerant query: a null or unrecognised handle gives UNDEFINED where thread_of would stop the
// program.
THREADSTATE_T ThreadGetState(THREADHANDLE_T* pThreadHandle)
{
    if (pThreadHandle == nullptr) {
        return THREADSTATE_UNDEFINED;
    }
    LINUXTHREAD_T* pLinuxThread = static_cast<LINUXTHREAD_T*>(*pThreadHandle);
    if (pLinuxThread == nullptr || pLinuxThread->magic != LINUXTHREAD_MAGIC) {
        return THREADSTATE_UNDEFINED;
    }
    return pLinuxThread->state.load();
}

BOOL ThreadJoin(THREADHANDLE_T* pThreadHandle)
{
    LINUXTHREAD_T* pLinuxThread = thread_of(pThreadHandle);
    // The request goes out before the wait, because a thread that loops on ThreadIsRunning would
    // otherwise never end and the join would block for good.
    pLinuxThread->state.store(THREADSTATE_SHUTTINGDOWN);
    return (pthread_join(pLinuxThread->handle, nullptr) == 0) ? TRUE : FALSE;
}

BOOL ThreadDestroy(THREADHANDLE_T* pThreadHandle)
{
    LINUXTHREAD_T* pLinuxThread = thread_of(pThreadHandle);
    // Does its own join, so the thread can no longer touch the record when it is deleted. If the
    // join fails, the record and the handle are kept.
    if (!ThreadJoin(pThreadHandle)) {
        return FALSE;
    }
    pLinuxThread->magic = 0;
    delete pLinuxThread;
    *pThreadHandle = nullptr;
    return TRUE;
}

BOOL ThreadSetPriority(THREADHANDLE_T* pThreadHandle, THREADPRIORITY_T priority)
{
    LINUXTHREAD_T* pLinuxThread = thread_of(pThreadHandle);
    pLinuxThread->priority = priority;
    // The result is that of the system call; the wanted priority has been stored in the record
    // either way.
    return host_set_thread_realtime(pLinuxThread->handle, SCHED_RR, ThreadPriorityToRealtime(priority));
}

BOOL ThreadSleep(THREADHANDLE_T* pThreadHandle, U32 sleepTimeMs)
{
    LINUXTHREAD_T* pLinuxThread = thread_of(pThreadHandle);
    // A thread can only put itself to sleep; passing another thread's handle stops the program.
    MT_ASSERT(pthread_equal(pLinuxThread->handle, pthread_self()));
    return ThreadSleepCurrent(sleepTimeMs);
}

BOOL ThreadSleepCurrent(U32 sleepTimeMs)
{
    sleep_ms(sleepTimeMs);
    return TRUE;
}

// ---- Mutexes ---------------------------------------------------------------

BOOL MutexCreate(MUTEXHANDLE_T* pMutexHandle)
{
    MT_ASSERT(pMutexHandle != 0);
    LINUXMUTEX_T* pLinuxMutex = new (std::nothrow) LINUXMUTEX_T;
    if (pLinuxMutex == nullptr) {
        return FALSE;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so the thread that holds the mutex may lock it again; it must unlock it as many
    // times before another thread can get in.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int result = pthread_mutex_init(&pLinuxMutex->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (result != 0) {
        delete pLinuxMutex;
        return FALSE;
    }
    // Set only after pthread_mutex_init has succeeded; the failure paths above free the record and
    // leave the caller's handle as it was.
    pLinuxMutex->magic = LINUXMUTEX_MAGIC;
    *pMutexHandle = pLinuxMutex;
    return TRUE;
}

BOOL MutexLock(MUTEXHANDLE_T* pMutexHandle)
{
    if (pMutexHandle == nullptr) {
        return FALSE;
    }
    return (pthread_mutex_lock(&mutex_of(pMutexHandle)->mutex) == 0) ? TRUE : FALSE;
}

BOOL MutexTryLock(MUTEXHANDLE_T* pMutexHandle)
{
    if (pMutexHandle == nullptr) {
        return FALSE;
    }
    // Does not block: FALSE while another thread holds the mutex. The holder itself succeeds and
    // goes one level deeper.
    return (pthread_mutex_trylock(&mutex_of(pMutexHandle)->mutex) == 0) ? TRUE : FALSE;
}

BOOL MutexUnlock(MUTEXHANDLE_T* pMutexHandle)
{
    if (pMutexHandle == nullptr) {
        return FALSE;
    }
    return (pthread_mutex_unlock(&mutex_of(pMutexHandle)->mutex) == 0) ? TRUE : FALSE;
}

BOOL MutexDestroy(MUTEXHANDLE_T* pMutexHandle)
{
    if (pMutexHandle == nullptr) {
        return FALSE;
    }
    LINUXMUTEX_T* pLinuxMutex = mutex_of(pMutexHandle);
    // The mutex must be unlocked and not in use. Afterwards the handle is null, so a later lock
    // through it trips the assertion in mutex_of.
    pthread_mutex_destroy(&pLinuxMutex->mutex);
    pLinuxMutex->magic = 0;
    delete pLinuxMutex;
    *pMutexHandle = nullptr;
    return TRUE;
}

// ---- Events ----------------------------------------------------------------

void _GetTimespecTimeoutAbs(struct timespec* pTime, U32 waitTimeMs)
{
    pTime->tv_sec += static_cast<time_t>(waitTimeMs / 1000u);
    pTime->tv_nsec += static_cast<long>(waitTimeMs % 1000u) * 1000000L;
    // Carries whole seconds: 900000000 ns plus 250 ms is 1150000000, which becomes 1 s and
    // 150000000 ns. Without this the timed wait would reject the deadline with EINVAL, and
    // EventTimedWait's loop, which leaves only on ETIMEDOUT or a signal, would spin.
    if (pTime->tv_nsec > 999999999L) {
        pTime->tv_sec += pTime->tv_nsec / 1000000000L;
        pTime->tv_nsec %= 1000000000L;
    }
}

BOOL EventCreate(EVENTHANDLE_T* pEventHandle, BOOL isManualReset)
{
    MT_ASSERT(pEventHandle != 0);
    LINUXEVENT_T* pLinuxEvent = new (std::nothrow) LINUXEVENT_T;
    if (pLinuxEvent == nullptr) {
        return FALSE;
    }
    if (pthread_mutex_init(&pLinuxEvent->mutex, nullptr) != 0) {
        delete pLinuxEvent;
        return FALSE;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // The default is the wall clock, against which a monotonic deadline would be meaningless.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int result = pthread_cond_init(&pLinuxEvent->cond, &attr);
    pthread_condattr_destroy(&attr);
    if (result != 0) {
        pthread_mutex_destroy(&pLinuxEvent->mutex);
        delete pLinuxEvent;
        return FALSE;
    }
    pLinuxEvent->isSignaled = FALSE;
    // A manual-reset event stays set until EventReset; otherwise the first wait that sees it set
    // clears it.
    pLinuxEvent->isManualReset = isManualReset ? TRUE : FALSE;
    pLinuxEvent->magic = LINUXEVENT_MAGIC;
    *pEventHandle = pLinuxEvent;
    return TRUE;
}

BOOL EventSignal(EVENTHANDLE_T* pEventHandle)
{
    if (pEventHandle == nullptr) {
        return FALSE;
    }
    LINUXEVENT_T* pLinuxEvent = event_of(pEventHandle);
    // The flag stays set when nobody is waiting, so the next wait returns at once. Several signals
    // before that wait count as one.
    event_signal_all(pLinuxEvent);
    return TRUE;
}

BOOL EventReset(EVENTHANDLE_T* pEventHandle)
{
    if (pEventHandle == nullptr) {
        return FALSE;
    }
    LINUXEVENT_T* pLinuxEvent = event_of(pEventHandle);
    event_lock(pLinuxEvent);
    pLinuxEvent->isSignaled = FALSE;
    event_unlock(pLinuxEvent);
    return TRUE;
}

BOOL EventWait(EVENTHANDLE_T* pEventHandle)
{
    if (pEventHandle == nullptr) {
        return FALSE;
    }
    LINUXEVENT_T* pLinuxEvent = event_of(pEventHandle);
    event_lock(pLinuxEvent);
    // Checked in a loop because wake-ups can be spurious, and because a broadcast wakes all
    // waiters of an auto-reset event while the first to get the mutex clears the flag; the others
    // go back to waiting.
    while (!pLinuxEvent->isSignaled) {
        pthread_cond_wait(&pLinuxEvent->cond, &pLinuxEvent->mutex);
    }
    if (!pLinuxEvent->isManualReset) {
        pLinuxEvent->isSignaled = FALSE;
    }
    event_unlock(pLinuxEvent);
    return TRUE;
}

BOOL EventTimedWait(EVENTHANDLE_T* pEventHandle, U32 waitTimeMs)
{
    if (pEventHandle == nullptr) {
        return FALSE;
    }
    LINUXEVENT_T* pLinuxEvent = event_of(pEventHandle);
    struct timespec deadline;
    monotonic_now(&deadline);
    // The deadline is absolute and computed once, so wake-ups without a signal do not extend the
    // total wait.
    _GetTimespecTimeoutAbs(&deadline, waitTimeMs);

    event_lock(pLinuxEvent);
    // With a wait of 0 ms this is a poll: an event already set skips the loop, and one not set
    // times out straight away.
    while (!pLinuxEvent->isSignaled) {
        if (pthread_cond_timedwait(&pLinuxEvent->cond, &pLinuxEvent->mutex, &deadline) == ETIMEDOUT) {
            break;
        }
    }
    // Reads the flag and not the wait's result, so a signal that arrives just as the time runs out
    // still counts as TRUE.
    BOOL signaled = pLinuxEvent->isSignaled;
    if (!pLinuxEvent->isManualReset) {
        pLinuxEvent->isSignaled = FALSE;
    }
    event_unlock(pLinuxEvent);
    return signaled;
}

BOOL EventDestroy(EVENTHANDLE_T* pEventHandle)
{
    if (pEventHandle == nullptr) {
        return FALSE;
    }
    LINUXEVENT_T* pLinuxEvent = event_of(pEventHandle);
    // Releases threads still waiting before the condition variable goes away. No thread may start
    // using the event from here on.
    event_signal_all(pLinuxEvent);
    pthread_cond_destroy(&pLinuxEvent->cond);
    pthread_mutex_destroy(&pLinuxEvent->mutex);
    pLinuxEvent->magic = 0;
    delete pLinuxEvent;
    *pEventHandle = nullptr;
    return TRUE;
}

// ---- Uptime ----------------------------------------------------------------

U32 get_uptime_seconds(void)
{
    struct timespec now;
    monotonic_now(&now);
    return static_cast<U32>(now.tv_sec);
}

U32 get_uptime_milliseconds(void)
{
    struct timespec now;
    monotonic_now(&now);
    // Multiplied in 64 bits, then cut to 32, so the value wraps to 0 after about 49.7 days. Take
    // intervals as unsigned differences, which stay right across one wrap.
    return static_cast<U32>(static_cast<U64>(now.tv_sec) * 1000u + static_cast<U64>(now.tv_nsec) / 1000000u);
}

U64 get_uptime_microseconds(void)
{
    struct timespec now;
    monotonic_now(&now);
    return static_cast<U64>(now.tv_sec) * 1000000u + static_cast<U64>(now.tv_nsec) / 1000u;
}

// ---- Debug print -------------------------------------------------------------

void dbgprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    // Output to a pipe or file is buffered, and lines still in the buffer would be lost if a fatal
    // signal ended the process.
    fflush(stdout);
}

// ---- Fatal signals -------------------------------------------------------------

volatile sig_atomic_t m_fatalErrorInProgress = 0;

namespace {

constexpr int kFatalSignals[] = {SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS};
constexpr int kStackTraceFrames = 100;

// Uses write and not stdio, whose locks and buffers may be in any state inside a signal handler.
// Partial writes continue where they stopped, and an error other than EINTR ends the attempt
// quietly.
void write_stderr(const char* text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void fatal_signal_handler(int signalNumber)
{
    // A second fatal signal, for instance one raised by the stack walk itself, skips the report
    // and goes straight to ending the process.
    if (!m_fatalErrorInProgress) {
        m_fatalErrorInProgress = 1;
        const char* description = sigdescr_np(signalNumber);
        char line[128];
        int length = snprintf(line, sizeof(line), "SIGNAL: %s(%d):\n", description ? description : "Unknown signal",
                              signalNumber);
        if (length > 0) {
            // snprintf returns the length the full text would have had, so a cut line is limited
            // to the 127 characters in the buffer.
            write_stderr(line, static_cast<size_t>(length) < sizeof(line) ? static_cast<size_t>(length)
                                                                            : sizeof(line) - 1);
        }
        StackTrace();
    }
    // End the process by the same signal, with its default action.
    signal(signalNumber, SIG_DFL);
    // A signal is blocked while its own handler runs, so without unblocking it raise would only
    // leave it pending.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signalNumber);
}

}  // namespace

// Each thread made by ThreadCreate calls this at its start. Signal handlers belong to the whole
// process, so repeated calls just set the same ones again.
void StackTraceInstall(void)
{
    // The first backtrace loads the unwinder; do it here, not in the handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = fatal_signal_handler;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFatalSignals) {
        sigaction(signalNumber, &action, nullptr);
    }
}

void StackTrace(void)
{
    void* frames[kStackTraceFrames];
    int count = backtrace(frames, kStackTraceFrames);
    static const char heading[] = "STACKTRACE:\n";
    write_stderr(heading, sizeof(heading) - 1);
    // Writes straight to the descriptor without calling malloc, unlike backtrace_symbols, so it
    // can still work when the heap is damaged.
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}
