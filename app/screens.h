// Screen set-up and the default screen.
#pragma once

// Registers every screen, shows the default screen and starts the one-second
// alarm-beep timer.
void ScreensInit(void);
// Leaves menus and overlays and goes to the screen named by the default
// screen setting.
void vDefaultScreenGoto(void);
