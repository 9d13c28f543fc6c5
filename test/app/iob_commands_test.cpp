// I/O board commands: the outputs rule, the standby-lamp patterns, the
// sleep-cycle code and the clock commands.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Port/System/dbindex.h"
#include "app/t_leddriver.h"
#include "test/app/iob_test_support.h"

using iobtest::Frame;

namespace {

// The last argument decides how long the value counts: 255 keeps it valid for these tests, while
// the lapsed cases pass 0 there.
void Request(DBINDEX index, U32 value)
{
    H_DATABASE_vUpdateU32(index, value, NORMAL_PRIORITY, 255);
}

// The lamp values of n evaluations of a mode.
std::string LampRun(U32 mode, int n, U8* pStep)
{
    // The mode is written once and then evaluated n times; the caller owns the step, so a second
    // run can carry on where the first one stopped.
    H_DATABASE_vUpdateU32(AUTO_START_LED_STATUS, mode, NORMAL_PRIORITY, 255);
    std::string out;
    for (int i = 0; i < n; ++i)
        out += H_LEDDRIVER_bFetchLEDStatus(AUTO_START_LED_STATUS, pStep) ? '1' : '0';
    return out;
}

}  // namespace

TEST(IobLamp, PatternsPerEvaluation)
{
    struct Case
    {
        U32 mode;
        const char* run;
    };
    // Slow flash repeats every 8 evaluations (4 on, 4 off), fast every 4 and power save every 7 (1
    // on, 6 off), so 16 evaluations show at least two full rounds of each. Mode 9 has no pattern
    // and stays dark.
    const Case cases[] = {
        {LED_OFF, "0000000000000000"},
        {LED_ON, "1111111111111111"},
        {LED_FLASH_SLOW, "1111000011110000"},
        {LED_FLASH_FAST, "1100110011001100"},
        {LED_POWER_SAVE_FLASH, "1000000100000010"},
        {9, "0000000000000000"},
    };
    iobtest::RunWithDatabase([&](const std::string&) {
        for (const Case& c : cases) {
            U8 step = 0;
            EXPECT_EQ(LampRun(c.mode, 16, &step), c.run) << c.mode;
        }
        // A lapsed request is off.
        H_DATABASE_vUpdateU32(AUTO_START_LED_STATUS, LED_ON, NORMAL_PRIORITY, 0);
        // LED_ON gives 1 at step 0, so the false below can come only from the lapsed request.
        U8 step = 0;
        EXPECT_FALSE(H_LEDDRIVER_bFetchLEDStatus(AUTO_START_LED_STATUS, &step));
    });
}

// The step is shared: after six slow-flash steps it is beyond the fast and
// (at seven) the power-save pattern; it is brought within the pattern.
TEST(IobLamp, SharedStepNeverIndexesPastAShorterPattern)
{
    iobtest::RunWithDatabase([](const std::string&) {
        // Runs of 0 to 7 slow evaluations leave the step at different places in the 8-step
        // pattern, and the fast pattern then starts from each of them.
        for (int slow = 0; slow < 8; ++slow) {
            U8 step = 0;
            LampRun(LED_FLASH_SLOW, slow, &step);
            const std::string fast = LampRun(LED_FLASH_FAST, 8, &step);
            EXPECT_LT(step, LED_FLASH_FAST_STEPS);
            // Always the fast pattern, entered at some phase.
            EXPECT_TRUE(fast == "11001100" || fast == "10011001" || fast == "00110011" || fast == "01100110")
                << slow << " " << fast;
        }
        // The power-save pattern has steps 0 to 6, so 7 is the first value past its end; the
        // expected run shows it entered at its lit first step.
        U8 step = 7;
        const std::string ps = LampRun(LED_POWER_SAVE_FLASH, 7, &step);
        EXPECT_EQ(ps, "1000000");
        EXPECT_LT(step, LED_POWER_SAVE_STEPS);
    });
}

