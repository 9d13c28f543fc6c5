/*
 * Drives GPIO lines as text files in sysfs: each call builds a path from the line number and reads
 * or writes one attribute.
 */
#include "Platforms/K10/gpio_drv.h"

#include <cstdio>
#include <cstdlib>

#include "Platforms/K10/platform_utils.h"

#define GPIO_EXPORT "/sys/class/gpio/export"
#define GPIO_VALUE_FMT "/sys/class/gpio/gpio%u/value"
#define GPIO_DIRECTION_FMT "/sys/class/gpio/gpio%u/direction"

void gpio_init(void) {}

void gpio_set(U32 pin, BOOL isOutput)
{
    char path[64];
    snprintf(path, sizeof(path), GPIO_DIRECTION_FMT, pin);
    // The line's directory appears only after its number is written to the export file, so a
    // direction file that exists means no export is needed.
    if (!file_exists(path)) {
        char number[16];
        snprintf(number, sizeof(number), "%u", pin);
        write_attribute(GPIO_EXPORT, number);
    }
    write_attribute(path, isOutput == 1 ? "out" : "in");
}

static BOOL _gpio_read(U32 pin, BOOL* pIsSet, BOOL report)
{
    char path[64];
    char value[256];
    snprintf(path, sizeof(path), GPIO_VALUE_FMT, pin);
    // On failure *pIsSet stays untouched, so the FALSE set by gpio_in and gpio_read stands.
    if (!_read_attribute(path, value, sizeof(value), report)) return FALSE;
    *pIsSet = atoi(value) != 0 ? TRUE : FALSE;
    return TRUE;
}

BOOL gpio_in(U32 pin)
{
    BOOL isSet = FALSE;
    if (!_gpio_read(pin, &isSet, TRUE)) return FALSE;
    return isSet;
}

BOOL gpio_read(U32 pin, BOOL* pIsSet)
{
    BOOL isSet = FALSE;
    const BOOL ok = _gpio_read(pin, &isSet, FALSE);
    if (pIsSet != nullptr) *pIsSet = isSet;
    return ok;
}

void gpio_out(U32 pin, BOOL isSet)
{
    char path[64];
    snprintf(path, sizeof(path), GPIO_VALUE_FMT, pin);
    write_attribute(path, isSet ? "1" : "0");
}
