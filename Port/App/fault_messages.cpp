// The fault list: slots, raising and releasing, reports of other nodes,
// lapse, lamps, acknowledgement, clears, the stored file, the sorted views,
// the texts and the "Fault Handler" task.
#include "Port/App/fault_messages.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Platforms/K10/multithread.h"
#include "Platforms/K10/safe_file.h"
#include "Platforms/host/host.h"
#include "Port/App/dm_transmit.h"
#include "Port/App/fault_words.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/database.h"
#include "Port/System/task.h"

// A slot is free when bFaultSlotUsed is 0, whatever its other fields still hold. The array is
// guarded by the lock behind t_FaultMessage_vLockList.
FAULTMESSAGESS stFaultMessages[FAULT_MESSAGE_SLOTS];
// The views hold slot indexes and times, not copies of the faults, and are only as fresh as the
// last sort.
FAULTLISTLOOKUP stSortedActiveFaultLookup[FAULT_MESSAGE_SLOTS];
FAULTLISTLOOKUP stSortedInactiveFaultLookup[FAULT_MESSAGE_SLOTS];
// Both lists are working space for a sort and are empty again when it ends.
Node* llist_ActiveFaultMessages = nullptr;
Node* llist_InactiveFaultMessages = nullptr;

const FAULT_LANG_DECODE stFaultLangDecode[FAULT_LANGUAGES] = {
    {0, "en"},
    {1, "it"},
    {2, "nl"},
    {3, "da"},
};

