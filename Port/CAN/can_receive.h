// Engine-bus receive task and the parameter-group dispatcher.
#pragma once

#include <atomic>

#include "Platforms/K10/platform_types.h"
#include "Port/COMPAT/rtos.h"
#include "Port/CAN/can_types.h"

#define ENGBUS_RX_QUEUE_SLOTS 16

extern std::atomic<q_handle> QueueENGBusCANReceive;   // -1 until the "EngineCRX" task creates it
extern std::atomic<q_handle> QueueKOVABusCANReceive;  // never created

// The parameter group of a received record: below 0xF000 (PDU1) the low byte
// (destination) is cleared; any other value is used whole.
U32 h_canreveice_u32PGN(const tag_CanReceive* pMsg);

// TRUE when the dispatch table has a row for the parameter group (any
// other group goes to the engine-maker decoder).
BOOL h_canreveice_bTableRow(U32 u32PGN);

// Chooses the decoder by parameter group.
void h_canreveice_vProcessMessage(CAN_BUS_SEL eBusSelect, tag_CanReceive* pMsg);

// Task entries ("EngineCRX"; the KOVA bus task is in no table row).
void* T_CANRECEIVE_ENGBus_xInit(void* pvRow);
void* T_CANRECEIVE_KOVABus_xInit(void* pvRow);
