// Helpers of the database tests: one temporary panel root for the whole
// test program (the host layer reads PANEL_ROOT once), a data folder wiped
// before every test, a reference checksum written from the file format.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platforms/K10/platform_types.h"
#include "Port/System/database.h"

namespace dbtest
{

// The panel root of this test program.
const std::string& Root();
// ROOT/app/data and ROOT/app/data/dbase.bin.
std::string DataDir();
std::string DbaseFile();

// Removes and recreates the data folder.
void FreshDataDir();

// Reference checksum: blocks of 360 values, sums modulo 65535 after each
// full block, result c0 + (c1 << 16).
U32 RefChecksum(const std::vector<U32>& values);

// The file as little-endian words; empty when it cannot be read.
std::vector<U8> ReadFile(const std::string& path);
std::vector<U32> Words(const std::vector<U8>& bytes);
void WriteFile(const std::string& path, const std::vector<U8>& bytes);
bool FileExists(const std::string& path);

// Runs the save task and the time-to-live task as the program does, in
// simulated time: one save pass per 100 ms tick, a time-to-live pass every
// tenth tick (before that tick's save pass).
struct Clock
{
    U32 tick = 0;
    BOOL bShutdownSaveDone = FALSE;
    void Step()
    {
        ++tick;
        if (tick % 10 == 0) {
            H_DATABASE_vTTLPass();
        }
        T_EEPROM_vUpdatePass(&bShutdownSaveDone);
    }
};

// Fresh data folder and a freshly initialised store (first start: factory
// path).
class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshDataDir();
        ::testing::internal::CaptureStdout();
        H_DATABASE_InitializeDatabase();
        (void)::testing::internal::GetCapturedStdout();
    }

    // Makes the store hold settings that pass the load checks and saves
    // them.
    void SaveGoodSettings()
    {
        for (U32 i = 0; i < DBMAXITEMSNV; ++i) {
            U32 v = 0;
            H_DATABASE_bFetchU32(static_cast<DBINDEX>(i), &v);
            H_DATABASE_vUpdateU32(static_cast<DBINDEX>(i), v, NORMAL_PRIORITY, DB_TTL_FOREVER);
        }
        H_DATABASE_vUpdateU32(NV_LAST_FULL_CONFIG_SOURCE, 1, NORMAL_PRIORITY, DB_TTL_FOREVER);
        H_DATABASE_vUpdateU32(NV_OUR_ADDRESS, 128, NORMAL_PRIORITY, DB_TTL_FOREVER);
        ::testing::internal::CaptureStdout();
        H_DATABASE_vUpdateChecksumAndSaveToEEPROM();
        (void)::testing::internal::GetCapturedStdout();
        // The save task would have consumed the request these writes raised.
        H_DATABASE_vUpdateU32(REQUEST_NV_EEPROM_SAVE_SEMAPHORE, 0, OVERRIDE_PRIORITY, 0);
        U32 v = 0;
        H_DATABASE_bClearSemaphore(REQUEST_NV_EEPROM_SAVE_SEMAPHORE, &v);
    }

    // A new start of the program on the current data folder.
    static void Restart()
    {
        ::testing::internal::CaptureStdout();
        H_DATABASE_InitializeDatabase();
        (void)::testing::internal::GetCapturedStdout();
    }

    static U32 Value(DBINDEX index)
    {
        U32 v = 0;
        H_DATABASE_bFetchU32(index, &v);
        return v;
    }
    static bool Valid(DBINDEX index) { return H_DATABASE_bFetchU32(index, nullptr) == TRUE; }
};

}  // namespace dbtest
