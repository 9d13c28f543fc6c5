// The I2C EEPROM over its 512-byte image file, and the file EEPROM.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platforms/K10/eeprom_drv.h"
#include "Platforms/K10/multithread.h"
#include "test/Platforms/K10/lcd_test_support.h"

using drvtest::ReadFile;
using drvtest::RunInFreshRoot;
using drvtest::WriteFile;

namespace {

// Byte i is (i * 7 + fill) mod 256. As 7 is odd, any 256 neighbouring bytes are all different, so
// a read that starts at a wrong offset shows up: Image(3) has 3 at byte 0 but 131 at byte 128 (899
// - 768), where USER begins. The pattern repeats after 256 bytes.
std::string Image(U8 fill)
{
    std::string image(512, static_cast<char>(fill));
    for (int i = 0; i < 512; i++) image[i] = static_cast<char>(i * 7 + fill);
    return image;
}

// Waits (generously) until pred holds.
template <typename P>
bool WaitFor(P pred, int seconds = 10)
{
    // Fifty polls of 20 ms make one second, so the default gives up after about ten seconds and
    // fails the test instead of hanging it.
    for (int i = 0; i < seconds * 50; i++) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, for a condition that came true during the final sleep.
    return pred();
}

// The image must be in place before the init, which reads the chip. ASSERT_TRUE returns from this
// helper only, which is why it is void; the calling test body goes on after a failure.
void StartWithImage(const std::string& root, const std::string& image)
{
    WriteFile(root + "/dev/i2c-0", image);
    ThreadInit();
    ASSERT_TRUE(i2c_eeprom_init());
}

// The 512 bytes answer at two bus addresses of 256 bytes each: the slave is 0x50 plus address /
// 256 and the register is the remainder. Address 300 gives 0x51 and 300 - 256 = 44; 255 and 256
// test both sides of the split.
TEST(I2cEeprom, ChipAddressesSplitAtByte256)
{
    struct Case {
        U32 address;
        U8 slave;
        U8 reg;
    };
    for (const Case& c : {Case{0, 0x50, 0}, Case{255, 0x50, 255}, Case{256, 0x51, 0}, Case{300, 0x51, 44},
                          Case{511, 0x51, 255}}) {
        U8 slave = 0, reg = 0;
        _i2c_eeprom_chip_address(c.address, &slave, &reg);
        EXPECT_EQ(slave, c.slave) << c.address;
        EXPECT_EQ(reg, c.reg) << c.address;
    }
}

TEST(I2cEeprom, PartitionsReadTheImageAndClampPositions)
{
    RunInFreshRoot(0, [](const std::string& root) {
        const std::string image = Image(3);
        StartWithImage(root, image);
        EXPECT_TRUE(i2c_eeprom_init()) << "a second init is accepted";
        EXPECT_EQ(i2c_eeprom_get_size(I2CEEPROMPART_IOCALIB), 128u);
        EXPECT_EQ(i2c_eeprom_get_size(I2CEEPROMPART_USER), 384u);
        // 2 is one past the last partition; its size is 0 and no assertion is raised.
        EXPECT_EQ(i2c_eeprom_get_size(static_cast<I2CEEPROMPART_T>(2)), 0u);

        U8 buf[400];
        EXPECT_EQ(i2c_eeprom_read(I2CEEPROMPART_USER, buf, 4), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), image.substr(128, 4)) << "USER starts at 128";
        EXPECT_EQ(i2c_eeprom_get_position(I2CEEPROMPART_USER), 4);

        // A position past the end is clamped to the partition size, not to the last byte. 384 is
        // thus a valid position, the one where reads return 0 and is_eof holds.
        EXPECT_TRUE(i2c_eeprom_set_position(I2CEEPROMPART_USER, 500));
        EXPECT_EQ(i2c_eeprom_get_position(I2CEEPROMPART_USER), 384);
        EXPECT_EQ(i2c_eeprom_read(I2CEEPROMPART_USER, buf, 10), 0u);
        EXPECT_TRUE(i2c_eeprom_is_eof(I2CEEPROMPART_USER));

        EXPECT_TRUE(i2c_eeprom_set_position(I2CEEPROMPART_IOCALIB, -5));
        EXPECT_EQ(i2c_eeprom_get_position(I2CEEPROMPART_IOCALIB), 0);
        U8 src[200];
        memset(src, 0xAB, sizeof(src));
        // Only the 128 bytes that fit are written and counted. The other 72 would otherwise land
        // in USER, which follows directly; the full read of USER below proves they did not.
        EXPECT_EQ(i2c_eeprom_write(I2CEEPROMPART_IOCALIB, src, 200), 128u);
        EXPECT_EQ(i2c_eeprom_get_position(I2CEEPROMPART_IOCALIB), 128);
        EXPECT_TRUE(i2c_eeprom_is_eof(I2CEEPROMPART_IOCALIB));

        EXPECT_TRUE(i2c_eeprom_set_position(I2CEEPROMPART_USER, 0));
        EXPECT_EQ(i2c_eeprom_read(I2CEEPROMPART_USER, buf, 400), 384u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 384), image.substr(128, 384))
            << "writing IOCALIB stops at its end";
        // Reads and writes work on the copy in memory, so the file must still hold the image from
        // the start of the test.
        EXPECT_EQ(ReadFile(root + "/dev/i2c-0"), image) << "nothing reaches the chip before a sync";
        EXPECT_TRUE(i2c_eeprom_deinit());
        EXPECT_TRUE(i2c_eeprom_deinit());
    });
}

