// The parameter database store: the table, its lock, the update rule, the
// fetches and the "DatabaseTTL" task.
#include "Port/System/database.h"

#include <cstring>
#include <mutex>

#include "Platforms/K10/multithread.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/task.h"

namespace
{

// The state of an entry nobody has written: invalid, with 65535 as its value. Being constexpr, it
// lets the whole table be built at compile time.
constexpr DBITEM makeZeroedItem()
{
    DBITEM item{};
    item.dbValue.u32Value = 0x0000FFFFu;
    item.u8TTLCount = DB_TTL_INVALID;
    item.u2Priority = LOWEST_PRIORITY;
    item.bDirty = 1;
    return item;
}

constexpr DBITEM ZeroedItem = makeZeroedItem();

struct Store
{
    DBITEM items[DBMAXITEMS];
};

constexpr Store makeZeroedStore()
{
    Store store{};
    for (DBITEM& item : store.items) {
        item = ZeroedItem;
    }
    return store;
}

// The table starts in its initial state (constant-initialised), so a fetch
// before the start-up has run reads an invalid entry with 65535.
constinit Store DatabaseStore = makeZeroedStore();

MUTEXHANDLE_T db_mtx = nullptr;
std::once_flag db_mtx_once;

// Reached from each lock call, so the mutex exists even when the database is used before its
// initialisation has run.
void createLock()
{
    std::call_once(db_mtx_once, [] { MutexCreate(&db_mtx); });
}

inline bool inTable(DBINDEX Index)
{
    // The unsigned comparison also rejects negative indexes, which turn into very large numbers.
    return static_cast<U32>(Index) < static_cast<U32>(DBMAXITEMS);
}

// RAII guard of db_mtx inside this module.
struct DbLock
{
    DbLock() { vLockDatabase(); }
    ~DbLock() { vReleaseDatabase(); }
    DbLock(const DbLock&) = delete;
    DbLock& operator=(const DbLock&) = delete;
};

// The stored word of an item in the table, and whether it is valid.
BOOL fetchWord(DBINDEX Index, U32* pu32Word)
{
    // Value and validity are read under one lock, so they belong to the same update. The word of
    // an invalid entry is delivered too.
    DbLock lock;
    const DBITEM& item = DatabaseStore.items[Index];
    *pu32Word = item.dbValue.u32Value;
    return item.u8TTLCount != DB_TTL_INVALID ? TRUE : FALSE;
}

// The one path for all typed updates. A valid entry yields only to an equal or numerically higher
// priority: one held at 2 refuses an update at 1 and accepts one at 2. An invalid entry accepts
// any priority.
void updateRule(DBINDEX Index, U32 u32Value, U8 u8Priority, U8 u8TTLCount, BOOL bUpdateEEPROM)
{
    if (!inTable(Index)) {
        dbgprintf("ERROR: Updating out of index, DBMAXITEMS: %u, Index: %d \n",
                  static_cast<unsigned>(DBMAXITEMS), static_cast<int>(Index));
        return;
    }
    // Only the low two bits count, so a priority of 5 is treated as 1.
    const U8 u8NewPriority = static_cast<U8>(u8Priority & 3u);
    DbLock lock;
    DBITEM& item = DatabaseStore.items[Index];
    if (item.u8TTLCount != DB_TTL_INVALID && item.u2Priority > u8NewPriority) {
        return;
    }
    // Invalidating leaves value, priority and dirty bit as they were, so a later fetch returns the
    // old value together with FALSE.
    if (u8TTLCount == DB_TTL_INVALID) {
        item.u8TTLCount = DB_TTL_INVALID;
        return;
    }
    // Must be compared before the value is stored below. Writing the same value again only renews
    // lifetime and priority; it neither sets the dirty bit nor requests a save.
    if (item.dbValue.u32Value != u32Value) {
        item.bDirty = 1;
        if (bUpdateEEPROM && static_cast<U32>(Index) < static_cast<U32>(DBMAXITEMSNV)) {
            // The save request is written straight into its entry because the lock is already held
            // here. This also bypasses the priority rule.
            DBITEM& request = DatabaseStore.items[REQUEST_NV_EEPROM_SAVE_SEMAPHORE];
            request.dbValue.u32Value = 1;
            request.u8TTLCount = 2;
        }
    }
    item.dbValue.u32Value = u32Value;
    item.u8TTLCount = u8TTLCount;
    item.u2Priority = u8NewPriority;
}

}  // namespace

