/*
 * Turns five GPIO lines into a key bit mask and sets the key backlight by PWM duty. Setup, reading
 * and backlight changes do nothing unless the product is the keyed panel. The backlight duty is
 * remembered in an atomic, which the getters read instead of the hardware.
 */
#include "Platforms/K10/keypad_drv.h"

#include <array>
#include <atomic>
#include <cstdio>

#include "Platforms/K10/gpio_drv.h"
#include "Platforms/K10/lcd_drv.h"
#include "Platforms/K10/platform.h"
#include "Platforms/K10/pwm_drv.h"

namespace {
// The position here is the bit number in keypad_read's mask, so reordering the lines remaps the
// keys.
constexpr std::array<U32, KEYPAD_MAX_KEYS> KEYPAD_LINES = {KEYPAD_BUTTON_1, KEYPAD_BUTTON_2, KEYPAD_BUTTON_3,
                                                           KEYPAD_BUTTON_4, KEYPAD_BUTTON_5};

std::atomic<U32> m_keypadBacklightLevel{0};
// Set once a line's read failure has been reported; cleared when it reads
// again.
std::array<std::atomic<bool>, KEYPAD_MAX_KEYS> m_isLineFailureReported{};

bool _keypad_present() { return GetPlatformProductId() == PRODUCT_ID_PANELIXK10; }
}  // namespace

void keypad_init(void)
{
    if (!_keypad_present()) return;
    for (U32 line : KEYPAD_LINES) gpio_set(line, FALSE);
}

U32 keypad_read(void)
{
    if (!_keypad_present()) return 0;
    U32 mask = 0;
    for (size_t i = 0; i < KEYPAD_LINES.size(); i++) {
        BOOL isHigh = TRUE;
        if (gpio_read(KEYPAD_LINES[i], &isHigh)) {
            m_isLineFailureReported[i].store(false);
            // The keys pull their line low: with the first and third lines low the mask is 1 | 4 =
            // 5.
            if (!isHigh) mask |= 1u << i;
        } else if (!m_isLineFailureReported[i].exchange(true)) {
            // A line that cannot be read is taken as released: reading it as
            // pressed would make all keys look held.
            printf("KEYPAD: key line %u cannot be read, taken as released\n", KEYPAD_LINES[i]);
        }
    }
    return mask;
}

U8 keypad_get_backlight_level(void) { return lcd_duty_to_level(m_keypadBacklightLevel.load()); }

U32 keypad_get_backlight_level_ex(void) { return m_keypadBacklightLevel.load(); }

void keypad_set_backlight_level(U8 level) { keypad_set_backlight_level_ex(lcd_level_to_duty(level)); }

void keypad_set_backlight_level_ex(U32 dutyCycle)
{
    if (!_keypad_present()) return;
    // An unchanged duty is not sent to the PWM again.
    if (dutyCycle == m_keypadBacklightLevel.load()) return;
    pwm_set_dutycycle(PWM_KEY_BACKLIGHT, dutyCycle);
    m_keypadBacklightLevel.store(dutyCycle);
}