TEST(IobOutputs, EepromErrorForcesEcuPowerAndStarterOff)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        // Drops what is remembered of earlier sends, so that the first command below is due
        // whatever ran before.
        IO_vResetCommandState();
        for (DBINDEX i : {AUX_OUTPUT_1, ALARM_BUZZER, ECU_PWR_STATUS, STARTER_PWR_STATUS})
            Request(i, 1);
        Request(AUTO_START_LED_STATUS, LED_ON);
        Request(EEPROM_ERROR_ACTIVE, 1);
        EXPECT_TRUE(IO_bSendDigitalOutCommand(FALSE));
        Request(EEPROM_ERROR_ACTIVE, 0);
        EXPECT_TRUE(IO_bSendDigitalOutCommand(FALSE));  // a change
        // The board receives on its own side of the link, so the sentences are awaited before they
        // are read.
        ASSERT_TRUE(board.WaitSentences(2));
        const auto s = board.Sentences();
        // The fields after H are auxiliary output, buzzer, ECU power, starter power and lamp. All
        // five were requested as 1; the active error clears only the third and fourth.
        EXPECT_EQ(s[0], Frame("H,1,1,0,0,1"));
        EXPECT_EQ(s[1], Frame("H,1,1,1,1,1"));
    });
}

TEST(IobOutputs, LapsedRequestsCountAsOffAndValuesAreReducedToOne)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        IO_vResetCommandState();
        Request(EEPROM_ERROR_ACTIVE, 0);  // a fresh root has no stored settings
        Request(AUX_OUTPUT_1, 7);
        H_DATABASE_vUpdateU32(ALARM_BUZZER, 1, NORMAL_PRIORITY, 0);  // never valid
        Request(ECU_PWR_STATUS, 0);
        // The low byte of 0x100 is zero, so a value cut to eight bits would switch the starter
        // off; the expected field is 1, as it is for the 7 above.
        Request(STARTER_PWR_STATUS, 0x100);
        IO_bSendDigitalOutCommand(FALSE);
        ASSERT_TRUE(board.WaitSentences(1));
        EXPECT_EQ(board.Sentences()[0], Frame("H,1,0,0,1,0"));
    });
}

TEST(IobOutputs, UnchangedOutputsAreRepeatedAbout4TimesASecond)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        IO_vResetCommandState();
        Request(AUX_OUTPUT_1, 1);
        EXPECT_TRUE(IO_bSendDigitalOutCommand(FALSE));  // first: the timer has run out
        const auto t0 = std::chrono::steady_clock::now();
        int timedSends = 0;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(1100)) {
            const auto before = std::chrono::steady_clock::now();
            const BOOL sent = IO_bSendDigitalOutCommand(FALSE);
            timedSends += sent ? 1 : 0;
            if (!sent) {
                // Checked only on calls that send nothing, which leaves the last frame some 20 ms
                // to arrive. The extra 1 is the first send before the loop.
                EXPECT_EQ(board.Count(Frame("H,1,0,0,0,0")), static_cast<size_t>(timedSends) + 1);
            }
            (void)before;
            usleep(20000);
        }
        // About every 250 ms: at least 2 in 1.1 s even on a loaded machine,
        // never one per evaluation.
        EXPECT_GE(timedSends, 2);
        // 1100 ms at 250 ms each gives 4 repeats; 5 leaves one to spare.
        EXPECT_LE(timedSends, 5);
    });
}

TEST(IobOutputs, OverrideSendsButIsNotReportedAsAChange)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        IO_vResetCommandState();
        // Uses up the send that is due, so the repeat period has only just begun when the override
        // comes.
        IO_bSendDigitalOutCommand(FALSE);
        const auto t0 = std::chrono::steady_clock::now();
        const BOOL result = IO_bSendDigitalOutCommand(TRUE);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_TRUE(board.WaitSentences(2));
        EXPECT_EQ(board.Count(Frame("H,0,0,0,0,0")), 2u);
        // On a slow machine the 250 ms period may run out between the two calls, and the second
        // would then rightly report a timed send; the result is judged only well inside the
        // period.
        if (ms < 200) {
            EXPECT_FALSE(result);  // within the period: only the override sent it
        }
    });
}

