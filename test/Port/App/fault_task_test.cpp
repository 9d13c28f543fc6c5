// The "Fault Handler" task: it meets its start barrier, empties the views,
// checks in, sends a DM1 every pass and leaves its loop when told to.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Port/System/task.h"
#include "test/Port/App/fault_test_util.h"

namespace
{

using faulttest::Drain;
using faulttest::FaultFixture;
using faulttest::Frame;

class FaultTask : public FaultFixture
{
};

TEST_F(FaultTask, RunsPassesUntilItsQuitFlag)
{
    taskSettings* pRow = nullptr;
    for (taskSettings& row : stTASK_SETTINGS) {
        if (row.taskid == xTASK_DM_MESSAGES) pRow = &row;
    }
    ASSERT_NE(pRow, nullptr);
    pRow->u16WatchDogTimer = 0;
    pRow->quit.store(task_RUN);
    stSortedActiveFaultLookup[0].u32Index = 3;  // emptied at the task's start
    t_FaultMessage_vUpdateInternalFault(520206, 12, 6, TRUE);

    ASSERT_EQ(pthread_barrier_init(&pThreadsWall, nullptr, 2), 0);
    ::testing::internal::CaptureStdout();
    std::thread task([pRow] { (void)T_FAULTMESSAGE_xInit(pRow); });
    pthread_barrier_wait(&pThreadsWall);

    // Two DM1 frames: at least one full pass with its sleep.
    std::vector<Frame> dm1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dm1.size() < 2 && std::chrono::steady_clock::now() < end) {
        for (const Frame& f : Drain()) {
            if (f.pgn == DM1_PGN) dm1.push_back(f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pRow->quit.store(task_QUIT);
    task.join();
    const std::string out = ::testing::internal::GetCapturedStdout();
    pthread_barrier_destroy(&pThreadsWall);
    (void)Drain();

    ASSERT_EQ(dm1.size(), 2u);
    EXPECT_EQ(dm1[0].data, (std::vector<U8>{0x10, 0x10, 0x0E, 0xF0, 0xEC, 0x01, 0xFF, 0xFF}));
    EXPECT_NE(out.find("White walker :T_FAULTMESSAGE_xInit: is at the wall."), std::string::npos);
    EXPECT_NE(out.find("White walker :T_FAULTMESSAGE_xInit: is through the wall."), std::string::npos);
    EXPECT_EQ(stSortedActiveFaultLookup[0].u32Index, FAULT_LOOKUP_EMPTY);
    EXPECT_EQ(pRow->u16WatchDogTimer, pRow->u16WatchDogReloadTime);
    U32 red = 0;
    EXPECT_TRUE(faulttest::Fetch(RED_LAMP_REQUESTED_MODE, &red));
    EXPECT_EQ(red, 3u);
}

}  // namespace