namespace {

// The masks match the widths of the slot's bit fields. Input is masked before it is compared, or a
// wider value would never equal what a slot stores.
constexpr U32 SPN_MASK = 0x7FFFFu;
constexpr U8 FMI_MASK = 0x1Fu;
constexpr U8 LAMP_MASK = 0x07u;
constexpr U16 INTERNAL_TTL = 10;
constexpr U8 SLOT_WHEN_FULL = FAULT_MESSAGE_SLOTS - 1;
constexpr U8 LAMP_TTL_AMBER = 5;
constexpr U8 LAMP_TTL_OFF = 2;
constexpr U8 SAVE_REQUEST_TTL = 2;

// Recursive, because some callers hold the lock and then call functions that take it again, such
// as the DM sender with its packet loader. The static inside the function is built on first use,
// so the order of static initialisation does not matter.
std::recursive_mutex& faultLock()
{
    static std::recursive_mutex s_lock;
    return s_lock;
}

using FaultGuard = std::lock_guard<std::recursive_mutex>;

std::atomic<BOOL> s_bSendDM2Message{FALSE};
std::atomic<taskSettings*> s_pTaskRow{nullptr};

BOOL isStopClass(U32 u32Lamp)
{
    // Each code above the amber range is stop class. Such faults latch: they do not time out and a
    // release does not end them.
    return u32Lamp > FAULT_LAMP_AMBER_FAST ? TRUE : FALSE;
}

// Key switch off in both positions: both levels valid and 0.
BOOL keySwitchOff(void)
{
    U32 u32Level15 = 0;
    U32 u32Level58 = 0;
    const BOOL bValid15 = H_DATABASE_bFetchU32(SWITCH_LEVEL_15_MS, &u32Level15);
    const BOOL bValid58 = H_DATABASE_bFetchU32(SWITCH_LEVEL_58_AS, &u32Level58);
    // A level that is not valid does not count as off, so faults are still recorded when the
    // switch state is unknown.
    return (bValid15 && u32Level15 == 0 && bValid58 && u32Level58 == 0) ? TRUE : FALSE;
}

U32 fetchOrZero(DBINDEX eIndex)
{
    U32 u32Value = 0;
    // A failed fetch can still leave an old value in the variable, so 0 is returned explicitly.
    if (!H_DATABASE_bFetchU32(eIndex, &u32Value)) {
        return 0;
    }
    return u32Value;
}

void requestSave(void)
{
    // This only posts the request in the database; the file is written by
    // t_FaultMessage_vStoreFaults.
    H_DATABASE_vUpdateU32(REQUEST_FAULTS_EEPROM_SAVE_SEMAPHORE, 1, NORMAL_PRIORITY, SAVE_REQUEST_TTL);
}

// First free slot, or the last slot when all are used.
U8 freeSlotOrLast(void)
{
    // Call with the lock held. When the list is full the fault in the last slot is lost, because
    // callers wipe the slot they get.
    for (U8 i = 0; i < FAULT_MESSAGE_SLOTS; i++) {
        if (!stFaultMessages[i].bFaultSlotUsed) {
            return i;
        }
    }
    return SLOT_WHEN_FULL;
}

void freeSlot(FAULTMESSAGESS& slot)
{
    // The other fields stay as they are; a later claim zeroes the whole slot before filling it.
    slot.bFaultActive = 0;
    slot.bFaultSlotUsed = 0;
}

// The lamp-code and active-bit rules shared by raises and reports.
void applyLampAndActive(FAULTMESSAGESS& slot, U8 u8Lamp, BOOL bFaultIsActive)
{
    // A stop-class code replaces whatever is there, but a lower code cannot replace a stop-class
    // one: a red fault reported again as amber stays red.
    if (isStopClass(u8Lamp) || !isStopClass(slot.u1LEDControl)) {
        slot.u1LEDControl = u8Lamp;
    }
    // An active stop-class fault ignores a release here. It stays active until one of the clear
    // functions ends it.
    if (isStopClass(slot.u1LEDControl) && slot.bFaultActive) {
        return;
    }
    slot.bFaultActive = bFaultIsActive ? 1 : 0;
}

void putU32(U8* p, U32 v)
{
    // Low byte first, written byte by byte, so the file does not depend on the byte order of the
    // machine.
    p[0] = static_cast<U8>(v);
    p[1] = static_cast<U8>(v >> 8);
    p[2] = static_cast<U8>(v >> 16);
    p[3] = static_cast<U8>(v >> 24);
}

U32 getU32(const U8* p)
{
    // Each byte is widened to U32 before the shift; as a signed int, a byte of 0x80 or more
    // shifted by 24 would not fit.
    return static_cast<U32>(p[0]) | (static_cast<U32>(p[1]) << 8) | (static_cast<U32>(p[2]) << 16) |
           (static_cast<U32>(p[3]) << 24);
}

// Reads the whole file when it is exactly FAULT_FILE_BYTES long.
enum class ReadResult { Missing, Rejected, Ok };

ReadResult readFaultFile(const std::string& path, U8* pau8Image)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Any failure to open counts as Missing, also a refused permission, not only an absent
        // file.
        return ReadResult::Missing;
    }
    size_t got = 0;
    U8 extra = 0;
    bool failed = false;
    // One byte past the image tells a longer file from an exact one.
    while (got < FAULT_FILE_BYTES) {
        // read may deliver less than asked for, so the parts are added up until the image is full
        // or the file ends.
        const ssize_t n = read(fd, pau8Image + got, FAULT_FILE_BYTES - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ssize_t more = 0;
    if (!failed && got == FAULT_FILE_BYTES) {
        do {
            more = read(fd, &extra, 1);
        } while (more < 0 && errno == EINTR);
    }
    close(fd);
    // After a full image the extra read must give 0, the end of the file. A 1 means the file is
    // longer and a negative value is a read error; both reject it. A short file is caught by got.
    if (failed || got != FAULT_FILE_BYTES || more != 0) {
        return ReadResult::Rejected;
    }
    return ReadResult::Ok;
}

// The text of a fault word in the display language.
const char* wordText(WORD_LIST eWord)
{
#if __has_include("app/language.h")
    return *ppcFetchTranslatedString(eWord);
#else
    const char* pcText = pcFaultWordEnglish(eWord);
    return pcText != nullptr ? pcText : "";
#endif
}

// ---- Sorted views ---------------------------------------------------------
void setViewEmpty(FAULTLISTLOOKUP* pView)
{
    for (U8 i = 0; i < FAULT_MESSAGE_SLOTS; i++) {
        pView[i].u32EpochTimestamp = FAULT_LOOKUP_EMPTY;
        pView[i].u32Index = FAULT_LOOKUP_EMPTY;
    }
}

void buildView(Node** ppList, FAULTLISTLOOKUP* pView, bool bActive)
{
    // Builds a newest-first view: collect the matching slots, sort by ascending time, reverse.
    // Times 100, 300 and 200 in slots 0, 1 and 2 give the view 1, 2, 0. With equal times the lower
    // slot comes first, since push reverses the slot order, the sort keeps it and reverse restores
    // it. Call with the lock held.
    deleteList(ppList);
    for (U32 i = 0; i < FAULT_MESSAGE_SLOTS; i++) {
        const FAULTMESSAGESS& slot = stFaultMessages[i];
        if (slot.bFaultSlotUsed && (slot.bFaultActive != 0) == bActive) {
            push(ppList, static_cast<S32>(slot.u32EpochTimestamp), i);
        }
    }
    MergeSort(ppList);
    reverse(ppList);
    U32 u32Position = 0;
    for (Node* node = *ppList; node != nullptr && u32Position < FAULT_MESSAGE_SLOTS; node = node->next) {
        pView[u32Position].u32EpochTimestamp = static_cast<U32>(node->key);
        pView[u32Position].u32Index = node->dataindex;
        u32Position++;
    }
    // The rest is marked empty, or rows of an earlier, longer view would remain.
    for (; u32Position < FAULT_MESSAGE_SLOTS; u32Position++) {
        pView[u32Position].u32EpochTimestamp = FAULT_LOOKUP_EMPTY;
        pView[u32Position].u32Index = FAULT_LOOKUP_EMPTY;
    }
    deleteList(ppList);
}

U8 viewSlot(const FAULTLISTLOOKUP* pView, U8 u8Position)
{
    if (u8Position >= FAULT_MESSAGE_SLOTS) {
        return FAULT_NO_SLOT;
    }
    const U32 u32Index = pView[u8Position].u32Index;
    // Any index outside the slots becomes FAULT_NO_SLOT, so callers need just one test before they
    // use the result.
    if (u32Index >= FAULT_MESSAGE_SLOTS) {
        return FAULT_NO_SLOT;
    }
    return static_cast<U8>(u32Index);
}

}  // namespace

// ---- The lock ---------------------------------------------------------------
void t_FaultMessage_vLockList(void)
{
    // Each call needs its own t_FaultMessage_vUnlockList on the same thread, on early returns too;
    // nested calls are allowed.
    faultLock().lock();
}

void t_FaultMessage_vUnlockList(void)
{
    faultLock().unlock();
}

