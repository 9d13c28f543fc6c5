// Real-time scheduling on a machine that may refuse it.
//
// The panel runs its receive threads and the signal thread at real-time
// priority. Where the system refuses that (not privileged), the thread keeps
// running at normal priority and one line, once per process, says so.
#pragma once

#include <pthread.h>

#include "Platforms/K10/platform_types.h"

// Sets policy (SCHED_RR / SCHED_FIFO) and priority on the thread. TRUE when
// the real-time priority was taken; FALSE when refused (the thread is left
// as it was and the one-time note is printed).
BOOL host_set_thread_realtime(pthread_t thread, int policy, int priority);

// Creates a thread with explicit real-time scheduling attributes; when the
// system refuses them, creates it with default attributes instead (one-time
// note). Returns the pthread_create result of the last attempt (0 = created).
int host_thread_create_realtime(pthread_t* pThread, int policy, int priority,
                                void* (*pStart)(void*), void* pArg);

// Prints the one-time "normal priority" note (for callers that asked for a
// real-time priority by other means, e.g. for the whole process).
void host_note_realtime_refused(const char* what, int error);
