// sysfs GPIO lines.
#pragma once

#include "Platforms/K10/platform_types.h"

void gpio_init(void);
// Exports the line if needed and makes it an output (isOutput 1) or input.
void gpio_set(U32 pin, BOOL isOutput);
// TRUE when the line's value reads and is not 0 (FALSE on a read failure).
BOOL gpio_in(U32 pin);
// Reads the line's value into *pIsSet without printing anything; FALSE when
// the value file cannot be read.
BOOL gpio_read(U32 pin, BOOL* pIsSet);
void gpio_out(U32 pin, BOOL isSet);