// ---- Raising and releasing ----------------------------------------------------
void t_FaultMessage_vUpdateInternalFault(U32 u32SPN, U8 u8FMI, U8 u8LedControl, BOOL bFaultIsActive)
{
    // With the key off, raises and releases are both ignored, so the list stays as it was.
    if (keySwitchOff()) {
        return;
    }
    const U32 u32Spn = u32SPN & SPN_MASK;
    const U8 u8Fmi = u8FMI & FMI_MASK;
    const U8 u8Lamp = u8LedControl & LAMP_MASK;
    U32 u32OurAddress = 0;
    (void)H_DATABASE_bFetchU32(NV_OUR_ADDRESS, &u32OurAddress);  // the stored value even when lapsed
    // The database is read before the lock is taken, and the save request and log line follow
    // after its release, so this function holds the lock only for work on the slots.
    const U32 u32Hours = fetchOrZero(db_0247_TOTAL_ENGINE_HOURS);
    const U32 u32Epoch = fetchOrZero(RTC_CURRENT_LOCAL_EPOCH);
    const U16 u16TTL = isStopClass(u8Lamp) ? FAULT_TTL_LATCHED : INTERNAL_TTL;

    bool bSave = false;
    bool bLog = false;
    U32 u32LogCount = 0;
    {
        FaultGuard guard(faultLock());
        FAULTMESSAGESS* pFound = nullptr;
        for (FAULTMESSAGESS& slot : stFaultMessages) {
            // The source is part of the match: the same SPN and FMI reported by another node has a
            // slot of its own.
            if (slot.bFaultSlotUsed && slot.u19SPNNumber == u32Spn && slot.u5FMINumber == u8Fmi &&
                slot.FaultSource == INTERNAL_FAULT) {
                pFound = &slot;
                break;
            }
        }
        if (pFound != nullptr) {
            FAULTMESSAGESS& slot = *pFound;
            // Each call renews the TTL, so a fault that is not stop class lapses only after the
            // calls stop.
            slot.u16TTL = u16TTL;
            // Only the step from inactive to active is a new occurrence. A fault raised again and
            // again while active counts once and keeps its first time.
            if (!slot.bFaultActive && bFaultIsActive) {
                U32 u32Count = slot.u7OccCount + 1u;
                // The count stops at its maximum; a 7-bit field would turn 128 into 0.
                if (u32Count > FAULT_OCC_COUNT_MAX) {
                    u32Count = FAULT_OCC_COUNT_MAX;
                }
                slot.u7OccCount = static_cast<U8>(u32Count);
                // Set directly, because applyLampAndActive would keep an older stop-class code. A
                // new occurrence starts with the lamp it was raised with.
                slot.u1LEDControl = u8Lamp;
                slot.bFaultAcknowledged = FALSE;
                slot.u32EngineHours = u32Hours;
                slot.u32EpochTimestamp = u32Epoch;
                bSave = true;
                bLog = true;
                u32LogCount = u32Count;
            }
            applyLampAndActive(slot, u8Lamp, bFaultIsActive);
        } else {
            const U8 u8Slot = freeSlotOrLast();
            FAULTMESSAGESS& slot = stFaultMessages[u8Slot];
            std::memset(&slot, 0, sizeof(slot));
            slot.u19SPNNumber = u32Spn;
            slot.u5FMINumber = u8Fmi;
            slot.u1LEDControl = u8Lamp;
            slot.u7OccCount = 1;
            slot.bFaultActive = bFaultIsActive ? 1 : 0;
            slot.bFaultSlotUsed = 1;
            slot.u8FaultSourceAddress = static_cast<U8>(u32OurAddress);
            slot.FaultSource = INTERNAL_FAULT;
            slot.bFaultAcknowledged = FALSE;
            slot.u16TTL = u16TTL;
            slot.u32EngineHours = u32Hours;
            slot.u32EpochTimestamp = u32Epoch;
            // No log line for the last slot: in a full list, faults without a slot displace one
            // another there, and each such raise would write one.
            bLog = u8Slot != SLOT_WHEN_FULL;
            u32LogCount = 1;
        }
    }
    if (bSave) {
        requestSave();
    }
    if (bLog) {
        t_EEPROM_vSaveLogMessage("DM1 Fault , SPN %u , FMI %u, Occ %u, LED %u", static_cast<unsigned>(u32Spn),
                                 static_cast<unsigned>(u8Fmi), static_cast<unsigned>(u32LogCount),
                                 static_cast<unsigned>(u8Lamp));
    }
}

