// Platform information, versions, identity, exit flags, shutdown callbacks,
// watchdog and CRC-16.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platforms/K10/platform.h"
#include "test/Platforms/host/host_test_support.h"

using hosttest::RunInFreshRoot;
using hosttest::WriteFile;

namespace {

// Lowest byte first: 0x12345678 becomes 78 56 34 12, whatever the byte order of the machine
// running the test.
std::string Le32(U32 v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[(size_t)i] = (char)((v >> (8 * i)) & 0xFF);
    return s;
}

// Writes the full 16 bytes, four words in the order serial, product id, user 1, user 2. A shorter
// file is treated as no identity at all.
void WriteIdentity(const std::string& root, U32 serial, U32 productId, U32 user1 = 0, U32 user2 = 0)
{
    WriteFile(root + "/sys/uid/otp/id.bin", Le32(serial) + Le32(productId) + Le32(user1) + Le32(user2));
}

// A fresh process state in a fresh root.
template <typename F>
void Fresh(F&& body)
{
    RunInFreshRoot([&](const std::string& root) {
        // PRODUCT_ID can replace the product id from the file, so one inherited from the caller's
        // environment would change results.
        unsetenv("PRODUCT_ID");
        std::filesystem::remove_all(root + "/sys");
        std::filesystem::remove_all(root + "/etc");
        std::filesystem::remove_all(root + "/usr");
        std::filesystem::remove_all(root + "/proc");
        // The reset comes after the files are gone, so that whatever is read from here on comes
        // from what the body itself writes.
        _PlatformInfoReset();
        body(root);
    });
}

}  // namespace

// One product id and the facts expected for it, used as the parameter of the table test.
struct ProductCase
{
    U32 productId;
    U32 platform;
    BOOL touch;
    U32 keys, width, height;
    U8 analog, digitalIn, digitalOut, can;
    const char* name;
};

class PlatformProduct : public ::testing::TestWithParam<ProductCase>
{
};

TEST_P(PlatformProduct, TableRowOfTheProductId)
{
    const ProductCase c = GetParam();
    Fresh([&](const std::string& root) {
        WriteIdentity(root, 77, c.productId);
        PLATFORMINFO_T info;
        // The filler makes a field that GetPlatformInfo leaves unwritten show up, above all in the
        // unknown products, where most of the expected values are 0.
        std::memset(&info, 0xA5, sizeof info);
        GetPlatformInfo(&info);
        EXPECT_EQ(info.platform, c.platform);
        EXPECT_EQ(info.has_touch, c.touch);
        EXPECT_EQ(info.number_of_keys, c.keys);
        EXPECT_EQ(info.screen_width, c.width);
        EXPECT_EQ(info.screen_height, c.height);
        EXPECT_EQ(info.analog_inputs, c.analog);
        EXPECT_EQ(info.digital_inputs, c.digitalIn);
        EXPECT_EQ(info.digital_outputs, c.digitalOut);
        EXPECT_EQ(info.can_ports, c.can);
        EXPECT_EQ(PlatformHasTouch(), c.touch);
        EXPECT_EQ(PlatformHowManyKeys(), c.keys);
        // The name doesn't follow the platform value: ids 7 and 0x10000100 give PLATFORM_UNKNOWN
        // but still the name PanelixK10. The latter id also shows that all 32 bits are compared,
        // since its low 16 bits are those of 256.
        EXPECT_STREQ(GetPlatformHardwareName(GetPlatformProductId()), c.name);
        GetPlatformInfo(nullptr);  // a null destination is allowed
    });
}

INSTANTIATE_TEST_SUITE_P(
    Products, PlatformProduct,
    ::testing::Values(ProductCase{0, PLATFORM_PANELIXK10, FALSE, 5, 320, 240, 7, 2, 4, 2, "PanelixK10"},
                      ProductCase{256, PLATFORM_PANELIXK20, TRUE, 0, 800, 480, 14, 2, 8, 2, "PanelixK20"},
                      ProductCase{7, PLATFORM_UNKNOWN, FALSE, 0, 0, 0, 0, 0, 0, 0, "PanelixK10"},
                      ProductCase{0x10000100, PLATFORM_UNKNOWN, FALSE, 0, 0, 0, 0, 0, 0, 0, "PanelixK10"}));

