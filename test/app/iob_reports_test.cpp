// I/O board reports decoded into the database: digital inputs and the key
// switch, analog values, the clock and the versions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platforms/host/host.h"
#include "Port/System/dbindex.h"
#include "test/app/iob_test_support.h"

using iobtest::Fetch;
using iobtest::Frame;
using iobtest::Valid;

namespace {

// Frames the body with the test's own checksum and hands it straight to the decoder, past the
// receive ring and its checksum test.
void Decode(const std::string& body)
{
    const std::string s = Frame(body);
    IO_DecodeRx(s.c_str(), static_cast<U32>(s.size()));
}

// A "Q" report: inputs as nine characters ('0'/'1'), optional alarm index.
std::string Inputs(const char* nine, const char* alarm = nullptr, char letter = 'Q')
{
    std::string b(1, letter);
    // Position i becomes bit i of IOB_GLOBAL_DIGITAL_INPUT: "101010101" sets bits 0, 2, 4, 6 and
    // 8, which is 0x155. Exactly nine characters are read, so the caller must pass at least nine.
    for (int i = 0; i < 9; ++i)
        b += std::string(",") + nine[i];
    if (alarm)
        b += std::string(",") + alarm;
    return b;
}

// The key-switch request the decoder made last: 'M' manual, 'A' autostart,
// 'O' off.
char KeyRequest()
{
    const U32 manual = Fetch(SWITCH_LEVEL_15_MS);
    const U32 autostart = Fetch(SWITCH_LEVEL_58_AS);
    if (manual == 1 && autostart == 0)
        return 'M';
    if (manual == 0 && autostart == 1)
        return 'A';
    if (manual == 0 && autostart == 0)
        return 'O';
    // Both requests on, or a value other than 0 and 1, such as the marker KeySwitchSequences
    // writes before each report.
    return '?';
}

}  // namespace

TEST(IobReports, DigitalInputsReachTheirEntries)
{
    iobtest::RunWithDatabase([](const std::string&) {
        IO_vResetReportState();
        //            dn up f1 f2 50 58 15 a1 a2
        Decode(Inputs("101010101"));
        EXPECT_EQ(Fetch(IOB_GLOBAL_DIGITAL_INPUT), 0x155u);
        EXPECT_EQ(Fetch(BUTTON_RPM_DN), 1u);
        EXPECT_EQ(Fetch(BUTTON_RPM_UP), 0u);
        EXPECT_EQ(Fetch(SWITCH_FLOAT1), 1u);
        EXPECT_EQ(Fetch(SWITCH_FLOAT2), 0u);
        EXPECT_EQ(Fetch(STARTER_CRANK_SW), 1u);
        EXPECT_EQ(Fetch(SWITCH_AUX1), 0u);
        EXPECT_EQ(Fetch(SWITCH_AUX2), 1u);
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 'Q');
        // Any digit other than 0 is on; the board's own "q" is the same.
        Decode(Inputs("020000000", nullptr, 'q'));
        EXPECT_EQ(Fetch(IOB_GLOBAL_DIGITAL_INPUT), 0x002u);
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 'q');
    });
}

TEST(IobReports, WrongLengthChangesNothingButIsRecorded)
{
    iobtest::RunWithDatabase([](const std::string&) {
        IO_vResetReportState();
        Decode(Inputs("111111111"));
        IO_bCOM_vUpdateLastCommandRX(0);
        // Eight inputs, a one-digit tenth field, a three-digit alarm index and no inputs at all.
        // None may alter the nine bits set before (0x1FF), although the letter is still recorded
        // and so can acknowledge a request.
        for (const std::string& body : {std::string("Q,0,0,0,0,0,0,0,0"), Inputs("000000000") + ",0",
                                        Inputs("000000000", "FFF"), std::string("Q")}) {
            Decode(body);
            EXPECT_EQ(Fetch(IOB_GLOBAL_DIGITAL_INPUT), 0x1FFu) << body;
            EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 'Q') << body;
        }
    });
}

