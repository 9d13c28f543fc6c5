// The task table, the thread start in a fixed order behind two start
// barriers, the task check-in and the "Watchdog" task.
#include "Port/System/task.h"

#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "Platforms/K10/multithread.h"
#include "Platforms/host/rt_priority.h"
#include "Port/COMPAT/rtos.h"

// Turns the rows of a static table into running threads and winds them down again. Starting
// initialises a barrier sized for the rows, then hands each new thread a pointer to its own row,
// where the thread later reads its quit flag. Stopping works in the opposite direction: quit flags
// first, then the joins, then the barrier. A row's tid doubles as the record of whether it has a
// thread, and the running query and the stop both depend on it being zero otherwise.
pthread_barrier_t pThreadsWallSpecial;
pthread_barrier_t pThreadsWall;

// Fills taskSettings by position, so the values must follow the field order of the struct. The
// reload value is written twice, which starts the countdown field full.
#define TASK_ROW(name, id, pri, reload, entry) \
    { id, _DEBUG, task_RUN, task_EVENT, pri, pthread_t(), reload, reload, entry, name }

// The row order is the creation order. Lookups compare taskid, so rows need not follow the order
// of eTASK_LIST.
taskSettings stTASK_SETTINGS[TASK_COUNT] = {
    TASK_ROW("Watchdog", xTASK_WATCHDOG, pri_LO, 0, T_WATCHDOG_xInit),
    TASK_ROW("DatabaseTTL", xTASK_DATABASE_TTL, pri_LO, 2000, H_DATABASE_xInit),
    TASK_ROW("EEPROM Update", xTASK_EEPROM_UPDATE, pri_LO, 0, T_EEPROM_xInit),
    TASK_ROW("AS_StateMachine", xTASK_AUTOSTART_STATE_MACHINE, pri_MED, 1000, T_AUTOSTARTSTATEMACHINE_xInit),
    TASK_ROW("EngineCTX", xTASK_ENG_CAN_TX, pri_LO, 0, T_ENGCANTRANSMIT_xInit),
    TASK_ROW("EngineCRX", xTASK_ENG_CAN_RX, pri_LO, 0, T_CANRECEIVE_ENGBus_xInit),
    TASK_ROW("RepetitiveTX", xTASK_REPETITIVE_TX, pri_LO, 2000, T_REPETITIVETRANSMIT_xInit),
    TASK_ROW("Scheduler", xTASK_SCHEDULER, pri_LO, 0, T_SCHEDULER_xInit),
    TASK_ROW("SendThrottleMsg", xTASK_TSC1_TX, pri_LO, 0, T_SENDTHROTTLEMSG_xInit),
    TASK_ROW("IOB COM", xTASK_IO_COM, pri_LO, 0, IO_COM_xInit),
    TASK_ROW("Analog", xTASK_ANALOG_READ, pri_LO, 0, T_ANALOG_xInit),
    TASK_ROW("Operating Mode", xTASK_OPERATING_MODE, pri_LO, 0, T_OPERATINGMODE_xInit),
    TASK_ROW("Event Manager", xTASK_EVENT_MANAGER, pri_MED, 0, T_EVENTMANAGER_xInit),
    TASK_ROW("Fault Handler", xTASK_DM_MESSAGES, pri_LO, 0, T_FAULTMESSAGE_xInit),
};

namespace {

constexpr U32 kCreateFailurePauseMs = 10000;
constexpr U32 kWatchdogPassMs = 10000;
constexpr U32 kWatchdogRestartSeconds = 60;

// Rows of the group started last (the task table in the program).
taskSettings* g_startedRows = nullptr;
U32 g_startedCount = 0;

pthread_t g_prodInterface;
pthread_t g_uartRx;
pthread_t g_canRx;

}  // namespace

void H_TASK_vInitAllTask(void)
{
    H_TASK_vStartAllTask();
}

// The special barrier is initialised before any service thread exists, because such a thread may
// wait on it as soon as it runs.
void H_TASK_vStartAllTask(void)
{
    // 1.-2. The service threads meet at a barrier of three.
    pthread_barrier_init(&pThreadsWallSpecial, nullptr, TASK_SERVICE_THREADS);
    if (pthread_create(&g_prodInterface, nullptr, ProductionInterface, nullptr) == 0) {
        pthread_setname_np(g_prodInterface, "Prod Interface");
    }

    // 3.-4. The receive threads at the middle first-in-first-out priority
    // (normal priority where the system refuses it).
    int middle = (sched_get_priority_max(SCHED_FIFO) + sched_get_priority_min(SCHED_FIFO)) / 2;
    // On Linux the first-in-first-out range is 1 to 99, so the middle works out as (99 + 1) / 2 =
    // 50.
    if (host_thread_create_realtime(&g_uartRx, SCHED_FIFO, middle, vUARTRX, nullptr) == 0) {
        pthread_setname_np(g_uartRx, "UART RX");
    }
    if (host_thread_create_realtime(&g_canRx, SCHED_FIFO, middle, vCANRX, nullptr) == 0) {
        pthread_setname_np(g_canRx, "CAN RX");
    }

    // 5.-6. The fourteen tasks.
    H_TASK_vStartTaskRows(stTASK_SETTINGS, TASK_COUNT);
}

