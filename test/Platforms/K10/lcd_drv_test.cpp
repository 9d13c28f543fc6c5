// The framebuffer on a development machine: a plain file of three pages
// with the shown page's y offset in fb0.pan; and the display backlight.
#include <gtest/gtest.h>

#include <cstring>

#include "Platforms/K10/lcd_drv.h"
#include "Platforms/K10/pwm_drv.h"
#include "test/Platforms/K10/lcd_test_support.h"

using drvtest::MakePanelTree;
using drvtest::Pwm;
using drvtest::ReadFile;
using drvtest::RunInFreshRoot;

namespace {

// Joins two bytes, low byte first: 00 F8 gives 0xF800. The casts to U8 are needed where char is
// signed, or a low byte of 0x80 and above would be sign-extended and set the whole high byte.
U16 PixelAt(const std::string& fb, size_t byteOffset)
{
    return static_cast<U16>(static_cast<U8>(fb[byteOffset]) | (static_cast<U8>(fb[byteOffset + 1]) << 8));
}

struct GeometryCase {
    U32 productId;
    S32 width;
    S32 height;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then name the product instead of dumping raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << "product " << c.productId; }

class LcdGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(LcdGeometry, FileFramebufferTakesTheProductsScreenInThreePages)
{
    const GeometryCase c = GetParam();
    RunInFreshRoot(c.productId, [&](const std::string& root) {
        MakePanelTree(root);
        lcd_init();
        EXPECT_EQ(gScreenWidth, c.width);
        EXPECT_EQ(gScreenHeight, c.height);
        // Two bytes per pixel: 320 * 240 * 2 = 153600 bytes a page and 460800 for the file on
        // product 0; 768000 and 2304000 on product 256.
        const size_t pageBytes = static_cast<size_t>(c.width) * c.height * 2;
        EXPECT_EQ(std::filesystem::file_size(root + "/dev/fb0"), 3 * pageBytes);
        EXPECT_EQ(ReadFile(root + "/dev/fb0.pan"), "0\n");
        ASSERT_NE(lcd_buffer(), nullptr);
        lcd_deinit();
    });
}

INSTANTIATE_TEST_SUITE_P(Products, LcdGeometry,
                         ::testing::Values(GeometryCase{0, 320, 240}, GeometryCase{256, 800, 480}));

// lcd_buffer gives the page to draw and lcd_swap shows it, then moves on to the next. The pan file
// holds the first visible row, which is page number * 240.
TEST(LcdSwap, ShowsPagesInTurnAndWritesThemLittleEndianWithoutPadding)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        lcd_init();
        const size_t pagePixels = 320 * 240;
        const U16 colours[3] = {0xF800, 0x07E0, 0x001F};
        const std::string expectedPan[3] = {"0\n", "240\n", "480\n"};
        U16* pages[3];
        for (int i = 0; i < 3; i++) {
            pages[i] = lcd_buffer();
            for (size_t p = 0; p < pagePixels; p++) pages[i][p] = colours[i];
            // A different value in the last pixel fixes the page length: padding between rows
            // would move it away from byte 153598 of its page.
            pages[i][pagePixels - 1] = static_cast<U16>(0x1234 + i);  // last pixel of the page
            lcd_swap();
            EXPECT_EQ(ReadFile(root + "/dev/fb0.pan"), expectedPan[i]) << "after swap " << i;
        }
        // The pages lie one after the other in memory, as they do in the file.
        EXPECT_EQ(pages[1], pages[0] + pagePixels);
        EXPECT_EQ(pages[2], pages[0] + 2 * pagePixels);
        EXPECT_EQ(lcd_buffer(), pages[0]) << "three swaps leave page 0 to draw next";