void t_FaultMessage_vUpdateExternalFault(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U8 u8OccuranceCount, U16 u16TTL,
                                         U8 u8LedControl, BOOL bFaultIsActive, BOOL bFaultIsFromMultiPacket)
{
    const U32 u32Spn = u32SPN & SPN_MASK;
    const U8 u8Fmi = u8FMI & FMI_MASK;
    const U8 u8Lamp = u8LedControl & LAMP_MASK;

    // The empty code: the node reports no fault.
    if ((u32Spn == 0 && u8Fmi == 0) || (u32Spn == SPN_MASK && u8Fmi == FMI_MASK)) {
        // In a multi-packet message an empty code is one entry among several, so it says nothing
        // about the node's other faults.
        if (bFaultIsFromMultiPacket) {
            return;
        }
        // An empty single frame frees the slots of this node only. This happens before the key
        // switch test, so it also works with the key off.
        FaultGuard guard(faultLock());
        for (FAULTMESSAGESS& slot : stFaultMessages) {
            if (slot.bFaultSlotUsed && slot.FaultSource == EXTERNAL_FAULT &&
                slot.u8FaultSourceAddress == u8SourceAddress) {
                freeSlot(slot);
            }
        }
        return;
    }
    if (keySwitchOff()) {
        return;
    }
    U32 u32Hours = 0;
    U32 u32Epoch = 0;
    const BOOL bHoursValid = H_DATABASE_bFetchU32(db_0247_TOTAL_ENGINE_HOURS, &u32Hours);
    const BOOL bEpochValid = H_DATABASE_bFetchU32(RTC_CURRENT_LOCAL_EPOCH, &u32Epoch);
    // An invalid value is replaced by 0 and the flag is kept, so the notes can be printed after
    // the lock is released.
    if (!bHoursValid) {
        u32Hours = 0;
    }
    if (!bEpochValid) {
        u32Epoch = 0;
    }

    bool bNew = false;
    {
        FaultGuard guard(faultLock());
        FAULTMESSAGESS* pFound = nullptr;
        for (FAULTMESSAGESS& slot : stFaultMessages) {
            // The source address is part of the match, so two nodes reporting the same code take
            // two slots.
            if (slot.bFaultSlotUsed && slot.u19SPNNumber == u32Spn && slot.u5FMINumber == u8Fmi &&
                slot.u8FaultSourceAddress == u8SourceAddress && slot.FaultSource == EXTERNAL_FAULT) {
                pFound = &slot;
                break;
            }
        }
        if (pFound != nullptr) {
            FAULTMESSAGESS& slot = *pFound;
            // An active report leaves a latched TTL alone, so it does not start to run down; an
            // inactive report replaces it.
            if (!(slot.u16TTL == FAULT_TTL_LATCHED && bFaultIsActive)) {
                slot.u16TTL = u16TTL;
            }
            // A returning fault takes the new lamp code and must be acknowledged again. Its
            // occurrence count, hours and time stay those of the first report.
            if (!slot.bFaultActive && bFaultIsActive) {
                slot.u1LEDControl = u8Lamp;
                slot.bFaultAcknowledged = FALSE;
            }
            applyLampAndActive(slot, u8Lamp, bFaultIsActive);
        } else {
            bNew = true;
            FAULTMESSAGESS& slot = stFaultMessages[freeSlotOrLast()];
            std::memset(&slot, 0, sizeof(slot));
            slot.u19SPNNumber = u32Spn;
            slot.u5FMINumber = u8Fmi;
            slot.u1LEDControl = u8Lamp;
            // The count is the one the other node sent, cut to 7 bits; it is not counted here as
            // for the panel's own faults.
            slot.u7OccCount = u8OccuranceCount & 0x7Fu;
            slot.bFaultActive = bFaultIsActive ? 1 : 0;
            slot.bFaultSlotUsed = 1;
            slot.u8FaultSourceAddress = u8SourceAddress;
            slot.FaultSource = EXTERNAL_FAULT;
            slot.bFaultAcknowledged = FALSE;
            slot.u16TTL = u16TTL;
            slot.u32EngineHours = u32Hours;
            slot.u32EpochTimestamp = u32Epoch;
        }
    }
    if (bNew && !bHoursValid) {
        std::printf("invalid db_0247_TOTAL_ENGINE_HOURS\n");
    }
    if (bNew && !bEpochValid) {
        std::printf("invalid RTC_CURRENT_LOCAL_EPOCH\n");
    }
}

void t_FaultMessage_vBulkSetTTL(BOOL bIsActive, FAULTSOURCE eFaultSource, U8 u8MinLEDControl, U16 u16TTLToSet)
{
    FaultGuard guard(faultLock());
    for (FAULTMESSAGESS& slot : stFaultMessages) {
        // The used bit is not tested: a TTL written to a free slot has no effect, since the lapse
        // skips free slots and a claim zeroes them.
        if ((slot.bFaultActive != 0) == (bIsActive != 0) && slot.FaultSource == eFaultSource &&
            slot.u1LEDControl >= u8MinLEDControl) {
            slot.u16TTL = u16TTLToSet;
        }
    }
}

// ---- Counts and lamps -------------------------------------------------------------
namespace
{
// The number of slots that meet a condition, under the fault lock.
template <typename Condition>
U8 countSlots(Condition condition)
{
    // The lock is recursive, so the counts can also be taken by a caller that already holds it.
    FaultGuard guard(faultLock());
    U8 u8Count = 0;
    for (const FAULTMESSAGESS& slot : stFaultMessages) {
        if (condition(slot)) {
            u8Count++;
        }
    }
    return u8Count;
}
}  // namespace

U8 t_FaultMessages_u8NumberOfActiveFaults(void)
{
    return countSlots([](const FAULTMESSAGESS& slot) { return slot.bFaultSlotUsed && slot.bFaultActive; });
}

U8 t_FaultMessages_u8NumberOfActivePanelFaults(void)
{
    return countSlots([](const FAULTMESSAGESS& slot) {
        return slot.bFaultSlotUsed && slot.bFaultActive && slot.FaultSource == INTERNAL_FAULT;
    });
}

U8 t_FaultMessages_u8NumberOfInactiveFaults(void)
{
    return countSlots([](const FAULTMESSAGESS& slot) { return slot.bFaultSlotUsed && !slot.bFaultActive; });
}

U8 t_FaultMessage_u8LEDControlHighestPrioity(void)
{
    FaultGuard guard(faultLock());
    U8 u8Highest = 0;
    for (const FAULTMESSAGESS& slot : stFaultMessages) {
        // Lamp codes rank by number. The result is 0 both without active faults and when each
        // active one has code 0.
        if (slot.bFaultSlotUsed && slot.bFaultActive && slot.u1LEDControl > u8Highest) {
            u8Highest = slot.u1LEDControl;
        }
    }
    return u8Highest;
}

