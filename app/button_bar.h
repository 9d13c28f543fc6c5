// The soft-key button bar.
#pragma once

#include "Platforms/K10/platform_types.h"

// Resets the bar and registers its hooks with the screen manager.
void ButtonBarInit(void);
// The keys read on the bar's last pass (bit 0 = key 1); 0 when none.
U8 ButtonBarGetCurrentKeypadCode(void);
