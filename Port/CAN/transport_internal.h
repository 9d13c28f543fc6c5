// Seams of the transport reception for its tests: the millisecond clock
// that times transfers out, and an observer that sees every record handed
// to a diagnostic decoder.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "Port/CAN/can_types.h"

typedef U32 (*TPCLOCKFUNC_T)(void);
typedef void (*TPRECORDOBSERVER_T)(const struct tag_CanReceive* pRecord);

// nullptr restores the uptime clock.
void H_TRANSPORT_vSetClock(TPCLOCKFUNC_T pfClock);
// nullptr removes the observer.
void H_TRANSPORT_vSetRecordObserver(TPRECORDOBSERVER_T pfObserver);
