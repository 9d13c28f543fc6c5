// Conversions between seconds since 1970 and calendar time.
#include "Port/Drivers/rtc.h"

#include <array>

#include "Platforms/host/host.h"
#include "app/iob_link.h"

namespace {
constexpr U32 kSecondsPerDay = 86400u;
constexpr std::array<U8, 12> kDaysInMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr bool _isLeap(U32 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
static_assert(_isLeap(2000) && !_isLeap(2100) && _isLeap(2024) && !_isLeap(2023), "leap-year rule");
}  // namespace

void h_RTC_vConvertFromEPOCHTime(U32 u32Time, struct tm* timeptr)
{
    if (timeptr == nullptr) return;
    U32 days = u32Time / kSecondsPerDay;
    const U32 secondsOfDay = u32Time % kSecondsPerDay;
    timeptr->tm_sec = (int)(secondsOfDay % 60);
    timeptr->tm_min = (int)((secondsOfDay / 60) % 60);
    timeptr->tm_hour = (int)(secondsOfDay / 3600);
    // Day 0, 1 January 1970, was a Thursday, which is 4 when Sunday is 0.
    timeptr->tm_wday = (int)((days + 4) % 7);

    // Whole years are taken off until the rest fits into one year. Example: 951782400 is day
    // 11016; the 30 years to 2000 take 10957 days, which leaves day 59.
    U32 year = 1970;
    for (;;) {
        const U32 yearLength = _isLeap(year) ? 366u : 365u;
        if (days < yearLength) break;
        days -= yearLength;
        ++year;
    }
    timeptr->tm_year = (int)(year - 1900);
    timeptr->tm_yday = (int)days;

    int month = 0;
    // Continuing the example, January takes 31 days and leaves 28, which is below the 29 of a leap
    // February: 29 February. The loop stops at 11, so what is left after November belongs to
    // December.
    for (; month < 11; ++month) {
        const U32 monthLength = kDaysInMonth[(size_t)month] + ((month == 1 && _isLeap(year)) ? 1u : 0u);
        if (days < monthLength) break;
        days -= monthLength;
    }
    timeptr->tm_mon = month;
    timeptr->tm_mday = (int)days + 1;
    timeptr->tm_isdst = 0;
}

time_t h_RTC_vConvertToEpochTime(U8 u8Seconds, U8 u8Minute, U8 u8Hour, U8 u8DayOfMonth, U8 u8Month, U16 u16Year)
{
    struct tm t{};
    t.tm_sec = u8Seconds;
    t.tm_min = u8Minute;
    t.tm_hour = u8Hour;
    t.tm_mday = u8DayOfMonth;
    // struct tm counts months from 0 and years from 1900. mktime normalises fields that are out of
    // range, so 31 April becomes 1 May.
    t.tm_mon = (int)u8Month - 1;
    t.tm_year = (int)u16Year - 1900;
    t.tm_isdst = 0;
    return mktime(&t);
}

void h_RTC_vSetCurrentTime(U32 u32EPOCHTime, long* pliGMTSecondOffset)
{
    struct tm t{};
    h_RTC_vConvertFromEPOCHTime(u32EPOCHTime, &t);
    IO_UpdateRTCTime(&t, pliGMTSecondOffset);
}

U32 h_RTC_vGetCurrentTimeUTC(void) { return (U32)host_time(); }
