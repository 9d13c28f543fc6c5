// The "EEPROM Update" task: saves the settings, the event table and the
// fault list in answer to their request entries, and once more when the
// panel is switched off.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "Platforms/K10/multithread.h"
#include "Port/App/event_manager.h"
#include "Port/App/fault_messages.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/database.h"
#include "Port/System/task.h"

namespace
{

constexpr U32 OPERATING_MODE_SHUTTING_DOWN = 4;
constexpr U32 SAVE_PASS_MS = 100;

// Set by the task's own thread and read by whichever thread calls t_EEPROM_vSaveLogMessage, hence
// atomic.
std::atomic<bool> g_saveTaskRunning{false};

void saveDatabase(void)
{
    H_DATABASE_vUpdateChecksumAndSaveToEEPROM();
}

struct SavePair
{
    DBINDEX eRequest;
    DBINDEX eForce;
    void (*pfSave)(void);
    // Selects only the log line printed before the save; the save itself is the same for every
    // row.
    bool bDatabase;
};

const SavePair kSavePairs[] = {
    {REQUEST_NV_EEPROM_SAVE_SEMAPHORE, REQUEST_NV_EEPROM_FORCE_SAVE_SEMAPHORE, saveDatabase, true},
    {REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE, REQUEST_EVENT_FORCE_SAVE_SEMAPHORE, t_EventManager_vWriteAllEvents, false},
    {REQUEST_FAULTS_EEPROM_SAVE_SEMAPHORE, REQUEST_FAULTS_FORCE_SAVE_SEMAPHORE, t_FaultMessage_vStoreFaults, false},
};

// A request saves once it has lapsed (no change for its time-to-live); while
// changes keep renewing it, the force entry, armed for 20 s, saves anyway.
void handlePair(const SavePair& pair)
{
    U32 u32Request = 0;
    U32 u32Force = 0;
    bool bDue = false;
    const BOOL bRequestValid = H_DATABASE_bClearSemaphore(pair.eRequest, &u32Request);
    // An invalid entry that still reads 1 is a request whose time ran out, so the changes have
    // settled. One that reads 0 asks for nothing.
    if (!bRequestValid && u32Request == 1) {
        bDue = true;
    } else {
        const BOOL bForceValid = H_DATABASE_bClearSemaphore(pair.eForce, &u32Force);
        if (!bForceValid && u32Force == 1) {
            bDue = true;
        }
    }
    if (bDue) {
        if (pair.bDatabase) {
            dbgprintf("request for eeprom save!\n");
        }
        pair.pfSave();
        // Disarms the force entry after either kind of save; left at 1, it would lapse later and
        // cause a second save.
        H_DATABASE_vUpdateU32(pair.eForce, 0, NORMAL_PRIORITY, 1);
    } else if (bRequestValid && u32Request == 1 && u32Force == 0) {
        H_DATABASE_vUpdateU32(pair.eForce, 1, NORMAL_PRIORITY, 20);
    }
}

}  // namespace

// The caller keeps the flag between passes: it limits the shutdown save to one per shutdown and is
// cleared by any pass outside that mode, so a later shutdown saves again.
void T_EEPROM_vUpdatePass(BOOL* pbShutdownSaveDone)
{
    U32 u32Mode = 0;
    if (H_DATABASE_bFetchU32(OPERATING_MODE, &u32Mode) && u32Mode == OPERATING_MODE_SHUTTING_DOWN) {
        if (!*pbShutdownSaveDone) {
            dbgprintf("Saving settings before shutdown");
            // Raised before the three writes with a lifetime of 10, then renewed for 2 once they
            // are done.
            H_DATABASE_vUpdateU32(SYSTEM_KEEP_ALIVE, 1, EXTERNAL_PRIORITY, 10);
            H_DATABASE_vUpdateChecksumAndSaveToEEPROM();
            t_EventManager_vWriteAllEvents();
            t_FaultMessage_vStoreFaults();
            *pbShutdownSaveDone = TRUE;
            H_DATABASE_vUpdateU32(SYSTEM_KEEP_ALIVE, 1, EXTERNAL_PRIORITY, 2);
        }
        H_DATABASE_vUpdateU32(SYSTEM_KEEP_ALIVE, 0, NORMAL_PRIORITY, 2);
        // Request pairs are not handled during shutdown; the full save above covers all three
        // stores.
        return;
    }
    *pbShutdownSaveDone = FALSE;
    for (const SavePair& pair : kSavePairs) {
        handlePair(pair);
    }
}

static void T_EEPROM_vUpdate(taskSettings* row)
{
    BOOL bShutdownSaveDone = FALSE;
    g_saveTaskRunning.store(true);
    // The quit flag is tested once per pass, so a stop waits for a running save and the delay to
    // finish.
    while (row->quit.load() == task_RUN) {
        T_EEPROM_vUpdatePass(&bShutdownSaveDone);
        vTaskDelay(SAVE_PASS_MS);
    }
    g_saveTaskRunning.store(false);
}

// pvRow must stay valid until the task ends, because the loop reads its quit flag on every pass.
void* T_EEPROM_xInit(void* pvRow)
{
    taskSettings* row = static_cast<taskSettings*>(pvRow);
    dbgprintf(TASK_WALL_AT, __func__);
    // Blocks until as many threads as the barrier was initialised for have arrived, so this task
    // must be included in that count.
    pthread_barrier_wait(&pThreadsWall);
    dbgprintf(TASK_WALL_THROUGH, __func__);
    T_EEPROM_vUpdate(row);
    return nullptr;
}

void t_EEPROM_vSaveLogMessage(const char* format, ...)
{
    if (!g_saveTaskRunning.load()) {
        return;
    }
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    (void)buffer;
}
