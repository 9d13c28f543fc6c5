// The application's top level: initialisation, start-up, the main loop's
// pass and the exit routine.
#include "app/panelix_main.h"

#include <gnu/libc-version.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Platforms/K10/buzzer_drv.h"
#include "Platforms/K10/keypad_drv.h"
#include "Platforms/K10/lcd_drv.h"
#include "Platforms/K10/platform.h"
#include "Platforms/K10/timer_drv.h"
#include "Port/CAN/can_port.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/database.h"
#include "Port/System/task.h"
#include "app/button_bar.h"
#include "app/iob_link.h"
#include "app/lighting.h"
#include "app/logger.h"
#include "app/msgbox.h"
#include "app/pending_stubs.h"
#include "app/screens.h"
#include "graphics/ftf.h"
#include "graphics/layers.h"
#include "graphics/mmi.h"

// Start-up runs in two stages, PanelixMainInit for logging and devices, then PanelixMain for the
// database, threads and screens; PanelixMainLoop is then called repeatedly, one frame at a time.
// SIGINT_flag carries an interrupt from the signal handler to the end of a loop pass, where
// PanelixMainExit shuts down and ends the process.
volatile sig_atomic_t SIGINT_flag = 0;

namespace {
bool bSendOnce = false;
}

void SIGINT_Handler(int sig)
{
    (void)sig;
    // Only a flag is set here, because logging and device shutdown are not async-signal-safe.
    SIGINT_flag = 1;
}

void platform_init(void)
{
    timer_init(10);
    if (!PlatformHasTouch()) keypad_init();
    buzzer_init();
    lcd_init();
    DirtyRectInit();
}

void portable_init(void)
{
    FTFInit(gpaFreetypeFontData, 3);
    vLcdBlankerEx(0, 0xFFFF);
}

void sdk_init(void)
{
    platform_init();
    portable_init();
}

int kova_main(void)
{
    std::printf("%s - start!!!\n", __func__);
    // The queue list must exist before the threads start.
    q_init();
    H_TASK_vInitAllTask();
    return 1;
}

void PanelixMainInit(void)
{
    LOG_init();
    // Options 11 are 8 + 2 + 1: connect at once, and use the console when sending fails. The
    // immediate connect is why LOG_init starts the daemon first. Facility 136 turns level 5 into
    // priority 141.
    openlog("APPL", 11, 136);

    // While the filter mask still has its start value 0, LOGGER drops these records.
    LOGGER("APPL", 5, "Program started by User %d", (int)getuid());
    LOGGER("APPL", 0, "Example of EMERG\n");
    LOGGER("APPL", 1, "Example of ALERT\n");
    LOGGER("APPL", 2, "Example of CRIT\n");
    LOGGER("APPL", 3, "Example of ERR\n");
    LOGGER("APPL", 4, "Example of WARNING\n");
    LOGGER("APPL", 5, "Example of NOTICE\n");
    LOGGER("APPL", 6, "Example of INFO\n");
    LOGGER("APPL", 7, "Example of DEBUG\n");
    LOGGER("APPL", 7, "GNU libc version: %s\n", gnu_get_libc_version());

    PlatformShutdownRegisterCallback(PanelixMainExit);
    sdk_init();
    CANInit();
    UARTInit();
}

void PanelixMain(void)
{
    LOGGER("APPL", 7, "%s %s - %s\n", __DATE__, __TIME__, "KOVA Application");
    watchdog_refresh();

    struct sigaction sa{};
    sa.sa_handler = SIGINT_Handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);

    // Done before kova_main, whose threads would otherwise run while the database is being set up.
    H_DATABASE_InitializeDatabase();
    h_USB_vManagerInit();
    reset_local_timer_snapshot();

    LOGGER("APPL", 7, "%s:%s: pid %d calling KOVA initialization code\n", __FILE_NAME__, __func__, (int)getpid());
    kova_main();
    LOGGER("APPL", 7, "%s:%s: Finished initializing KOVA code\n", __FILE_NAME__, __func__);

    MMIInit(47, 47, 10);
    ButtonBarInit();
    ScreensInit();
    Lighting_Init_Update();

    reset_local_timer_snapshot();
}

void PanelixMainLoop(void)
{
    if (!bSendOnce) {
        LOGGER("APPL", 7, "%s:%s: Main task is running.\n", __FILE_NAME__, __func__);
        bSendOnce = true;
    }
    watchdog_refresh();
    MMIProcess();
    h_msgbox_Draw();
    merge_layers();
    // Tested last, so an interrupt during a pass takes effect once that frame is merged.
    if (SIGINT_flag) PanelixMainExit();
}

void PanelixMainExit(void)
{
    LOGGER("APPL", 7, "\nExiting app...\n");
    MMIDeInit();
    CANDeInit();
    // Front colour 0 is opaque black, unlike the transparent 0xFFFF used at start-up, so the merge
    // below shows a black screen.
    vLcdBlankerEx(0, 0);
    merge_layers();
    buzzer_mute(TRUE);
    // The task threads still run: end the process without running the
    // static destructors under them, once every stream is flushed.
    std::fflush(nullptr);
    _exit(0);
}
