// The link against the simulated I/O board (test/peers/iob_sim) on a
// pseudo-terminal: start-up burst, request cycle, and what the board reports
// as it shows in the database.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "Port/System/dbindex.h"
#include "test/app/iob_test_support.h"

extern char** environ;

using iobtest::Fetch;

namespace {

std::string SimPath()
{
    const char* build = getenv("PANEL_BUILD_DIR");
    if (!build)
        return "";
    const std::string path = std::string(build) + "/test/peers/iob_sim/iob_sim";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

class Sim
{
public:
    Sim(const std::string& exe, const std::string& root) : control_(root + "/iob.ctl")
    {
        const std::string log = root + "/iob.log";
        std::filesystem::create_directories(root + "/dev");
        const char* argv[] = {exe.c_str(), "--control", control_.c_str(), "--log", log.c_str(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        const std::string link = root + "/dev/ttySP2";
        for (int i = 0; i < 500 && access(link.c_str(), F_OK) != 0; ++i)
            usleep(10000);
        EXPECT_EQ(access(link.c_str(), F_OK), 0);
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", control_.c_str());
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    }
    ~Sim()
    {
        Ask("quit");
        close(fd_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::string Ask(const std::string& line)
    {
        const std::string l = line + "\n";
        if (write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
            return "";
        std::string reply;
        char c;
        while (read(fd_, &c, 1) == 1 && c != '\n')
            reply += c;
        return reply;
    }

private:
    std::string control_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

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
    const std::string exe = SimPath();
    if (exe.empty())
        GTEST_SKIP() << "iob_sim not built (PANEL_BUILD_DIR)";
    hosttest::RunInFreshRoot([&](const std::string& root) {
        H_DATABASE_InitializeDatabase();
        Sim sim(exe, root);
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
