// sysfs PWM channels of the panel: buzzer, key backlight, display backlight.
#pragma once

#include "Platforms/K10/platform_types.h"

typedef enum
{
    PWM_BUZZER = 0,
    PWM_KEY_BACKLIGHT = 1,
    PWM_LCD_BACKLIGHT = 2,
    PWM_MAX = 3,
} PWM_T;

// Full duty: duties are given in ten-thousandths.
#define PWM_DUTY_MAX 10000u

// Sets the duty (clamped to 10000) of a channel; the first use of a channel
// in the process exports it and sets its period. A PWM outside the three
// stops the program.
void pwm_set_dutycycle(PWM_T pwm, U32 dutyCycle);
