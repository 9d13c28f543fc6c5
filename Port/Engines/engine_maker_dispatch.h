// Engine-maker dispatch: the receive decoder for every parameter group the
// engine-bus dispatcher has no row for.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "Port/CAN/can_types.h"

void h_EngineProprietary_vDecodePGN(U32 u32PGN, struct tag_CanReceive* pMsg);
