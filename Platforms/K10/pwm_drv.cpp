/*
 * Sets PWM duty cycles through the sysfs files of one PWM chip. A request is clamped, scaled to
 * nanoseconds of the channel's period and written to duty_cycle. The first request for a channel
 * also exports and enables it if its folder is absent, so callers need no separate setup call.
 */
#include "Platforms/K10/pwm_drv.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>

#include "Platforms/K10/platform_utils.h"
#include "Platforms/K10/drv_assert.h"
#include "Platforms/host/host.h"


#define PWM_CHIP "/sys/class/pwm/pwmchip0"

namespace {
constexpr std::array<U32, PWM_MAX> PWM_CHANNEL = {0, 1, 4};
constexpr std::array<U32, PWM_MAX> PWM_PERIOD_NS = {680000, 680000, 680000};

std::array<std::atomic<bool>, PWM_MAX> m_isPwmInitialised{};
}  // namespace

static BOOL _pwm_folder_exists(const char* path)
{
    struct stat st;
    return (stat(host_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? TRUE : FALSE;
}

static void _pwm_set_dutycycle(PWM_T pwm, U32 dutyNs)
{
    char folder[64];
    char path[96];
    char value[16];
    snprintf(folder, sizeof(folder), PWM_CHIP "/pwm%u", PWM_CHANNEL[pwm]);
    // The atomic exchange lets just one caller per channel enter the setup.
    if (!m_isPwmInitialised[pwm].exchange(true)) {
        if (!_pwm_folder_exists(folder)) {
            snprintf(value, sizeof(value), "%u", PWM_CHANNEL[pwm]);
            // The export creates the channel's folder, so it comes first; the period precedes
            // enable because the kernel refuses to enable a channel whose period is 0.
            write_attribute(PWM_CHIP "/export", value);
            snprintf(path, sizeof(path), "%s/period", folder);
            snprintf(value, sizeof(value), "%u", PWM_PERIOD_NS[pwm]);
            write_attribute(path, value);
            snprintf(path, sizeof(path), "%s/enable", folder);
            write_attribute(path, "1");
        }
    }
    snprintf(path, sizeof(path), "%s/duty_cycle", folder);
    snprintf(value, sizeof(value), "%u", dutyNs);
    write_attribute(path, value);
}

void pwm_set_dutycycle(PWM_T pwm, U32 dutyCycle)
{
    if (static_cast<int>(pwm) < PWM_BUZZER || static_cast<int>(pwm) > PWM_LCD_BACKLIGHT) {
        DRV_ASSERT("PWM out of valid range!" && 0);
    }
    if (dutyCycle > PWM_DUTY_MAX) dutyCycle = PWM_DUTY_MAX;
    // Multiplied in 64 bits, as 680000 times anything above 6316 overflows 32. Half of
    // PWM_DUTY_MAX gives 340000 ns.
    const U64 ns = static_cast<U64>(PWM_PERIOD_NS[pwm]) * dutyCycle / PWM_DUTY_MAX;
    _pwm_set_dutycycle(pwm, static_cast<U32>(ns));
}
