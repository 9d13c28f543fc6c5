// The application's top level: its initialisation, start-up, one pass of
// the main loop and its exit routine.
#pragma once

#include <csignal>

#include "Platforms/K10/platform_types.h"

// Set by the SIGINT handler, polled once per main-loop pass.
extern volatile sig_atomic_t SIGINT_flag;

// Log daemon and client, exit routine as shutdown callback, devices, font
// engine, CAN port 1 and the I/O board's serial port.
void PanelixMainInit(void);
// Database, USB manager, queues and tasks, screen manager and screens.
void PanelixMain(void);
// One pass of the main thread (one display frame).
void PanelixMainLoop(void);
// The application's exit routine: blanks the display, mutes the buzzer and
// ends the process with status 0.
[[noreturn]] void PanelixMainExit(void);

void SIGINT_Handler(int sig);

// Device start-up: platform_init() then portable_init().
void sdk_init(void);
// Callback timers (ten slots), keypad, buzzer, display, dirty rectangles.
void platform_init(void);
// Font engine over the embedded fonts; back layer black, front transparent.
void portable_init(void);
// Creates the queue list and starts all threads; returns 1.
int kova_main(void);
