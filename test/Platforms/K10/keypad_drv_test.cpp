// Keys read from the sysfs value files, and the key backlight.
#include <gtest/gtest.h>

#include "Platforms/K10/gpio_drv.h"
#include "Platforms/K10/keypad_drv.h"
#include "test/Platforms/K10/lcd_test_support.h"

using drvtest::MakePanelTree;
using drvtest::Pwm;
using drvtest::ReadFile;
using drvtest::RunInFreshRoot;
using drvtest::WriteFile;

namespace {

// Path of the file that stands for the level of one GPIO line; tests write it to press or release
// a key.
std::string Value(const std::string& root, int line)
{
    return root + "/sys/class/gpio/gpio" + std::to_string(line) + "/value";
}

TEST(Keypad, InitMakesTheFiveLinesInputs)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        std::filesystem::remove(root + "/sys/class/gpio/gpio99/direction");  // not yet exported
        keypad_init();
        for (int line : {68, 69, 71, 70}) {
            EXPECT_EQ(ReadFile(root + "/sys/class/gpio/gpio" + std::to_string(line) + "/direction"), "in") << line;
        }
        EXPECT_EQ(ReadFile(root + "/sys/class/gpio/export"), "99") << "only the missing line is exported";
    });
}

// The lines are active low. The mask bits follow the key order 68, 69, 71, 99, 70 and not the line
// numbers: 71 is bit 2 and 70 is bit 4.
TEST(Keypad, KeyIsPressedWhileItsLineReadsZero)
{
    struct Case {
        int line;
        U32 mask;
    };
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        keypad_init();
        EXPECT_EQ(keypad_read(), 0u);
        for (const Case& c : {Case{68, 0x01}, Case{69, 0x02}, Case{71, 0x04}, Case{99, 0x08}, Case{70, 0x10}}) {
            WriteFile(Value(root, c.line), "0\n");
            EXPECT_EQ(keypad_read(), c.mask) << "line " << c.line;
            // Released again, so that the next case sees its own bit alone.
            WriteFile(Value(root, c.line), "1\n");
        }
        WriteFile(Value(root, 68), "0");
        WriteFile(Value(root, 70), "0");
        // Two keys at once are combined: 0x01 | 0x10 = 0x11. These values have no newline, unlike
        // those in the loop, and must read the same.
        EXPECT_EQ(keypad_read(), 0x11u);
    });
}

TEST(Keypad, UnreadableLineCountsAsReleasedAndIsReportedOnce)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        keypad_init();
        // One key is held down throughout, to show that the failing lines do not disturb the
        // others: each read gives 0x02.
        WriteFile(Value(root, 69), "0");
        std::filesystem::remove(Value(root, 71));
        std::filesystem::remove(Value(root, 99));
        testing::internal::CaptureStdout();
        U32 masks[3];
        // Three reads with two lines missing must give two messages, not six.
        for (U32& mask : masks) mask = keypad_read();
        const std::string out = testing::internal::GetCapturedStdout();
        for (U32 mask : masks) EXPECT_EQ(mask, 0x02u);
        EXPECT_EQ(out,
                  "KEYPAD: key line 71 cannot be read, taken as released\n"
                  "KEYPAD: key line 99 cannot be read, taken as released\n");

        // Readable again, and then lost again: reported anew.
        WriteFile(Value(root, 71), "0");
        EXPECT_EQ(keypad_read(), 0x06u);
        std::filesystem::remove(Value(root, 71));
        testing::internal::CaptureStdout();
        EXPECT_EQ(keypad_read(), 0x02u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "KEYPAD: key line 71 cannot be read, taken as released\n");
    });
}

// gpio_in returns FALSE both for a low line and for a failed read. For an active-low key that
// would mean pressed, so keypad_read has to tell the two apart, as the test above requires.
TEST(Keypad, GpioInStillReadsAFailureAsLow)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        EXPECT_TRUE(gpio_in(68));
        std::filesystem::remove(Value(root, 68));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(gpio_in(68));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error opening attribute /sys/class/gpio/gpio68/value!\n");
        gpio_out(69, FALSE);
        EXPECT_EQ(ReadFile(Value(root, 69)), "0");
    });
}

TEST(Keypad, TouchPanelHasNoKeysAndNoKeyBacklight)
{
    RunInFreshRoot(256, [](const std::string& root) {
        MakePanelTree(root);
        // On product 0 this level would read as key 0x01.
        WriteFile(Value(root, 68), "0");
        keypad_init();
        EXPECT_EQ(keypad_read(), 0u);
        keypad_set_backlight_level(255);
        // The newline comes from the prepared tree; the driver writes its values without one, so
        // the file was not touched. The direction check below works the same way.
        EXPECT_EQ(Pwm(root, 1), "0\n");
        EXPECT_EQ(keypad_get_backlight_level_ex(), 0u);
        EXPECT_EQ(ReadFile(root + "/sys/class/gpio/gpio68/direction"), "out\n") << "lines left alone";
    });
}

TEST(Keypad, KeyBacklightFollowsTheLevelAndSkipsUnchangedValues)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        keypad_set_backlight_level(51);
        // Level 51 of 255 is duty 2000 of 10000, and each duty step is 68 ns: 2000 * 68 = 136000.
        EXPECT_EQ(Pwm(root, 1), "136000");
        EXPECT_EQ(keypad_get_backlight_level(), 51);
        // A marker no driver would write. Duty 2000 equals level 51, so the next call must leave
        // it in place.
        WriteFile(root + "/sys/class/pwm/pwmchip0/pwm1/duty_cycle", "untouched");
        keypad_set_backlight_level_ex(2000);
        EXPECT_EQ(Pwm(root, 1), "untouched");
        keypad_set_backlight_level(0);
        EXPECT_EQ(Pwm(root, 1), "0") << "no full-duty start for the keys";
    });
}

}  // namespace
