// A save killed at any moment leaves the previous file or the new one,
// never one that fails its check.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "test/Port/System/db_test_util.h"

namespace
{

using dbtest::DbFixture;

// The checks of the load, applied to the file's bytes.
bool FilePassesItsCheck(const std::vector<U8>& bytes, std::string* why)
{
    if (bytes.size() != 2748u) {
        *why = "size " + std::to_string(bytes.size());
        return false;
    }
    const std::vector<U32> w = dbtest::Words(bytes);
    if (w[NV_OUR_ADDRESS] > 255 || w[NV_LAST_FULL_CONFIG_SOURCE] == 0) {
        *why = "settings";
        return false;
    }
    if (w[0] != dbtest::RefChecksum(std::vector<U32>(w.begin() + 2, w.end()))) {
        *why = "checksum";
        return false;
    }
    return true;
}

TEST_F(DbFixture, KilledSavesNeverLeaveAFileThatFailsItsCheck)
{
    SaveGoodSettings();
    std::string why;
    ASSERT_TRUE(FilePassesItsCheck(dbtest::ReadFile(dbtest::DbaseFile()), &why)) << why;

    std::mt19937 rng(20261218u);
    std::uniform_int_distribution<int> delayUs(0, 30000);
    int killedMidWay = 0;
    std::set<U32> versions;
    for (int round = 0; round < 40; ++round) {
        fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Child: change many settings and save, over and over.
            freopen("/dev/null", "w", stdout);
            for (U32 n = 0;; ++n) {
                for (U32 i = 100; i < 600; i += 7) {
                    H_DATABASE_vUpdateU32(static_cast<DBINDEX>(i), n * 31u + i + static_cast<U32>(round),
                                          NORMAL_PRIORITY, 255);
                }
                H_DATABASE_vUpdateChecksumAndSaveToEEPROM();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        killedMidWay++;
        ASSERT_TRUE(FilePassesItsCheck(dbtest::ReadFile(dbtest::DbaseFile()), &why))
            << "after kill " << round << ": " << why;
        versions.insert(dbtest::Words(dbtest::ReadFile(dbtest::DbaseFile()))[100]);
    }
    EXPECT_EQ(killedMidWay, 40);
    // The children did complete saves (the file changed along the rounds).
    EXPECT_GT(versions.size(), 5u);

    // And the program accepts what is left at its next start.
    Restart();
    EXPECT_EQ(Value(EEPROM_ERROR_ACTIVE), 0u);
}

}  // namespace
