// The parameter database: one table of 1201 entries through which every
// task, decoder and screen exchanges its values, settings and requests.
// Each entry holds a 32-bit value, a time-to-live in seconds (0 = lapsed or
// never written, 255 = never expires), a 2-bit priority and a dirty bit.
//
// Entries 0 to DBMAXITEMSNV - 1 are the persisted settings: they are loaded
// from the persistence file at start-up and saved by the "EEPROM Update"
// task after a change.
//
// Every operation checks its index against the table: a write outside it is
// dropped (with one debug line), a fetch outside it returns FALSE and leaves
// the output untouched.
#pragma once

#include <cstdio>

#include "Platforms/K10/platform_types.h"
#include "Port/System/dbindex.h"

// ---- Entries ------------------------------------------------------------------
typedef union
{
    U32 u32Value;
    float fValue;
} DBElement;

typedef struct __attribute__((packed))
{
    DBElement dbValue;
    U8 u8TTLCount;      // seconds left; 0 invalid, 255 never expires
    U8 u2Priority : 2;  // DBPRIORITY
    U8 bDirty : 1;
} DBITEM;

static_assert(sizeof(DBITEM) == 6, "one database entry is six bytes");

typedef enum
{
    LOWEST_PRIORITY = 0,
    NORMAL_PRIORITY = 1,
    EXTERNAL_PRIORITY = 2,
    OVERRIDE_PRIORITY = 3,
} DBPRIORITY;

#define DB_TTL_INVALID 0
#define DB_TTL_FOREVER 255

// ---- Writes -------------------------------------------------------------------
// The update rule: a write is refused while the entry is valid and holds a
// higher priority; a time-to-live of 0 only invalidates the entry; a changed
// value marks the entry dirty and, for a persisted entry, raises the save
// request REQUEST_NV_EEPROM_SAVE_SEMAPHORE (value 1, 2 s).
void H_DATABASE_vUpdateU32(DBINDEX Index, U32 u32Value, U8 u8Priority, U8 u8TTLCount);
void H_DATABASE_vUpdateU16(DBINDEX Index, U16 u16Value, U8 u8Priority, U8 u8TTLCount);
void H_DATABASE_vUpdateFloat(DBINDEX Index, float fValue, U8 u8Priority, U8 u8TTLCount);
// The same rule without the save request.
void H_DATABASE_vUpdateU32_NoEEPROMUpdate(DBINDEX Index, U32 u32Value, U8 u8Priority, U8 u8TTLCount);

// ---- Reads --------------------------------------------------------------------
// Copy the stored value (valid or not) to the output when it is not null and
// return TRUE when the entry is valid.
BOOL H_DATABASE_bFetchU32(DBINDEX Index, U32* pu32Value);
BOOL H_DATABASE_bFetchU16(DBINDEX Index, U16* pu16Value);
BOOL H_DATABASE_bFetchFloat(DBINDEX Index, float* pfValue);
// Priority (0 to 3), remaining time-to-live and dirty bit (0 or 1); 0 for an
// index outside the table.
U8 H_DATABASE_u8FetchPriority(DBINDEX Index);
U8 H_DATABASE_u8FetchTTL(DBINDEX Index);
U8 H_DATABASE_u8FetchDirtyBit(DBINDEX Index);
// Reads a one-shot request flag: copies the value, returns TRUE while the
// entry is valid; once it has lapsed with a value other than 0, the value is
// set to 0 after it was read (so a lapsed request is seen exactly once).
BOOL H_DATABASE_bClearSemaphore(DBINDEX Index, U32* pu32Value);

// ---- Lock of the whole table ------------------------------------------------
// Held by the caller only around short accesses; never across a file write.
void vLockDatabase(void);
void vReleaseDatabase(void);

// ---- Start-up and the time-to-live task -------------------------------------
// Puts every entry into its initial state (value 65535, invalid, lowest
// priority, dirty), loads the persisted entries and sets the start values of
// the switch overrides. Called once by the start-up before any task runs.
void H_DATABASE_InitializeDatabase(void);
// Entry of the "DatabaseTTL" task (its taskSettings row as argument).
void* H_DATABASE_xInit(void* pvRow);
// One time-to-live pass: every entry whose time-to-live is neither 0 nor 255
// counts down by one. The task runs it once a second.
void H_DATABASE_vTTLPass(void);

// ---- Persistence ----------------------------------------------------------------
// The load at start-up with its acceptance test and the factory path.
void H_DATABASE_vReadSavedSettings(void);
// Writes the persistence file (checksum into entry 0 first). The file is
// written beside the old one and renamed over it once flushed; a failed save
// is reported and the save request raised again so that it is retried.
void H_DATABASE_vUpdateChecksumAndSaveToEEPROM(void);
// Writes the factory-default table (NORMAL_PRIORITY, never expires); with
// bMetric the five display units get their metric values.
void H_DATABASE_vLoadFactoryDefaults(BOOL bMetric);

// Checksum of the values of entries dbStart to dbEnd - 1 (dbEnd is clamped
// to the table).
U32 u32ChecksumDatabase(U32 dbStart, U32 dbEnd);
// The same checksum over the whole 32-bit little-endian words of a file,
// read from its start; 0xFFFFFFFF for a null file.
U32 u32BinaryFileGenerateChecksum(FILE* file);
// The checksum of a hexadecimal text file's first line; 0 when the file
// cannot be opened.
U32 u32BinaryFileReadChecksumFile(const char* path);
// The checksum algorithm over an array of values.
U32 u32ChecksumWords(const U32* pu32Values, U32 u32Count);

// ---- The "EEPROM Update" save task -----------------------------------------
// Entry of the task (its taskSettings row as argument).
void* T_EEPROM_xInit(void* pvRow);
// One pass of the save task (the task runs one every 100 ms). The flag
// records that the shutdown save has been done; the task keeps it between
// passes.
void T_EEPROM_vUpdatePass(BOOL* pbShutdownSaveDone);
// Log hook of the autostart and fault code: stores nothing.
void t_EEPROM_vSaveLogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The persistence file and the number of values it holds.
#define DBASE_FILE_PATH "/app/data/dbase.bin"
#define DBASE_FILE_BYTES (DBMAXITEMSNV * 4)
static_assert(DBASE_FILE_BYTES == 2748, "persistence file size");
