// The I/O board's reports: the decoder's dispatch on the letter, the digital
// inputs and the key switch, the analog values, the clock and the versions.
// Everything here runs on the "UART RX" thread.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "Platforms/K10/multithread.h"
#include "Platforms/host/host.h"
#include "Port/App/operating_mode.h"
#include "Port/System/database.h"
#include "Port/System/dbindex.h"
#include "app/iob_internal.h"
#include "app/iob_link.h"
#include "app/logger.h"

// Turns checked sentences from the I/O board into database entries, operating-mode changes, log
// lines and the system clock. IO_DecodeRx copies the text, chooses a decoder by the letter after
// "$" and finally records that letter, which releases a sender waiting in IO_SendCommandSafe; the
// decoded values are therefore stored before the sender goes on. Fields are read at fixed
// character positions, the first one at 3. The inputs, the key-switch state and the sender
// assignments are kept between sentences to detect changes, without a lock, which relies on a
// single decoding thread.
U16 s_IOBoardConvertedAnalogADCInputs[MAX_ANALOG_INPUTS];
U16 s_IOBoardRawAnalogADCInputs[MAX_ANALOG_INPUTS];
BOOL s_IOBoardDigitalInputs[MAX_DIGITAL_INPUTS];
U8 u8QAlarmsIndex = 0;

