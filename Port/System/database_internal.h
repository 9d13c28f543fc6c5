// Access of the persistence and save-task modules to the store itself.
#pragma once

#include "Port/System/database.h"

// The entry, for a caller that holds the database lock; nullptr outside the
// table.
DBITEM* H_DATABASE_pItemLocked(DBINDEX Index);
