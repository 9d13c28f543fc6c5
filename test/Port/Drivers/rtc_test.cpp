// Conversions between epoch seconds and calendar time, also past 2038.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "Port/Drivers/rtc.h"

namespace {

// Expected calendar fields, with the full year but otherwise counted as in struct tm: mon and yday
// start at 0, and wday 0 is Sunday. So {2000, 1, 29, ...} is 29 February 2000, day 59 of its year.
struct Cal
{
    int year, mon, mday, hour, min, sec, wday, yday;
};

struct FromCase
{
    U32 epoch;
    Cal cal;
};

class RtcUtc : public ::testing::Test
{
protected:
    // The expected values are in UTC, so the C library must not apply the machine's own zone.
    // tzset makes it take up the changed TZ at once.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

}  // namespace

TEST_F(RtcUtc, FromEpochKnownDates)
{
    const std::vector<FromCase> cases = {
        {0u, {1970, 0, 1, 0, 0, 0, 4, 0}},                  // Thursday
        {86399u, {1970, 0, 1, 23, 59, 59, 4, 0}},
        {951782400u, {2000, 1, 29, 0, 0, 0, 2, 59}},        // leap by the 400 rule
        {978307199u, {2000, 11, 31, 23, 59, 59, 0, 365}},   // 366th day of 2000
        {2147483647u, {2038, 0, 19, 3, 14, 7, 2, 18}},
        {2147483648u, {2038, 0, 19, 3, 14, 8, 2, 18}},      // past the signed 32-bit end
        {4102444800u, {2100, 0, 1, 0, 0, 0, 5, 0}},
        {4107542400u, {2100, 2, 1, 0, 0, 0, 1, 59}},        // no 29 February in 2100
        {4133980799u, {2100, 11, 31, 23, 59, 59, 5, 364}},  // 2100 counts 365 days
        {4294967295u, {2106, 1, 7, 6, 28, 15, 0, 37}},      // last unsigned second
    };
    for (const FromCase& c : cases) {
        struct tm t;
        // The filler makes a field that the conversion leaves unwritten stand out, where a zeroed
        // struct could pass by luck.
        std::memset(&t, 0x5A, sizeof t);
        h_RTC_vConvertFromEPOCHTime(c.epoch, &t);
        // tm_year counts from 1900, so 2038 is stored as 138.
        EXPECT_EQ(t.tm_year, c.cal.year - 1900) << c.epoch;
        EXPECT_EQ(t.tm_mon, c.cal.mon) << c.epoch;
        EXPECT_EQ(t.tm_mday, c.cal.mday) << c.epoch;
        EXPECT_EQ(t.tm_hour, c.cal.hour) << c.epoch;
        EXPECT_EQ(t.tm_min, c.cal.min) << c.epoch;
        EXPECT_EQ(t.tm_sec, c.cal.sec) << c.epoch;
        EXPECT_EQ(t.tm_wday, c.cal.wday) << c.epoch;
        EXPECT_EQ(t.tm_yday, c.cal.yday) << c.epoch;
        EXPECT_EQ(t.tm_isdst, 0) << c.epoch;
    }
    h_RTC_vConvertFromEPOCHTime(0, nullptr);  // a null destination does nothing
}

TEST_F(RtcUtc, FromEpochAgreesWithTheLibraryOverTheWholeRange)
{
    // The counter has 64 bits because a 32-bit one would wrap past the limit and never end the
    // loop. The step is 90 days plus 1777 seconds, so the time of day shifts along with the date;
    // 553 moments are compared.
    for (U64 e = 0; e <= 0xFFFFFFFFull; e += 7777777ull) {
        struct tm mine{};
        struct tm lib{};
        const time_t t = (time_t)e;
        ASSERT_NE(gmtime_r(&t, &lib), nullptr);
        h_RTC_vConvertFromEPOCHTime((U32)e, &mine);
        ASSERT_EQ(mine.tm_year, lib.tm_year) << e;
        ASSERT_EQ(mine.tm_yday, lib.tm_yday) << e;
        ASSERT_EQ(mine.tm_mon, lib.tm_mon) << e;
        ASSERT_EQ(mine.tm_mday, lib.tm_mday) << e;
        ASSERT_EQ(mine.tm_wday, lib.tm_wday) << e;
        // Comparing the second of the day covers hour, minute and second in one check.
        ASSERT_EQ(mine.tm_hour * 3600 + mine.tm_min * 60 + mine.tm_sec,
                  lib.tm_hour * 3600 + lib.tm_min * 60 + lib.tm_sec)
            << e;
    }
}

TEST_F(RtcUtc, ToEpochKnownDates)
{
    // Here the month runs from 1 to 12 and the year is written in full, unlike struct tm. The
    // epoch is a long long because the last case lies beyond 32 bits.
    struct Case
    {
        U8 sec, min, hour, mday, month;
        U16 year;
        long long epoch;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 1, 1, 1970, 0},
        {0, 0, 0, 29, 2, 2000, 951782400},
        {7, 14, 3, 19, 1, 2038, 2147483647},
        {8, 14, 3, 19, 1, 2038, 2147483648LL},
        {0, 0, 0, 1, 1, 2100, 4102444800LL},
        {15, 28, 6, 7, 2, 2106, 4294967295LL},
        {0, 0, 0, 1, 1, 2200, 7258118400LL},  // beyond 32 unsigned bits too
    };
    for (const Case& c : cases) {
        // The int casts in the message print the U8 month and day as numbers; a stream would print
        // them as characters.
        EXPECT_EQ((long long)h_RTC_vConvertToEpochTime(c.sec, c.min, c.hour, c.mday, c.month, c.year), c.epoch)
            << c.year << "-" << (int)c.month << "-" << (int)c.mday;
    }
}

TEST_F(RtcUtc, ToEpochNormalisesOutOfRangeFieldsAsTheLibraryDoes)
{
    // 31 February 2023 is 3 March; second 60 rolls into the next minute.
    EXPECT_EQ((long long)h_RTC_vConvertToEpochTime(0, 0, 0, 31, 2, 2023),
              (long long)h_RTC_vConvertToEpochTime(0, 0, 0, 3, 3, 2023));
    // The extra second carries through every field: 23:59:60 on 31 December 2039 becomes midnight
    // on 1 January 2040.
    EXPECT_EQ((long long)h_RTC_vConvertToEpochTime(60, 59, 23, 31, 12, 2039),
              (long long)h_RTC_vConvertToEpochTime(0, 0, 0, 1, 1, 2040));
}

TEST_F(RtcUtc, RoundTripPast2038)
{
    // The first two values lie below 2147483647 and the third, 2246913578, above it, so the walk
    // crosses the signed 32-bit end.
    for (U64 e = 2000000000ull; e <= 0xFFFFFFFFull; e += 123456789ull) {
        struct tm t{};
        h_RTC_vConvertFromEPOCHTime((U32)e, &t);
        // struct tm counts months from 0 and years from 1900, while the reverse conversion takes 1
        // to 12 and the full year, hence the + 1 and + 1900.
        const time_t back = h_RTC_vConvertToEpochTime((U8)t.tm_sec, (U8)t.tm_min, (U8)t.tm_hour, (U8)t.tm_mday,
                                                      (U8)(t.tm_mon + 1), (U16)(t.tm_year + 1900));
        EXPECT_EQ((long long)back, (long long)e);
    }
}