        const std::string fb = ReadFile(root + "/dev/fb0");
        ASSERT_EQ(fb.size(), 3 * pagePixels * 2);
        for (int i = 0; i < 3; i++) {
            const size_t start = i * pagePixels * 2;
            EXPECT_EQ(PixelAt(fb, start), colours[i]);
            EXPECT_EQ(static_cast<U8>(fb[start]), colours[i] & 0xFF) << "low byte first";
            // A row is 320 * 2 = 640 bytes, so row 1 starts at byte 640 of the page.
            EXPECT_EQ(PixelAt(fb, start + 2 * 320), colours[i]) << "row 1 follows row 0 directly";
            EXPECT_EQ(PixelAt(fb, start + (pagePixels - 1) * 2), 0x1234 + i);
        }

        // Closing returns to page 0 and blanks only that page, so the second colour must still be
        // in the file.
        lcd_deinit();
        EXPECT_EQ(ReadFile(root + "/dev/fb0.pan"), "0\n");
        const std::string closed = ReadFile(root + "/dev/fb0");
        EXPECT_EQ(PixelAt(closed, 0), 0) << "closing fills page 0 black";
        EXPECT_EQ(PixelAt(closed, pagePixels * 2), colours[1]) << "other pages keep their pixels";
        lcd_swap();  // closed: nothing happens
        EXPECT_EQ(ReadFile(root + "/dev/fb0.pan"), "0\n");
    });
}

// The first swap may come just before a frame boundary and hardly wait, so only eleven full
// intervals are certain: 11 / 60 s is about 183 ms, less 2 ms of tolerance. There is no upper
// limit, as a busy machine may take longer.
TEST(LcdSwap, PacesFramesAtAboutSixtyHertz)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        lcd_init();
        struct timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        for (int i = 0; i < 12; i++) lcd_swap();
        clock_gettime(CLOCK_MONOTONIC, &t1);
        const double seconds = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
        // Twelve frames wait for at least eleven frame boundaries.
        EXPECT_GE(seconds, 11.0 / 60.0 - 0.002);
        lcd_deinit();
    });
}

TEST(LcdInit, FailsWithTheOpenMessageWhenTheDeviceCannotBeOpened)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        std::filesystem::remove_all(root + "/dev");  // no folder: the file cannot be made
        std::string out, err;
        // lcd_init ends the process with status 255 here, so it runs in a child of its own and the
        // checks can follow. The message names the device path without the test root.
        const int status = drvtest::RunChild([] { lcd_init(); }, &out, &err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
        EXPECT_EQ(out, "LCD: Failed to open framebuffer device /dev/fb0 (No such file or directory)\n");
    });
}

// One level with its expected duty (0 to 10000), the nanoseconds in the PWM file and the level
// read back. Both conversions round up, so a level may come back one higher: 128 gives 5019.6, so
// 5020, and that gives 128.01, so 129. Level 1 likewise becomes 40 and then 2.
struct BacklightCase {
    U8 level;
    U32 duty;
    const char* ns;
    U8 levelBack;
};

void PrintTo(const BacklightCase& c, std::ostream* os) { *os << "level " << static_cast<int>(c.level); }

class LcdBacklight : public ::testing::TestWithParam<BacklightCase> {};

TEST_P(LcdBacklight, LevelMapsToDutyRoundedUpAndBack)
{
    const BacklightCase c = GetParam();
    EXPECT_EQ(lcd_level_to_duty(c.level), c.duty);
    EXPECT_EQ(lcd_duty_to_level(c.duty), c.levelBack);
    RunInFreshRoot(0, [&](const std::string& root) {
        // The boot duty of 5000 differs from the duty of every case, so no case is skipped as
        // unchanged.
        MakePanelTree(root, "5000");
        lcd_init();
        lcd_set_backlight_level(c.level);
        EXPECT_EQ(lcd_get_backlight_level_ex(), c.duty);
        EXPECT_EQ(lcd_get_backlight_level(), c.levelBack);
        EXPECT_EQ(Pwm(root, 4), c.ns);
        lcd_deinit();
    });
}

