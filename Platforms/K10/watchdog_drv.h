// The watchdog driver of the panel: its operations have no effect.
#pragma once

#include "Platforms/K10/platform_types.h"

void watchdog_init(void);
void watchdog_deinit(void);
void watchdog_set_timeout_seconds(U32 timeoutSeconds);
U32 watchdog_get_timeout_seconds(void);  // 0
void watchdog_enable(BOOL bEnable);
BOOL watchdog_is_enabled(void);          // FALSE
void watchdog_refresh(void);
BOOL watchdog_caused_last_reset(void);   // FALSE
