// The persistence file of the settings: checksum, load at start-up with its
// acceptance test and the factory path, the save and the factory defaults.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Platforms/K10/multithread.h"
#include "Platforms/K10/safe_file.h"
#include "Platforms/host/host.h"
#include "Port/App/event_manager.h"
#include "Port/App/fault_messages.h"
#include "Port/System/database.h"
#include "Port/System/database_internal.h"
#include "Port/System/factory_defaults.h"

namespace
{

// Words summed between two reductions. The values are full 32-bit words, so the sums can wrap at
// 2^32 inside a block, and the result then depends on where the reductions fall. With another
// block length, files already saved could fail their test.
constexpr U32 CHECKSUM_BLOCK = 360;

// Serialises saves: the temporary file has one name.
std::mutex g_saveMutex;

inline U32 readLE32(const U8* p)
{
    // The casts come before the shifts because a byte of 128 or more shifted by 24 would not fit a
    // signed int.
    return static_cast<U32>(p[0]) | (static_cast<U32>(p[1]) << 8) | (static_cast<U32>(p[2]) << 16) |
           (static_cast<U32>(p[3]) << 24);
}

// Fixes the byte order of the file whatever the processor uses: 0x12345678 is stored as 78 56 34
// 12, which readLE32 turns back.
inline void writeLE32(U8* p, U32 v)
{
    p[0] = static_cast<U8>(v);
    p[1] = static_cast<U8>(v >> 8);
    p[2] = static_cast<U8>(v >> 16);
    p[3] = static_cast<U8>(v >> 24);
}

// The running state of the checksum, so that a file can be summed in pieces.
struct ChecksumState
{
    U32 c0 = 0;
    U32 c1 = 0;
    U32 inBlock = 0;

    // c0 sums the values and c1 sums the successive c0, so the order of the words counts too. For
    // 1 then 2, c0 runs 1, 3 and c1 runs 1, 4, and result() gives 0x00040003.
    void add(U32 value)
    {
        c0 += value;
        c1 += c0;
        if (++inBlock == CHECKSUM_BLOCK) {
            c0 %= 65535u;
            c1 %= 65535u;
            inBlock = 0;
        }
    }
    // Reduces once more, because a last block of fewer than 360 words leaves both sums unreduced.
    U32 result() const { return (c0 % 65535u) + ((c1 % 65535u) << 16); }
};

// Ignores the validity of the entry on purpose: the load has to judge the stored value itself. An
// index outside the table gives 0.
U32 fetchRaw(DBINDEX Index)
{
    U32 u32Value = 0;
    (void)H_DATABASE_bFetchU32(Index, &u32Value);
    return u32Value;
}

}  // namespace

U32 u32ChecksumWords(const U32* pu32Values, U32 u32Count)
{
    ChecksumState state;
    for (U32 i = 0; i < u32Count; ++i) {
        state.add(pu32Values[i]);
    }
    return state.result();
}

U32 u32ChecksumDatabase(U32 dbStart, U32 dbEnd)
{
    // The loop uses each item without a null test, so the end must stay inside the table. A start
    // at or beyond the end sums nothing and gives 0.
    if (dbEnd > static_cast<U32>(DBMAXITEMS)) {
        dbEnd = DBMAXITEMS;
    }
    ChecksumState state;
    vLockDatabase();
    for (U32 i = dbStart; i < dbEnd; ++i) {
        state.add(H_DATABASE_pItemLocked(static_cast<DBINDEX>(i))->dbValue.u32Value);
    }
    vReleaseDatabase();
    return state.result();
}

U32 u32BinaryFileGenerateChecksum(FILE* file)
{
    if (file == nullptr) {
        return 0xFFFFFFFFu;
    }
    ChecksumState state;
    rewind(file);
    U8 buf[4096];
    size_t carry = 0;
    for (;;) {
        size_t n = fread(buf + carry, 1, sizeof(buf) - carry, file);
        if (n == 0) {
            break;
        }
        n += carry;
        size_t whole = n - n % 4;
        for (size_t i = 0; i < whole; i += 4) {
            state.add(readLE32(buf + i));
        }
        // A read may stop in the middle of a word; the 0 to 3 odd bytes move to the front and the
        // next read continues behind them. Odd bytes at the end of the file are not summed: 10
        // bytes count as two words.
        carry = n - whole;
        std::memmove(buf, buf + whole, carry);
    }
    return state.result();
}