INSTANTIATE_TEST_SUITE_P(Levels, LcdBacklight,
                         ::testing::Values(BacklightCase{255, 10000, "680000", 255}, BacklightCase{1, 40, "2720", 2},
                                           BacklightCase{51, 2000, "136000", 51}, BacklightCase{0, 0, "0", 0},
                                           BacklightCase{128, 5020, "341360", 129}));

// What the boot environment prints and the duty that must follow. Empty output means full duty,
// 10000; "3000" is taken as the duty itself and gives 3000 * 68 = 204000 ns.
struct BootCase {
    const char* printed;
    U32 duty;
    const char* ns;
};

void PrintTo(const BootCase& c, std::ostream* os) { *os << "printed '" << c.printed << "'"; }

class LcdBootBacklight : public ::testing::TestWithParam<BootCase> {};

TEST_P(LcdBootBacklight, BootLevelComesFromTheBootEnvironment)
{
    const BootCase c = GetParam();
    RunInFreshRoot(0, [&](const std::string& root) {
        MakePanelTree(root, c.printed);
        lcd_init();
        EXPECT_EQ(lcd_get_boot_backlight_level_ex(), c.duty);
        EXPECT_EQ(lcd_get_backlight_level_ex(), c.duty);
        EXPECT_EQ(Pwm(root, 4), c.ns) << "lcd_init puts the boot level on the display";
        lcd_deinit();
    });
}

INSTANTIATE_TEST_SUITE_P(Printed, LcdBootBacklight,
                         ::testing::Values(BootCase{"", 10000, "680000"}, BootCase{"3000", 3000, "204000"}));

TEST(LcdBacklight, UnchangedLevelWritesNothing)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root, "2000");
        lcd_init();
        // The boot level 2000 is already set, so the marker survives unless the driver writes the
        // same duty again.
        drvtest::WriteFile(root + "/sys/class/pwm/pwmchip0/pwm4/duty_cycle", "untouched");
        lcd_set_backlight_level_ex(2000);
        EXPECT_EQ(Pwm(root, 4), "untouched");
        lcd_set_backlight_level_ex(0);
        EXPECT_EQ(Pwm(root, 4), "0");
        lcd_set_backlight_level_ex(2000);  // from dark: full duty first, then the level
        // The file keeps only the last write, so this shows that the level follows the full-duty
        // start.
        EXPECT_EQ(Pwm(root, 4), "136000");
        lcd_deinit();
    });
}

// Duty 12000 is cut to 10000, which is 680000 ns; a single step is 68 ns.
TEST(Pwm, DutyIsClampedAndConvertedToNanoseconds)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        pwm_set_dutycycle(PWM_BUZZER, 12000);
        EXPECT_EQ(Pwm(root, 0), "680000");
        pwm_set_dutycycle(PWM_KEY_BACKLIGHT, 1);
        EXPECT_EQ(Pwm(root, 1), "68");
    });
}

TEST(Pwm, FirstUseExportsAMissingChannelAndSetsItsPeriod)
{
    RunInFreshRoot(0, [](const std::string& root) {
        // Only the export file exists and there is no pwm4 folder, so the channel looks as if it
        // was never exported.
        drvtest::WriteFile(root + "/sys/class/pwm/pwmchip0/export", "");
        testing::internal::CaptureStdout();
        pwm_set_dutycycle(PWM_LCD_BACKLIGHT, 10000);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ReadFile(root + "/sys/class/pwm/pwmchip0/export"), "4");
        // The plain export file makes no channel folder: the writes fail
        // with their messages.
        EXPECT_NE(out.find("Error opening attribute /sys/class/pwm/pwmchip0/pwm4/period!"), std::string::npos)
            << out;
    });
}

// PWM_MAX is an end marker and no channel; passing it stops at the assertion even with duty 0.
TEST(Pwm, PwmOutsideTheThreeStops)
{
    drvtest::ExpectAssertion([] { pwm_set_dutycycle(PWM_MAX, 0); }, "\"PWM out of valid range!\" && 0");
}

}  // namespace