// Direct access for the persistence module (same subsystem): the caller
// holds the lock.
DBITEM* H_DATABASE_pItemLocked(DBINDEX Index)
{
    // Changes made through this pointer skip the priority rule, the dirty bit and the save
    // request, and the pointer may be used only while the lock is held.
    return inTable(Index) ? &DatabaseStore.items[Index] : nullptr;
}

void vLockDatabase(void)
{
    createLock();
    MutexLock(&db_mtx);
}

void vReleaseDatabase(void)
{
    MutexUnlock(&db_mtx);
}

void H_DATABASE_vUpdateU32(DBINDEX Index, U32 u32Value, U8 u8Priority, U8 u8TTLCount)
{
    updateRule(Index, u32Value, u8Priority, u8TTLCount, TRUE);
}

void H_DATABASE_vUpdateU16(DBINDEX Index, U16 u16Value, U8 u8Priority, U8 u8TTLCount)
{
    updateRule(Index, static_cast<U32>(u16Value), u8Priority, u8TTLCount, TRUE);
}

void H_DATABASE_vUpdateFloat(DBINDEX Index, float fValue, U8 u8Priority, U8 u8TTLCount)
{
    U32 u32Bits = 0;
    // The table holds the bit pattern, not a converted number: 1.0 is stored as 0x3F800000.
    // Changes are detected on these bits, so 0.0 and -0.0 count as different values.
    std::memcpy(&u32Bits, &fValue, sizeof(u32Bits));
    updateRule(Index, u32Bits, u8Priority, u8TTLCount, TRUE);
}

void H_DATABASE_vUpdateU32_NoEEPROMUpdate(DBINDEX Index, U32 u32Value, U8 u8Priority, U8 u8TTLCount)
{
    // A changed value still sets the dirty bit; only the save request is left out.
    updateRule(Index, u32Value, u8Priority, u8TTLCount, FALSE);
}

BOOL H_DATABASE_bFetchU32(DBINDEX Index, U32* pu32Value)
{
    // A bad index leaves the caller's variable untouched, whereas an invalid entry fills it and
    // returns FALSE. Callers that ignore the result should preset their variable.
    if (!inTable(Index)) {
        dbgprintf("ERROR: Fetching U32 out of index");
        dbgprintf("DBMAXITEMS: %u, Index: %d \n", static_cast<unsigned>(DBMAXITEMS), static_cast<int>(Index));
        return FALSE;
    }
    U32 u32Word = 0;
    const BOOL bValid = fetchWord(Index, &u32Word);
    if (pu32Value != nullptr) {
        *pu32Value = u32Word;
    }
    return bValid;
}

BOOL H_DATABASE_bFetchU16(DBINDEX Index, U16* pu16Value)
{
    if (!inTable(Index)) {
        dbgprintf("ERROR: Fetching U16 out of index\n");
        return FALSE;
    }
    U32 u32Word = 0;
    // Only the low half of the word is handed out: 0x00012345 reads as 0x2345.
    const BOOL bValid = fetchWord(Index, &u32Word);
    if (pu16Value != nullptr) {
        *pu16Value = static_cast<U16>(u32Word & 0xFFFFu);
    }
    return bValid;
}

BOOL H_DATABASE_bFetchFloat(DBINDEX Index, float* pfValue)
{
    if (!inTable(Index)) {
        dbgprintf("ERROR: Fetching float out of index\n");
        return FALSE;
    }
    U32 u32Bits = 0;
    const BOOL bValid = fetchWord(Index, &u32Bits);
    if (pfValue != nullptr) {
        std::memcpy(pfValue, &u32Bits, sizeof(float));
    }
    return bValid;
}

