// The factory-default table of the persisted settings.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "Port/System/dbindex.h"

typedef struct
{
    DBINDEX eIndex;
    U32 u32Value;  // floats as their bit pattern, texts four characters per entry
} FACTORY_DEFAULT;

#define FACTORY_DEFAULT_ROWS 578

extern const FACTORY_DEFAULT FactoryDefaults[FACTORY_DEFAULT_ROWS];
