// Operating modes and device standby: the key-switch position requests
// made by the I/O board's digital-input reports.
#pragma once

#include "Platforms/K10/platform_types.h"

typedef enum
{
    eMANUAL_START = 0,
    eAUTOSTART = 1,
    eOFF = 2,
} PANEL_SWITCH_STATES;

// eMANUAL_START writes SWITCH_LEVEL_15_MS 1 and SWITCH_LEVEL_58_AS 0,
// eAUTOSTART 0 and 1, anything else 0 and 0 (normal priority, no expiry).
void h_OperratingMode_vSetOppMode(PANEL_SWITCH_STATES eNewState);