U8 H_DATABASE_u8FetchPriority(DBINDEX Index)
{
    if (!inTable(Index)) {
        return LOWEST_PRIORITY;
    }
    DbLock lock;
    return DatabaseStore.items[Index].u2Priority;
}

U8 H_DATABASE_u8FetchTTL(DBINDEX Index)
{
    if (!inTable(Index)) {
        return DB_TTL_INVALID;
    }
    DbLock lock;
    return DatabaseStore.items[Index].u8TTLCount;
}

U8 H_DATABASE_u8FetchDirtyBit(DBINDEX Index)
{
    if (!inTable(Index)) {
        return 0;
    }
    DbLock lock;
    return DatabaseStore.items[Index].bDirty;
}

// Returns TRUE and changes nothing while the entry is valid. Once its lifetime has run out, the
// value is set to 0 and FALSE is returned. In both cases the caller receives the value from before
// the clearing.
BOOL H_DATABASE_bClearSemaphore(DBINDEX Index, U32* pu32Value)
{
    if (!inTable(Index)) {
        return FALSE;
    }
    DbLock lock;
    DBITEM& item = DatabaseStore.items[Index];
    if (pu32Value != nullptr) {
        *pu32Value = item.dbValue.u32Value;
    }
    if (item.u8TTLCount != DB_TTL_INVALID) {
        return TRUE;
    }
    if (item.dbValue.u32Value != 0) {
        item.dbValue.u32Value = 0;
    }
    return FALSE;
}

void H_DATABASE_InitializeDatabase(void)
{
    createLock();
    {
        // The guard ends with this block, because the updates further down take the lock
        // themselves.
        DbLock lock;
        for (DBITEM& item : DatabaseStore.items) {
            item = ZeroedItem;
        }
    }
    dbgprintf("DATABASE| Zeroing...\n");
    // Has to follow the wipe, which would erase restored values. The four updates below then pass
    // through the normal priority rule.
    H_DATABASE_vReadSavedSettings();
    H_DATABASE_vUpdateU32(SWITCH_INHIBIT, 0, LOWEST_PRIORITY, DB_TTL_FOREVER);
    H_DATABASE_vUpdateU32(SWITCH_FORCE, 0, LOWEST_PRIORITY, DB_TTL_FOREVER);
    H_DATABASE_vUpdateU32(AUTOTHROTTLE_STATE, 0, NORMAL_PRIORITY, DB_TTL_FOREVER);
    H_DATABASE_vUpdateU32(FAULTY_AS_SOURCE_TRANSDUCER, 0, NORMAL_PRIORITY, DB_TTL_FOREVER);
}

void H_DATABASE_vTTLPass(void)
{
    DbLock lock;
    for (DBITEM& item : DatabaseStore.items) {
        // Entries marked forever never age, and invalid ones are skipped so that their count is
        // not lowered any further. Ageing changes only the count; the value stays readable.
        if (item.u8TTLCount != DB_TTL_INVALID && item.u8TTLCount != DB_TTL_FOREVER) {
            item.u8TTLCount = static_cast<U8>(item.u8TTLCount - 1);
        }
    }
}

static void vTaskDatabaseTTLManagement(taskSettings* row)
{
    // The stop flag is checked once per round, so a stop can take about a second to be noticed.
    // The delay makes one lifetime count last roughly one second.
    while (row->quit.load() == task_RUN) {
        H_TASK_vTaskCheckIn(xTASK_DATABASE_TTL);
        H_DATABASE_vTTLPass();
        vTaskDelay(1000);
    }
}

void* H_DATABASE_xInit(void* pvRow)
{
    taskSettings* row = static_cast<taskSettings*>(pvRow);
    dbgprintf(TASK_WALL_AT, __func__);
    // Holds the task until every thread counted by the barrier has arrived, so ageing does not
    // begin during start-up.
    pthread_barrier_wait(&pThreadsWall);
    dbgprintf(TASK_WALL_THROUGH, __func__);
    vTaskDatabaseTTLManagement(row);
    return nullptr;
}
