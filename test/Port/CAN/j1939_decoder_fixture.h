// Fixture of the decoder tests: every database entry starts invalid with a
// marker value, so that "not written" shows as an invalid entry that still
// holds the marker.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "Port/CAN/can_types.h"
#include "Port/System/database.h"
#include "Port/System/dbindex.h"
#include "support/db_entries.h"

namespace j1939test {

constexpr U32 kMarker = 0xDEADBEEFu;

inline void Clear(DBINDEX e) {
  H_DATABASE_vUpdateU32(e, kMarker, OVERRIDE_PRIORITY, 1);
  H_DATABASE_vUpdateU32(e, 0, OVERRIDE_PRIORITY, 0);
}

inline void ClearAll() {
  for (U32 i = 0; i < DBMAXITEMS; ++i) Clear(static_cast<DBINDEX>(i));
}

inline void Set(DBINDEX e, U32 value, U8 priority = NORMAL_PRIORITY, U8 ttl = DB_TTL_FOREVER) {
  paneltest::ForceU32(e, value, priority, ttl);
}

inline void SetFloat(DBINDEX e, float value, U8 priority = NORMAL_PRIORITY, U8 ttl = DB_TTL_FOREVER) {
  paneltest::ForceFloat(e, value, priority, ttl);
}

inline bool Valid(DBINDEX e) { return H_DATABASE_bFetchU32(e, nullptr) == TRUE; }

inline U32 Value(DBINDEX e) {
  U32 v = 0;
  H_DATABASE_bFetchU32(e, &v);
  return v;
}

inline float FloatValue(DBINDEX e) {
  float f = 0;
  H_DATABASE_bFetchFloat(e, &f);
  return f;
}

// An untouched entry: invalid and still holding the marker.
inline bool Untouched(DBINDEX e) { return !Valid(e) && Value(e) == kMarker; }

inline tag_CanReceive Record(U32 pgn, std::initializer_list<U8> bytes, U8 source = 0x00, U16 length = 8) {
  tag_CanReceive r{};
  r.u18Identifier = pgn & 0x3FFFFu;
  r.u3Priority = 6;
  r.u8SourceAddress = source;
  r.u4DataLength = length;
  std::memset(r.au8Data, 0xFF, sizeof(r.au8Data));
  size_t i = 0;
  for (U8 b : bytes) {
    if (i < 8) r.au8Data[i++] = b;
  }
  return r;
}

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearAll();
    // Data sources: auto, unless a test says otherwise.
    Set(NV_ENGINE_TACH_DATA_SOURCE, 1);
    Set(NV_ENGINE_COOLANT_TEMP_DATA_SOURCE, 1);
    Set(NV_ENGINE_OIL_PRESSURE_DATA_SOURCE, 1);
    Set(NV_ENGINE_HOURS_DATA_SOURCE, 1);
  }
};

}  // namespace j1939test