U32 u32BinaryFileReadChecksumFile(const char* path)
{
    FILE* f = path != nullptr ? fopen(path, "r") : nullptr;
    if (f == nullptr) {
        return 0;
    }
    char str[25] = {0};
    if (fgets(str, sizeof(str), f) == nullptr) {
        str[0] = '\0';
    }
    fclose(f);
    str[strcspn(str, "\n")] = '\0';
    str[strcspn(str, "\r")] = '\0';
    dbgprintf("u32BinaryFileReadChecksumFile str: %s\n", str);
    // Conversion stops at the first character that is not a hexadecimal digit, so text after the
    // number is ignored, and an empty line gives 0.
    return static_cast<U32>(strtoul(str, nullptr, 16));
}

void H_DATABASE_vLoadFactoryDefaults(BOOL bMetric)
{
    dbgprintf("*****************************\n");
    dbgprintf("*****RESTORING DEFAULTS******\n");
    dbgprintf("*****************************\n");
    for (const FACTORY_DEFAULT& row : FactoryDefaults) {
        H_DATABASE_vUpdateU32(row.eIndex, row.u32Value, NORMAL_PRIORITY, DB_TTL_FOREVER);
    }
    // Has to follow the table loop, which would otherwise overwrite the units. Both write at
    // NORMAL_PRIORITY, so the second write is not refused by the first.
    if (bMetric) {
        H_DATABASE_vUpdateU32(NV_DISPLAY_UNITS_DISTANCE, 7, NORMAL_PRIORITY, DB_TTL_FOREVER);
        H_DATABASE_vUpdateU32(NV_DISPLAY_UNITS_PRESSURE, 0, NORMAL_PRIORITY, DB_TTL_FOREVER);
        H_DATABASE_vUpdateU32(NV_DISPLAY_UNITS_VOLUME, 18, NORMAL_PRIORITY, DB_TTL_FOREVER);
        H_DATABASE_vUpdateU32(NV_DISPLAY_UNITS_TEMPERATURE, 9, NORMAL_PRIORITY, DB_TTL_FOREVER);
        H_DATABASE_vUpdateU32(NV_DISPLAY_UNITS_FLOW_RATE, 13, NORMAL_PRIORITY, DB_TTL_FOREVER);
    }
}

void H_DATABASE_vReadSavedSettings(void)
{
    const std::string path = host_path(DBASE_FILE_PATH);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        dbgprintf("DATABASE| Reading settings...\n");
        FILE* f = fopen(path.c_str(), "rb");
        if (f != nullptr) {
            // A short file fills the remaining entries with its last whole
            // word (0 for an empty one); the checksum then rejects it.
            U32 u32Word = 0;
            for (U32 i = 0; i < static_cast<U32>(DBMAXITEMSNV); ++i) {
                U8 b[4];
                if (fread(b, 1, sizeof(b), f) == sizeof(b)) {
                    u32Word = readLE32(b);
                }
                // Loading must not look like a change by the user, so this variant leaves the save
                // request alone.
                H_DATABASE_vUpdateU32_NoEEPROMUpdate(static_cast<DBINDEX>(i), u32Word, NORMAL_PRIORITY,
                                                     DB_TTL_FOREVER);
            }
            fclose(f);
        }
    }

    dbgprintf("DATABASE| Checking settings...\n");
    const U32 u32Calculated = u32ChecksumDatabase(START_OF_NV_SETTINGS, DBMAXITEMSNV);
    const U32 u32OurAddress = fetchRaw(NV_OUR_ADDRESS);
    const U32 u32ConfigSource = fetchRaw(NV_LAST_FULL_CONFIG_SOURCE);
    const U32 u32Stored = fetchRaw(NV_CHECKSUM);
    // Without a file the address still holds its initial 65535 and fails the first test. A file of
    // zeros would match its own checksum of 0, so it is the config source test that rejects it.
    const bool bAccepted = u32OurAddress <= 255u && u32ConfigSource != 0u && u32Stored == u32Calculated;

    dbgprintf("\n");
    dbgprintf(bAccepted ? "DATABASE| PASSED CHECKSUM CHECK\n" : "DATABASE| FAILED CHECKSUM CHECK\n");
    dbgprintf("DATABASE| NV_OUR_ADDRESS: %lu | NV_LAST_FULL_CONFIG_SOURCE: %lu\n",
              static_cast<unsigned long>(u32OurAddress), static_cast<unsigned long>(u32ConfigSource));
    dbgprintf("DATABASE| Stored Checksum: 0x%08X | Calculated Checksum: 0x%08X\n",
              static_cast<unsigned>(u32Stored), static_cast<unsigned>(u32Calculated));
    dbgprintf("\n");

    if (bAccepted) {
        H_DATABASE_vUpdateU32(EEPROM_ERROR_ACTIVE, 0, NORMAL_PRIORITY, DB_TTL_FOREVER);
        h_EventManager_vReadAllEvents();
        t_FaultMessage_vReadFaults();
        return;
    }
    H_DATABASE_vLoadFactoryDefaults(FALSE);
    t_FaultMessage_vClearAllFaults();
    // A time-to-live of 0 leaves the default values in place but makes fetches of these entries
    // return FALSE. OVERRIDE_PRIORITY is the highest, so no entry can refuse the write.
    for (U32 i = 0; i < static_cast<U32>(DBMAXITEMSNV); ++i) {
        H_DATABASE_vUpdateU32(static_cast<DBINDEX>(i), 0, OVERRIDE_PRIORITY, DB_TTL_INVALID);
    }
    H_DATABASE_vUpdateU32(EEPROM_ERROR_ACTIVE, 1, NORMAL_PRIORITY, DB_TTL_FOREVER);
}

