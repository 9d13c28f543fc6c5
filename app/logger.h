// Operational messages of the panel: LOGGER sends a record to the system log
// under a tag when the tag's bit is set in the logging filter mask (empty at
// every start). Debug records (level 7) that pass are also printed.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "Port/System/dbindex.h"

// The tags and their bits in the logging filter mask.
#define LOG_TAG_COUNT 11u

// Levels 0 (emergency) to 7 (debug).
void LOGGER(const char* tag, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The filter masks, both 0 at start: LOGGING_CONTROLS_STATE selects the one
// LOGGER consults, any other index the one kept for the I/O logging list.
void setLogFilterMask(DBINDEX Index, U32 u32Value);
void getLogFilterMask(DBINDEX Index, U32* pu32Value);

// Restarts the system-log daemon (called before openlog at start-up).
void LOG_init(void);
// The program's own system-log client replaces the standard library's
// openlog: stores the identity, options and default facility; option 8
// connects the client to /dev/log at once, option 2 writes records that
// cannot be sent to /dev/console.
extern "C" void openlog(const char* ident, int opt, int facility);

// The daemon control of the log menu.
void H_Logger_StopGoto(void);
void H_Logger_StartGoto(void);
void H_Logger_RestartGoto(void);
