// Threads, recursive mutexes, events, uptime clocks, the debug print and the
// fatal-signal stack trace of the platform library.
//
// Handles are opaque pointers; every operation takes a pointer to the handle
// variable so that create can fill it and destroy can reset it to null. A
// handle carries a magic word: a stale or foreign handle stops the program
// with an assertion naming the source file and line instead of being used.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "Platforms/K10/platform_types.h"

typedef void* THREADHANDLE_T;
typedef void* MUTEXHANDLE_T;
typedef void* EVENTHANDLE_T;

#define LINUXTHREAD_MAGIC 0x10293847u
#define LINUXMUTEX_MAGIC 0x12903478u
#define LINUXEVENT_MAGIC 0x56473829u

typedef enum
{
    THREADSTATE_UNDEFINED = 0,
    THREADSTATE_CREATING = 1,
    THREADSTATE_RUNNING = 2,
    THREADSTATE_SHUTTINGDOWN = 3,
    THREADSTATE_FINISHED = 4,
} THREADSTATE_T;

typedef enum
{
    THREADPRIORITY_IDLE = 0,
    THREADPRIORITY_LOWEST = 1,
    THREADPRIORITY_BELOW_NORMAL = 2,
    THREADPRIORITY_NORMAL = 3,
    THREADPRIORITY_ABOVE_NORMAL = 4,
    THREADPRIORITY_HIGHEST = 5,
    THREADPRIORITY_TIME_CRITICAL = 6,
} THREADPRIORITY_T;

// Entry function of a thread created by ThreadCreate: receives a pointer to
// a handle variable holding its own handle, and the entry parameter.
typedef U32 (*THREADFUNC_T)(THREADHANDLE_T* pThreadHandle, void* pEntryParam);

// Round-robin real-time priority of a class (60 for any value not listed).
int ThreadPriorityToRealtime(THREADPRIORITY_T priority);

// ---- Threads ---------------------------------------------------------------
BOOL ThreadInit(void);
BOOL ThreadDeInit(void);
BOOL ThreadCreate(THREADHANDLE_T* pThreadHandle, THREADFUNC_T pEntryFunc, void* pEntryParam,
                  THREADPRIORITY_T priority);
BOOL ThreadRequestShutdown(THREADHANDLE_T* pThreadHandle);
BOOL ThreadIsRunning(THREADHANDLE_T* pThreadHandle);
THREADSTATE_T ThreadGetState(THREADHANDLE_T* pThreadHandle);
BOOL ThreadJoin(THREADHANDLE_T* pThreadHandle);
BOOL ThreadDestroy(THREADHANDLE_T* pThreadHandle);
BOOL ThreadSetPriority(THREADHANDLE_T* pThreadHandle, THREADPRIORITY_T priority);
BOOL ThreadSleep(THREADHANDLE_T* pThreadHandle, U32 sleepTimeMs);
BOOL ThreadSleepCurrent(U32 sleepTimeMs);

// ---- Recursive mutexes -----------------------------------------------------
BOOL MutexCreate(MUTEXHANDLE_T* pMutexHandle);
BOOL MutexLock(MUTEXHANDLE_T* pMutexHandle);
BOOL MutexTryLock(MUTEXHANDLE_T* pMutexHandle);
BOOL MutexUnlock(MUTEXHANDLE_T* pMutexHandle);
BOOL MutexDestroy(MUTEXHANDLE_T* pMutexHandle);

// ---- Events (manual or automatic reset) -------------------------------------
BOOL EventCreate(EVENTHANDLE_T* pEventHandle, BOOL isManualReset);
BOOL EventSignal(EVENTHANDLE_T* pEventHandle);
BOOL EventReset(EVENTHANDLE_T* pEventHandle);
BOOL EventWait(EVENTHANDLE_T* pEventHandle);
BOOL EventTimedWait(EVENTHANDLE_T* pEventHandle, U32 waitTimeMs);
BOOL EventDestroy(EVENTHANDLE_T* pEventHandle);

// Adds waitTimeMs to *pTime (a clock reading), carrying nanoseconds above
// 999 999 999 into the seconds: the absolute deadline of a timed wait.
void _GetTimespecTimeoutAbs(struct timespec* pTime, U32 waitTimeMs);

// ---- Uptime (monotonic clock) ----------------------------------------------
U32 get_uptime_seconds(void);
U32 get_uptime_milliseconds(void);  // wraps at 2^32
U64 get_uptime_microseconds(void);

// ---- Debug print: to standard output, unconditionally, no prefix ------------
void dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Fatal signals ----------------------------------------------------------
// Set once a fatal signal has been reported; a later one prints nothing.
extern volatile sig_atomic_t m_fatalErrorInProgress;

// Installs the stack-trace handler for SIGFPE, SIGILL, SIGSEGV, SIGBUS,
// SIGABRT and SIGSYS.
void StackTraceInstall(void);
// Writes "STACKTRACE:\n" and up to 100 frames of the calling thread to
// standard error.
void StackTrace(void);