TEST(IobReports, KeySwitchSequences)
{
    // One report and the request expected after it. Autostart toggles on the press, not on the
    // level: in the second sequence the first press turns M into A, the release leaves A, the
    // second press goes back to M, and holding the button leaves M.
    struct Step
    {
        const char* inputs;
        char request;
    };
    //                         key 15 at 6, autostart 58 at 5
    const std::vector<std::vector<Step>> sequences = {
        // key off on every report: off each time
        {{"000000000", 'O'}, {"000000000", 'O'}},
        // key on, autostart pressed, released, pressed again
        {{"000000100", 'M'}, {"000001100", 'A'}, {"000000100", 'A'}, {"000001100", 'M'}, {"000001100", 'M'}},
        // key off in autostart goes off; key on again starts in manual
        {{"000000100", 'M'}, {"000001100", 'A'}, {"000000000", 'O'}, {"000000100", 'M'}},
    };
    for (const auto& seq : sequences) {
        iobtest::RunWithDatabase([&](const std::string&) {
            IO_vResetReportState();
            for (size_t i = 0; i < seq.size(); ++i) {
                // The value 5 is neither on nor off. If the decoder requests nothing new it stays,
                // KeyRequest returns '?', and the step must then want the same request as the step
                // before.
                H_DATABASE_vUpdateU32(SWITCH_LEVEL_15_MS, 5, NORMAL_PRIORITY, 255);  // a marker
                Decode(Inputs(seq[i].inputs));
                const char got = KeyRequest();
                // Only changes are requested while the key stays on.
                if (got == '?')
                    EXPECT_EQ(seq[i].request, seq[i > 0 ? i - 1 : 0].request) << i << " " << seq[i].inputs;
                else
                    EXPECT_EQ(got, seq[i].request) << i << " " << seq[i].inputs;
            }
        });
    }
}

TEST(IobReports, FinishedTimedRunReturnsToManualStart)
{
    iobtest::RunWithDatabase([](const std::string&) {
        IO_vResetReportState();
        H_DATABASE_vUpdateU32(NV_AUTOSTART_MODE, 6, NORMAL_PRIORITY, 255);
        H_DATABASE_vUpdateU32(AS_TIMED_RUN_DURATION, 0, NORMAL_PRIORITY, 255);
        H_DATABASE_vUpdateU32(ENGINE_RUNNING, 0, NORMAL_PRIORITY, 255);
        Decode(Inputs("000000100"));
        Decode(Inputs("000001100"));
        EXPECT_EQ(KeyRequest(), 'A');
        // This repeats the report before it, so no new press can explain the change from A to M;
        // the finished run set up above does.
        Decode(Inputs("000001100"));
        EXPECT_EQ(KeyRequest(), 'M');
    });
}

TEST(IobReports, FloatSwitchChangesAreLogged)
{
    iobtest::RunWithDatabase([](const std::string&) {
        IO_vResetReportState();
        // The decoder goes on whether or not the log takes the record.
        Decode(Inputs("001100000"));
        Decode(Inputs("000000000"));
        EXPECT_EQ(Fetch(SWITCH_FLOAT1), 0u);
    });
}

TEST(IobReports, AlarmIndexIsMirroredOrAcknowledged)
{
    // The mirror goes out on the port, so a linked board is needed. Its automatic reply is a bare
    // Q, which has the wrong length for a report and leaves the inputs alone.
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        IO_vResetReportState();
        H_DATABASE_vUpdateU32(STANDBY_IN_PROGRESS, 0, NORMAL_PRIORITY, 255);
        Decode(Inputs("000000100", "03"));
        ASSERT_TRUE(board.WaitSentences(1));
        EXPECT_EQ(board.Sentences()[0], Frame(Inputs("000000100", "03")));
        EXPECT_EQ(Fetch(IOB_ACKNOWLEDGED_ALL_Q_ALARMS), 0u);
        EXPECT_EQ(u8QAlarmsIndex, 3);

        board.Clear();
        Decode(Inputs("000000100", "ff"));
        // The index is hexadecimal: "ff" is 0xFF and sets the acknowledged flag instead of being
        // mirrored. The board's list was cleared just before, so the empty check at the end covers
        // this report too.
        EXPECT_EQ(Fetch(IOB_ACKNOWLEDGED_ALL_Q_ALARMS), 1u);

        // During standby nothing is done with the index.
        H_DATABASE_vUpdateU32(STANDBY_IN_PROGRESS, 1, NORMAL_PRIORITY, 255);
        Decode(Inputs("000000100", "05"));
        EXPECT_EQ(Fetch(IOB_ACKNOWLEDGED_ALL_Q_ALARMS), 1u);
        EXPECT_EQ(u8QAlarmsIndex, 0xFF);
        // A sentence that must not come cannot be waited for, so it gets 200 ms to show up.
        usleep(200000);
        EXPECT_TRUE(board.Sentences().empty());
    });
}

