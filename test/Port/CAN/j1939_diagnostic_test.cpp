// Trouble codes (SPN layouts, lamp mapping, the malfunction lamp entry) and
// the time/date message with its range checks.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "Port/CAN/j1939_decoders.h"
#include "test/Port/CAN/j1939_decoder_fixture.h"

namespace {

using namespace j1939test;

// ---- Lamp mapping --------------------------------------------------------------------

struct LampCase {
  const char* what;
  U8 status;  // byte 0
  U8 flash;   // byte 1
  // Expected result: 1, 2 and 3 stand for amber steady, slow and fast, 4, 5 and 6 for red in the
  // same order, and 0 for no lamp.
  U8 code;
};

TEST(J1939LampCode, FromStatusAndFlashBytes) {
  // Each lamp owns two bits at the same place in both bytes: red bits 4-5, amber bits 2-3. A lamp
  // counts when its status is 1 and its flash value is not 2, and red is preferred over amber.
  // With 0x14 and 0x2C, red has status 1 but flash 2, so amber decides: status 1 and flash 3 mean
  // steady, code 1.
  const LampCase cases[] = {
      {"nothing on", 0x00, 0x00, 0},
      {"all not available", 0xFF, 0xFF, 0},
      {"red slow", 0x10, 0x00, 5},
      {"red fast", 0x10, 0x10, 6},
      {"red steady", 0x10, 0x30, 4},
      {"red flash 2 is none", 0x10, 0x20, 0},
      {"red flash 2, amber steady", 0x14, 0x2C, 1},
      {"red slow wins over amber", 0x14, 0x0C, 5},
      {"amber slow", 0x04, 0x00, 2},
      {"amber fast", 0x04, 0x04, 3},
      {"amber steady", 0x04, 0x0C, 1},
      {"amber flash 2 is none", 0x04, 0x08, 0},
      {"red status 2 does not count", 0x24, 0x3C, 1},
      {"red status 3 does not count", 0x34, 0x34, 3},
      {"protect lamp is not read", 0x01, 0x03, 0},
      {"malfunction lamp alone", 0x40, 0xC0, 0},
      {"other lamps' bits do not disturb", 0xD5, 0xF3, 4},
  };
  for (const LampCase& c : cases) {
    const U8 data[8] = {c.status, c.flash, 0, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(h_candecode_u8DM1LampCode(data), c.code) << c.what;
  }
}

class DiagnosticTest : public DecoderTest {};

TEST_F(DiagnosticTest, MalfunctionLampEntryFromDM1) {
  // The malfunction lamp sits in bits 6-7 of both bytes. Flash 0 gives mode 2 (slow), 1 gives 3
  // (fast) and 3 gives 1 (steady). Flash 2 also gives 1 here, unlike the red and amber mapping,
  // where it means no lamp. A status other than 1 must write nothing at all, which is not the same
  // as writing 0.
  const struct {
    U8 status;
    U8 flash;
    bool written;
    U32 mode;
  } cases[] = {
      {0x40, 0x00, true, 2}, {0x40, 0x40, true, 3}, {0x40, 0xC0, true, 1},
      {0x40, 0x80, true, 1}, {0x00, 0x00, false, 0}, {0x80, 0x00, false, 0},
      {0xC0, 0x00, false, 0},
  };
  for (const auto& c : cases) {
    // The rows share one database entry, so it is cleared first; otherwise a mode left by an
    // earlier row would hide a missing write or break the untouched check.
    Clear(db_DLCC1_OBD_MIL_LAMP);
    tag_CanReceive r = Record(0xFECA, {c.status, c.flash, 0x64, 0x00, 0x03, 0x01});
    vDM1ActiveTroubleCodesTier4(&r);
    if (c.written) {
      EXPECT_EQ(Value(db_DLCC1_OBD_MIL_LAMP), c.mode) << std::hex << int(c.status) << " " << int(c.flash);
      EXPECT_EQ(H_DATABASE_u8FetchPriority(db_DLCC1_OBD_MIL_LAMP), NORMAL_PRIORITY);
      EXPECT_EQ(H_DATABASE_u8FetchTTL(db_DLCC1_OBD_MIL_LAMP), 10u);
    } else {
      EXPECT_TRUE(Untouched(db_DLCC1_OBD_MIL_LAMP)) << std::hex << int(c.status);
    }
  }
}

TEST_F(DiagnosticTest, LedModeLivesForeverOnlyForTheRedLedEntry) {
  // The arguments after the entry are status and flash, with the same mapping as the malfunction
  // lamp: status 1 with flash 0 gives mode 2, and with flash 1 gives 3.
  vSetLedMode(REDLEDSTATUS, 1, 0);
  EXPECT_EQ(Value(REDLEDSTATUS), 2u);
  EXPECT_EQ(H_DATABASE_u8FetchTTL(REDLEDSTATUS), DB_TTL_FOREVER);
  vSetLedMode(BLUE_LED_STATUS, 1, 1);
  EXPECT_EQ(Value(BLUE_LED_STATUS), 3u);
  EXPECT_EQ(H_DATABASE_u8FetchTTL(BLUE_LED_STATUS), 10u);
  // Without this clear, the mode 3 written above would still be there and the untouched check for
  // status 2 could not pass.
  Clear(BLUE_LED_STATUS);
  vSetLedMode(BLUE_LED_STATUS, 2, 0);
  EXPECT_TRUE(Untouched(BLUE_LED_STATUS));
}

// ---- SPN layouts ------------------------------------------------------------------------

struct SpnCase {
  const char* what;
  // False makes the stored version lapse before the decode, whatever value it held.
  bool versionValid;
  U32 version;
  U8 method;
  // Value in the output variable before the call, so that a decode which leaves it alone can be
  // told from one that writes.
  U32 before;
  U32 expect;
};

TEST_F(DiagnosticTest, SpnConversionMethods) {
  // Bytes 2-4: 0x34 0x12 0xE5 (top SPN bits 7, FMI 5).
  const U32 current = 0x34 + 0x12 * 256 + 7 * 65536;
  // The old layouts place the three top bits lowest and one byte from bit 11 up; they differ in
  // which byte goes there. Layout 0 gives 52 * 2048 + 18 * 8 + 7 = 106647, layout 1 gives 18 *
  // 2048 + 52 * 8 + 7 = 37287, and the current layout gives 463412. Three distinct results mean a
  // mix-up cannot pass unnoticed.
  const U32 oldLayout0 = 0x34 * 2048 + 0x12 * 8 + 7;
  const U32 oldLayout1 = 0x12 * 2048 + 0x34 * 8 + 7;
  const SpnCase cases[] = {
      {"method 0", true, 0, 0, 0, current},
      {"method 0 ignores the version", true, 1, 0, 0, current},
      {"method 1, version 0", true, 0, 1, 0, oldLayout0},
      {"method 1, version 1", true, 1, 1, 0, oldLayout1},
      {"method 1, version 2: current layout", true, 2, 1, 0, current},
      {"method 1, version lapsed: unchanged", false, 0, 1, 4242, 4242},
  };
  for (const SpnCase& c : cases) {
    Set(NV_J1939_SPN_VERSION, c.version);
    // The lapsed row also has version 0, so a decoder that read the value without checking its
    // validity would return the version 0 layout instead of leaving 4242 in place.
    if (!c.versionValid) H_DATABASE_vUpdateU32(NV_J1939_SPN_VERSION, 0, OVERRIDE_PRIORITY, 0);
    // The bytes are the same for both methods, so the method argument and the stored version alone
    // account for the different results.
    U8 data[8] = {0, 0, 0x34, 0x12, 0xE5, 0x81, 0xFF, 0xFF};
    U32 spn = c.before;
    vSPNConversionDecode(c.method, &spn, data);
    EXPECT_EQ(spn, c.expect) << c.what;
  }
}

// ---- Time and date -----------------------------------------------------------------------

time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  // Value initialisation zeroes the fields not set below, including the daylight saving flag. The
  // struct counts years from 1900 and months from 0.
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // timegm reads the fields as UTC whatever the TZ setting, so the expected values do not depend
  // on the machine's time zone.
  return timegm(&t);
}

struct TdaCase {
  const char* what;
  // Raw message bytes in order: seconds in quarters, minute, hour, month, day in quarters, year
  // from 1985, then minute and hour offsets, both biased by 125.
  U8 d[8];
  bool ok;
  time_t epoch;
  long offset;
};

class TimeDateTest : public DecoderTest {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    // The time zone is process-wide state, and tzset makes the C library pick up the new value
    // before a test runs.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(TimeDateTest, DecodesInRangeAndRefusesTheRest) {
  // In the plain row 20 / 4 is second 5, 60 / 4 is day 15 and 1985 + 39 is 2024. Day quarters
  // round down, so 127 gives 31, but 1 to 3 still count as day 1 while 0 is refused. An unsigned
  // 32-bit epoch ends in 2106, which is why 2100 passes and 2235 does not. The day is also checked
  // against the month and leap year: 116 is day 29, valid in 2024 but not in 2025.
  const TdaCase cases[] = {
      {"plain", {20, 30, 12, 6, 60, 39, 125, 125}, true, Utc(2024, 6, 15, 12, 30, 5), 0},
      {"quarter seconds truncated", {23, 0, 0, 1, 4, 0, 125, 125}, true, Utc(1985, 1, 1, 0, 0, 5), 0},
      {"quarter days truncated", {0, 0, 0, 3, 127, 40, 125, 125}, true, Utc(2025, 3, 31, 0, 0, 0), 0},
      {"first quarters of day 1", {0, 0, 0, 3, 1, 40, 125, 125}, true, Utc(2025, 3, 1, 0, 0, 0), 0},
      {"hour offset +2", {0, 0, 0, 1, 4, 40, 125, 127}, true, Utc(2025, 1, 1, 0, 0, 0), 7200},
      {"minute offset +30", {0, 0, 0, 1, 4, 40, 155, 125}, true, Utc(2025, 1, 1, 0, 0, 0), 1800},
      {"offsets -59 min -24 h", {0, 0, 0, 1, 4, 40, 66, 101}, true, Utc(2025, 1, 1, 0, 0, 0), -59 * 60 - 24 * 3600},
      {"leap day", {0, 0, 0, 2, 116, 39, 125, 125}, true, Utc(2024, 2, 29, 0, 0, 0), 0},
      {"year 2100", {0, 0, 0, 12, 124, 115, 125, 125}, true, Utc(2100, 12, 31, 0, 0, 0), 0},
      {"year 2235 is past the clock's 32 bits", {0, 0, 0, 1, 4, 250, 125, 125}, false, 0, 0},
      {"all not available", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0, 0},
      {"year not available (2240)", {20, 30, 12, 6, 60, 255, 125, 125}, false, 0, 0},
      {"year error range", {20, 30, 12, 6, 60, 251, 125, 125}, false, 0, 0},
      {"seconds 240", {240, 30, 12, 6, 60, 39, 125, 125}, false, 0, 0},
      {"minute 60", {0, 60, 12, 6, 60, 39, 125, 125}, false, 0, 0},
      {"hour 24", {0, 0, 24, 6, 60, 39, 125, 125}, false, 0, 0},
      {"month 0", {0, 0, 0, 0, 60, 39, 125, 125}, false, 0, 0},
      {"month 13", {0, 0, 0, 13, 60, 39, 125, 125}, false, 0, 0},
      {"day 0", {0, 0, 0, 6, 0, 39, 125, 125}, false, 0, 0},
      {"day 128", {0, 0, 0, 6, 128, 39, 125, 125}, false, 0, 0},
      {"February 30", {0, 0, 0, 2, 120, 39, 125, 125}, false, 0, 0},
      {"February 29 of 2025", {0, 0, 0, 2, 116, 40, 125, 125}, false, 0, 0},
      {"April 31", {0, 0, 0, 4, 124, 40, 125, 125}, false, 0, 0},
  };
  ::testing::internal::CaptureStdout();
  for (const TdaCase& c : cases) {
    U32 epoch = 0;
    // 99 matches no expected offset, so a successful decode that forgot to write the offset would
    // fail.
    long offset = 99;
    EXPECT_EQ(h_candecode_bDecodeTDA(c.d, &epoch, &offset), c.ok ? TRUE : FALSE) << c.what;
    if (c.ok) {
      EXPECT_EQ(static_cast<time_t>(epoch), c.epoch) << c.what;
      EXPECT_EQ(offset, c.offset) << c.what;
    } else {
      // A refused frame must leave the caller's epoch as it was.
      EXPECT_EQ(epoch, 0u) << c.what;
    }
  }
  (void)::testing::internal::GetCapturedStdout();
}

TEST_F(TimeDateTest, OffsetsNotAvailableFallBackToTheSettings) {
  const U8 frame[8] = {0, 0, 0, 1, 4, 40, 0xFF, 0xFF};
  U32 epoch = 0;
  long offset = 99;
  // No settings: no offset.
  ASSERT_TRUE(h_candecode_bDecodeTDA(frame, &epoch, &offset));
  EXPECT_EQ(offset, 0);
  // The stored settings stand in for the missing bytes.
  Set(NV_LOCAL_HOUR_OFFSET_p125, 126);
  Set(NV_LOCAL_MINUTE_OFFSET_p125, 140);
  ASSERT_TRUE(h_candecode_bDecodeTDA(frame, &epoch, &offset));
  EXPECT_EQ(offset, 3600 + 15 * 60);
  // A stored setting out of range is not used either.
  Set(NV_LOCAL_HOUR_OFFSET_p125, 250);
  ASSERT_TRUE(h_candecode_bDecodeTDA(frame, &epoch, &offset));
  EXPECT_EQ(offset, 15 * 60);
}

TEST_F(TimeDateTest, MessageSetsTheBoardClockAndStoresTheOffsets) {
  ::testing::internal::CaptureStdout();
  // Hour offset byte 127 means +2 hours, yet the command below must still show hour 12. 15 June
  // 2024 is a Saturday and appears as dWeek:7, so the week counts from Sunday as 1. GoogleTest
  // allows one stdout capture at a time, so each step reads its output back before the next
  // begins.
  tag_CanReceive r = Record(0xD500, {20, 30, 12, 6, 60, 39, 125, 127});
  vTDA(&r);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The board's clock command carries the time in UTC.
  EXPECT_NE(out.find("A,sec:5, min:30, hr:12, dWeek:7, dMonth: 15, month: 6, year: 24"), std::string::npos) << out;
  // The offsets are stored as raw biased bytes, 127 rather than +2, the form the decoder expects
  // when it falls back to them.
  EXPECT_EQ(Value(NV_LOCAL_MINUTE_OFFSET_p125), 125u);
  EXPECT_EQ(Value(NV_LOCAL_HOUR_OFFSET_p125), 127u);
  EXPECT_EQ(H_DATABASE_u8FetchTTL(NV_LOCAL_HOUR_OFFSET_p125), DB_TTL_FOREVER);
  EXPECT_EQ(H_DATABASE_u8FetchPriority(NV_LOCAL_HOUR_OFFSET_p125), NORMAL_PRIORITY);

  // Not available: the clock is not set and the settings keep their values.
  ::testing::internal::CaptureStdout();
  tag_CanReceive na = Record(0xD500, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  vTDA(&na);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("A,sec:"), std::string::npos) << out;
  // The steps share the database on purpose: 127 is left from the first message and shows that
  // 0xFF was not stored over it.
  EXPECT_EQ(Value(NV_LOCAL_HOUR_OFFSET_p125), 127u);

  // Valid time with offsets not available: clock set, settings kept.
  ::testing::internal::CaptureStdout();
  tag_CanReceive noOffsets = Record(0xD500, {0, 0, 0, 1, 4, 40, 0xFF, 0xFF});
  vTDA(&noOffsets);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("A,sec:0, min:0, hr:0"), std::string::npos) << out;
  EXPECT_EQ(Value(NV_LOCAL_MINUTE_OFFSET_p125), 125u);
  EXPECT_EQ(Value(NV_LOCAL_HOUR_OFFSET_p125), 127u);
}

}  // namespace
