// The task table, its start barrier, thread names, check-in and the exit on
// a thread that cannot be created.
#include "Port/System/task.h"

#include <gtest/gtest.h>

#include "death_style.h"
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Holds the wanted constants apart from stTASK_SETTINGS, so that an edit to the real table shows
// up as a mismatch instead of being compared with itself.
struct ExpectedRow
{
    const char* name;
    eTASK_LIST id;
    skedPri_t pri;
    U16 reload;
    taskFunc_t entry;
};

// Position counts: entry i is compared with stTASK_SETTINGS[i], and later tests use bare indexes
// into the same order (row 1 reloads 2000, row 2 is the EEPROM task, row 3 reloads 1000). Moving a
// row means changing those tests too.
const ExpectedRow kExpected[TASK_COUNT] = {
    {"Watchdog", xTASK_WATCHDOG, pri_LO, 0, T_WATCHDOG_xInit},
    {"DatabaseTTL", xTASK_DATABASE_TTL, pri_LO, 2000, H_DATABASE_xInit},
    {"EEPROM Update", xTASK_EEPROM_UPDATE, pri_LO, 0, T_EEPROM_xInit},
    {"AS_StateMachine", xTASK_AUTOSTART_STATE_MACHINE, pri_MED, 1000, T_AUTOSTARTSTATEMACHINE_xInit},
    {"EngineCTX", xTASK_ENG_CAN_TX, pri_LO, 0, T_ENGCANTRANSMIT_xInit},
    {"EngineCRX", xTASK_ENG_CAN_RX, pri_LO, 0, T_CANRECEIVE_ENGBus_xInit},
    {"RepetitiveTX", xTASK_REPETITIVE_TX, pri_LO, 2000, T_REPETITIVETRANSMIT_xInit},
    {"Scheduler", xTASK_SCHEDULER, pri_LO, 0, T_SCHEDULER_xInit},
    {"SendThrottleMsg", xTASK_TSC1_TX, pri_LO, 0, T_SENDTHROTTLEMSG_xInit},
    {"IOB COM", xTASK_IO_COM, pri_LO, 0, IO_COM_xInit},
    {"Analog", xTASK_ANALOG_READ, pri_LO, 0, T_ANALOG_xInit},
    {"Operating Mode", xTASK_OPERATING_MODE, pri_LO, 0, T_OPERATINGMODE_xInit},
    {"Event Manager", xTASK_EVENT_MANAGER, pri_MED, 0, T_EVENTMANAGER_xInit},
    {"Fault Handler", xTASK_DM_MESSAGES, pri_LO, 0, T_FAULTMESSAGE_xInit},
};

