// The settings file is the same bytes from every build of the program: the
// factory settings written by this build must equal the committed file that
// the development machine's build wrote, so a panel reads a file written
// anywhere (the armhf build runs this test under the emulator).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db_test_util.h"

using namespace dbtest;

namespace {
std::string FixturePath()
{
    const char* src = std::getenv("PANEL_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/test/fixtures/dbase_factory.bin";
}
}  // namespace

TEST_F(DbFixture, FactorySettingsFileIsByteIdenticalToTheCommittedOne)
{
    ::testing::internal::CaptureStdout();
    H_DATABASE_vUpdateChecksumAndSaveToEEPROM();
    (void)::testing::internal::GetCapturedStdout();
    const std::vector<U8> written = ReadFile(DbaseFile());
    ASSERT_EQ(written.size(), 2748u);
    if (std::getenv("PANEL_WRITE_FIXTURES") != nullptr) {
        WriteFile(FixturePath(), written);
    }
    const std::vector<U8> fixture = ReadFile(FixturePath());
    ASSERT_EQ(fixture.size(), 2748u) << FixturePath();
    EXPECT_TRUE(written == fixture);
}

TEST_F(DbFixture, CommittedFileLoadsAsItsWords)
{
    const std::vector<U8> fixture = ReadFile(FixturePath());
    ASSERT_EQ(fixture.size(), 2748u) << FixturePath();
    const std::vector<U32> words = Words(fixture);
    // The committed file holds factory settings, which fail the load check
    // on the configuration source; with that one word set and the checksum
    // made again, the load takes every other word as it stands.
    std::vector<U32> changed = words;
    changed[NV_LAST_FULL_CONFIG_SOURCE] = 1;
    changed[0] = RefChecksum(std::vector<U32>(changed.begin() + 2, changed.end()));
    std::vector<U8> bytes;
    for (U32 w : changed) {
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<U8>(w >> (8 * b)));
    }
    WriteFile(DbaseFile(), bytes);
    Restart();
    EXPECT_EQ(Value(EEPROM_ERROR_ACTIVE), 0u);
    for (U32 i = 2; i < DBMAXITEMSNV; ++i) {
        ASSERT_EQ(Value(static_cast<DBINDEX>(i)), changed[i]) << i;
    }
}