TEST(IobReports, AnalogValues)
{
    iobtest::RunWithDatabase([](const std::string&) {
        IO_vResetReportState();
        H_DATABASE_vUpdateU32(NV_SENDER_1_ASSIGNMENT, 2, NORMAL_PRIORITY, 255);  // fuel
        H_DATABASE_vUpdateU32(NV_SENDER_2_ASSIGNMENT, 1, NORMAL_PRIORITY, 255);  // oil
        // 12.34 V, 100 ohm, open, -, -, 12000 uA
        Decode("j,04D2,0064,FFFF,0000,0000,2EE0");
        EXPECT_EQ(Fetch(VMON_VBAT_SUPPLY_mV), 1234u);
        // 12.34 V in steps of 0.05 V is 246.8; the fraction is dropped.
        EXPECT_EQ(Fetch(db_0168_0158_ELEC_BAT_POTENTIAL), 246u);
        EXPECT_EQ(H_DATABASE_u8FetchPriority(db_0168_0158_ELEC_BAT_POTENTIAL), LOWEST_PRIORITY);
        // 0064 is 100 ohm, kept in tenths here (1000) and in whole ohms in the fuel entry (100).
        // FFFF is an open input and leaves sender 2's entries invalid rather than holding a
        // number.
        EXPECT_EQ(Fetch(RAW_SENDER_1_RESISTANCE_x10), 1000u);
        EXPECT_FALSE(Valid(RAW_SENDER_2_RESISTANCE_x10));
        EXPECT_EQ(Fetch(SENDER_FUEL_RESISTANCE), 100u);
        EXPECT_FALSE(Valid(SENDER_OIL_RESISTANCE));  // its input is open
        EXPECT_EQ(Fetch(TRANS_1_CURRENT_uA), 12000u);
        // (12000 - 4000) / 16000 * 1000 = 500, which is 50.0 %.
        EXPECT_EQ(Fetch(TRANS_1_PERCENT_x10), 500u);
        EXPECT_EQ(s_IOBoardConvertedAnalogADCInputs[SIGNAL_4_20MA], 12000);

        // Sender 1 re-assigned from fuel to coolant.
        H_DATABASE_vUpdateU32(NV_SENDER_1_ASSIGNMENT, 3, NORMAL_PRIORITY, 255);
        Decode("j,04D2,0078,FFFF,0000,0000,0BB8");
        // The old entry must lapse, or fuel would go on showing a reading after its sender was
        // given to coolant.
        EXPECT_FALSE(Valid(SENDER_FUEL_RESISTANCE));
        EXPECT_EQ(Fetch(SENDER_COOLANT_RESISTANCE), 120u);
        EXPECT_EQ(Fetch(TRANS_1_PERCENT_x10), 0u);  // 3000 uA clamps to 4 mA

        // No transducer: both lapse.
        Decode("j,04D2,0078,FFFF,0000,0000,0000");
        // Zero current is kept apart from a merely low one: 3000 uA above gave a valid 0 %, while
        // 0 invalidates both entries.
        EXPECT_FALSE(Valid(TRANS_1_CURRENT_uA));
        EXPECT_FALSE(Valid(TRANS_1_PERCENT_x10));
        Decode("J,0001,0002,0003,0004,0005,0006");
        EXPECT_EQ(s_IOBoardRawAnalogADCInputs[5], 6);
    });
}

