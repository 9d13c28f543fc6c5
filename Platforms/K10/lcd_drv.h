// Framebuffer display with three pages flipped at vertical sync, and the
// display backlight.
//
// The graphics library composes each frame into lcd_buffer() and shows it
// with lcd_swap(): the page just drawn is panned in at the next vertical
// sync and drawing moves on to the following page (0, 1, 2, 0, ...).
//
// Pixels are RGB565, one U16 each, gScreenWidth x gScreenHeight per page,
// row after row without padding.
#pragma once

#include "Platforms/K10/platform_types.h"

#define LCD_NUM_PAGES 3

// Visible width and height in pixels, set once by lcd_init (320 x 240 on
// the keyed panel, 800 x 480 on the touch panel).
extern S32 gScreenWidth;
extern S32 gScreenHeight;

// Opens /dev/fb0, pans to page 0, maps the three pages, sets the screen
// size, puts the display backlight to its boot level and starts the touch
// driver on a touch panel. An open or map failure ends the process (-1).
void lcd_init(void);
// Fills page 0 black, unmaps and closes the framebuffer.
void lcd_deinit(void);
// The page the next frame is drawn into (null before lcd_init).
U16* lcd_buffer(void);
// Waits for vertical sync, shows the current page and makes the next page
// current. Does nothing while the framebuffer is closed.
void lcd_swap(void);

// Display backlight: 8-bit level 0..255 or duty in ten-thousandths
// (0..10000); duty = ceil(level * 10000 / 255).
U8 lcd_get_backlight_level(void);
U32 lcd_get_backlight_level_ex(void);
void lcd_set_backlight_level(U8 level);
void lcd_set_backlight_level_ex(U32 dutyCycle);

// The backlight level kept in the boot loader's environment.
U8 lcd_get_boot_backlight_level(void);
U32 lcd_get_boot_backlight_level_ex(void);
void lcd_set_boot_backlight_level(U8 level);
void lcd_set_boot_backlight_level_ex(U32 dutyCycle);

// Conversions between the 8-bit level and the duty in ten-thousandths.
U32 lcd_level_to_duty(U8 level);
U8 lcd_duty_to_level(U32 dutyCycle);