TEST(IobSleep, CycleTimeCodes)
{
    struct Case
    {
        U16 ms;
        U8 code;
        bool tooLarge;
    };
    // The code is the time in steps of 32 ms, rounded down: 100 / 32 gives 3 and 8128 / 32 gives
    // 254 (FE). Longer times are held at FE and flagged, except 65535, which has the code FF of
    // its own and no flag.
    const Case cases[] = {{0, 0x00, false},     {31, 0x00, false},   {32, 0x01, false},   {100, 0x03, false},
                          {8128, 0xFE, false},  {8129, 0xFE, true},  {65534, 0xFE, true}, {65535, 0xFF, false}};
    for (const Case& c : cases) {
        BOOL tooLarge = FALSE;
        EXPECT_EQ(IO_u8SleepCycleCode(c.ms, &tooLarge), c.code) << c.ms;
        EXPECT_EQ(tooLarge != 0, c.tooLarge) << c.ms;
    }
}

TEST(IobSleep, SleepCycleCommandAndTheBoardsReportedState)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        testing::internal::CaptureStdout();
        // A time that is too large is reported but not refused: the call still succeeds and sends
        // the highest cycle code, FE.
        EXPECT_TRUE(IO_SetSleepModeCycleTime(8129));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("IOB| 8129 ms cycle time too large\n"), std::string::npos);
        ASSERT_TRUE(board.WaitSentences(1));
        EXPECT_EQ(board.Sentences()[0], Frame("s,FE"));

        // The sleep state: invalid after each request until the "C" report.
        board.Answer(false);
        // With the board silent the request fails, and the state is left invalid rather than at an
        // older report.
        EXPECT_FALSE(IO_vRequestIOBSleepState());
        EXPECT_EQ(IO_eGetSleepState(), eIOB_STATE_INVALID);
        struct Case
        {
            const char* reply;
            IOB_SLEEP_STATE state;
        };
        // The first field tells whether the board sleeps, the second carries the cycle code; FF
        // there means no timed wake-up, matching the code for 65535 ms.
        const Case cases[] = {{"C,0,00", eIOB_STATE_NO_SLEEP},
                              {"C,1,FF", eIOB_STATE_SLEEP_UNTIL_RX},
                              {"C,1,03", eIOB_STATE_SLEEP_CYCLE}};
        for (const Case& c : cases) {
            board.Inject(Frame(c.reply) + "\r");
            // The report is taken in asynchronously, so the state is polled for up to 3 s; the
            // check after the loop decides.
            for (int i = 0; i < 300 && IO_eGetSleepState() != c.state; ++i)
                usleep(10000);
            EXPECT_EQ(IO_eGetSleepState(), c.state) << c.reply;
        }
    });
}

TEST(IobClock, SetSendsWeekdayFromSundayOneAndYearSince2000)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        // Refused without sending anything: the first sentence the board sees is the command of
        // the valid call further down.
        EXPECT_FALSE(IO_UpdateRTCTime(nullptr, nullptr));
        // Sunday 2024-03-10 14:05:09 UTC.
        const time_t t = 1710079509;
        struct tm tm;
        gmtime_r(&t, &tm);
        ASSERT_EQ(tm.tm_wday, 0);
        long offset = 3600;
        EXPECT_TRUE(IO_UpdateRTCTime(&tm, &offset));
        // The offset is written into the caller's struct, so the tm passed in is changed by the
        // call; the hour sent stays 14.
        EXPECT_EQ(tm.tm_gmtoff, 3600);
        ASSERT_TRUE(board.WaitSentences(1));
        // The fields are second, minute, hour, weekday, day, month and year in hexadecimal: 14 is
        // 0E, tm_wday 0 goes out as 01, tm_mon 2 as 03 and tm_year 124 as 18 (24).
        EXPECT_EQ(board.Sentences()[0], Frame("A,09,05,0E,01,0A,03,18"));
    });
}

TEST(IobClock, WakeAlarmIsSentInUtc)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        // 2024-03-12 08:00:00 as a local epoch (Tuesday).
        const U32 local = 1710230400;
        // Offsets not valid: sent unconverted.
        EXPECT_TRUE(IO_vConfigureRTCAlarm(local));
        // Offsets are stored with 125 added, so 126 means one hour ahead and 125 in the next entry
        // means no minutes; 08:00 local becomes 07:00 in the second command.
        H_DATABASE_vUpdateU32(NV_LOCAL_HOUR_OFFSET_p125, 126, NORMAL_PRIORITY, 255);  // UTC+1
        H_DATABASE_vUpdateU32(NV_LOCAL_MINUTE_OFFSET_p125, 125, NORMAL_PRIORITY, 255);
        EXPECT_TRUE(IO_vConfigureRTCAlarm(local));
        ASSERT_TRUE(board.WaitSentences(2));
        const auto s = board.Sentences();
        EXPECT_EQ(s[0], Frame("d,1,00,00,08,03,0C,03"));
        EXPECT_EQ(s[1], Frame("d,1,00,00,07,03,0C,03"));
    });
}