// Four different words, so that a swapped word or byte order can't pass.
TEST(PlatformIdentity, WordsAreLittleEndian)
{
    Fresh([](const std::string& root) {
        WriteIdentity(root, 0x12345678, 256, 0xCAFEBABE, 0x01020304);
        EXPECT_EQ(GetPlatformProductSerial(), 0x12345678u);
        EXPECT_EQ(GetPlatformProductId(), 256u);
        EXPECT_EQ(GetPlatformOTPUser1(), 0xCAFEBABEu);
        EXPECT_EQ(GetPlatformOTPUser2(), 0x01020304u);
        // Read once: a later change of the file is not seen.
        WriteIdentity(root, 1, 0);
        EXPECT_EQ(GetPlatformProductSerial(), 0x12345678u);
    });
}

// Without an identity the id is 0, which is also the id of the PanelixK10 row. A failed read isn't
// kept, so a file that appears later is still picked up.
TEST(PlatformIdentity, MissingOrShortIdentityIsTheKeyedPanelAndIsRetried)
{
    Fresh([](const std::string& root) {
        EXPECT_EQ(GetPlatformProductId(), 0u);
        EXPECT_EQ(GetPlatformProductSerial(), 0u);
        // The 8 bytes would hold a serial of 5 and an id of 256, yet neither may be used: a short
        // file is rejected as a whole.
        WriteFile(root + "/sys/uid/otp/id.bin", Le32(5) + Le32(256));  // 8 of 16 bytes
        EXPECT_EQ(GetPlatformProductId(), 0u);
        EXPECT_EQ(GetPlatformProductSerial(), 0u);
        WriteIdentity(root, 9, 256);  // the next getter tries again
        EXPECT_EQ(GetPlatformProductSerial(), 9u);
        EXPECT_EQ(GetPlatformProductId(), 256u);
    });
}

TEST(PlatformIdentity, ProductIdFromTheEnvironmentNeedsAReadableIdentity)
{
    Fresh([](const std::string& root) {
        setenv("PRODUCT_ID", "256", 1);
        EXPECT_EQ(GetPlatformProductId(), 0u);  // no identity file
        EXPECT_FALSE(PlatformHasTouch());
        // Drops what the calls above have stored, so the same environment value is now tried with
        // an identity in place.
        _PlatformInfoReset();
        WriteIdentity(root, 3, 0);
        EXPECT_EQ(GetPlatformProductId(), 256u);
        EXPECT_TRUE(PlatformHasTouch());
        // Only the product id is replaced, 256 instead of the file's 0; the serial still comes
        // from the file.
        EXPECT_EQ(GetPlatformProductSerial(), 3u);
        unsetenv("PRODUCT_ID");
    });
}

// For panel_2016_103 the number starts after the first underscore and ends at the second, giving
// 2016. Without an underscore or any output the version is 1, but an underscore with no digits
// after it gives 0.
TEST(PlatformVersions, BootloaderTakesTheNumberAfterTheFirstUnderscore)
{
    struct Case
    {
        const char* script;
        U32 expected;
    };
    const std::vector<Case> cases = {
        {"echo panel_2016_103", 2016},
        {"echo uboot_7", 7},
        {"echo noscore", 1},
        {"echo _", 0},
        {"exit 0", 1},          // no output at all
        {"exit 1", 1},          // the variable is not there
    };
    for (const Case& c : cases) {
        Fresh([&](const std::string& root) {
            // The tool is a small shell script and needs mode 0755 to be run as a command.
            WriteFile(root + "/usr/sbin/fw_printenv", std::string("#!/bin/sh\n") + c.script + "\n", 0755);
            EXPECT_EQ(GetPlatformBootloaderVersion(), c.expected) << c.script;
            // Cached, even when the tool changes afterwards.
            WriteFile(root + "/usr/sbin/fw_printenv", "#!/bin/sh\necho x_55\n", 0755);
            EXPECT_EQ(GetPlatformBootloaderVersion(), c.expected) << c.script;
        });
    }
    Fresh([](const std::string&) { EXPECT_EQ(GetPlatformBootloaderVersion(), 1u); });  // no tool
}

