// The program's images: BITMAPA records of RGB565 pixels, 0xFFFF transparent.
// Built from assets/images/*.svg by assets/make-images; the pressed face of
// each soft key carries the ending _s.
#pragma once

#include "graphics/gfx_image.h"

// Soft-key faces, 64 x 38, normal and pressed.
extern const BITMAPA_IMAGE<64, 38> up;
extern const BITMAPA_IMAGE<64, 38> up_s;
extern const BITMAPA_IMAGE<64, 38> down;
extern const BITMAPA_IMAGE<64, 38> down_s;
extern const BITMAPA_IMAGE<64, 38> left;
extern const BITMAPA_IMAGE<64, 38> left_s;
extern const BITMAPA_IMAGE<64, 38> right;
extern const BITMAPA_IMAGE<64, 38> right_s;
extern const BITMAPA_IMAGE<64, 38> blank;
extern const BITMAPA_IMAGE<64, 38> blank_s;
extern const BITMAPA_IMAGE<64, 38> back;
extern const BITMAPA_IMAGE<64, 38> back_s;
extern const BITMAPA_IMAGE<64, 38> minus;
extern const BITMAPA_IMAGE<64, 38> minus_s;
extern const BITMAPA_IMAGE<64, 38> plus;
extern const BITMAPA_IMAGE<64, 38> plus_s;
extern const BITMAPA_IMAGE<64, 38> menu_page;
extern const BITMAPA_IMAGE<64, 38> menu_page_s;
extern const BITMAPA_IMAGE<64, 38> QR_button;
extern const BITMAPA_IMAGE<64, 38> QR_button_s;
extern const BITMAPA_IMAGE<64, 38> alarm_bell;
extern const BITMAPA_IMAGE<64, 38> alarm_bell_s;
extern const BITMAPA_IMAGE<64, 38> alarm_page;
extern const BITMAPA_IMAGE<64, 38> alarm_page_s;
extern const BITMAPA_IMAGE<64, 38> quad_analog;
extern const BITMAPA_IMAGE<64, 38> quad_analog_s;
extern const BITMAPA_IMAGE<64, 38> Dashboard;
extern const BITMAPA_IMAGE<64, 38> Dashboard_s;
extern const BITMAPA_IMAGE<64, 38> emissions_menu;
extern const BITMAPA_IMAGE<64, 38> emissions_menu_s;
extern const BITMAPA_IMAGE<64, 38> lcd_light_minus;
extern const BITMAPA_IMAGE<64, 38> lcd_light_minus_s;
extern const BITMAPA_IMAGE<64, 38> lcd_light_plus;
extern const BITMAPA_IMAGE<64, 38> lcd_light_plus_s;
extern const BITMAPA_IMAGE<64, 38> key_light_minus;
extern const BITMAPA_IMAGE<64, 38> key_light_minus_s;
extern const BITMAPA_IMAGE<64, 38> key_light_plus;
extern const BITMAPA_IMAGE<64, 38> key_light_plus_s;

// Alarm pop-up pictures.
extern const BITMAPA_IMAGE<112, 124> AlarmBannerStop;
extern const BITMAPA_IMAGE<138, 117> AlarmBannerWarning;

// Value bars of the gauge pages and boxes.
extern const BITMAPA_IMAGE<143, 53> gauge_data_bar_large;
extern const BITMAPA_IMAGE<130, 30> gauge_data_bar_common;
extern const BITMAPA_IMAGE<80, 30> gauge_data_bar_rpm;

// Dashboard lamps and icons.
extern const BITMAPA_IMAGE<19, 35> Greenlight;
extern const BITMAPA_IMAGE<18, 35> Redlight;
extern const BITMAPA_IMAGE<33, 29> MaintainGauge;
extern const BITMAPA_IMAGE<40, 42> iso1389;

// Float switch markers of the level gauges.
extern const BITMAPA_IMAGE<11, 24> FloaterUp;
extern const BITMAPA_IMAGE<11, 24> FloaterDown;
extern const BITMAPA_IMAGE<15, 31> FloaterUpM;
extern const BITMAPA_IMAGE<15, 31> FloaterDownM;
extern const BITMAPA_IMAGE<19, 41> FloaterUpXL;
extern const BITMAPA_IMAGE<19, 41> FloaterDownXL;

// Backgrounds.
extern const BITMAPA_IMAGE<300, 90> lighting_bar;
extern const BITMAPA_IMAGE<7, 164> scrollbar;

// Test pictures of the whole keyed screen.
extern const BITMAPA_IMAGE<320, 240> GAMMATEST;
extern const BITMAPA_IMAGE<320, 240> COLORBARS1;
extern const BITMAPA_IMAGE<320, 240> COLORBARS2;
