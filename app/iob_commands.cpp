// The I/O board's commands: the outputs sentence and its rule with the
// standby-lamp patterns, the sleep cycle and sleep state, the board's clock
// (set and wake alarm), the input requests and the standby steps.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>

#include "Platforms/K10/multithread.h"
#include "Platforms/host/host.h"
#include "Port/System/database.h"
#include "Port/System/dbindex.h"
#include "app/iob_internal.h"
#include "app/iob_link.h"
#include "app/t_leddriver.h"

namespace {

// Formats the short text sentences sent to the I/O board and keeps the state they need between
// calls. The outputs function gathers values from the database, compares them with the previous
// evaluation and sends on a change, on a timer or when forced. The sleep state is a request and
// reply pair: the request invalidates the stored state, the decoder fills it in, and the getter
// returns whatever is there. The shared values are atomics. The standby steps at the end work
// apart from the sentences, through shell commands and device files.
std::atomic<IOB_SLEEP_STATE> s_eIOBSleepState{eIOB_STATE_INVALID};

// The outputs rule's memory: the values last evaluated and the time of the
// last timed send. Run by "IOB COM" and, forced, by the operating-mode task.
std::array<std::atomic<U32>, MAX_DIGITAL_OUTPUTS> au32PreviousDigitalOut{};
std::atomic<U32> u32TimeStamp{0};
// Position in the flash pattern, carried from one evaluation of the outputs to the next. Forced
// evaluations advance it too, so the visible flash rate follows how often
// IO_bSendDigitalOutCommand runs.
std::atomic<U8> s_u8GreenPulse{0};

// One entry is consumed per evaluation: the slow pattern is four on and four off, the fast one two
// and two, and power save is on for one in seven.
constexpr std::array<U8, LED_FLASH_SLOW_STEPS> abFlashSlow = {1, 1, 1, 1, 0, 0, 0, 0};
constexpr std::array<U8, LED_FLASH_FAST_STEPS> abFlashFast = {1, 1, 0, 0};
constexpr std::array<U8, LED_POWER_SAVE_STEPS> abPowerSaveFlash = {1, 0, 0, 0, 0, 0, 0};

constexpr U32 kOutputsPeriodMs = 250;

// Reduces a stored value to 0 or 1. A value that cannot be fetched counts as 0, so the output is
// then commanded off.
U32 FetchOutput(DBINDEX eIndex)
{
    U32 value = 0;
    if (!H_DATABASE_bFetchU32(eIndex, &value))
        return 0;
    return value != 0 ? 1 : 0;
}

// Returns the entry at the current step and stores the following one, wrapping at N. If the slow
// pattern left step 6 and the four-entry fast pattern takes over, 6 % 4 = 2 reads 0 and step 3 is
// stored.
template <size_t N>
BOOL PatternStep(const std::array<U8, N>& pattern, U8* pu8Step)
{
    // The step is shared with the longer patterns: bring it within this one
    // before it indexes the table.
    const U8 step = static_cast<U8>(*pu8Step % N);
    const BOOL bOn = pattern[step] ? TRUE : FALSE;
    *pu8Step = static_cast<U8>((step + 1) % N);
    return bOn;
}

}  // namespace

// Only the flashing modes move the step; fixed on, off, an unknown mode or a failed fetch leave it
// where it was. A null step pointer gives FALSE even for LED_ON.
BOOL H_LEDDRIVER_bFetchLEDStatus(DBINDEX eIndex, U8* pu8Step)
{
    U32 mode = LED_OFF;
    if (!pu8Step || !H_DATABASE_bFetchU32(eIndex, &mode))
        return FALSE;
    switch (mode) {
    case LED_ON:
        return TRUE;
    case LED_FLASH_SLOW:
        return PatternStep(abFlashSlow, pu8Step);
    case LED_FLASH_FAST:
        return PatternStep(abFlashFast, pu8Step);
    case LED_POWER_SAVE_FLASH:
        return PatternStep(abPowerSaveFlash, pu8Step);
    default:
        return FALSE;
    }
}

