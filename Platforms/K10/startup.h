// The process entry of the display application: the signal thread, the
// version gate, the start-up order of the platform and the application,
// the main loop and the platform's shut-down.
#pragma once

#include <atomic>

#include "Platforms/K10/platform_types.h"

// Lowest versions with which the application starts.
#define STARTUP_MIN_KERNEL_VERSION 101u
#define STARTUP_MIN_ROOTFS_VERSION 100u

// Colours and half period of the alternation shown on too old a platform.
#define STARTUP_VERSION_COLOUR_1 0xF800u
#define STARTUP_VERSION_COLOUR_2 0xFFFFu
#define STARTUP_VERSION_HALF_PERIOD_MS 500u

// TRUE once PanelixMainInit has returned; until then the signal thread
// ignores SIGALRM, SIGUSR1 and SIGUSR2.
extern std::atomic<BOOL> m_isPanelixInitialised;

// The whole life of the process (what main does); returns the exit code.
int platform_main(int argc, char** argv);

// Starts the signal thread (10 ms interval timer, SIGTERM ends the run).
// The calling thread must already block SIGALRM, SIGTERM, SIGUSR1 and
// SIGUSR2. TRUE when the thread runs.
BOOL _signalHandlerStart(void);
// Blocks SIGALRM, SIGTERM, SIGUSR1 and SIGUSR2 on the calling thread.
void _signalsBlock(void);

// TRUE when the kernel and root file-system versions let the application
// start.
BOOL _bVersionsAccepted(U32 u32KernelVersion, U32 u32RootFSVersion);
// The slow-down of the main loop: SLOWMS as decimal milliseconds, 0 when
// unset or not a number.
U32 _u32ReadSlowMs(void);

// Fills the first framebuffer page with the colour (silently nothing when
// the framebuffer cannot be opened).
void _lcdFill(U16 colour);

void _platformInit(void);
void _platformDeInit(void);
