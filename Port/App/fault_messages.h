// The fault list: the panel's 50 slots of diagnostic trouble codes, raised
// by the panel itself (internal faults) or reported by other nodes of the
// engine bus (external faults); occurrence counts, lapsing, acknowledgement,
// the requested lamp modes, the stored copy in /app/data/faultmessages.bin,
// the newest-first views of the alarm pages, the fault texts and the fault
// look-up address. The "Fault Handler" task runs it once a second.
//
// One lock guards the slots, the views and the DM27/DM32 tables: every
// operation below takes it. Code that reads stFaultMessages or the views
// directly (the alarm rows) holds it with t_FaultMessage_vLockList /
// t_FaultMessage_vUnlockList around the read. The lock is recursive.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "Port/System/dbinfo.h"

#define FAULT_MESSAGE_SLOTS 50
#define FAULT_NO_SLOT 255
#define FAULT_TTL_LATCHED 0xFFFF
#define FAULT_OCC_COUNT_MAX 126

// The stored list: 50 records of 28 bytes, little-endian.
#define FAULT_FILE_PATH "/app/data/faultmessages.bin"
#define FAULT_RECORD_BYTES 28
#define FAULT_FILE_BYTES (FAULT_MESSAGE_SLOTS * FAULT_RECORD_BYTES)
static_assert(FAULT_FILE_BYTES == 1400, "fault file size");

// Host name of the fault information web server (a build setting).
#ifndef FAULT_LOOKUP_SERVER
#define FAULT_LOOKUP_SERVER "http://faults.example.com"
#endif

// Lamp codes (u1LEDControl).
#define FAULT_LAMP_NONE 0
#define FAULT_LAMP_AMBER 1
#define FAULT_LAMP_AMBER_SLOW 2
#define FAULT_LAMP_AMBER_FAST 3
#define FAULT_LAMP_RED 4
#define FAULT_LAMP_RED_SLOW 5
#define FAULT_LAMP_RED_FAST 6
#define FAULT_LAMP_GENERAL 7

typedef enum
{
    UNKNOWN_FAULT_SOURCE = 0,
    INTERNAL_FAULT = 1,
    EXTERNAL_FAULT = 2,
} FAULTSOURCE;

// One slot of the list.
typedef struct
{
    U32 u19SPNNumber : 19;
    U32 u5FMINumber : 5;
    U32 u1LEDControl : 3;  // lamp code 0-7
    U32 u5Spare : 5;       // unused, kept as read
    U8 u7OccCount : 7;
    U8 bFaultActive : 1;
    U8 bFaultSlotUsed : 1;
    U8 u7Spare : 7;        // unused, kept as read
    U8 u8FaultSourceAddress;
    FAULTSOURCE FaultSource;
    BOOL bFaultAcknowledged;
    U16 u16TTL;            // seconds left; FAULT_TTL_LATCHED never lapses
    U32 u32EngineHours;    // raw db_0247_TOTAL_ENGINE_HOURS (0.05 h)
    U32 u32EpochTimestamp; // local seconds since 1970
} FAULTMESSAGESS;

extern FAULTMESSAGESS stFaultMessages[FAULT_MESSAGE_SLOTS];

// One position of a sorted view; both words all ones when empty.
typedef struct
{
    U32 u32EpochTimestamp;
    U32 u32Index;
} FAULTLISTLOOKUP;

#define FAULT_LOOKUP_EMPTY 0xFFFFFFFFu

extern FAULTLISTLOOKUP stSortedActiveFaultLookup[FAULT_MESSAGE_SLOTS];
extern FAULTLISTLOOKUP stSortedInactiveFaultLookup[FAULT_MESSAGE_SLOTS];

// The node list through which a view is sorted.
struct Node
{
    S32 key;        // time stamp
    U32 dataindex;  // slot
    Node* next;
};

extern Node* llist_ActiveFaultMessages;
extern Node* llist_InactiveFaultMessages;

void push(Node** head_ref, S32 key, U32 dataindex);
void deleteList(Node** head_ref);
void deleteNode(Node** head_ref, S32 key);
void reverse(Node** head_ref);
void MergeSort(Node** headRef);
Node* SortedMerge(Node* a, Node* b);
void FrontBackSplit(Node* source, Node** frontRef, Node** backRef);

// Text tables.
typedef struct
{
    U32 SPN;
    WORD_LIST eText;
} FaultInformationType;

typedef struct
{
    U8 FMI;
    WORD_LIST eText;
} FailureInformationType;