BOOL IO_bSendDigitalOutCommand(BOOL bOverride)
{
    U32 values[MAX_DIGITAL_OUTPUTS];
    values[AUX_RLA_ENABLE] = FetchOutput(AUX_OUTPUT_1);
    values[ALARM_OUT_ENABLE] = FetchOutput(ALARM_BUZZER);
    values[ECU_PWR_ENABLE] = FetchOutput(ECU_PWR_STATUS);
    values[ALT_EX_ENABLE] = FetchOutput(STARTER_PWR_STATUS);
    U32 eepromError = 0;
    // The override comes before the comparison below, so raising or clearing the error counts as a
    // change if it alters an output, and goes out at once.
    if (H_DATABASE_bFetchU32(EEPROM_ERROR_ACTIVE, &eepromError) && eepromError == 1) {
        values[ECU_PWR_ENABLE] = 0;
        values[ALT_EX_ENABLE] = 0;
    }
    U8 step = s_u8GreenPulse.load();
    values[STBY_LED_ENABLE] = H_LEDDRIVER_bFetchLEDStatus(AUTO_START_LED_STATUS, &step) ? 1 : 0;
    s_u8GreenPulse.store(step);

    // The loop does not stop at the first difference, because the remembered values must be
    // replaced for the whole set; otherwise a second change would be reported again on the next
    // call.
    BOOL bChanged = FALSE;
    for (U32 i = 0; i < MAX_DIGITAL_OUTPUTS; ++i) {
        if (au32PreviousDigitalOut[i].load() != values[i])
            bChanged = TRUE;
        au32PreviousDigitalOut[i].store(values[i]);
    }
    BOOL bTimed = FALSE;
    const U32 now = get_uptime_milliseconds();
    // The unsigned difference stays right when the millisecond counter wraps: a stamp of
    // 0xFFFFFFF0 and a time of 0x100 give 0x110, or 272 ms, which is over the period. The stamp
    // moves only here, so a send caused by a change does not postpone the timed one.
    if (now - u32TimeStamp.load() > kOutputsPeriodMs) {
        u32TimeStamp.store(now);
        bTimed = TRUE;
    }
    if (bChanged || bTimed || bOverride) {
        char body[32];
        // The fields go out in the numeric order of the output indexes, so renumbering those
        // indexes changes the meaning of the sentence.
        snprintf(body, sizeof(body), "H,%1u,%1u,%1u,%1u,%1u", static_cast<unsigned>(values[0]),
                 static_cast<unsigned>(values[1]), static_cast<unsigned>(values[2]),
                 static_cast<unsigned>(values[3]), static_cast<unsigned>(values[4]));
        IO_SendCommand(body);
    }
    // Reports whether the change or timer rule fired. A send caused by bOverride alone returns
    // FALSE.
    return bChanged || bTimed ? TRUE : FALSE;
}

// With the time stamp at 0, the next evaluation sends as a timed one once the uptime is past 250
// ms, even if the outputs are all 0.
void IO_vResetCommandState(void)
{
    for (auto& v : au32PreviousDigitalOut)
        v.store(0);
    u32TimeStamp.store(0);
    s_u8GreenPulse.store(0);
    s_eIOBSleepState.store(eIOB_STATE_INVALID);
}

U8 IO_u8GetGreenPulse(void)
{
    return s_u8GreenPulse.load();
}

// ---- Sleep cycle and sleep state --------------------------------------------------
U8 IO_u8SleepCycleCode(U16 u16CycleTime_ms, BOOL* pbTooLarge)
{
    if (pbTooLarge)
        *pbTooLarge = FALSE;
    // This value must be tested before the range check, which would otherwise turn it into 0xFE
    // and flag it as too large.
    if (u16CycleTime_ms == 0xFFFF)
        return 0xFF;
    // The largest cycle that fits is 8128 ms, since 8128 / 32 = 254 = 0xFE. Anything longer is
    // held at that code, as 0xFF is taken by the special value above.
    if (u16CycleTime_ms >= 8129) {
        if (pbTooLarge)
            *pbTooLarge = TRUE;
        return 0xFE;
    }
    // One unit is 32 ms and the remainder is dropped: 1000 ms gives 31, which stands for 992 ms.
    // Below 32 ms the code is 0, which IO_vDecodeSleepState reads as no sleep.
    return static_cast<U8>(u16CycleTime_ms >> 5);
}

BOOL IO_SetSleepModeCycleTime(U16 u16CycleTime_ms)
{
    BOOL bTooLarge = FALSE;
    const U8 code = IO_u8SleepCycleCode(u16CycleTime_ms, &bTooLarge);
    // An oversized cycle is only logged; the held code 0xFE is still sent.
    if (bTooLarge)
        dbgprintf("IOB| %u ms cycle time too large\n", static_cast<unsigned>(u16CycleTime_ms));
    char body[8];
    snprintf(body, sizeof(body), "s,%02X", code);
    return IO_SendCommandSafe(body, 5, 50);
}

