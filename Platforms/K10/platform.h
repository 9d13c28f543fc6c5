// Platform information (which panel this is, versions, memory, identity),
// the process-wide exit and reboot flags with the shutdown callbacks, and
// the CRC-16 routines of the platform library.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "Platforms/K10/watchdog_drv.h"

// ---- Platform description ------------------------------------------------------
#define PLATFORM_PANELIXK10 0x00000000u
#define PLATFORM_PANELIXK20 0x00000100u
#define PLATFORM_UNKNOWN 0xFFFFFFFFu

// Product ids of the identity file.
#define PRODUCT_ID_PANELIXK10 0u
#define PRODUCT_ID_PANELIXK20 256u

typedef struct
{
    U32 platform;
    BOOL has_touch;
    U32 number_of_keys;
    U32 screen_width;
    U32 screen_height;
    U8 analog_inputs;
    U8 digital_inputs;
    U8 digital_outputs;
    U8 can_ports;
} PLATFORMINFO_T;

// The identity: 16 bytes, four little-endian words (serial, product id,
// user word 1, user word 2).
#define PLATFORM_OTP_FILE "/sys/uid/otp/id.bin"
#define PLATFORM_OTP_BYTES 16u
#define PLATFORM_VERSION_FILE "/etc/VERSION"
#define PLATFORM_BOOTENV_COMMAND "/usr/sbin/fw_printenv -n version"

U32 GetPlatformProductId(void);      // word 1; 0 when unread
U32 GetPlatformProductSerial(void);  // word 0; 0 when unread
U32 GetPlatformOTPUser1(void);       // word 2; 0 when unread
U32 GetPlatformOTPUser2(void);       // word 3; 0 when unread

// Fills the description of the product on the first call; copies it to
// pInfo when pInfo is not null.
void GetPlatformInfo(PLATFORMINFO_T* pInfo);
BOOL PlatformHasTouch(void);
U32 PlatformHowManyKeys(void);

// Boot loader version: the number after the first "_" of the boot
// environment's "version" (1 when there is none); read once.
U32 GetPlatformBootloaderVersion(void);
// Kernel version: the number after the last "-" of the kernel release; 0
// when there is none (tried again at the next call).
U32 GetPlatformOSVersion(void);
// Root file-system version: the number at the start of /etc/VERSION; 0 when
// unreadable (tried again at the next call).
U32 GetPlatformRootFSVersion(void);

// Total and free RAM in bytes; TRUE on success (both 0 and FALSE otherwise).
BOOL GetPlatformMemoryUsage(U64* pTotalMem, U64* pFreeMem);

#define ETHERNETMACADDR_LEN 6
typedef struct
{
    U8 au8Addr[ETHERNETMACADDR_LEN];
} ETHERNETMACADDR_T;
// The default address with the low three bytes of the serial number (most
// significant first) when the identity was read. A null pDest stops the
// program.
ETHERNETMACADDR_T* GetPlatformEthernetMACAddress(ETHERNETMACADDR_T* pDest);

// The process's short program name.
const char* GetPlatformAppName(void);

// The hardware name shown at start-up: "PanelixK20" for product id 256,
// "PanelixK10" for any other.
const char* GetPlatformHardwareName(U32 productId);

// ---- Exit and reboot ---------------------------------------------------------------
void SetPlatformExitCode(U32 exitCode);  // also signals the exit request
BOOL IsPlatformExitSignaled(void);
U32 GetPlatformExitCode(void);
void PlatformReboot(void);  // exit code 0 and the reboot request
BOOL IsPlatformRebootRequired(void);

// ---- Shutdown callbacks ---------------------------------------------------------------
#define MAX_PLATFORM_SHUTDOWN_FUNCS 20
typedef void (*PLATFORMSHUTDOWNFUNC_T)(void);
// Puts pFunc in the first empty slot; FALSE when all are taken.
BOOL PlatformShutdownRegisterCallback(PLATFORMSHUTDOWNFUNC_T pFunc);
// Calls every registered callback in the order of registration.
void DoPlatformShutdownCallbacks(void);

// ---- CRC-16 (polynomial 0x1021, MSB first, no reflection, no final XOR) ------------
U16 crc16(U16 startCrc, const void* pBuffer, U32 length);
U16 crc16_ccitt(const void* buf, U32 len);  // crc16 from 0 (CRC-16/XMODEM)

// Forgets every cached fact, flag and callback (a fresh process); for tests.
void _PlatformInfoReset(void);