TEST(IobTask, CycleRequestsAnalogAndDigitalInputsAndTheOutputs)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        IO_vResetCommandState();
        IO_vRequestRTCTime();
        IO_COM_vTaskCycle();
        const auto s = board.Sentences();
        // Asserted before indexing, and it also shows that the cycle sends nothing beyond these
        // four sentences. The clock request comes last and its flag is cleared.
        ASSERT_EQ(s.size(), 4u);
        EXPECT_EQ(s[0], Frame("j"));
        EXPECT_EQ(s[1], Frame("Q"));
        EXPECT_EQ(s[2], Frame("H,0,0,0,0,0"));
        EXPECT_EQ(s[3], Frame("B"));
        EXPECT_FALSE(s_bRequestRTCTime.load());
    });
}

TEST(IobTask, HaltedLinkWaitsAndUpdateRequestIsAnswered)
{
    iobtest::RunLinked([](const std::string&, iobtest::Board& board) {
        H_DATABASE_vUpdateU32(IOB_HALT_REQUESTS, 1, NORMAL_PRIORITY, 255);
        // The cycle blocks while the link is halted, so it needs a thread of its own; the join
        // below returns only once clearing the request lets it go on.
        std::thread cycle([] { IO_COM_vTaskCycle(); });
        usleep(300000);
        EXPECT_TRUE(board.Sentences().empty());
        H_DATABASE_vUpdateU32(IOB_HALT_REQUESTS, 0, NORMAL_PRIORITY, 255);
        cycle.join();
        EXPECT_GE(board.Sentences().size(), 2u);

        // Forgets the first cycle's sentences, so that the count of "j" covers the update cycle
        // alone.
        board.Clear();
        H_DATABASE_vUpdateU32(IOB_UPDATE_REQUESTED, 1, NORMAL_PRIORITY, 255);
        IO_COM_vTaskCycle();
        EXPECT_EQ(iobtest::Fetch(IOB_UPDATE_REQUESTED), 0u);
        EXPECT_EQ(board.Count(Frame("j")), 0u);  // no polling in that cycle
    });
}

TEST(IobStandby, StepsWriteOnlyUnderTheRoot)
{
    iobtest::RunWithDatabase([](const std::string& root) {
        hosttest::WriteFile(root + "/sys/power/state", "");
        hosttest::WriteFile(root + "/sys/class/pwm/pwmchip0/pwm4/duty_cycle", "500000");
        H_DATABASE_vUpdateU32(OPERATING_MODE, 3, NORMAL_PRIORITY, 255);
        vPrepareSystemStandby();
        vEnterSystemStandby();
        // Only the leading characters are compared, so a line end after the written value does not
        // matter.
        EXPECT_EQ(hosttest::ReadFile(root + "/sys/power/state").substr(0, 7), "standby");
        EXPECT_EQ(hosttest::ReadFile(root + "/sys/class/pwm/pwmchip0/pwm4/duty_cycle").substr(0, 1), "0");
    });
}

TEST(IobStandby, DeviceFileHelpersReportErrno)
{
    iobtest::RunWithDatabase([](const std::string& root) {
        // Longer than the text written next: reading back exactly "1" shows that the old contents
        // were replaced as a whole. The helpers take the path without the root.
        hosttest::WriteFile(root + "/sys/x/value", "old text");
        EXPECT_EQ(iWriteToDeviceFile("/sys/x/value", "1"), 0);
        char buf[16] = {0};
        // One byte is held back from the zeroed buffer, so the text read is terminated.
        EXPECT_EQ(iReadDeviceFile("/sys/x/value", buf, sizeof(buf) - 1), 0);
        EXPECT_STREQ(buf, "1");
        EXPECT_EQ(iReadDeviceFile("/sys/x/missing", buf, sizeof(buf)), ENOENT);
    });
}