// ---- Acknowledgement and clearing ------------------------------------------------
void t_FaultMessage_vAcknowledgeFaults(void)
{
    FaultGuard guard(faultLock());
    for (FAULTMESSAGESS& slot : stFaultMessages) {
        // Free and inactive slots are marked too; a claim or a new occurrence sets the flag back
        // to FALSE.
        slot.bFaultAcknowledged = TRUE;
    }
}

BOOL t_FaultMessage_bAllActiveAlarmsAcknowledged(void)
{
    FaultGuard guard(faultLock());
    for (const FAULTMESSAGESS& slot : stFaultMessages) {
        if (slot.bFaultSlotUsed && slot.bFaultActive && !slot.bFaultAcknowledged) {
            return FALSE;
        }
    }
    // Also TRUE when no fault is active.
    return TRUE;
}

void t_FaultMessage_vClearAllFaults(void)
{
    FaultGuard guard(faultLock());
    // The sorted views keep their old indexes until the next sort or cleanup.
    std::memset(stFaultMessages, 0, sizeof(stFaultMessages));
}

void t_FaultMessage_vClearActiveFaults(void)
{
    {
        FaultGuard guard(faultLock());
        for (FAULTMESSAGESS& slot : stFaultMessages) {
            if (!slot.bFaultSlotUsed || !slot.bFaultActive) {
                continue;
            }
            // The panel's own faults stay in the list as inactive history, while faults of other
            // nodes are dropped and come back with the next active report.
            if (slot.FaultSource == INTERNAL_FAULT) {
                slot.bFaultActive = 0;
            } else if (slot.FaultSource == EXTERNAL_FAULT) {
                freeSlot(slot);
            }
        }
    }
    requestSave();
}

void t_FaultMessage_vClearExternalInactiveFaults(void)
{
    FaultGuard guard(faultLock());
    for (FAULTMESSAGESS& slot : stFaultMessages) {
        if (slot.bFaultSlotUsed && !slot.bFaultActive && slot.FaultSource == EXTERNAL_FAULT) {
            freeSlot(slot);
        }
    }
}

void t_FaultMessage_vClearInternalActiveFaults(void)
{
    requestSave();
}

// ---- The stored list ---------------------------------------------------------------
void t_FaultMessage_vEncodeRecord(const FAULTMESSAGESS* pSlot, U8* pau8Record)
{
    // Bytes 7, 18 and 19 belong to no field and stay 0, so the same slot gives the same record
    // each time.
    std::memset(pau8Record, 0, FAULT_RECORD_BYTES);
    // Bits 0 to 18 hold the SPN, 19 to 23 the FMI, 24 to 26 the lamp code and the rest the spare
    // bits. SPN 100, FMI 3, lamp 1 with spare 0 make 0x01180064, stored as 64 00 18 01.
    const U32 u32Word0 = static_cast<U32>(pSlot->u19SPNNumber) | (static_cast<U32>(pSlot->u5FMINumber) << 19) |
                         (static_cast<U32>(pSlot->u1LEDControl) << 24) | (static_cast<U32>(pSlot->u5Spare) << 27);
    putU32(pau8Record + 0, u32Word0);
    // The active flag is the top bit above the 7-bit count: an active fault with count 5 gives
    // 0x85.
    pau8Record[4] = static_cast<U8>(pSlot->u7OccCount | (pSlot->bFaultActive << 7));
    pau8Record[5] = static_cast<U8>(pSlot->bFaultSlotUsed | (pSlot->u7Spare << 1));
    pau8Record[6] = pSlot->u8FaultSourceAddress;
    putU32(pau8Record + 8, static_cast<U32>(pSlot->FaultSource));
    putU32(pau8Record + 12, static_cast<U32>(pSlot->bFaultAcknowledged));
    pau8Record[16] = static_cast<U8>(pSlot->u16TTL);
    pau8Record[17] = static_cast<U8>(pSlot->u16TTL >> 8);
    putU32(pau8Record + 20, pSlot->u32EngineHours);
    putU32(pau8Record + 24, pSlot->u32EpochTimestamp);
}

void t_FaultMessage_vDecodeRecord(const U8* pau8Record, FAULTMESSAGESS* pSlot)
{
    std::memset(pSlot, 0, sizeof(*pSlot));
    // Mirrors t_FaultMessage_vEncodeRecord offset by offset; a change to one needs the same change
    // in the other, and existing files keep the old layout.
    const U32 u32Word0 = getU32(pau8Record + 0);
    pSlot->u19SPNNumber = u32Word0 & SPN_MASK;
    pSlot->u5FMINumber = (u32Word0 >> 19) & FMI_MASK;
    pSlot->u1LEDControl = (u32Word0 >> 24) & LAMP_MASK;
    pSlot->u5Spare = (u32Word0 >> 27) & 0x1Fu;
    pSlot->u7OccCount = pau8Record[4] & 0x7Fu;
    pSlot->bFaultActive = (pau8Record[4] >> 7) & 1u;
    pSlot->bFaultSlotUsed = pau8Record[5] & 1u;
    pSlot->u7Spare = (pau8Record[5] >> 1) & 0x7Fu;
    pSlot->u8FaultSourceAddress = pau8Record[6];
    const U32 u32Source = getU32(pau8Record + 8);
    // A source outside the enumeration matches no operation; keep it unknown.
    pSlot->FaultSource = u32Source <= EXTERNAL_FAULT ? static_cast<FAULTSOURCE>(u32Source) : UNKNOWN_FAULT_SOURCE;
    pSlot->bFaultAcknowledged = static_cast<BOOL>(getU32(pau8Record + 12));
    pSlot->u16TTL = static_cast<U16>(pau8Record[16] | (pau8Record[17] << 8));
    pSlot->u32EngineHours = getU32(pau8Record + 20);
    pSlot->u32EpochTimestamp = getU32(pau8Record + 24);
}