void H_DATABASE_vUpdateChecksumAndSaveToEEPROM(void)
{
    std::lock_guard<std::mutex> saveGuard(g_saveMutex);
    U32 au32Values[DBMAXITEMSNV];

    // Take the values and the checksum in one go under the lock; the file is
    // written after the lock is released, so no other thread waits on it.
    vLockDatabase();
    for (U32 i = 0; i < static_cast<U32>(DBMAXITEMSNV); ++i) {
        au32Values[i] = H_DATABASE_pItemLocked(static_cast<DBINDEX>(i))->dbValue.u32Value;
    }
    const U32 u32Checksum =
        u32ChecksumWords(&au32Values[START_OF_NV_SETTINGS], DBMAXITEMSNV - START_OF_NV_SETTINGS);
    // Stored directly, past the update rule: a normal update of this persisted entry would raise
    // another save request. The copy taken above predates the checksum and needs it as well.
    H_DATABASE_pItemLocked(NV_CHECKSUM)->dbValue.u32Value = u32Checksum;
    au32Values[NV_CHECKSUM] = u32Checksum;
    vReleaseDatabase();

    dbgprintf("DB Checksum: 0x%08X \n", static_cast<unsigned>(u32Checksum));

    U8 au8File[DBASE_FILE_BYTES];
    for (U32 i = 0; i < static_cast<U32>(DBMAXITEMSNV); ++i) {
        writeLE32(&au8File[4 * i], au32Values[i]);
    }
    const std::string path = host_path(DBASE_FILE_PATH);
    const int err = safe_file_write(path.c_str(), au8File, sizeof(au8File));

    vLockDatabase();
    if (err == 0) {
        // An entry changed since it was copied keeps its dirty bit; its
        // change has raised the save request again.
        for (U32 i = 0; i < static_cast<U32>(DBMAXITEMSNV); ++i) {
            DBITEM* item = H_DATABASE_pItemLocked(static_cast<DBINDEX>(i));
            if (item->dbValue.u32Value == au32Values[i]) {
                item->bDirty = 0;
            }
        }
    } else {
        // Keep the request standing so that the save is tried again.
        DBITEM* request = H_DATABASE_pItemLocked(REQUEST_NV_EEPROM_SAVE_SEMAPHORE);
        // Also written directly, as the lock is already held; the request lapses after about two
        // seconds unless it is raised again.
        request->dbValue.u32Value = 1;
        request->u8TTLCount = 2;
    }
    vReleaseDatabase();
    if (err != 0) {
        dbgprintf("DATABASE| ERROR: saving settings to %s failed: %s\n", path.c_str(), strerror(err));
    }
}
