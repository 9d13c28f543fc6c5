// Operating modes: the key-switch position requests.
#include "Port/App/operating_mode.h"

#include "Port/System/database.h"
#include "Port/System/dbindex.h"

// Both requests start at 0 and at most one branch raises one, yet both entries are written on each
// call, so moving to another position clears the earlier request.
void h_OperratingMode_vSetOppMode(PANEL_SWITCH_STATES eNewState)
{
    U32 manual = 0;
    U32 autostart = 0;
    if (eNewState == eMANUAL_START)
        manual = 1;
    else if (eNewState == eAUTOSTART)
        autostart = 1;
    H_DATABASE_vUpdateU32(SWITCH_LEVEL_15_MS, manual, NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(SWITCH_LEVEL_58_AS, autostart, NORMAL_PRIORITY, 255);
}