TEST(TaskTable, RowsInCreationOrder)
{
    for (int i = 0; i < TASK_COUNT; ++i) {
        const taskSettings& row = stTASK_SETTINGS[i];
        const ExpectedRow& want = kExpected[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(row.name, want.name);
        // Linux allows 16 bytes with the terminator, so 15 characters is the most; AS_StateMachine
        // and SendThrottleMsg use all 15.
        EXPECT_LT(strlen(row.name), 16u);  // fits a thread name
        EXPECT_EQ(row.taskid, want.id);
        EXPECT_EQ(row.skedPri, want.pri);
        EXPECT_EQ(row.u16WatchDogReloadTime, want.reload);
        EXPECT_EQ(row.taskp, want.entry);
        EXPECT_EQ(row.verb, _DEBUG);
        EXPECT_EQ(row.quit.load(), task_RUN);
        EXPECT_EQ(row.skedType, task_EVENT);
    }
}

TEST(TaskTable, IdentifierValuesFollowTheirOrder)
{
    EXPECT_EQ(xTASK_LOGBUF, 0);
    EXPECT_EQ(xTASK_WATCHDOG, 2);
    EXPECT_EQ(xTASK_ENG_CAN_RX, 6);
    EXPECT_EQ(xTASK_OPERATING_MODE, 25);
    EXPECT_EQ(xTASK_EEPROM_UPDATE, 30);
    EXPECT_EQ(xTASK_IO_COM, 36);
    EXPECT_EQ(XTASK_KOVA_GRAPHICS, 37);
    EXPECT_EQ(END_OF_TASK_LIST, 38);
}

TEST(TaskTable, RunningMeansTheRowHasAThread)
{
    taskSettings& eeprom = stTASK_SETTINGS[2];
    ASSERT_EQ(eeprom.taskid, xTASK_EEPROM_UPDATE);
    ASSERT_EQ(eeprom.tid, pthread_t());  // nothing started in this program
    EXPECT_FALSE(H_TASK_bTaskRunning(xTASK_EEPROM_UPDATE));
    // The test's own thread handle serves as a non-empty tid; no task is started, so there is
    // nothing to join.
    eeprom.tid = pthread_self();
    EXPECT_TRUE(H_TASK_bTaskRunning(xTASK_EEPROM_UPDATE));
    // The table is global, so the handle is emptied again; otherwise the row would look started to
    // whatever runs next in this process.
    eeprom.tid = pthread_t();
    // Neither identifier has a row in the table, and a lookup that finds no row answers false.
    EXPECT_FALSE(H_TASK_bTaskRunning(xTASK_WIFI_TASK));
    EXPECT_FALSE(H_TASK_bTaskRunning(END_OF_TASK_LIST));
    EXPECT_TRUE(H_TASK_bAllTaskHealthy());
}

TEST(TaskTable, CheckInReloadsOnlyTheRowsOfThatTask)
{
    std::array<U16, TASK_COUNT> saved;
    for (int i = 0; i < TASK_COUNT; ++i) {
        saved[i] = stTASK_SETTINGS[i].u16WatchDogTimer;
        // 5 is none of the reload values in the table (0, 1000, 2000), so an untouched timer can
        // be told from a reloaded one.
        stTASK_SETTINGS[i].u16WatchDogTimer = 5;
    }
    H_TASK_vTaskCheckIn(xTASK_WIFI_TASK);  // no row: nothing changes
    for (int i = 0; i < TASK_COUNT; ++i) {
        EXPECT_EQ(stTASK_SETTINGS[i].u16WatchDogTimer, 5) << i;
    }
    H_TASK_vTaskCheckIn(xTASK_DATABASE_TTL);
    H_TASK_vTaskCheckIn(xTASK_AUTOSTART_STATE_MACHINE);
    for (int i = 0; i < TASK_COUNT; ++i) {
        // Each check-in copies the row's own reload time into its timer: row 1 goes from 5 to
        // 2000, row 3 from 5 to 1000, and the others stay at 5.
        U16 want = (i == 1) ? 2000 : (i == 3) ? 1000 : 5;
        EXPECT_EQ(stTASK_SETTINGS[i].u16WatchDogTimer, want) << i;
    }
    for (int i = 0; i < TASK_COUNT; ++i) {
        stTASK_SETTINGS[i].u16WatchDogTimer = saved[i];
    }
}

TEST(TaskTable, SilentTraceFormatsLongTextWithoutOutput)
{
    std::string longText(1000, 'x');
    ::testing::internal::CaptureStdout();
    H_TASK_vNoRTOS_DebugErrorPrintContLoop("%s %d", longText.c_str(), 5);
    H_TASK_vUpdateWatermarks();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// ---- Start barrier -------------------------------------------------------------

std::atomic<int> g_atWall{0};
// Counts threads released by the barrier; the test waits for it to reach TASK_COUNT before it
// reads g_passedEarly.
std::atomic<int> g_throughWall{0};
std::atomic<int> g_passedEarly{0};
std::atomic<int> g_passes{0};
// Unlike the counters, this flag is not reset by SetUp; the test that sets it clears it at its
// end.
std::atomic<bool> g_holdLast{false};

// Stands in for every task entry. A thread counts itself in, waits at the barrier, checks that the
// others had arrived, then loops until its row is told to quit.
void* WallEntry(void* pvRow)
{
    taskSettings* row = static_cast<taskSettings*>(pvRow);
    // With one thread 200 ms late, the other 13 would read a count below 14 if the barrier let
    // them go on.
    if (g_holdLast.load() && strcmp(row->name, "Fault Handler") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Must come before the wait: since every thread counts itself first, a released thread has to
    // read the full count.
    g_atWall++;
    pthread_barrier_wait(&pThreadsWall);
    if (g_atWall.load() != TASK_COUNT) {
        g_passedEarly++;
    }
    g_throughWall++;
    while (row->quit.load() == task_RUN) {
        g_passes++;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// Works on its own rows, with the names, identifiers and priorities of the real table but
// WallEntry as entry, so no real task runs and the global handles stay untouched.
class TaskStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_atWall = 0;
        g_throughWall = 0;
        g_passedEarly = 0;
        g_passes = 0;
        for (int i = 0; i < TASK_COUNT; ++i) {
            rows[i].taskid = stTASK_SETTINGS[i].taskid;
            rows[i].verb = _DEBUG;
            rows[i].quit = task_RUN;
            rows[i].skedType = task_EVENT;
            rows[i].skedPri = stTASK_SETTINGS[i].skedPri;
            rows[i].tid = pthread_t();
            rows[i].u16WatchDogReloadTime = 0;
            rows[i].u16WatchDogTimer = 0;
            rows[i].taskp = WallEntry;
            memcpy(rows[i].name, stTASK_SETTINGS[i].name, TASK_NAME_LEN);
        }
    }

    // Polls every 2 ms and gives up after 60 s, so a thread that never arrives fails the test
    // instead of hanging it.
    static bool WaitFor(const std::atomic<int>& counter, int value)
    {
        Clock::time_point start = Clock::now();
        while (counter.load() < value) {
            if (Clock::now() - start > std::chrono::seconds(60)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The threads keep pointers into this array, so a test has to stop its rows before the fixture
    // is destroyed.
    taskSettings rows[TASK_COUNT];
};

TEST_F(TaskStart, AllFourteenPassTheWallTogetherUnderTheirNames)
{
    g_holdLast = true;  // the last thread is slow to arrive
    ::testing::internal::CaptureStdout();
    H_TASK_vStartTaskRows(rows, TASK_COUNT);
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(WaitFor(g_throughWall, TASK_COUNT));
    EXPECT_EQ(g_passedEarly.load(), 0);
    ASSERT_TRUE(WaitFor(g_passes, TASK_COUNT));

    for (int i = 0; i < TASK_COUNT; ++i) {
        // Asserted because asking for the name of an empty handle is not defined; the 16-byte
        // buffer below is the smallest the call accepts.
        ASSERT_NE(rows[i].tid, pthread_t());
        char name[16] = {};
        ASSERT_EQ(pthread_getname_np(rows[i].tid, name, sizeof(name)), 0);
        EXPECT_STREQ(name, kExpected[i].name);
        // The printed prefix is H_TASK_vStartAllTask although the rows are started through
        // H_TASK_vStartTaskRows; the text is matched as it stands.
        std::string line = std::string("H_TASK_vStartAllTask: ") + kExpected[i].name + " id:0 pid:" +
                           std::to_string(getpid()) + "\n";
        EXPECT_NE(printed.find(line), std::string::npos) << line;
    }

    H_TASK_vStopTaskRows(rows, TASK_COUNT);
    for (int i = 0; i < TASK_COUNT; ++i) {
        EXPECT_EQ(rows[i].tid, pthread_t());
        EXPECT_EQ(rows[i].quit.load(), task_QUIT);
    }
    g_holdLast = false;
}

TEST_F(TaskStart, WatchdogPrintsItsWallLinesAndStopsWhenAsked)
{
    // Started alone, the thread gets through only if the wall is sized for the rows given, not for
    // TASK_COUNT.
    rows[0].taskp = T_WATCHDOG_xInit;
    rows[0].quit = task_QUIT;  // leave the loop at once
    ::testing::internal::CaptureStdout();
    H_TASK_vStartTaskRows(rows, 1);
    // Stopped before the capture ends, because the thread itself prints the lines and reading
    // earlier could miss them.
    H_TASK_vStopTaskRows(rows, 1);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("White walker :T_WATCHDOG_xInit: is at the wall.\n"), std::string::npos);
    EXPECT_NE(printed.find("White walker :T_WATCHDOG_xInit: is through the wall.\n"), std::string::npos);
    EXPECT_LT(printed.find("is at the wall"), printed.find("is through the wall"));
}

// A task thread that cannot be created ends the program with a failure
// status after its message, not with a success status.
TEST_F(TaskStart, ThreadThatCannotBeCreatedEndsTheProgramWithFailure)
{
    // The statement runs in a child process, so the huge default stack size does not reach later
    // tests. Its closing exit(0) turns a start that returns into a test failure.
    PANEL_THREADSAFE_DEATH_TESTS();
    EXPECT_EXIT(
        {
            // No stack can be mapped at this size: every creation fails.
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, (SIZE_MAX / 2) & ~static_cast<size_t>(0xFFFFF));
            pthread_setattr_default_np(&attr);
            H_TASK_vStartTaskRows(rows, TASK_COUNT);
            std::exit(0);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

}  // namespace
