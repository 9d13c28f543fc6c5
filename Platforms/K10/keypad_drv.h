// The five hardware keys (active-low GPIO lines) and the key backlight of
// the keyed panel.
#pragma once

#include "Platforms/K10/platform_types.h"

#define KEYPAD_MAX_KEYS 5

// GPIO lines of the keys, left to right, and of the (unused) backlight line.
#define KEYPAD_BUTTON_1 68
#define KEYPAD_BUTTON_2 69
#define KEYPAD_BUTTON_3 71
#define KEYPAD_BUTTON_4 99
#define KEYPAD_BUTTON_5 70
#define KEYPAD_BACKLIGHT 117

// Makes the five key lines inputs (keyed panel only).
void keypad_init(void);
// Bit i set while key i+1 is pressed; 0 on a panel without keys. A line
// that cannot be read counts as released (reported once per line).
U32 keypad_read(void);

// Key backlight, as the display's: 0..255 or duty in ten-thousandths.
U8 keypad_get_backlight_level(void);
U32 keypad_get_backlight_level_ex(void);
void keypad_set_backlight_level(U8 level);
void keypad_set_backlight_level_ex(U32 dutyCycle);
