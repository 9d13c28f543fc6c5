// Database writes of the unit tests that do not depend on what the entry
// held before: a forced write invalidates the entry first, so that any
// priority may then store the value.
#pragma once

#include "Port/System/database.h"

namespace paneltest {

// Invalidates whatever holds the entry, then stores value.
inline void ForceU32(DBINDEX e, U32 value, U8 priority = NORMAL_PRIORITY, U8 ttl = DB_TTL_FOREVER)
{
    H_DATABASE_vUpdateU32(e, 0, OVERRIDE_PRIORITY, 0);
    H_DATABASE_vUpdateU32(e, value, priority, ttl);
}

inline void ForceFloat(DBINDEX e, float value, U8 priority = NORMAL_PRIORITY, U8 ttl = DB_TTL_FOREVER)
{
    H_DATABASE_vUpdateU32(e, 0, OVERRIDE_PRIORITY, 0);
    H_DATABASE_vUpdateFloat(e, value, priority, ttl);
}

// The entry lapses: it is invalid until written again.
inline void Lapse(DBINDEX e)
{
    H_DATABASE_vUpdateU32(e, 0, OVERRIDE_PRIORITY, 0);
}

}  // namespace paneltest