#define FAULT_INFORMATION_ROWS 140
#define FAILURE_INFORMATION_ROWS 32

extern const FaultInformationType FaultInformation[FAULT_INFORMATION_ROWS];
extern const FailureInformationType FailureInformation[FAILURE_INFORMATION_ROWS];

typedef struct
{
    U8 u8PanelLanguageId;
    char pcLanguageCode[3];
} FAULT_LANG_DECODE;

#define FAULT_LANGUAGES 4
extern const FAULT_LANG_DECODE stFaultLangDecode[FAULT_LANGUAGES];

// Size the caller's buffer of t_FaultMessage_vGenerateQRString needs.
#define FAULT_QR_STRING_BYTES 128

// ---- The lock ------------------------------------------------------------------
void t_FaultMessage_vLockList(void);
void t_FaultMessage_vUnlockList(void);

// ---- Raising, releasing, reports -------------------------------------------
void t_FaultMessage_vUpdateInternalFault(U32 u32SPN, U8 u8FMI, U8 u8LedControl, BOOL bFaultIsActive);
void t_FaultMessage_vUpdateExternalFault(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U8 u8OccuranceCount, U16 u16TTL,
                                         U8 u8LedControl, BOOL bFaultIsActive, BOOL bFaultIsFromMultiPacket);
void t_FaultMessage_vBulkSetTTL(BOOL bIsActive, FAULTSOURCE eFaultSource, U8 u8MinLEDControl, U16 u16TTLToSet);

// ---- Counts and lamps ------------------------------------------------------------
U8 t_FaultMessages_u8NumberOfActiveFaults(void);
U8 t_FaultMessages_u8NumberOfActivePanelFaults(void);
U8 t_FaultMessages_u8NumberOfInactiveFaults(void);
U8 t_FaultMessage_u8LEDControlHighestPrioity(void);

// ---- Acknowledgement and clearing ------------------------------------------------
void t_FaultMessage_vAcknowledgeFaults(void);
BOOL t_FaultMessage_bAllActiveAlarmsAcknowledged(void);
void t_FaultMessage_vClearAllFaults(void);
void t_FaultMessage_vClearActiveFaults(void);
void t_FaultMessage_vClearExternalInactiveFaults(void);
void t_FaultMessage_vClearInternalActiveFaults(void);

// ---- The stored list -------------------------------------------------------------
// Start-up load (a file that is not exactly 1400 bytes is rejected and the
// list kept as it was), then every active fault is cleared.
void t_FaultMessage_vReadFaults(void);
// Writes the list beside the old file, flushes it and renames it over it.
void t_FaultMessage_vStoreFaults(void);

// ---- Sorted views ----------------------------------------------------------------
void t_FaultMessages_SortActiveFaultList(void);
void t_FaultMessages_SortInactiveFaultList(void);
void t_FaultMessages_CleanupSortedLists(void);
U8 t_FaultMessage_u8FindMostRecentActiveFaultByPosition(U8 u8FaultPosition);
U8 t_FaultMessage_u8FindMostRecentInactiveFaultByPosition(U8 u8FaultPosition);
U8 t_FaultMessage_u8FindMostRecentActiveHighestSevFault(void);

// ---- Slot reads and texts --------------------------------------------------------
U32 t_FaultMessage_u32FetchSPN(U8 u8Index);
U8 t_FaultMessage_u8FetchFMI(U8 u8Index);
BOOL t_FaultMessage_bFetchSPNText(U32 u32SPN, const char** pcText);
BOOL t_FaultMessage_bFetchFMIText(U8 u8FMI, const char** pcText);
// Writes the fault look-up address (at most FAULT_QR_STRING_BYTES bytes with
// its terminator) into pcString; nothing for a null buffer.
void t_FaultMessage_vGenerateQRString(char* pcString, U32 u32SPN, U8 u8FMI);

// ---- DM2 request and the task ----------------------------------------------------
void t_FaultMessages_vRequestDM2Message(void);
// One pass of the "Fault Handler" loop without its sleep: DM1, the
// requested DM2, the lamp modes and the lapse.
void t_FaultMessage_vTaskPass(void);
void* T_FAULTMESSAGE_xInit(void* p);

// ---- The stored record (exposed for the file's tests) ----------------------------
// Writes one slot as its 28-byte little-endian record.
void t_FaultMessage_vEncodeRecord(const FAULTMESSAGESS* pSlot, U8* pau8Record);
// Reads one 28-byte record into a slot.
void t_FaultMessage_vDecodeRecord(const U8* pau8Record, FAULTMESSAGESS* pSlot);