void t_FaultMessage_vReadFaults(void)
{
    U8 au8Image[FAULT_FILE_BYTES];
    const std::string path = host_path(FAULT_FILE_PATH);
    const ReadResult result = readFaultFile(path, au8Image);
    if (result == ReadResult::Ok) {
        // Decoded into a local array first and copied under the lock in one go, so other threads
        // never see a half-loaded list.
        FAULTMESSAGESS astLoaded[FAULT_MESSAGE_SLOTS];
        for (U32 i = 0; i < FAULT_MESSAGE_SLOTS; i++) {
            t_FaultMessage_vDecodeRecord(au8Image + i * FAULT_RECORD_BYTES, &astLoaded[i]);
        }
        FaultGuard guard(faultLock());
        std::memcpy(stFaultMessages, astLoaded, sizeof(stFaultMessages));
    } else if (result == ReadResult::Rejected) {
        dbgprintf("fault list file %s is not %u bytes: not loaded\n", path.c_str(),
                  static_cast<unsigned>(FAULT_FILE_BYTES));
    }
    // A stored active flag says nothing about the present: loaded own faults become inactive and
    // those of other nodes are freed. This also runs, and requests a save, when no file was
    // loaded.
    t_FaultMessage_vClearActiveFaults();
}

void t_FaultMessage_vStoreFaults(void)
{
    U8 au8Image[FAULT_FILE_BYTES];
    {
        // The lock covers only the encoding. The file is written from the image afterwards, so
        // slow storage does not hold up raises and reports.
        FaultGuard guard(faultLock());
        for (U32 i = 0; i < FAULT_MESSAGE_SLOTS; i++) {
            t_FaultMessage_vEncodeRecord(&stFaultMessages[i], au8Image + i * FAULT_RECORD_BYTES);
        }
    }
    const std::string path = host_path(FAULT_FILE_PATH);
    const int err = safe_file_write(path.c_str(), au8Image, sizeof(au8Image));
    if (err != 0) {
        dbgprintf("fault list not saved to %s: %s\n", path.c_str(), std::strerror(err));
    }
}

// ---- Node lists ------------------------------------------------------------------------
void push(Node** head_ref, S32 key, U32 dataindex)
{
    // The list owns the node; deleteList or deleteNode frees it.
    Node* node = new Node;
    node->key = key;
    node->dataindex = dataindex;
    node->next = *head_ref;
    *head_ref = node;
}

void deleteList(Node** head_ref)
{
    Node* node = *head_ref;
    while (node != nullptr) {
        // The link is read before the node is deleted. The head ends as null, so the list can be
        // deleted again or refilled.
        Node* next = node->next;
        delete node;
        node = next;
    }
    *head_ref = nullptr;
}

