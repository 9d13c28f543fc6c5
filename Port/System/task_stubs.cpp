// Entry functions of the tasks and service threads whose work is not in the
// program yet: each meets its start barrier like the real one and then runs
// an empty pass at the task's period. Whoever lands a real entry function
// removes its stub here in the same change.
#include "Platforms/K10/multithread.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/task.h"

#define TASK_STUB(entry, periodMs)                                  \
    void* entry(void* pvRow)                                        \
    {                                                               \
        taskSettings* row = static_cast<taskSettings*>(pvRow);      \
        dbgprintf(TASK_WALL_AT, __func__);                          \
        pthread_barrier_wait(&pThreadsWall);                        \
        dbgprintf(TASK_WALL_THROUGH, __func__);                     \
        while (row->quit.load() == task_RUN) {                      \
            vTaskDelay(periodMs);                                   \
        }                                                           \
        return nullptr;                                             \
    }

#define SERVICE_STUB(entry, periodMs)                               \
    void* entry(void* p)                                            \
    {                                                               \
        (void)p;                                                    \
        dbgprintf(TASK_WALL_AT_SPECIAL, __func__);                  \
        pthread_barrier_wait(&pThreadsWallSpecial);                 \
        dbgprintf(TASK_WALL_THROUGH_SPECIAL, __func__);             \
        for (;;) {                                                  \
            ThreadSleepCurrent(periodMs);                           \
        }                                                           \
        return nullptr;                                             \
    }

TASK_STUB(T_AUTOSTARTSTATEMACHINE_xInit, 50)
TASK_STUB(T_REPETITIVETRANSMIT_xInit, 1000)
TASK_STUB(T_SCHEDULER_xInit, 1000)
TASK_STUB(T_SENDTHROTTLEMSG_xInit, 10)
TASK_STUB(T_ANALOG_xInit, 100)
TASK_STUB(T_OPERATINGMODE_xInit, 25)
TASK_STUB(T_EVENTMANAGER_xInit, 250)

SERVICE_STUB(ProductionInterface, 1000)
