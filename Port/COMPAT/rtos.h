// The small real-time-kernel interface the task code is written against,
// implemented on Linux threads: the millisecond tick and delays, semaphore
// stand-ins, blocking queues of fixed-size records, periodic timer
// descriptors and the millisecond clocks.
#pragma once

#include <atomic>

#include "Platforms/K10/platform_types.h"

// ---- Tick and clocks -------------------------------------------------------
typedef U64 TickType_t;  // milliseconds

// Monotonic-raw milliseconds from which the tick counts; 0 until
// reset_local_timer_snapshot runs.
extern std::atomic<U64> u64EpochStartTimestamp;

TickType_t xTaskGetTickCount(void);
void vTaskDelay(U32 msecs);
// Sleeps until msecs after *base (a full period when *base is 0 or the
// period is already over) and sets a non-zero *base to the tick of the call.
void vTaskDelayUntil(TickType_t* base, U32 msecs);
// The delay vTaskDelayUntil sleeps, given the tick now at entry and the tick
// fresh read after it (stored into a non-zero *base).
U32 vTaskDelayUntilDelay(TickType_t* base, U32 msecs, TickType_t now, TickType_t fresh);
void reset_local_timer_snapshot(void);

U64 get_msecs_test(void);  // monotonic-raw ms minus the snapshot (the tick)
U32 get_msecs_new(void);   // monotonic-raw ms, 32 bits
// Reference (wall clock of the first call) minus now, in microseconds: the
// bit pattern of a signed value, 0 at the first call and falling after it.
U64 get_usecs(void);
// get_usecs() / 1000, 32 bits: falls by one per millisecond, so the elapsed
// time is the earlier reading minus the later one (modulo 2^32).
U32 get_msecs(void);

// ---- Semaphores: stand-ins that lock nothing ---------------------------------
typedef void* SemaphoreHandle_t;
int xSemaphoreTake(SemaphoreHandle_t resource, TickType_t max_delay);
int xSemaphoreGive(SemaphoreHandle_t resource);

// ---- Blocking queues of fixed-size records ---------------------------------
typedef int q_handle;

#define Q_MAX_QUEUES 32

// Creates the queue list on its first call; later calls do nothing.
void q_init(void);
// A queue of elems records of elemsize bytes (buffers zeroed); the handle,
// or -1 when the sizes are not positive or all queue slots are taken.
q_handle q_create(int elemsize, int elems);
// Copies one record in; waits without a time limit while the queue is full.
// 0, or -1 for a handle that names no queue.
int q_push_block(q_handle handle, const void* elem);
int q_push_wait(q_handle handle, const void* elem, int wait_msecs);  // wait_msecs ignored
// Copies the oldest record out; waits without a time limit while empty.
// 0, or -1 for a handle that names no queue.
int q_pop_block(q_handle handle, void* elem);
int q_pop_wait(q_handle handle, void* elem, int wait_msecs);  // wait_msecs ignored
// Records held now (-1 for a handle that names no queue).
int q_count(q_handle handle);

// ---- Periodic timer descriptors --------------------------------------------
// First expiry at once, then every msecs ms; -1 when msecs <= 0 or the
// descriptor cannot be created.
int TimerCreateSingle(int msecs);
// Blocks until at least one expiry since the last read; the expiry count
// (low 32 bits), -1 on a bad descriptor.
int TimerReadSingle(int fd);
void TimerCloseSingle(int fd);
