// The buzzer on its PWM channel, with a timed beep.
#pragma once

#include "Platforms/K10/platform_types.h"

// Duty of a sounding buzzer, in ten-thousandths.
#define BUZZER_ON_DUTY 4980u

void buzzer_init(void);
// Switches the buzzer on or off; nothing while muted or when unchanged.
void buzzer_out(BOOL isBuzzerOn);
// Sounds the buzzer for timeMs (10 ms ticks, at least one); a call while a
// beep sounds restarts the off-time. Returns at once.
void buzzer_out_timed(U32 timeMs);
void buzzer_mute(BOOL isMuted);
BOOL buzzer_is_muted(void);