namespace {

// The inputs of the preceding report, compared with the new ones to find key presses and float
// changes.
BOOL sv_IOBoardPreviousDigitalInputs[MAX_DIGITAL_INPUTS];
// Starts as off, so the first report with the key on leads to manual start.
PANEL_SWITCH_STATES eSwitchState = eOFF;
// Assignments applied at the last update. 0 stands for none, because SenderEntry knows only 1 to
// 3.
U32 au32PreviousAssignments[2];

// A field with this value carries no measurement; it is still stored, but with a ttl of 0 instead
// of 255.
constexpr U32 kNoReading = 0xFFFF;

// Gives 1 for the characters "1" to "9" and 0 for anything else, including a position past the
// end.
U32 DigitAt(const char* pcText, U32 u32Len, U32 u32Pos)
{
    if (u32Pos >= u32Len)
        return 0;
    const char c = pcText[u32Pos];
    return (c >= '1' && c <= '9') ? 1 : 0;
}

// For callers that need no difference between an absent entry and one holding 0.
U32 StoredValue(DBINDEX eIndex)
{
    U32 value = 0;
    H_DATABASE_bFetchU32(eIndex, &value);
    return value;
}

// ---- Digital inputs and the key switch ------------------------------------------
void DecodeDigitalInputs(const char* pcText, U32 u32Len)
{
    // "$Q" and nine inputs of two characters make 20; "*" and two digits bring it to 23. The
    // longer form has a further "," and two digits in front of the "*", which makes 26. Other
    // lengths change nothing.
    if (u32Len != 23 && u32Len != 26)
        return;
    U16 mask = 0;
    // Input i stands at position 3 + 2 * i and sets bit i: with inputs 0 and 6 on, read at 3 and
    // 15, the mask is 0x41.
    for (U32 i = 0; i < MAX_DIGITAL_INPUTS; ++i) {
        s_IOBoardDigitalInputs[i] = DigitAt(pcText, u32Len, 3 + 2 * i) ? TRUE : FALSE;
        if (s_IOBoardDigitalInputs[i])
            mask = static_cast<U16>(mask | (1u << i));
    }
    H_DATABASE_vUpdateU16(IOB_GLOBAL_DIGITAL_INPUT, mask, NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(BUTTON_RPM_DN, s_IOBoardDigitalInputs[THR_DN_SW], NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(BUTTON_RPM_UP, s_IOBoardDigitalInputs[THR_UP_SW], NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(SWITCH_FLOAT1, s_IOBoardDigitalInputs[FLOAT_SW_1], NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(SWITCH_FLOAT2, s_IOBoardDigitalInputs[FLOAT_SW_2], NORMAL_PRIORITY, 255);

    // Logged only on a change. The remembered state starts at 0, so a float already on at the
    // first report is logged as ON.
    if (s_IOBoardDigitalInputs[FLOAT_SW_1] != sv_IOBoardPreviousDigitalInputs[FLOAT_SW_1])
        LOGGER("FLOAT1", 6, "%s", s_IOBoardDigitalInputs[FLOAT_SW_1] ? "Float switch (Fill) 1 ON"
                                                                       : "Float switch (Fill) 1 OFF");
    if (s_IOBoardDigitalInputs[FLOAT_SW_2] != sv_IOBoardPreviousDigitalInputs[FLOAT_SW_2])
        LOGGER("FLOAT2", 6, "%s", s_IOBoardDigitalInputs[FLOAT_SW_2] ? "Float switch (Empty) 2 ON"
                                                                       : "Float switch (Empty) 2 OFF");

    // True only in the report where the key goes from off to on, so holding it down switches the
    // mode once.
    const BOOL bAutostartPressed =
        s_IOBoardDigitalInputs[KEY_58_SW] && !sv_IOBoardPreviousDigitalInputs[KEY_58_SW] ? TRUE : FALSE;
    // Without this input the mode is off whatever the other key does, and it is set again with
    // each report.
    if (!s_IOBoardDigitalInputs[KEY_15_SW]) {
        eSwitchState = eOFF;
        h_OperratingMode_vSetOppMode(eOFF);
    } else {
        switch (eSwitchState) {
        case eMANUAL_START:
            if (bAutostartPressed) {
                eSwitchState = eAUTOSTART;
                h_OperratingMode_vSetOppMode(eAUTOSTART);
            }
            break;
        case eAUTOSTART:
            // The same key leads back, so successive presses alternate between manual start and
            // autostart.
            if (bAutostartPressed) {
                eSwitchState = eMANUAL_START;
                // Without a press, autostart also falls back to manual start when the stored mode
                // is 6, no timed run is left and the engine is not running.
                h_OperratingMode_vSetOppMode(eMANUAL_START);
            } else if (StoredValue(NV_AUTOSTART_MODE) == 6 && StoredValue(AS_TIMED_RUN_DURATION) == 0 &&
                       StoredValue(ENGINE_RUNNING) == 0) {
                eSwitchState = eMANUAL_START;
                h_OperratingMode_vSetOppMode(eMANUAL_START);
            }
            break;
        // Turning the key on always enters manual start first; a press of the autostart key in the
        // same report is not used.
        case eOFF:
        default:
            eSwitchState = eMANUAL_START;
            h_OperratingMode_vSetOppMode(eMANUAL_START);
            break;
        }
    }

    H_DATABASE_vUpdateU32(STARTER_CRANK_SW, s_IOBoardDigitalInputs[KEY_50_SW], NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(SWITCH_AUX1, s_IOBoardDigitalInputs[AUX_SW_1], NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(SWITCH_AUX2, s_IOBoardDigitalInputs[AUX_SW_2], NORMAL_PRIORITY, 255);

    U32 standby = 0;
    // Only the longer form carries the alarm index, at positions 21 and 22. It is skipped when the
    // standby entry cannot be fetched or is not 0.
    if (u32Len == 26 && H_DATABASE_bFetchU32(STANDBY_IN_PROGRESS, &standby) && standby == 0) {
        u8QAlarmsIndex = static_cast<U8>(IO_u32HexField(pcText, u32Len, 21, 2));
        // 0xFF marks all alarms as acknowledged and gets no reply. For any other index the
        // received sentence is sent back unchanged, with its own "*" and digits.
        if (u8QAlarmsIndex == 0xFF) {
            H_DATABASE_vUpdateU32(IOB_ACKNOWLEDGED_ALL_Q_ALARMS, 1, NORMAL_PRIORITY, 255);
        } else {
            IO_vSendQMirrorReply(pcText);
            H_DATABASE_vUpdateU32(IOB_ACKNOWLEDGED_ALL_Q_ALARMS, 0, NORMAL_PRIORITY, 255);
        }
    }
    // Has to stay last: the comparisons above need the previous report.
    memcpy(sv_IOBoardPreviousDigitalInputs, s_IOBoardDigitalInputs, sizeof(sv_IOBoardPreviousDigitalInputs));
}

// ---- Analog values ------------------------------------------------------------------
void ReadSixFields(const char* pcText, U32 u32Len, U16* pau16Out)
{
    // The six fields start at 3, 8, 13, 18, 23 and 28. A sentence that is too short leaves 0 in
    // the fields it lacks.
    for (U32 i = 0; i < MAX_ANALOG_INPUTS; ++i)
        pau16Out[i] = static_cast<U16>(IO_u32HexField(pcText, u32Len, 3 + 5 * i, 4));
}

// The entry returned for an unknown assignment is only a filler; callers must look at *pbValid
// before writing to it.
DBINDEX SenderEntry(U32 u32Assignment, BOOL* pbValid)
{
    *pbValid = TRUE;
    switch (u32Assignment) {
    case 1:
        return SENDER_OIL_RESISTANCE;
    case 2:
        return SENDER_FUEL_RESISTANCE;
    case 3:
        return SENDER_COOLANT_RESISTANCE;
    default:
        *pbValid = FALSE;
        return SENDER_OIL_RESISTANCE;
    }
}

void DecodeAnalogValues(const char* pcText, U32 u32Len)
{
    // Fills the array first, because IO_vUpdateResistiveSenders takes its readings from there and
    // not from the text.
    ReadSixFields(pcText, u32Len, s_IOBoardConvertedAnalogADCInputs);
    // For example, a field of 1260 is 12.60 V; divided by 5 it is stored as 252, and 252 times 50
    // mV is again 12.6 V.
    const U16 supply = s_IOBoardConvertedAnalogADCInputs[SS_MONITOR];
    H_DATABASE_vUpdateU16(VMON_VBAT_SUPPLY_mV, supply, NORMAL_PRIORITY, 255);
    // 10 mV units to the 50 mV units of the J1939 battery potential.
    H_DATABASE_vUpdateU32(db_0168_0158_ELEC_BAT_POTENTIAL, static_cast<U32>(supply) / 5, LOWEST_PRIORITY, 255);
    IO_vUpdateResistiveSenders();

    const U16 current = s_IOBoardConvertedAnalogADCInputs[SIGNAL_4_20MA];
    // A current of 0, which is also what a missing field gives, is stored with a ttl of 0.
    const U8 ttl = current == 0 ? 0 : 255;
    H_DATABASE_vUpdateU32(TRANS_1_CURRENT_uA, current, NORMAL_PRIORITY, ttl);
    // Scales 4000 to 20000 onto 0 to 1000, tenths of a percent: 12000 gives 1000 - 8000 * 1000 /
    // 16000 = 500, or 50.0 %. The clamp turns currents below 4000 into 0, so no negative number
    // reaches the conversion to U32.
    const float percent = fRemapValue(4000.0f, 20000.0f, 0.0f, 1000.0f, static_cast<float>(current), 1);
    H_DATABASE_vUpdateU32(TRANS_1_PERCENT_x10, static_cast<U32>(percent), NORMAL_PRIORITY, ttl);
}

// ---- Clock ----------------------------------------------------------------------------
void DecodeClock(const char* pcText, U32 u32Len)
{
    U32 f[7];
    // Seven fields of two digits at 3, 6 and so on up to 21, read as hexadecimal: "1E" is 30.
    for (U32 i = 0; i < 7; ++i)
        f[i] = IO_u32HexField(pcText, u32Len, 3 + 3 * i, 2);
    struct tm t;
    memset(&t, 0, sizeof(t));
    t.tm_sec = static_cast<int>(f[0]);
    t.tm_min = static_cast<int>(f[1]);
    t.tm_hour = static_cast<int>(f[2]);
    t.tm_wday = static_cast<int>(f[3]) - 1;
    t.tm_mday = static_cast<int>(f[4]);
    // struct tm counts months from 0 and years from 1900, while the board counts months from 1 and
    // years from 2000: a year field of "18" is 24 and becomes 124.
    t.tm_mon = static_cast<int>(f[5]) - 1;
    t.tm_year = static_cast<int>(f[6]) + 100;
    t.tm_isdst = 0;
    // Reads the fields as UTC whatever the time zone of the process. Fields out of range are
    // carried over into the next unit and not rejected; only a result of -1 ends the decoding.
    const time_t utc = timegm(&t);
    if (utc == static_cast<time_t>(-1))
        return;
    H_DATABASE_vUpdateU32(RTC_CURRENT_UTC_EPOCH, static_cast<U32>(utc), NORMAL_PRIORITY, 10);
    U32 hours = 0;
    U32 minutes = 0;
    time_t clock = utc;
    // Both offsets are needed. If either is missing, the local entry is left alone and the clock
    // is set to UTC.
    if (H_DATABASE_bFetchU32(NV_LOCAL_HOUR_OFFSET_p125, &hours) &&
        H_DATABASE_bFetchU32(NV_LOCAL_MINUTE_OFFSET_p125, &minutes)) {
        // The stored offsets are 125 too high so that negative ones fit an unsigned entry: 125 *
        // 3600 = 450000 and 125 * 60 = 7500. Hours 127 and minutes 155 thus add 7200 + 1800
        // seconds. The 64-bit signed type lets the offsets be negative.
        const S64 local = static_cast<S64>(utc) + (static_cast<S64>(hours) * 3600 - 450000) +
                          (static_cast<S64>(minutes) * 60 - 7500);
        H_DATABASE_vUpdateU32(RTC_CURRENT_LOCAL_EPOCH, static_cast<U32>(local), NORMAL_PRIORITY, 255);
        clock = static_cast<time_t>(local);
    }
    host_set_clock(clock);
}

// ---- Versions ---------------------------------------------------------------------------
void DecodeVersions(const char* pcText, U32 u32Len)
{
    dbgprintf("IOB| %s\n", pcText);
    U32 app = 0;
    U32 boot = 0;
    // The letter at position 3 tells which program is running, and with it the order of the
    // versions: after "b" the boot loader's comes first, after "m" the application's.
    const char mode = u32Len > 3 ? pcText[3] : 0;
    if (mode == 'b') {
        dbgprintf("IOB| in Bootloader\n");
        boot = IO_u32HexField(pcText, u32Len, 5, 2);
        app = IO_u32HexField(pcText, u32Len, 10, 2);
        H_DATABASE_vUpdateU32(IOB_IN_BOOTLOADER, 1, NORMAL_PRIORITY, 255);
        H_DATABASE_vUpdateU32(IOB_BOOTLOADER_VERSION_NUMBER, boot, NORMAL_PRIORITY, 255);
        H_DATABASE_vUpdateU32(IOB_APPLICATION_VERSION_NUMBER, app, NORMAL_PRIORITY, 255);
    } else if (mode == 'm') {
        dbgprintf("IOB| Application has started\n");
        app = IO_u32HexField(pcText, u32Len, 5, 2);
        boot = IO_u32HexField(pcText, u32Len, 10, 2);
        H_DATABASE_vUpdateU32(IOB_IN_BOOTLOADER, 0, NORMAL_PRIORITY, 255);
        H_DATABASE_vUpdateU32(IOB_APPLICATION_VERSION_NUMBER, app, NORMAL_PRIORITY, 255);
        H_DATABASE_vUpdateU32(IOB_BOOTLOADER_VERSION_NUMBER, boot, NORMAL_PRIORITY, 255);
    } else {
        dbgprintf("IOB| INVALID COMMAND\n");
    }
    // Read and stored for an unknown mode letter too; in that case the other two versions keep
    // their stored values and are printed as 0.
    const U32 hw = IO_u32HexField(pcText, u32Len, 15, 2);
    H_DATABASE_vUpdateU32(IOB_HARDWARE_VERSION_NUMBER, hw, NORMAL_PRIORITY, 255);
    dbgprintf("IOB| APP: 0x%02X BOOT: 0x%02X HW: 0x%02X\n", static_cast<unsigned>(app), static_cast<unsigned>(boot),
              static_cast<unsigned>(hw));
}

}  // namespace

// "1F*" read with four digits gives 0x1F. The result does not tell a missing field from a zero
// one. Eight digits are the most that fit the result; more would push out the leading ones.
U32 IO_u32HexField(const char* pcText, U32 u32Len, U32 u32Pos, U32 u32Digits)
{
    U32 value = 0;
    if (!pcText)
        return 0;
    for (U32 i = 0; i < u32Digits && u32Pos + i < u32Len; ++i) {
        const char c = pcText[u32Pos + i];
        U32 d;
        if (c >= '0' && c <= '9')
            d = static_cast<U32>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<U32>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<U32>(c - 'A' + 10);
        else
            break;
        value = value * 16 + d;
    }
    return value;
}

// Expects fLow not above fHigh; fRemapValue puts its limits in order before calling.
float fConstrainValue(float fLow, float fHigh, float fValue)
{
    if (fValue < fLow)
        return fLow;
    if (fValue > fHigh)
        return fHigh;
    return fValue;
}

float fRemapValue(float fInputStart, float fInputEnd, float fOutputStart, float fOutputEnd, float fValueToCheck,
                  U8 u8ConstrainCheck)
{
    // An empty input range would divide by zero. An empty output range gives 0 as well, not its
    // constant value.
    if (fInputStart == fInputEnd || fOutputStart == fOutputEnd)
        return 0.0f;
    if (u8ConstrainCheck) {
        // Ordering the limits lets the clamp also work for an input range that runs downwards.
        const float lo = fInputStart < fInputEnd ? fInputStart : fInputEnd;
        const float hi = fInputStart < fInputEnd ? fInputEnd : fInputStart;
        fValueToCheck = fConstrainValue(lo, hi, fValueToCheck);
    }
    // Measures back from the end of the range, so fInputEnd gives exactly fOutputEnd. Without the
    // clamp, values outside the input range are extrapolated.
    return fOutputEnd - (fInputEnd - fValueToCheck) * (fOutputEnd - fOutputStart) / (fInputEnd - fInputStart);
}

void IO_vUpdateResistiveSenders(void)
{
    static const DBINDEX rawEntries[2] = {RAW_SENDER_1_RESISTANCE_x10, RAW_SENDER_2_RESISTANCE_x10};
    static const DBINDEX assignments[2] = {NV_SENDER_1_ASSIGNMENT, NV_SENDER_2_ASSIGNMENT};
    static const IO_ANALOG_INPUTS inputs[2] = {RES_1_SIGNAL, RES_2_SIGNAL};
    for (U32 i = 0; i < 2; ++i) {
        const U32 field = s_IOBoardConvertedAnalogADCInputs[inputs[i]];
        // Written for both senders whatever their assignment. The product needs 32 bits: 65535 *
        // 10 does not fit a U16.
        H_DATABASE_vUpdateU32(rawEntries[i], field * 10, NORMAL_PRIORITY, field == kNoReading ? 0 : 255);
    }
    for (U32 i = 0; i < 2; ++i) {
        const U32 field = s_IOBoardConvertedAnalogADCInputs[inputs[i]];
        U32 assignment = 0;
        // An assignment that cannot be fetched counts as none, so only the raw entry is written.
        if (!H_DATABASE_bFetchU32(assignments[i], &assignment))
            assignment = 0;
        BOOL bValid = FALSE;
        const DBINDEX entry = SenderEntry(assignment, &bValid);
        if (bValid)
            H_DATABASE_vUpdateU16(entry, static_cast<U16>(field), NORMAL_PRIORITY, field == kNoReading ? 0 : 255);
        // When sender 1 changes from 1 to 2, the fuel entry gets its reading above and the oil
        // entry is written with a ttl of 0, so the old entry is not left with the longer one.
        if (assignment != au32PreviousAssignments[i]) {
            BOOL bPrevValid = FALSE;
            const DBINDEX previous = SenderEntry(au32PreviousAssignments[i], &bPrevValid);
            if (bPrevValid)
                H_DATABASE_vUpdateU16(previous, static_cast<U16>(field), NORMAL_PRIORITY, 0);
        }
        au32PreviousAssignments[i] = assignment;
    }
}

BOOL IO_vSendQMirrorReply(const char* pcString)
{
    // The text is already framed, so IO_Send fits. Waiting for an acknowledgement would not work
    // here, because this thread is the one that records them.
    return IO_Send(pcString);
}

// Clears only the memory kept here; database entries and the operating mode stay as they are, and
// the next report is compared with all inputs off.
void IO_vResetReportState(void)
{
    memset(s_IOBoardDigitalInputs, 0, sizeof(s_IOBoardDigitalInputs));
    memset(sv_IOBoardPreviousDigitalInputs, 0, sizeof(sv_IOBoardPreviousDigitalInputs));
    memset(s_IOBoardConvertedAnalogADCInputs, 0, sizeof(s_IOBoardConvertedAnalogADCInputs));
    memset(s_IOBoardRawAnalogADCInputs, 0, sizeof(s_IOBoardRawAnalogADCInputs));
    memset(au32PreviousAssignments, 0, sizeof(au32PreviousAssignments));
    eSwitchState = eOFF;
    u8QAlarmsIndex = 0;
}

void IO_DecodeRx(const char* pcRXMessage, U32 u32length)
{
    if (!pcRXMessage)
        return;
    char text[UART_SLOT_SIZE + 1];
    U32 len = static_cast<U32>(strnlen(pcRXMessage, UART_SLOT_SIZE));
    // The shorter of the given length and the actual text counts, up to 120 characters, so the
    // decoders get a terminated copy that matches len.
    if (u32length < len)
        len = u32length;
    memcpy(text, pcRXMessage, len);
    text[len] = 0;
    if (len < 2)
        return;
    // Compared with case: "j" carries the converted values and "J" the raw ones, while "Q" and "q"
    // share a decoder.
    const char letter = text[1];
    switch (letter) {
    case 'Q':
    case 'q':
        DecodeDigitalInputs(text, len);
        break;
    case 'j':
        DecodeAnalogValues(text, len);
        break;
    case 'J':
        ReadSixFields(text, len, s_IOBoardRawAnalogADCInputs);
        break;
    case 'B':
        DecodeClock(text, len);
        break;
    case 'W':
        DecodeVersions(text, len);
        break;
    case 'C':
        IO_vDecodeSleepState(IO_u32HexField(text, len, 3, 1), IO_u32HexField(text, len, 5, 2));
        break;
    case 'D':
        dbgprintf("IOB alarm| %s\n", text);
        break;
    case 'm':
        // Leaves without recording the letter, so such a short reply does not count as an
        // acknowledgement.
        if (len < 10)
            return;
        for (U32 i = 0; i < MAX_DIGITAL_INPUTS; ++i) {
            const U32 pos = 3 + 2 * i;
            const int digit = pos < len && text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : 0;
            dbgprintf("input %u: %i\n\n", static_cast<unsigned>(i), digit);
        }
        break;
    case 'p':
        dbgprintf("\33[33mu16IOBLongesetElapsedTimeoutWindow: %u\33[0m\n\r",
                  static_cast<unsigned>(IO_u32HexField(text, len, 3, 4)));
        break;
    default:
        // "T" and "f" belong to the autostart-sleep configuration; every
        // other letter is only recorded as the acknowledgement.
        break;
    }
    // Reached even when a decoder ignored the sentence, for instance a "Q" of the wrong length:
    // the letter alone is the acknowledgement.
    IO_bCOM_vUpdateLastCommandRX(letter);
}