// The text after the last dash must begin with a digit: 4.9.88-panel-103 gives 103, while rc1 in
// 5.10-rc1 gives 0, as does a release with no dash.
TEST(PlatformVersions, KernelVersionIsTheNumberAfterTheLastDash)
{
    struct Case
    {
        const char* release;
        U32 expected;
    };
    const std::vector<Case> cases = {
        {"4.9.88-panel-103", 103}, {"4.9.88-101", 101}, {"4.9.88-panel-100", 100},
        {"4.9.88", 0},             {"5.10-rc1", 0},     {"", 0},
    };
    for (const Case& c : cases) {
        Fresh([&](const std::string& root) {
            WriteFile(root + "/proc/sys/kernel/osrelease", std::string(c.release) + "\n");
            EXPECT_EQ(GetPlatformOSVersion(), c.expected) << c.release;
        });
    }
    Fresh([](const std::string& root) {
        EXPECT_EQ(GetPlatformOSVersion(), 0u);  // unreadable: tried again later
        WriteFile(root + "/proc/sys/kernel/osrelease", "4.9-x-104\n");
        EXPECT_EQ(GetPlatformOSVersion(), 104u);
        WriteFile(root + "/proc/sys/kernel/osrelease", "4.9-x-105\n");
        EXPECT_EQ(GetPlatformOSVersion(), 104u);  // kept once read
    });
}

