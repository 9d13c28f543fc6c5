// The link against the simulated I/O board (test/peers/iob_sim) on a
// pseudo-terminal: start-up burst, request cycle, and what the board reports
// as it shows in the database.
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <string>

#include "Port/System/dbindex.h"
#include "test/app/iob_sim_control.h"
#include "test/app/iob_test_support.h"

using iobtest::Fetch;

namespace {

template <typename P>
bool Eventually(P pred, int timeoutMs = 5000)
{
    for (int i = 0; i < timeoutMs / 10; ++i) {
        if (pred())
            return true;
        usleep(10000);
    }
    return pred();
}

}  // namespace

TEST(IobWithSimulatedBoard, BurstCycleAndReportsReachTheDatabase)
{
    const std::string exe = iobtest::SimPath();
    if (exe.empty())
        GTEST_SKIP() << "iob_sim not built (PANEL_BUILD_DIR)";
    if (std::getenv("PANEL_EMULATED") != nullptr)
        GTEST_SKIP() << "the emulated build cannot start iob_sim";
    hosttest::RunInFreshRoot([&](const std::string& root) {
        H_DATABASE_InitializeDatabase();
        iobtest::IobSim sim(exe, root);
        EXPECT_EQ(sim.Ask("versions 0x12 0x04 0x07"), "ok");
        EXPECT_EQ(sim.Ask("key 1"), "ok");
        EXPECT_EQ(sim.Ask("in 4 1"), "ok");
        EXPECT_EQ(sim.Ask("analog 0 1385"), "ok");
        UARTInit();
        iobtest::Decoder decoder;

        const auto t0 = std::chrono::steady_clock::now();
        IO_Init();
        const auto burstMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        // A board that answers: no retries (a silent one takes about 9 s).
        EXPECT_LT(burstMs, 5000);
        EXPECT_EQ(sim.Ask("count t"), "count 2");
        EXPECT_EQ(sim.Ask("count C"), "count 2");

        for (int i = 0; i < 3; ++i)
            IO_COM_vTaskCycle();
        EXPECT_EQ(Fetch(IOB_ACTIVE), 1u);
        EXPECT_EQ(Fetch(IOB_IN_BOOTLOADER), 0u);
        EXPECT_EQ(Fetch(IOB_APPLICATION_VERSION_NUMBER), 0x12u);
        EXPECT_EQ(Fetch(IOB_BOOTLOADER_VERSION_NUMBER), 0x04u);
        EXPECT_EQ(Fetch(IOB_HARDWARE_VERSION_NUMBER), 0x07u);
        EXPECT_EQ(Fetch(VMON_VBAT_SUPPLY_mV), 1385u);
        EXPECT_EQ(Fetch(STARTER_CRANK_SW), 1u);
        EXPECT_EQ(Fetch(IOB_GLOBAL_DIGITAL_INPUT), (1u << KEY_15_SW) | (1u << KEY_50_SW));
        EXPECT_EQ(Fetch(SWITCH_LEVEL_15_MS), 1u);  // key on: manual start
        const U32 boardClock = Fetch(RTC_CURRENT_UTC_EPOCH);
        EXPECT_LE(static_cast<time_t>(boardClock), time(nullptr) + 5);
        EXPECT_GE(static_cast<time_t>(boardClock), time(nullptr) - 60);

        // Turning the key off on the board: its own report turns the request off.
        EXPECT_EQ(sim.Ask("key 0"), "ok");
        EXPECT_TRUE(Eventually([] { return Fetch(SWITCH_LEVEL_15_MS) == 0; }));

        // Outputs requested in the database reach the board.
        H_DATABASE_vUpdateU32(EEPROM_ERROR_ACTIVE, 0, NORMAL_PRIORITY, 255);
        H_DATABASE_vUpdateU32(AUX_OUTPUT_1, 1, NORMAL_PRIORITY, 2);
        H_DATABASE_vUpdateU32(ECU_PWR_STATUS, 1, NORMAL_PRIORITY, 2);
        IO_COM_vTaskCycle();
        EXPECT_EQ(sim.Ask("outputs"), "outputs 1,0,1,0,0");

        // An alarm index in the digital inputs is mirrored back.
        H_DATABASE_vUpdateU32(STANDBY_IN_PROGRESS, 0, NORMAL_PRIORITY, 255);
        EXPECT_EQ(sim.Ask("alarm 3"), "ok");
        IO_COM_vTaskCycle();
        EXPECT_TRUE(Eventually([&] { return sim.Ask("mirrors") == "mirrors 1"; }));
    });
}
