// Standby-lamp modes, as requested through AUTO_START_LED_STATUS and turned
// into the lamp output of the I/O board's outputs sentence.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "Port/System/dbindex.h"

typedef enum
{
    LED_OFF = 0,
    LED_ON = 1,
    LED_FLASH_SLOW = 2,
    LED_FLASH_FAST = 3,
    LED_POWER_SAVE_FLASH = 4,
} T_LEDSTATE_MODE;

// Flash patterns, one entry per evaluation of the outputs rule (1 = on).
#define LED_FLASH_SLOW_STEPS 8
#define LED_FLASH_FAST_STEPS 4
#define LED_POWER_SAVE_STEPS 7

// The lamp output (0 or 1) for the mode held in entry eIndex: a lapsed
// entry or LED_OFF gives 0, LED_ON 1, the flash modes the pattern value at
// *pu8Step, which then moves on one step within that pattern. The step is
// shared by the patterns; a step beyond the current pattern's length (after
// a change from a longer pattern) starts that pattern again at its first
// step.
BOOL H_LEDDRIVER_bFetchLEDStatus(DBINDEX eIndex, U8* pu8Step);
