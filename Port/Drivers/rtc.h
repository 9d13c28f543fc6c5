// Conversions between seconds since 1970 (UTC) and calendar time, and the
// hand-over of a new time to the I/O board's real-time clock.
#pragma once

#include <ctime>

#include "Platforms/K10/platform_types.h"

// Epoch seconds (unsigned 32 bits, so up to the year 2106) to calendar
// fields in UTC: seconds to year, week day (0 Sunday), day of the year;
// tm_isdst 0. A null timeptr does nothing.
void h_RTC_vConvertFromEPOCHTime(U32 u32Time, struct tm* timeptr);

// Calendar fields (month 1-12, full year) to seconds since 1970, read as the
// process's local time (mktime); -1 when they cannot be represented.
time_t h_RTC_vConvertToEpochTime(U8 u8Seconds, U8 u8Minute, U8 u8Hour, U8 u8DayOfMonth, U8 u8Month,
                                 U16 u16Year);

// Converts the epoch time and sets the I/O board's clock with it and the GMT
// offset in seconds.
void h_RTC_vSetCurrentTime(U32 u32EPOCHTime, long* pliGMTSecondOffset);

// The current UTC time in seconds since 1970 (the system clock).
U32 h_RTC_vGetCurrentTimeUTC(void);