void deleteNode(Node** head_ref, S32 key)
{
    // link points at the pointer that leads to the current node, so removing the head needs no
    // special case. Only the first node with the key goes.
    Node** link = head_ref;
    while (*link != nullptr) {
        if ((*link)->key == key) {
            Node* gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
        link = &(*link)->next;
    }
}

void reverse(Node** head_ref)
{
    Node* previous = nullptr;
    Node* node = *head_ref;
    while (node != nullptr) {
        Node* next = node->next;
        node->next = previous;
        previous = node;
        node = next;
    }
    *head_ref = previous;
}

void FrontBackSplit(Node* source, Node** frontRef, Node** backRef)
{
    if (source == nullptr || source->next == nullptr) {
        *frontRef = source;
        *backRef = nullptr;
        return;
    }
    // fast moves two nodes for each one of slow, so slow stops at the end of the first half. Five
    // nodes split into three and two, four into two and two.
    Node* slow = source;
    Node* fast = source->next;
    while (fast != nullptr) {
        fast = fast->next;
        if (fast != nullptr) {
            slow = slow->next;
            fast = fast->next;
        }
    }
    *frontRef = source;
    *backRef = slow->next;
    // Cuts the list; without this the front half would still run into the back half.
    slow->next = nullptr;
}

Node* SortedMerge(Node* a, Node* b)
{
    // Iterative merge: the list of 50 nodes never needs the call depth.
    Node head{0, 0, nullptr};
    Node* tail = &head;
    while (a != nullptr && b != nullptr) {
        // On equal keys the node from a goes first, which keeps the sort stable; the order of
        // equal times in the views depends on it.
        if (b->key < a->key) {
            tail->next = b;
            b = b->next;
        } else {
            tail->next = a;
            a = a->next;
        }
        tail = tail->next;
    }
    tail->next = a != nullptr ? a : b;
    return head.next;
}

void MergeSort(Node** headRef)
{
    // Halving brings 50 nodes down to single ones in six levels, so the recursion stays shallow.
    Node* head = *headRef;
    if (head == nullptr || head->next == nullptr) {
        return;
    }
    Node* a = nullptr;
    Node* b = nullptr;
    FrontBackSplit(head, &a, &b);
    MergeSort(&a);
    MergeSort(&b);
    *headRef = SortedMerge(a, b);
}

// ---- Sorted views ------------------------------------------------------------------------
void t_FaultMessages_SortActiveFaultList(void)
{
    FaultGuard guard(faultLock());
    buildView(&llist_ActiveFaultMessages, stSortedActiveFaultLookup, true);
}

void t_FaultMessages_SortInactiveFaultList(void)
{
    FaultGuard guard(faultLock());
    buildView(&llist_InactiveFaultMessages, stSortedInactiveFaultLookup, false);
}

void t_FaultMessages_CleanupSortedLists(void)
{
    FaultGuard guard(faultLock());
    // The views start out zeroed, which would name slot 0 at each position; the task therefore
    // calls this before its first pass.
    setViewEmpty(stSortedActiveFaultLookup);
    setViewEmpty(stSortedInactiveFaultLookup);
    deleteList(&llist_ActiveFaultMessages);
    deleteList(&llist_InactiveFaultMessages);
}

U8 t_FaultMessage_u8FindMostRecentActiveFaultByPosition(U8 u8FaultPosition)
{
    FaultGuard guard(faultLock());
    // Position 0 is the newest fault. The answer reflects the last sort, so sort first when the
    // list may have changed.
    return viewSlot(stSortedActiveFaultLookup, u8FaultPosition);
}

U8 t_FaultMessage_u8FindMostRecentInactiveFaultByPosition(U8 u8FaultPosition)
{
    FaultGuard guard(faultLock());
    return viewSlot(stSortedInactiveFaultLookup, u8FaultPosition);
}

U8 t_FaultMessage_u8FindMostRecentActiveHighestSevFault(void)
{
    FaultGuard guard(faultLock());
    U8 u8Stop = FAULT_NO_SLOT;
    U8 u8Warning = FAULT_NO_SLOT;
    U8 u8General = FAULT_NO_SLOT;
    // The view is newest first, so the first hit in each class is the most recent one and later
    // hits are passed over. Stop wins over warning, and warning over general, whatever their
    // times.
    for (U8 i = 0; i < FAULT_MESSAGE_SLOTS; i++) {
        const U8 u8Slot = viewSlot(stSortedActiveFaultLookup, i);
        if (u8Slot == FAULT_NO_SLOT) {
            continue;
        }
        // The lamp code comes from the slot as it is now, not as it was at the time of the sort.
        const U8 u8Lamp = stFaultMessages[u8Slot].u1LEDControl;
        if (u8Lamp >= FAULT_LAMP_AMBER && u8Lamp <= FAULT_LAMP_AMBER_FAST) {
            if (u8Warning == FAULT_NO_SLOT) {
                u8Warning = u8Slot;
            }
        } else if (u8Lamp == FAULT_LAMP_GENERAL) {
            if (u8General == FAULT_NO_SLOT) {
                u8General = u8Slot;
            }
        } else if (u8Stop == FAULT_NO_SLOT) {
            u8Stop = u8Slot;
        }
    }
    if (u8Stop != FAULT_NO_SLOT) {
        return u8Stop;
    }
    if (u8Warning != FAULT_NO_SLOT) {
        return u8Warning;
    }
    return u8General;
}

// ---- Slot reads and texts ------------------------------------------------------------------
U32 t_FaultMessage_u32FetchSPN(U8 u8Index)
{
    if (u8Index >= FAULT_MESSAGE_SLOTS) {
        // 0 is also what a zeroed slot gives, so the caller cannot tell a bad index from an empty
        // slot.
        return 0;
    }
    FaultGuard guard(faultLock());
    return stFaultMessages[u8Index].u19SPNNumber;
}

U8 t_FaultMessage_u8FetchFMI(U8 u8Index)
{
    if (u8Index >= FAULT_MESSAGE_SLOTS) {
        return 0;
    }
    FaultGuard guard(faultLock());
    return stFaultMessages[u8Index].u5FMINumber;
}

BOOL t_FaultMessage_bFetchSPNText(U32 u32SPN, const char** pcText)
{
    for (const FaultInformationType& row : FaultInformation) {
        // The first row with the SPN wins. For an unknown SPN the caller still gets a text to
        // show, together with FALSE.
        if (row.SPN == u32SPN) {
            if (pcText != nullptr) {
                *pcText = wordText(row.eText);
            }
            return TRUE;
        }
    }
    if (pcText != nullptr) {
        *pcText = wordText(pacDM1UndefinedError);
    }
    return FALSE;
}

BOOL t_FaultMessage_bFetchFMIText(U8 u8FMI, const char** pcText)
{
    if (u8FMI < FAILURE_INFORMATION_ROWS) {
        if (pcText != nullptr) {
            *pcText = wordText(FailureInformation[u8FMI].eText);
        }
        return TRUE;
    }
    if (pcText != nullptr) {
        *pcText = wordText(pacDM1TooHighMS);
    }
    return FALSE;
}

void t_FaultMessage_vGenerateQRString(char* pcString, U32 u32SPN, U8 u8FMI)
{
    if (pcString == nullptr) {
        return;
    }
    U32 u32Language = 0;
    // The range test also keeps the index below inside the language table.
    if (!H_DATABASE_bFetchU32(NV_DISPLAY_LANGUAGE, &u32Language) || u32Language >= FAULT_LANGUAGES) {
        u32Language = 0;  // lapsed or unknown: English
    }
    // The caller's buffer must hold FAULT_QR_STRING_BYTES; a longer text is cut there and still
    // ends with a zero. SPN 100 and FMI 3 in English end in "spn=100&fmi=3&lang=en".
    std::snprintf(pcString, FAULT_QR_STRING_BYTES, "%s/faults/?spn=%u&fmi=%u&lang=%s", FAULT_LOOKUP_SERVER,
                  static_cast<unsigned>(u32SPN), static_cast<unsigned>(u8FMI),
                  stFaultLangDecode[u32Language].pcLanguageCode);
}

// ---- DM2 request and the task ----------------------------------------------------------------
void t_FaultMessages_vRequestDM2Message(void)
{
    // Only sets a flag for the task, so several requests before a pass lead to one DM2.
    s_bSendDM2Message.store(TRUE);
}

void t_FaultMessage_vTaskPass(void)
{
    (void)t_FaultMessages_u16SendFaultMessage(DM_1);
    if (s_bSendDM2Message.load()) {
        (void)t_FaultMessages_u16SendFaultMessage(DM_2);
        s_bSendDM2Message.store(FALSE);
    }

    // Lamp modes.
    bool bAnyActive = false;
    U8 u8Highest = 0;
    U8 u8HighestRed = 0;
    {
        // The lamps are worked out under the lock and the database is updated after its release.
        FaultGuard guard(faultLock());
        for (const FAULTMESSAGESS& slot : stFaultMessages) {
            if (!slot.bFaultSlotUsed || !slot.bFaultActive) {
                continue;
            }
            bAnyActive = true;
            const U8 u8Lamp = slot.u1LEDControl;
            if (u8Lamp > u8Highest) {
                u8Highest = u8Lamp;
            }
            if (isStopClass(u8Lamp) && u8Lamp <= FAULT_LAMP_RED_FAST && u8Lamp > u8HighestRed) {
                u8HighestRed = u8Lamp;
            }
        }
    }
    if (!bAnyActive) {
        H_DATABASE_vUpdateU32(AMBER_LAMP_REQUESTED_MODE, 0, NORMAL_PRIORITY, LAMP_TTL_OFF);
        H_DATABASE_vUpdateU32(RED_LAMP_REQUESTED_MODE, 0, NORMAL_PRIORITY, LAMP_TTL_OFF);
    } else {
        // Amber is requested only while an amber code is the highest; with a stop-class fault
        // active this request is not renewed.
        if (u8Highest >= FAULT_LAMP_AMBER && u8Highest <= FAULT_LAMP_AMBER_FAST) {
            H_DATABASE_vUpdateU32(AMBER_LAMP_REQUESTED_MODE, u8Highest, NORMAL_PRIORITY, LAMP_TTL_AMBER);
        }
        // The red request follows the active stop-class faults: it is set
        // while one is active and goes when the last of them has gone.
        if (u8HighestRed != 0) {
            // The subtraction makes the red modes start at 1: the code just above
            // FAULT_LAMP_AMBER_FAST becomes mode 1. The request is stored without a time limit, so
            // the branch below has to replace it with 0.
            H_DATABASE_vUpdateU32(RED_LAMP_REQUESTED_MODE, u8HighestRed - FAULT_LAMP_AMBER_FAST, NORMAL_PRIORITY,
                                  DB_TTL_FOREVER);
        } else {
            H_DATABASE_vUpdateU32(RED_LAMP_REQUESTED_MODE, 0, NORMAL_PRIORITY, LAMP_TTL_OFF);
        }
    }

    // Lapse.
    FaultGuard guard(faultLock());
    for (FAULTMESSAGESS& slot : stFaultMessages) {
        if (!slot.bFaultSlotUsed || !slot.bFaultActive || slot.u16TTL == FAULT_TTL_LATCHED) {
            continue;
        }
        // With TTL 2 the first pass leaves 1, the second leaves 0 and the third lets the fault
        // lapse, unless a report renews the TTL in between.
        if (slot.u16TTL != 0) {
            slot.u16TTL--;
        } else if (slot.FaultSource == EXTERNAL_FAULT) {
            // A lapsed fault of another node gives up its slot, while the panel's own stays in the
            // list as inactive.
            slot.bFaultSlotUsed = 0;
        } else {
            slot.bFaultActive = 0;
        }
    }
}

void* T_FAULTMESSAGE_xInit(void* p)
{
    taskSettings* row = static_cast<taskSettings*>(p);
    s_pTaskRow.store(row);
    dbgprintf(TASK_WALL_AT, "T_FAULTMESSAGE_xInit");
    // Blocks until as many threads have arrived as the barrier was set up for, so no fault pass
    // runs before then.
    pthread_barrier_wait(&pThreadsWall);
    dbgprintf(TASK_WALL_THROUGH, "T_FAULTMESSAGE_xInit");
    t_FaultMessages_CleanupSortedLists();
    // quit is looked at once per round, so a stop takes effect after the current pass and its
    // delay.
    while (row->quit.load() == task_RUN) {
        H_TASK_vTaskCheckIn(xTASK_DM_MESSAGES);
        t_FaultMessage_vTaskPass();
        // This delay sets the pace of the TTLs: one count is a second plus the time of the pass,
        // which grows by 50 ms for each transport packet sent.
        vTaskDelay(1000);
    }
    return nullptr;
}