// Only the first ten characters count, so 123456789012345 gives 1234567890, which fits in a U32.
// Text that doesn't start with a digit, such as v100, gives 0.
TEST(PlatformVersions, RootFileSystemVersionFromEtcVersion)
{
    struct Case
    {
        const char* text;
        U32 expected;
    };
    const std::vector<Case> cases = {
        {"100\n", 100}, {"99", 99}, {"123456789012345", 1234567890}, {"v100\n", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        Fresh([&](const std::string& root) {
            WriteFile(root + "/etc/VERSION", c.text);
            EXPECT_EQ(GetPlatformRootFSVersion(), c.expected) << c.text;
        });
    }
    // A missing file gives 0 but isn't remembered, so the version is found once the file exists.
    Fresh([](const std::string& root) {
        EXPECT_EQ(GetPlatformRootFSVersion(), 0u);
        WriteFile(root + "/etc/VERSION", "101\n");
        EXPECT_EQ(GetPlatformRootFSVersion(), 101u);
    });
}

TEST(PlatformMemory, TotalAndFreeInBytes)
{
    U64 total = 0, freeMem = 0;
    // Reads the figures of the machine running the test, so only rough lower bounds can be
    // checked.
    ASSERT_TRUE(GetPlatformMemoryUsage(&total, &freeMem));
    EXPECT_GT(total, 1024u * 1024u);
    EXPECT_GT(freeMem, 0u);
    // (free <= total is not checked: a 32-bit emulator on a large host
    // reports the host's figures cut to 32 bits.)
}

TEST(PlatformMac, SerialFillsTheLowThreeBytes)
{
    Fresh([](const std::string& root) {
        ETHERNETMACADDR_T mac;
        ASSERT_EQ(GetPlatformEthernetMACAddress(&mac), &mac);
        // The first three bytes are taken from the first call and not written out here, so the
        // test checks only that they stay the same when the serial changes.
        const U8 oui[3] = {mac.au8Addr[0], mac.au8Addr[1], mac.au8Addr[2]};
        EXPECT_EQ(mac.au8Addr[3], 0);
        EXPECT_EQ(mac.au8Addr[4], 0);
        EXPECT_EQ(mac.au8Addr[5], 0);
        // The first call found no identity, and as that isn't kept the new file is read now. Of
        // 0x99ABCDEF only the low 24 bits fit, giving AB CD EF; the top byte 99 is dropped.
        WriteIdentity(root, 0x99ABCDEF, 0);
        GetPlatformEthernetMACAddress(&mac);
        EXPECT_EQ(mac.au8Addr[0], oui[0]);
        EXPECT_EQ(mac.au8Addr[1], oui[1]);
        EXPECT_EQ(mac.au8Addr[2], oui[2]);
        EXPECT_EQ(mac.au8Addr[3], 0xAB);
        EXPECT_EQ(mac.au8Addr[4], 0xCD);
        EXPECT_EQ(mac.au8Addr[5], 0xEF);
    });
}

// Unlike GetPlatformInfo, which accepts a null destination, this getter asserts on one.
TEST(PlatformMacDeathTest, NullDestinationStops)
{
    EXPECT_DEATH(GetPlatformEthernetMACAddress(nullptr), "pDest != 0");
}

namespace {
// The callbacks take no argument, so they can report only through a global. Each value of N makes
// a separate function that records its own number.
std::vector<int> g_calls;
template <int N>
void Callback()
{
    g_calls.push_back(N);
}
}  // namespace

TEST(PlatformShutdown, TwentyCallbacksRunInRegistrationOrderTheTwentyFirstIsRefused)
{
    // Empties the callback table, since an earlier entry would take one of the 20 places and make
    // the last registration fail.
    _PlatformInfoReset();
    g_calls.clear();
    const PLATFORMSHUTDOWNFUNC_T funcs[20] = {
        Callback<0>,  Callback<1>,  Callback<2>,  Callback<3>,  Callback<4>,  Callback<5>,  Callback<6>,
        Callback<7>,  Callback<8>,  Callback<9>,  Callback<10>, Callback<11>, Callback<12>, Callback<13>,
        Callback<14>, Callback<15>, Callback<16>, Callback<17>, Callback<18>, Callback<19>};
    for (auto f : funcs) EXPECT_TRUE(PlatformShutdownRegisterCallback(f));
    // The refused callback must leave the table as it was: the run below has to record 0 to 19 and
    // no 20.
    EXPECT_FALSE(PlatformShutdownRegisterCallback(Callback<20>));
    DoPlatformShutdownCallbacks();
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(g_calls, expected);
    // Removes the callbacks again so that they aren't left registered for whatever runs next in
    // this process.
    _PlatformInfoReset();
}

TEST(PlatformExit, ExitCodeAndRebootFlags)
{
    _PlatformInfoReset();
    EXPECT_FALSE(IsPlatformExitSignaled());
    EXPECT_FALSE(IsPlatformRebootRequired());
    SetPlatformExitCode(3);
    EXPECT_TRUE(IsPlatformExitSignaled());
    EXPECT_EQ(GetPlatformExitCode(), 3u);
    PlatformReboot();
    EXPECT_TRUE(IsPlatformRebootRequired());
    // PlatformReboot replaces the exit code 3 set above with 0, so a code set before a reboot
    // request is lost.
    EXPECT_EQ(GetPlatformExitCode(), 0u);
    _PlatformInfoReset();
}

TEST(PlatformWatchdog, OperationsHaveNoEffect)
{
    watchdog_init();
    watchdog_set_timeout_seconds(30);
    watchdog_enable(TRUE);
    watchdog_refresh();
    // The 30 seconds set above aren't stored, and enabling doesn't show either: the getters answer
    // 0 and FALSE regardless.
    EXPECT_EQ(watchdog_get_timeout_seconds(), 0u);
    EXPECT_FALSE(watchdog_is_enabled());
    EXPECT_FALSE(watchdog_caused_last_reset());
    watchdog_deinit();
}

// The first argument is the running value, so a buffer can be summed in pieces: the result for
// 1234 fed into the call for 56789 equals that of all nine digits. With length 0 the running value
// comes back unchanged, and from a start of 0 zero bytes leave it at 0, so leading zeros don't
// show in the sum.
TEST(PlatformCrc, Crc16CheckValuesAndContinuation)
{
    const char* check = "123456789";
    EXPECT_EQ(crc16(0, check, 9), 0x31C3);
    EXPECT_EQ(crc16_ccitt(check, 9), 0x31C3);
    EXPECT_EQ(crc16(crc16(0, check, 4), check + 4, 5), 0x31C3);
    EXPECT_EQ(crc16(0xFFFF, check, 9), 0x29B1);  // CRC-16/CCITT-FALSE
    EXPECT_EQ(crc16(0x1234, check, 0), 0x1234);
    const U8 zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(crc16(0, zeros, 4), 0);
}

TEST(PlatformAppName, ShortProgramName)
{
    const std::string name = GetPlatformAppName();
    EXPECT_FALSE(name.empty());
    // A slash would mean that a path was returned and not the bare program name.
    EXPECT_EQ(name.find('/'), std::string::npos);
}