BOOL IO_vSetSleepCycleFirstAlarmDelay(U32 u32Delay_ms)
{
    char body[16];
    snprintf(body, sizeof(body), "i,%04X", static_cast<unsigned>(u32Delay_ms));
    return IO_SendCommand(body);
}

BOOL IO_vRequestIOBSleepState(void)
{
    // Invalidated before the request goes out, so that a quick reply is not overwritten and a
    // reader sees INVALID until the reply is decoded.
    s_eIOBSleepState.store(eIOB_STATE_INVALID);
    return IO_SendCommand("C");
}

IOB_SLEEP_STATE IO_eGetSleepState(void)
{
    return s_eIOBSleepState.load();
}

// The "C" reply: the board's autostart flag and its sleep-cycle code.
void IO_vDecodeSleepState(U32 u32AutostartFlag, U32 u32Code)
{
    const unsigned autostart = u32AutostartFlag != 0 ? 1u : 0u;
    if (u32Code == 0) {
        s_eIOBSleepState.store(eIOB_STATE_NO_SLEEP);
        dbgprintf("IOB| Autostart:%u Sleep-Cycle: OFF\n", autostart);
    } else if (u32Code == 0xFF) {
        s_eIOBSleepState.store(eIOB_STATE_SLEEP_UNTIL_RX);
        dbgprintf("IOB| Autostart:%u Sleep-Cycle: SLEEP UNTIL RX\n", autostart);
    } else {
        // Any other code is a cycle length, turned back by the inverse of the shift: 31 * 32 = 992
        // ms.
        s_eIOBSleepState.store(eIOB_STATE_SLEEP_CYCLE);
        dbgprintf("IOB| Autostart:%u Sleep-Cycle: ON, %u ms\n", autostart, static_cast<unsigned>(u32Code * 32));
    }
}

// ---- Clock --------------------------------------------------------------------------
BOOL IO_UpdateRTCTime(struct tm* pTime, long* pliGMTSecondOffset)
{
    if (!pTime)
        return FALSE;
    // The offset is only stored in the caller's structure; the fields sent below are not shifted
    // by it.
    if (pliGMTSecondOffset)
        pTime->tm_gmtoff = *pliGMTSecondOffset;
    const unsigned sec = static_cast<unsigned>(pTime->tm_sec) & 0xFF;
    const unsigned min = static_cast<unsigned>(pTime->tm_min) & 0xFF;
    const unsigned hour = static_cast<unsigned>(pTime->tm_hour) & 0xFF;
    const unsigned wday = static_cast<unsigned>(pTime->tm_wday + 1) & 0xFF;
    const unsigned mday = static_cast<unsigned>(pTime->tm_mday) & 0xFF;
    const unsigned mon = static_cast<unsigned>(pTime->tm_mon + 1) & 0xFF;
    // struct tm counts years from 1900, months from 0 and weekdays from Sunday as 0. The sentence
    // carries years from 2000 and the other two from 1, so tm_year 124 becomes 24 and is sent as
    // hexadecimal 18.
    const unsigned year = static_cast<unsigned>(pTime->tm_year - 100) & 0xFF;
    dbgprintf("A,sec:%u, min:%u, hr:%u, dWeek:%u, dMonth: %u, month: %u, year: %u\n", sec, min, hour, wday, mday, mon,
              year);
    char body[40];
    snprintf(body, sizeof(body), "A,%02X,%02X,%02X,%02X,%02X,%02X,%02X", sec, min, hour, wday, mday, mon, year);
    return IO_SendCommand(body);
}