TEST(I2cEeprom, SyncWritesOnlyTheChangedPartition)
{
    // The file is altered behind the driver's back after init, so its copy in memory lacks the
    // marks. A mark that survives shows its partition was not written; a mark that vanishes shows
    // it was.
    RunInFreshRoot(0, [](const std::string& root) {
        StartWithImage(root, Image(0));
        // Mark the file: a partition written to the chip replaces exactly its
        // own bytes.
        std::string marked = Image(0);
        marked[0] = 'M';
        // Byte 200 lies in USER, at position 72.
        marked[200] = 'M';
        WriteFile(root + "/dev/i2c-0", marked);

        EXPECT_TRUE(i2c_eeprom_sync(I2CEEPROMPART_IOCALIB));
        EXPECT_TRUE(i2c_eeprom_sync(I2CEEPROMPART_USER));
        // The chip is written in the background, so the absence of a write can only be checked by
        // giving it time to happen.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(ReadFile(root + "/dev/i2c-0"), marked) << "unchanged partitions write nothing";

        i2c_eeprom_set_position(I2CEEPROMPART_USER, 10);
        i2c_eeprom_write(I2CEEPROMPART_USER, "hello", 5);
        EXPECT_TRUE(i2c_eeprom_sync(I2CEEPROMPART_USER));
        // The mark at 0 stays because IOCALIB is unchanged. The one at 200 is gone because USER is
        // written whole from memory. "hello" sits at 128 + 10 = 138.
        std::string expected = Image(0);
        expected[0] = 'M';
        memcpy(&expected[138], "hello", 5);
        EXPECT_TRUE(WaitFor([&] { return ReadFile(root + "/dev/i2c-0") == expected; }));
        EXPECT_TRUE(i2c_eeprom_deinit());
    });
}

// A sync only hands the data over and reports success even when the chip write fails later. The
// failure shows on stderr, the old image stays whole, and the data is kept until a write succeeds.
TEST(I2cEeprom, FailedChipWriteStaysPendingAndIsRetried)
{
    RunInFreshRoot(0, [](const std::string& root) {
        const std::string image = Image(1);
        StartWithImage(root, image);
        // The new image cannot be made while a folder has its name.
        std::filesystem::create_directories(root + "/dev/i2c-0.tmp");
        testing::internal::CaptureStderr();
        i2c_eeprom_write(I2CEEPROMPART_IOCALIB, "abc", 3);
        EXPECT_TRUE(i2c_eeprom_sync(I2CEEPROMPART_IOCALIB));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ERROR: _i2c_eeprom_write_byte() - "), std::string::npos) << err;
        EXPECT_EQ(ReadFile(root + "/dev/i2c-0"), image);

        std::filesystem::remove_all(root + "/dev/i2c-0.tmp");
        std::string expected = image;
        memcpy(&expected[0], "abc", 3);
        // No new data is written before this sync, so "abc" can reach the file only if the failed
        // write was still pending.
        EXPECT_TRUE(i2c_eeprom_sync(I2CEEPROMPART_IOCALIB)) << "nothing new to hand over";
        EXPECT_TRUE(WaitFor([&] { return ReadFile(root + "/dev/i2c-0") == expected; }));
        EXPECT_TRUE(i2c_eeprom_deinit());
    });
}

