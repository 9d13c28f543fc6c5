// The buzzer on PWM channel 0 and its timed beep on the callback timers.
#include <gtest/gtest.h>

#include "Platforms/K10/buzzer_drv.h"
#include "Platforms/K10/timer_drv.h"
#include "test/Platforms/K10/lcd_test_support.h"

using drvtest::MakePanelTree;
using drvtest::Pwm;
using drvtest::RunInFreshRoot;
using drvtest::WriteFile;

namespace {

// Checks the buzzer through the duty cycle file of PWM channel 0 in a directory tree built for
// each test. Time is advanced by calling timer_process by hand, so the beep lengths are counted in
// ticks and need no waiting.
constexpr const char* kOn = "338640";  // 680000 ns x 4980 / 10000

TEST(Buzzer, InitSwitchesOffAndOnOffReachTheChannel)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        // A value other than 0 beforehand, so that the 0 read below must have been written by
        // buzzer_init.
        WriteFile(root + "/sys/class/pwm/pwmchip0/pwm0/duty_cycle", "999");
        buzzer_init();
        EXPECT_EQ(Pwm(root, 0), "0");
        buzzer_out(TRUE);
        EXPECT_EQ(Pwm(root, 0), kOn);
        // Replaces the file behind the driver's back; a repeated "on" that wrote again would
        // overwrite the marker.
        WriteFile(root + "/sys/class/pwm/pwmchip0/pwm0/duty_cycle", "untouched");
        buzzer_out(TRUE);
        EXPECT_EQ(Pwm(root, 0), "untouched") << "unchanged state writes nothing";
        buzzer_out(FALSE);
        EXPECT_EQ(Pwm(root, 0), "0");
    });
}

TEST(Buzzer, MuteSilencesAndHoldsItOff)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        buzzer_init();
        buzzer_out(TRUE);
        buzzer_mute(TRUE);
        EXPECT_TRUE(buzzer_is_muted());
        EXPECT_EQ(Pwm(root, 0), "0");
        buzzer_out(TRUE);
        EXPECT_EQ(Pwm(root, 0), "0");
        buzzer_mute(FALSE);
        EXPECT_FALSE(buzzer_is_muted());
        // This call must write: had the "on" requests made during the mute been remembered, it
        // would count as unchanged and the file would stay at 0.
        buzzer_out(TRUE);
        EXPECT_EQ(Pwm(root, 0), kOn) << "the state stayed off while muted";
    });
}

TEST(Buzzer, TimedBeepEndsAfterItsTicksAndARepeatRestartsIt)
{
    RunInFreshRoot(0, [](const std::string& root) {
        MakePanelTree(root);
        ASSERT_TRUE(timer_init(10));
        buzzer_init();
        buzzer_out_timed(50);  // five ticks
        EXPECT_EQ(Pwm(root, 0), kOn);
        // Three of the five ticks pass before the second call. Without a restart the beep would
        // end two ticks later, within the four that follow.
        for (int i = 0; i < 3; i++) timer_process();
        buzzer_out_timed(50);  // restarts the off-time
        for (int i = 0; i < 4; i++) timer_process();
        EXPECT_EQ(Pwm(root, 0), kOn) << "seven ticks after the first call, four after the second";
        timer_process();
        EXPECT_EQ(Pwm(root, 0), "0");

        buzzer_out_timed(5);  // below one tick: one tick
        EXPECT_EQ(Pwm(root, 0), kOn);
        timer_process();
        EXPECT_EQ(Pwm(root, 0), "0");
        timer_deinit();
    });
}

}  // namespace