void H_TASK_vStartTaskRows(taskSettings* rows, U32 count)
{
    // This has to precede the first creation, since a new thread may reach the barrier before the
    // loop moves on. The barrier opens when count threads have arrived, so count must match the
    // threads created.
    pthread_barrier_init(&pThreadsWall, nullptr, count);
    g_startedRows = rows;
    g_startedCount = count;
    for (U32 i = 0; i < count; ++i) {
        taskSettings* row = &rows[i];
        dbgprintf("%s: %s id:%lu pid:%u\n", "H_TASK_vStartAllTask", row->name,
                  static_cast<unsigned long>(row->tid), static_cast<unsigned>(getpid()));
        // The thread keeps the row pointer for its whole life, so the array must outlive the
        // threads.
        if (pthread_create(&row->tid, nullptr, row->taskp, row) != 0) {
            // After a failed pthread_create the content of tid is undefined; zero marks the row as
            // having no thread.
            row->tid = pthread_t();
            // The program cannot run without all its tasks: say so, and end
            // with a failure status.
            dbgprintf("ERROR:%s: %s\n", "H_TASK_vStartAllTask", row->name);
            ThreadSleepCurrent(kCreateFailurePauseMs);
            exit(EXIT_FAILURE);
        }
        pthread_setname_np(row->tid, row->name);
    }
}

void H_TASK_vStopTaskRows(taskSettings* rows, U32 count)
{
    // The flags are set for the whole array before the first join, so the tasks wind down side by
    // side and the wait is close to that of the slowest one, not the sum.
    for (U32 i = 0; i < count; ++i) {
        rows[i].quit.store(task_QUIT);
    }
    for (U32 i = 0; i < count; ++i) {
        // A row without a thread is passed over, because joining an identifier that names no
        // thread is undefined.
        if (rows[i].tid != pthread_t()) {
            pthread_join(rows[i].tid, nullptr);
            rows[i].tid = pthread_t();
        }
    }
    // Destroying a barrier while a thread still waits on it is undefined, hence after the joins.
    pthread_barrier_destroy(&pThreadsWall);
    if (g_startedRows == rows) {
        g_startedRows = nullptr;
        g_startedCount = 0;
    }
}

void H_TASK_vStopAllTask(void)
{
    H_TASK_vStopTaskRows(stTASK_SETTINGS, TASK_COUNT);
}

// An identifier without a row changes nothing.
void H_TASK_vTaskCheckIn(eTASK_LIST xTask)
{
    for (taskSettings& row : stTASK_SETTINGS) {
        if (row.taskid == xTask) {
            row.u16WatchDogTimer = row.u16WatchDogReloadTime;
        }
    }
}

// Running here means created and not yet joined: a thread that has already left its loop still
// counts until the stop clears its tid.
BOOL H_TASK_bTaskRunning(eTASK_LIST eTask)
{
    for (const taskSettings& row : stTASK_SETTINGS) {
        if (row.taskid == eTask && row.tid != pthread_t()) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL H_TASK_bAllTaskHealthy(void)
{
    return TRUE;
}

void H_TASK_vNoRTOS_DebugErrorPrintContLoop(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
}

void H_TASK_vUpdateWatermarks(void)
{
}

void* T_WATCHDOG_xInit(void* pvRow)
{
    taskSettings* row = static_cast<taskSettings*>(pvRow);
    dbgprintf(TASK_WALL_AT, __func__);
    pthread_barrier_wait(&pThreadsWall);
    dbgprintf(TASK_WALL_THROUGH, __func__);

    U32 startSeconds = get_uptime_seconds();
    // The flag is read once per pass, so a stop request can wait for the rest of a ten-second
    // delay before the join returns.
    while (row->quit.load() == task_RUN) {
        if (get_uptime_seconds() - startSeconds >= kWatchdogRestartSeconds) {
            startSeconds = get_uptime_seconds();
        }
        H_TASK_bAllTaskHealthy();
        vTaskDelay(kWatchdogPassMs);
    }
    return nullptr;
}
