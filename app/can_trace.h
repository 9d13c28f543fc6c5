// The CAN trace: records the engine-bus traffic to a file on a USB stick.
#pragma once

#include "Platforms/K10/can_drv.h"
#include "Platforms/K10/platform_types.h"

// Writes one line for a frame while the trace runs: rx 1 for a received
// frame, 0 for a sent one; canPort is the CAN_PORTS_T value.
void LOG_CAN_message(CAN_MSG_T* canMsg, int rx, int canPort);
// TRUE while no trace runs.
BOOL isCANLoggingDisabled(void);