BOOL IO_vConfigureRTCAlarm(U32 u32AlarmTimeEpoch)
{
    S64 utc = static_cast<S64>(u32AlarmTimeEpoch);
    U32 hours = 0;
    U32 minutes = 0;
    if (H_DATABASE_bFetchU32(NV_LOCAL_HOUR_OFFSET_p125, &hours) &&
        H_DATABASE_bFetchU32(NV_LOCAL_MINUTE_OFFSET_p125, &minutes)) {
        // Both offsets are stored with 125 added: 450000 is 125 * 3600 and 7500 is 125 * 60. A
        // stored hour of 120 means -5, so 432000 - 450000 = -18000 is subtracted and the time
        // moves five hours later. If either offset cannot be fetched, the alarm time is taken as
        // it is.
        utc -= static_cast<S64>(hours) * 3600 - 450000;
        utc -= static_cast<S64>(minutes) * 60 - 7500;
    }
    const time_t t = static_cast<time_t>(utc);
    struct tm tmUtc;
    if (!gmtime_r(&t, &tmUtc))
        return FALSE;
    char body[40];
    snprintf(body, sizeof(body), "d,%01X,%02X,%02X,%02X,%02X,%02X,%02X", 1u, static_cast<unsigned>(tmUtc.tm_sec),
             static_cast<unsigned>(tmUtc.tm_min), static_cast<unsigned>(tmUtc.tm_hour),
             static_cast<unsigned>(tmUtc.tm_wday + 1), static_cast<unsigned>(tmUtc.tm_mday),
             static_cast<unsigned>(tmUtc.tm_mon + 1));
    return IO_SendCommand(body);
}

void IO_vRequestRTCTime(void)
{
    // Sends nothing itself; it only raises the flag.
    s_bRequestRTCTime.store(TRUE);
}

// ---- Input requests -------------------------------------------------------------------
BOOL IO_vRequestDigitalInputState(void)
{
    return IO_SendCommand("Q");
}

BOOL IO_vRequestAnalogInputState(void)
{
    return IO_SendCommand("j");
}

BOOL IO_vRequestRawAnalogInputState(void)
{
    // Differs from the plain analog request only in the case of the letter.
    return IO_SendCommand("J");
}

// ---- Device standby steps --------------------------------------------------------------
namespace {

const char kSerialWakeupScript[] =
    "#/bin/bash \necho enabled > "
    "/sys/devices/soc0/80000000.apb/80040000.apbx/8006e000.serial/tty/ttySP2/power/wakeup \n";
const char kKeyEdgesScript[] =
    "#/bin/bash \necho falling > /sys/class/gpio/gpio68/edge \necho falling > /sys/class/gpio/gpio69/edge \necho "
    "falling > /sys/class/gpio/gpio71/edge \necho falling > /sys/class/gpio/gpio99/edge \necho falling > "
    "/sys/class/gpio/gpio70/edge \n";

}  // namespace

void vPrepareSystemStandby(void)
{
    // A serial port can wake the system only once its wakeup attribute is enabled, so this has to
    // run before vEnterSystemStandby.
    host_run(kSerialWakeupScript);
    U32 mode = 0;
    H_DATABASE_bFetchU32(OPERATING_MODE, &mode);
    if (mode == 4) {
        dbgprintf("\33[36mvPanelKeysWakeupIRQDisable\n\33[0m");
        // Shutting down: the key switch wakes the device through the board's
        // wake-up inputs; the key lines keep their falling edges.
        host_run(kKeyEdgesScript);
    } else {
        dbgprintf("\033[36mvPanelKeysWakeupIRQEnable\n\033[0m");
        host_run(kKeyEdgesScript);
    }
}

void vEnterSystemStandby(void)
{
    host_run("echo 0 > /sys/class/pwm/pwmchip0/pwm4/duty_cycle");
    ThreadSleepCurrent(500);
    // The kernel suspends during this write, which completes only after the system has resumed.
    host_run("echo standby > /sys/power/state");
}

// Returns 0 or an errno value, not the number of bytes read. No terminating zero is added, so a
// caller wanting text must provide for it.
int iReadDeviceFile(const char* path, char* buf, U32 bufSize)
{
    if (!path || !buf)
        return EINVAL;
    const std::string real = host_path(path);
    const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because the logging call may change errno.
        const int err = errno;
        dbgprintf("open: %s\n", strerror(err));
        return err;
    }
    int result = 0;
    if (read(fd, buf, bufSize) < 0)
        result = errno;
    close(fd);
    return result;
}

// The file must already exist, as the open does not create it. The terminating zero of the text is
// not written.
int iWriteToDeviceFile(const char* path, const char* text)
{
    if (!path || !text)
        return EINVAL;
    const std::string real = host_path(path);
    const int fd = open(real.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        dbgprintf("open: %s\n", strerror(err));
        return err;
    }
    int result = 0;
    const size_t len = strlen(text);
    // A partial write counts as a failure and is not continued. EIO replaces an errno of 0, so
    // this branch cannot return success.
    if (write(fd, text, len) != static_cast<ssize_t>(len)) {
        result = errno != 0 ? errno : EIO;
        dbgprintf("write: %s\n", strerror(result));
    }
    close(fd);
    return result;
}