// There is no wait before the file is read: the deinit must finish a handed-over write before it
// returns.
TEST(I2cEeprom, SyncJustBeforeDeinitStillReachesTheChip)
{
    RunInFreshRoot(0, [](const std::string& root) {
        StartWithImage(root, Image(2));
        i2c_eeprom_write(I2CEEPROMPART_USER, "xyz", 3);
        i2c_eeprom_sync(I2CEEPROMPART_USER);
        EXPECT_TRUE(i2c_eeprom_deinit());
        EXPECT_EQ(ReadFile(root + "/dev/i2c-0").substr(128, 3), "xyz");
    });
}

// With no image file the init returns false, and a later call stops at the assertion instead of
// working on an empty copy.
TEST(I2cEeprom, MissingChipLeavesTheDriverUninitialised)
{
    RunInFreshRoot(0, [](const std::string&) {
        ThreadInit();
        EXPECT_FALSE(i2c_eeprom_init());
        drvtest::ExpectAssertion([] { i2c_eeprom_get_size(I2CEEPROMPART_USER); },
                                 "\"i2c_eeprom_drv not initialised!\" && 0");
    });
}

// The file holds two bytes, yet the read still counts four: bytes past its end are filled with
// 0xFF, the erased state.
TEST(I2cEeprom, ShortImageReadsAsErased)
{
    RunInFreshRoot(0, [](const std::string& root) {
        StartWithImage(root, "AB");
        U8 buf[4];
        EXPECT_EQ(i2c_eeprom_read(I2CEEPROMPART_IOCALIB, buf, 4), 4u);
        EXPECT_EQ(buf[0], 'A');
        EXPECT_EQ(buf[1], 'B');
        EXPECT_EQ(buf[2], 0xFF);
        EXPECT_TRUE(i2c_eeprom_deinit());
    });
}

TEST(FileEeprom, StartsErasedWritesInBackgroundAndKeepsTheOldCopy)
{
    RunInFreshRoot(0, [](const std::string& root) {
        const std::string dir = root + "/app/data/config/";
        const std::string main = dir + GetPlatformAppName() + "-eeprom.dat";
        std::filesystem::create_directories(dir);
        eeprom_init();
        U8 b[4] = {0, 0, 0, 0};
        eeprom_read(100, b, 4);
        EXPECT_EQ(b[0], 0xFF);
        EXPECT_EQ(b[3], 0xFF);
        eeprom_write(0, "one", 3);
        // "one" must be in the file before "two" is written. Otherwise both could go out in a
        // single write and no copy holding "one" would become the .old file.
        EXPECT_TRUE(WaitFor([&] { return ReadFile(main).substr(0, 3) == "one"; }));
        EXPECT_EQ(std::filesystem::file_size(main), 32768u);
        eeprom_write(0, "two", 3);
        // The deinit writes out what is pending, so the files can be checked at once without
        // waiting.
        eeprom_deinit();
        EXPECT_EQ(ReadFile(main).substr(0, 3), "two");
        EXPECT_EQ(ReadFile(main + ".old").substr(0, 3), "one");
        EXPECT_FALSE(std::filesystem::exists(main + ".tmp"));
        eeprom_deinit();  // not running: nothing

        // A short main file falls back to the old copy.
        WriteFile(main, "short");
        eeprom_init();
        eeprom_read(0, b, 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "one");
        eeprom_deinit();
    });
}

// The end of the range must stay strictly below 32768. 32760 + 8 is exactly 32768 and asserts,
// while 32759 + 8 = 32767 passes, so byte 32767 is out of reach.
TEST(FileEeprom, RangeEndsBelow32KiB)
{
    U8 buf[8] = {};
    drvtest::ExpectAssertion([&] { eeprom_write(32760, buf, 8); }, "(address + size) < (32 * 1024)");
    // In 32 bits this address plus 8 wraps round to 0, which would look like a valid end; the call
    // must assert all the same.
    drvtest::ExpectAssertion([&] { eeprom_read(0xFFFFFFF8u, buf, 8); }, "(address + size) < (32 * 1024)");
    eeprom_write(32759, buf, 8);  // accepted (the writer thread is not running)
    U8 back[8];
    eeprom_read(32759, back, 8);
    EXPECT_EQ(memcmp(buf, back, 8), 0);
}

}  // namespace