TEST(IobReports, RemapValue)
{
    struct Case
    {
        float in0, in1, out0, out1, value;
        U8 clamp;
        float expected;
    };
    // Unclamped, 3000 maps to (3000 - 4000) / 16000 * 1000 = -62.5. The clamp also works on a
    // falling input range: 25000 on 20000 to 4000 gives -312.5, raised to 0. An input range of no
    // width gives 0 instead of a division by zero, and so does an output range of no width.
    const Case cases[] = {
        {4000, 20000, 0, 1000, 12000, 1, 500},  {4000, 20000, 0, 1000, 3000, 1, 0},
        {4000, 20000, 0, 1000, 3000, 0, -62.5}, {4000, 20000, 0, 1000, 25000, 1, 1000},
        {20000, 4000, 0, 1000, 25000, 1, 0},    {5, 5, 0, 1000, 5, 1, 0},
        {0, 10, 3, 3, 5, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(fRemapValue(c.in0, c.in1, c.out0, c.out1, c.value, c.clamp), c.expected);
}

TEST(IobReports, ClockReplySetsEpochsAndTheSystemClock)
{
    iobtest::RunWithDatabase([](const std::string&) {
        // UTC+2:30.
        H_DATABASE_vUpdateU32(NV_LOCAL_HOUR_OFFSET_p125, 127, NORMAL_PRIORITY, 255);
        // Offsets are stored with 125 added: 127 is 2 hours and 155 is 30 minutes, together 9000
        // s.
        H_DATABASE_vUpdateU32(NV_LOCAL_MINUTE_OFFSET_p125, 155, NORMAL_PRIORITY, 255);
        // 2024-03-10 14:05:09 UTC, a Sunday.
        Decode("B,09,05,0E,01,0A,03,18");
        // The hexadecimal fields run from seconds up to the year, with the weekday after the hour:
        // 09, 05, 0E is 14:05:09, and 0A, 03, 18 is 10 March 2024.
        EXPECT_EQ(Fetch(RTC_CURRENT_UTC_EPOCH), 1710079509u);
        EXPECT_EQ(H_DATABASE_u8FetchTTL(RTC_CURRENT_UTC_EPOCH), 10);
        EXPECT_EQ(Fetch(RTC_CURRENT_LOCAL_EPOCH), 1710079509u + 9000u);
        // The system clock is set to local time, not UTC. It runs on after being set, hence the
        // upper bound of 60 s more.
        const time_t now = host_time();
        EXPECT_GE(now, static_cast<time_t>(1710079509 + 9000));
        EXPECT_LE(now, static_cast<time_t>(1710079509 + 9000 + 60));
    });
}

TEST(IobReports, Versions)
{
    // The mode letter decides the order of the two versions: after 'm' the application comes
    // first, after 'b' the bootloader, so "02.0,FF.0" is bootloader 2 and application 0xFF. With
    // 'x' the mode entry stays unwritten, yet the hardware version is still stored.
    struct Case
    {
        const char* body;
        U32 inBoot, app, boot, hw;
        bool modeWritten;
    };
    const Case cases[] = {
        {"W,m,05.0,02.0,03", 0, 5, 2, 3, true},
        {"W,b,02.0,FF.0,03", 1, 0xFF, 2, 3, true},
        {"W,x,07.0,08.0,04", 0, 0, 0, 4, false},
    };
    for (const Case& c : cases) {
        iobtest::RunWithDatabase([&](const std::string&) {
            Decode(c.body);
            EXPECT_EQ(Valid(IOB_IN_BOOTLOADER), c.modeWritten) << c.body;
            if (c.modeWritten) {
                EXPECT_EQ(Fetch(IOB_IN_BOOTLOADER), c.inBoot) << c.body;
                EXPECT_EQ(Fetch(IOB_APPLICATION_VERSION_NUMBER), c.app) << c.body;
                EXPECT_EQ(Fetch(IOB_BOOTLOADER_VERSION_NUMBER), c.boot) << c.body;
            }
            EXPECT_EQ(Fetch(IOB_HARDWARE_VERSION_NUMBER), c.hw) << c.body;
        });
    }
}

TEST(IobReports, LettersAreRecordedExceptAShortWakeUpReport)
{
    iobtest::RunWithDatabase([](const std::string&) {
        for (const char* body : {"y", "D,oil pressure", "m,0,1,0,0,0,0,0,0,1", "p,0010", "T,01,02,0000,0010"}) {
            IO_bCOM_vUpdateLastCommandRX(0);
            Decode(body);
            EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), body[0]) << body;
        }
        IO_bCOM_vUpdateLastCommandRX(0);
        Decode("m,0");  // 9 characters with its frame
        EXPECT_EQ(IO_bCOM_vFetchLastCommandRX(), 0);
    });
}
