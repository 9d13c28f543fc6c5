// Platform information, exit and reboot flags, shutdown callbacks, the
// watchdog driver and the CRC-16 routines.
#include "Platforms/K10/platform.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platforms/host/host.h"

namespace {

// Zero cannot mark the unread state here, because atoi may yield 0 as a real answer.
constexpr U32 kVersionBootloaderUnread = 0xFFFFFFFFu;

// The maker's organisationally unique identifier of the default Ethernet
// address (a locally administered prefix).
constexpr std::array<U8, 3> kMacOui = {0x02, 0x50, 0x4B};

// Cache of the facts read so far. The versions use a value as their unread mark, while the
// identity and the description have a flag of their own.
typedef struct
{
    U32 versionBootloader;
    U32 versionOS;
    U32 versionRootFS;
    BOOL bReadOTPBits;
    U8 otpBits[PLATFORM_OTP_BYTES];
    BOOL bReadPlatInfo;
    PLATFORMINFO_T platInfo;
} PSIPRIVDATA_T;

PSIPRIVDATA_T s_psi = {kVersionBootloaderUnread, 0, 0, FALSE, {}, FALSE, {}};

// The exit flags are written by the signal thread and read by the main thread.
std::atomic<U32> s_exitCode{0};
std::atomic<BOOL> s_bExitSignaled{FALSE};
std::atomic<BOOL> s_bRebootSignaled{FALSE};

std::array<PLATFORMSHUTDOWNFUNC_T, MAX_PLATFORM_SHUTDOWN_FUNCS> s_shutdownFuncs{};

struct PlatformRow
{
    U32 productId;
    PLATFORMINFO_T info;
};
// Values follow the field order of PLATFORMINFO_T: the first row means no touch, 5 keys, 320 by
// 240, 7 analog inputs, 2 digital inputs, 4 digital outputs and 2 CAN ports.
constexpr std::array<PlatformRow, 2> kPlatforms = {{
    {PRODUCT_ID_PANELIXK10, {PLATFORM_PANELIXK10, FALSE, 5, 320, 240, 7, 2, 4, 2}},
    {PRODUCT_ID_PANELIXK20, {PLATFORM_PANELIXK20, TRUE, 0, 800, 480, 14, 2, 8, 2}},
}};

// Assembles the word lowest byte first, whatever the processor's byte order. The index must be 0
// to 3. Bytes 00 01 00 00 at index 1 give 256, the K20 product id.
U32 _otpWord(U32 index)
{
    const U8* p = &s_psi.otpBits[index * 4];
    return (U32)p[0] | ((U32)p[1] << 8) | ((U32)p[2] << 16) | ((U32)p[3] << 24);
}

// Loads the identity once; until a full read succeeds, each call tries again. If the file cannot
// be opened, it returns before PRODUCT_ID is looked at.
void _ReadOTPBits(void)
{
    if (s_psi.bReadOTPBits) return;
    const std::string path = host_path(PLATFORM_OTP_FILE);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    U8 buf[PLATFORM_OTP_BYTES];
    size_t got = 0;
    // A read may be interrupted or deliver fewer bytes than asked, so gather until the buffer is
    // full. Going through buf keeps a partial identity out of s_psi.
    while (got < sizeof buf) {
        ssize_t n = read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    if (got == sizeof buf) {
        std::memcpy(s_psi.otpBits, buf, sizeof buf);
        s_psi.bReadOTPBits = TRUE;
    }
    // Replaces word 1 in memory and leaves the serial and user words alone. The byte order matches
    // _otpWord: "256" becomes 00 01 00 00.
    const char* pcProductId = std::getenv("PRODUCT_ID");
    if (pcProductId != nullptr) {
        const U32 id = (U32)std::strtoul(pcProductId, nullptr, 10);
        s_psi.otpBits[4] = (U8)id;
        s_psi.otpBits[5] = (U8)(id >> 8);
        s_psi.otpBits[6] = (U8)(id >> 16);
        s_psi.otpBits[7] = (U8)(id >> 24);
    }
}

U32 _otpGetter(U32 index)
{
    _ReadOTPBits();
    return _otpWord(index);
}

}  // namespace

U32 GetPlatformProductId(void) { return _otpGetter(1); }
U32 GetPlatformProductSerial(void) { return _otpGetter(0); }
U32 GetPlatformOTPUser1(void) { return _otpGetter(2); }
U32 GetPlatformOTPUser2(void) { return _otpGetter(3); }

void GetPlatformInfo(PLATFORMINFO_T* pInfo)
{
    if (!s_psi.bReadPlatInfo) {
        std::memset(&s_psi.platInfo, 0, sizeof s_psi.platInfo);
        // Must follow the memset: PLATFORM_PANELIXK10 is 0, so a merely zeroed description would
        // pass for a K10.
        s_psi.platInfo.platform = PLATFORM_UNKNOWN;
        const U32 id = GetPlatformProductId();
        for (const PlatformRow& row : kPlatforms) {
            if (row.productId == id) s_psi.platInfo = row.info;
        }
        s_psi.bReadPlatInfo = TRUE;
    }
    if (pInfo != nullptr) *pInfo = s_psi.platInfo;
}

BOOL PlatformHasTouch(void)
{
    GetPlatformInfo(nullptr);
    return s_psi.platInfo.has_touch;
}

U32 PlatformHowManyKeys(void)
{
    GetPlatformInfo(nullptr);
    return s_psi.platInfo.number_of_keys;
}

U32 GetPlatformBootloaderVersion(void)
{
    if (s_psi.versionBootloader != kVersionBootloaderUnread) return s_psi.versionBootloader;
    // Set before the command runs, so a failed start or a line without an underscore keeps 1 as
    // the cached answer.
    s_psi.versionBootloader = 1;
    FILE* pipe = host_popen(PLATFORM_BOOTENV_COMMAND);
    if (pipe == nullptr) return s_psi.versionBootloader;
    char line[1024];
    if (std::fgets(line, sizeof line, pipe) != nullptr) {
        // Scanned from the end, so the first underscore of the line decides.
        for (size_t i = std::strlen(line); i > 0; --i) {
            // Each underscore overwrites the earlier result: for "v_7_3" the scan stores 3, then
            // 7.
            if (line[i - 1] == '_') s_psi.versionBootloader = (U32)std::atoi(&line[i]);
        }
    }
    host_pclose(pipe);
    return s_psi.versionBootloader;
}

U32 GetPlatformOSVersion(void)
{
    if (s_psi.versionOS == 0) {
        const std::string release = host_kernel_release();
        const size_t dash = release.rfind('-');
        // A release of "5.4.0-rt-42" gives 42.
        if (dash != std::string::npos) s_psi.versionOS = (U32)std::atoi(release.c_str() + dash + 1);
    }
    return s_psi.versionOS;
}

U32 GetPlatformRootFSVersion(void)
{
    if (s_psi.versionRootFS == 0) {
        int fd = open(host_path(PLATFORM_VERSION_FILE).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // Ten characters plus the terminator that atoi needs, since read adds none.
            char buf[11];
            ssize_t n = read(fd, buf, 10);
            close(fd);
            if (n > 0) {
                buf[n] = '\0';
                s_psi.versionRootFS = (U32)std::atoi(buf);
            }
        }
    }
    return s_psi.versionRootFS;
}

BOOL GetPlatformMemoryUsage(U64* pTotalMem, U64* pFreeMem)
{
    struct sysinfo si{};
    const bool ok = sysinfo(&si) == 0;
    // The counts are in units of mem_unit bytes. Widening before the multiplication keeps the
    // product from wrapping where long is 32 bits.
    const U64 total = ok ? (U64)si.totalram * si.mem_unit : 0;
    const U64 freeMem = ok ? (U64)si.freeram * si.mem_unit : 0;
    if (pTotalMem != nullptr) *pTotalMem = total;
    if (pFreeMem != nullptr) *pFreeMem = freeMem;
    return ok ? TRUE : FALSE;
}

ETHERNETMACADDR_T* GetPlatformEthernetMACAddress(ETHERNETMACADDR_T* pDest)
{
    if (pDest == nullptr) {
        std::fprintf(stderr, "Assertion failed: pDest != 0, file %s\n", __FILE__);
        std::abort();
    }
    pDest->au8Addr[0] = kMacOui[0];
    pDest->au8Addr[1] = kMacOui[1];
    pDest->au8Addr[2] = kMacOui[2];
    pDest->au8Addr[3] = 0;
    pDest->au8Addr[4] = 0;
    pDest->au8Addr[5] = 0;
    _ReadOTPBits();
    if (s_psi.bReadOTPBits) {
        // The serial is stored lowest byte first, hence the descending indexes: serial 0x123456
        // ends the address in 12 34 56.
        pDest->au8Addr[3] = s_psi.otpBits[2];
        pDest->au8Addr[4] = s_psi.otpBits[1];
        pDest->au8Addr[5] = s_psi.otpBits[0];
    }
    return pDest;
}

const char* GetPlatformAppName(void) { return program_invocation_short_name; }

const char* GetPlatformHardwareName(U32 productId)
{
    return productId == PRODUCT_ID_PANELIXK20 ? "PanelixK20" : "PanelixK10";
}

void SetPlatformExitCode(U32 exitCode)
{
    // The code is stored before the flag, so a thread that sees the exit request also finds its
    // code.
    s_exitCode = exitCode;
    s_bExitSignaled = TRUE;
}

BOOL IsPlatformExitSignaled(void) { return s_bExitSignaled.load(); }
U32 GetPlatformExitCode(void) { return s_exitCode.load(); }

void PlatformReboot(void)
{
    s_exitCode = 0;
    s_bRebootSignaled = TRUE;
}

BOOL IsPlatformRebootRequired(void) { return s_bRebootSignaled.load(); }

BOOL PlatformShutdownRegisterCallback(PLATFORMSHUTDOWNFUNC_T pFunc)
{
    // Only _PlatformInfoReset empties slots, so they fill from the front and slot order is
    // registration order. A function registered twice runs twice.
    for (auto& slot : s_shutdownFuncs) {
        if (slot == nullptr) {
            slot = pFunc;
            return TRUE;
        }
    }
    return FALSE;
}

void DoPlatformShutdownCallbacks(void)
{
    for (auto pFunc : s_shutdownFuncs) {
        if (pFunc != nullptr) pFunc();
    }
}

// ---- Watchdog: nothing to drive on this platform ---------------------------------
namespace {
const BOOL m_bWatchdogEnabled = FALSE;
const BOOL m_bWatchdogCausedReset = FALSE;
}  // namespace

void watchdog_init(void) {}
void watchdog_deinit(void) {}
void watchdog_set_timeout_seconds(U32 timeoutSeconds) { (void)timeoutSeconds; }
U32 watchdog_get_timeout_seconds(void) { return 0; }
void watchdog_enable(BOOL bEnable) { (void)bEnable; }
BOOL watchdog_is_enabled(void) { return m_bWatchdogEnabled; }
void watchdog_refresh(void) {}
BOOL watchdog_caused_last_reset(void) { return m_bWatchdogCausedReset; }

// ---- CRC-16 ----------------------------------------------------------------------------
namespace {
// Entry i is the CRC of the single byte i. For i = 1, seven shifts turn 0x0100 into 0x8000, and
// the eighth drops the top bit and XORs in 0x1021.
constexpr std::array<U16, 256> _makeCrcTable()
{
    std::array<U16, 256> t{};
    for (U32 i = 0; i < 256; ++i) {
        U16 crc = (U16)(i << 8);
        for (int b = 0; b < 8; ++b) crc = (U16)((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        t[i] = crc;
    }
    return t;
}
constexpr std::array<U16, 256> kCrcTable = _makeCrcTable();
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[255] == 0x1EF0, "CRC-16 table");
}  // namespace

U16 crc16(U16 startCrc, const void* pBuffer, U32 length)
{
    const U8* p = static_cast<const U8*>(pBuffer);
    U16 crc = startCrc;
    // The top CRC byte XOR the data byte picks the entry. Since crc is the whole state, a long
    // buffer can be handled in pieces by passing each result as the next startCrc.
    for (U32 i = 0; i < length; ++i) crc = (U16)(kCrcTable[((crc >> 8) ^ p[i]) & 0xFF] ^ (U16)(crc << 8));
    return crc;
}

U16 crc16_ccitt(const void* buf, U32 len) { return crc16(0, buf, len); }

void _PlatformInfoReset(void)
{
    // Must match the initial value of s_psi: with 0 instead of the unread mark, the boot loader
    // getter would return 0 without asking.
    s_psi = PSIPRIVDATA_T{kVersionBootloaderUnread, 0, 0, FALSE, {}, FALSE, {}};
    s_exitCode = 0;
    s_bExitSignaled = FALSE;
    s_bRebootSignaled = FALSE;
    s_shutdownFuncs.fill(nullptr);
}
