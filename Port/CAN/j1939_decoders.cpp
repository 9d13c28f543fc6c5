// J1939 decoders of the engine bus. The broadcast groups are decoded row by
// row from the field table; the diagnostic groups go to the fault list and
// the DM27 and DM32 tables.
#include "Port/CAN/j1939_decoders.h"

#include <cmath>
#include <cstring>

#include "Platforms/K10/multithread.h"
#include "Port/App/dm_transmit.h"
#include "Port/App/fault_messages.h"
#include "Port/CAN/j1939_bits.h"
#include "Port/CAN/j1939_broadcast_table.h"
#include "Port/Drivers/rtc.h"
#include "Port/System/database.h"
#include "app/iob_link.h"

namespace {

// ---- The field table ---------------------------------------------------------

constexpr U32 u32CountGroups() {
  U32 u32Groups = 0;
  for (size_t i = 0; i < astJ1939BroadcastFields.size(); ++i) {
    // Counts the places where the group changes from one row to the next. This equals the number
    // of groups only while each group's rows stand together, which bGroupsContiguous checks.
    if (i == 0 || astJ1939BroadcastFields[i].u32PGN != astJ1939BroadcastFields[i - 1].u32PGN) ++u32Groups;
  }
  return u32Groups;
}

// The rows of a group stand together, so that a group is one run of rows.
constexpr bool bGroupsContiguous() {
  // Looks for a later row of the same group whose predecessor belongs to another group. For groups
  // A, B, A the rows 0 and 2 match while row 1 differs, so the check fails. j starts at i + 2
  // because a direct neighbour leaves no gap.
  for (size_t i = 0; i < astJ1939BroadcastFields.size(); ++i) {
    for (size_t j = i + 2; j < astJ1939BroadcastFields.size(); ++j) {
      if (astJ1939BroadcastFields[j].u32PGN == astJ1939BroadcastFields[i].u32PGN &&
          astJ1939BroadcastFields[j - 1].u32PGN != astJ1939BroadcastFields[i].u32PGN) {
        return false;
      }
    }
  }
  return true;
}

// Compile-time guard for what _vApplyRow takes for granted: a field of 1 to 32 bits inside the 64
// payload bits, and a real database entry. Start 56 with length 8 just fits; start 57 does not.
constexpr bool bRowsWellFormed() {
  for (const J1939_FIELD_ROW_T& row : astJ1939BroadcastFields) {
    if (row.u8BitLength == 0 || row.u8BitLength > 32) return false;
    if (row.u8StartBit + row.u8BitLength > 64) return false;
    if (row.eEntry >= DBMAXITEMS) return false;
    // Both sides must agree: a row without a second action names DBMAXITEMS as its second entry,
    // and a row with one names something else.
    if ((row.eSecond == J1939_SECOND_NONE) != (row.eSecondEntry == DBMAXITEMS)) return false;
    if (row.u8Priority > EXTERNAL_PRIORITY) return false;
  }
  return true;
}

static_assert(u32CountGroups() == J1939_BROADCAST_GROUPS, "34 broadcast groups");
static_assert(bGroupsContiguous(), "the rows of a group stand together");
static_assert(bRowsWellFormed(), "every field lies in the eight data bytes and names an entry");
static_assert(astJ1939BroadcastFields.front().u32PGN == 0xF004 && astJ1939BroadcastFields.front().eEntry == db_0190_ENGINE_RPM,
              "first row: engine speed of EEC1");
static_assert(astJ1939BroadcastFields.back().u32PGN == 0xFEDE && astJ1939BroadcastFields.back().eEntry == db_0082_AIR_START_PRESSURE,
              "last row: air start pressure");

// A data-source setting admits the bus when it is valid and 1 (auto) or 2 (CAN bus).
BOOL _bSourceIsBus(DBINDEX eSetting) {
  U32 u32Source = 0;
  // A setting that cannot be fetched counts as not admitted, so the bus value is held back.
  if (!H_DATABASE_bFetchU32(eSetting, &u32Source)) return FALSE;
  return (u32Source == 1 || u32Source == 2) ? TRUE : FALSE;
}

// Asked for each gated row as it is applied, so a changed source setting takes effect with the
// next frame.
BOOL _bGateOpen(J1939_GATE_T eGate) {
  switch (eGate) {
    case J1939_GATE_NONE:
      return TRUE;
    case J1939_GATE_TACH:
      return _bSourceIsBus(NV_ENGINE_TACH_DATA_SOURCE);
    case J1939_GATE_COOLANT:
      return _bSourceIsBus(NV_ENGINE_COOLANT_TEMP_DATA_SOURCE);
    case J1939_GATE_OIL_PRESSURE:
      return _bSourceIsBus(NV_ENGINE_OIL_PRESSURE_DATA_SOURCE);
    case J1939_GATE_HOURS:
      return _bSourceIsBus(NV_ENGINE_HOURS_DATA_SOURCE);
  }
  // Reached only by a value outside the enumeration; such a gate stays closed.
  return FALSE;
}

// Carries out one table row: extract the raw field, drop it if it is in the skip range or its gate
// is closed, then store it converted as the row says and perhaps write a second entry. The second
// entry works from the raw value, not the converted one.
void _vApplyRow(const J1939_FIELD_ROW_T& row, U8* pau8Data) {
  U32 u32Raw = F_SPN_u32readBits(pau8Data, row.u8StartBit, row.u8BitLength);
  // The skip range includes both ends and is switched off when its low end is above its high end.
  // Returning here leaves both entries as they are.
  if (row.u32SkipLow <= row.u32SkipHigh && u32Raw >= row.u32SkipLow && u32Raw <= row.u32SkipHigh) return;
  if (!_bGateOpen(row.eGate)) return;

  switch (row.eStore) {
    case J1939_STORE_RAW:
      H_DATABASE_vUpdateU32(row.eEntry, u32Raw, row.u8Priority, row.u8TTL);
      break;
    case J1939_STORE_RPM:
      // Eight raw steps make one rpm and the fraction is dropped: raw 12004 gives 1500.
      H_DATABASE_vUpdateU32(row.eEntry, u32Raw >> 3, row.u8Priority, row.u8TTL);
      break;
    case J1939_STORE_TIMES_4:
      H_DATABASE_vUpdateU32(row.eEntry, u32Raw * 4u, row.u8Priority, row.u8TTL);
      break;
    case J1939_STORE_TIMES_40:
      H_DATABASE_vUpdateU32(row.eEntry, u32Raw * 40u, row.u8Priority, row.u8TTL);
      break;
    case J1939_STORE_FLOAT:
      // With a scale of 0.5 and an offset of -40, raw 200 would be stored as 60. A float holds
      // whole numbers exactly only up to 16777216, so larger raw values may be rounded.
      H_DATABASE_vUpdateFloat(row.eEntry, static_cast<float>(u32Raw) * row.fScale + row.fOffset, row.u8Priority,
                              row.u8TTL);
      break;
  }

  switch (row.eSecond) {
    case J1939_SECOND_NONE:
      break;
    case J1939_SECOND_SAME:
      H_DATABASE_vUpdateU32(row.eSecondEntry, u32Raw, row.u8Priority, row.u8TTL);
      break;
    case J1939_SECOND_PREHEAT:
      // Writes on each pass, so any raw value other than 1 actively clears the entry to 0.
      H_DATABASE_vUpdateU32(row.eSecondEntry, u32Raw == 1 ? 1u : 0u, row.u8Priority, row.u8TTL);
      break;
    case J1939_SECOND_BLUE_LED:
      // Only two raw values are translated, 1 to 1 and 4 to 3; for the others the second entry is
      // not written at all.
      if (u32Raw == 1) H_DATABASE_vUpdateU32(row.eSecondEntry, 1u, row.u8Priority, row.u8TTL);
      if (u32Raw == 4) H_DATABASE_vUpdateU32(row.eSecondEntry, 3u, row.u8Priority, row.u8TTL);
      break;
  }
}

// Applies the rows of one group, top to bottom.
void _vDecodeGroup(U32 u32PGN, struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  for (const J1939_FIELD_ROW_T& row : astJ1939BroadcastFields) {
    // The whole table is scanned for each frame, so a group number without rows simply stores
    // nothing.
    if (row.u32PGN == u32PGN) _vApplyRow(row, pMsg->au8Data);
  }
}

// ---- DPFC1 --------------------------------------------------------------------

struct DPFC1_FIELD_T {
  // Start bits count as in F_SPN_u32readBits: bit 53 is byte 6, bit 5.
  U8 u8StartBit;
  U8 u8BitLength;
  DBINDEX eEntry;
};

constexpr U8 DPFC1_PRIORITY = LOWEST_PRIORITY;
// Shared by all 26 DPFC1 entries (8 in the head, 15 inhibits, 3 in the tail), so they are stored
// with the same lifetime.
constexpr U8 DPFC1_TTL = 10;

constexpr std::array<DPFC1_FIELD_T, 8> astDPFC1Head = {{
    {53, 3, FORCED_REGEN_ACTIVE_SPN_4175},
    {10, 2, REGEN_ACTIVE_SPN_3700},
    {50, 3, EXHAUST_HIGH_TEMP_LAMP_SPN_3698},
    {0, 3, db_DPFC1_LAMP_COMMAND_SPN3697},
    {12, 3, db_DPFC1_FILTER_STATUS_SPN3701},
    {16, 2, db_DPFC1_INHIBIT_STATUS_SPN3702},
    {18, 2, db_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703},
    {8, 2, db_DPFC1_PASSIVE_REGEN_STATUS_SPN3699},
}};

// Bits 20, 22, ..., 48: the fifteen inhibit and configuration entries of SPNs 3704 to 3718.
constexpr U8 DPFC1_INHIBIT_FIRST_BIT = 20;
// Field i sits at bit 20 + 2 * i and goes to the entry i places after SPN 3704's: i = 0 is bit 20,
// i = 14 is bit 48. That works only while the database index keeps these entries consecutive and
// in this order, and the assertion below checks only the distance between the first and the last.
constexpr U32 DPFC1_INHIBIT_COUNT = 15;
static_assert(db_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718 - db_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704 + 1 ==
                  DPFC1_INHIBIT_COUNT,
              "SPNs 3704 to 3718 are fifteen consecutive entries");
static_assert(DPFC1_INHIBIT_FIRST_BIT + 2 * (DPFC1_INHIBIT_COUNT - 1) == 48, "the last of them at bit 48");

// Kept apart from the inhibit run because bits 50 to 55 between them belong to fields in the head
// table.
constexpr std::array<DPFC1_FIELD_T, 3> astDPFC1Tail = {{
    {56, 2, db_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504},
    {58, 2, db_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629},
    {60, 2, db_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750},
}};

// Stores the field just as received, with no gate and no skip range: a two-bit field with both
// bits set is stored as 3.
void _vWriteDPFC1(U8* pau8Data, const DPFC1_FIELD_T& field) {
  H_DATABASE_vUpdateU32(field.eEntry, F_SPN_u32readBits(pau8Data, field.u8StartBit, field.u8BitLength),
                        DPFC1_PRIORITY, DPFC1_TTL);
}

// ---- Diagnostic trouble codes ------------------------------------------------------

// SPN of a code in bytes 2 to 5, current layout (19 bits).
U32 _u32SPNMethod0(const U8* pau8Data) {
  // Byte 2 is the low part, byte 3 the middle and the top three bits of byte 4 the high part.
  // Bytes 0x0F, 0x02, 0x20 give 15 + 512 + 65536 = 66063. The low five bits of byte 4 are the FMI
  // and must be shifted out.
  return static_cast<U32>(pau8Data[2]) + static_cast<U32>(pau8Data[3]) * 256u +
         static_cast<U32>(pau8Data[4] >> 5) * 65536u;
}

// Byte 5 is shared by two fields: its top bit is the conversion method and its low seven bits the
// occurrence count, so 0x85 means method 1 and count 5.
U8 _u8ConversionMethod(U8* pau8Data) { return static_cast<U8>(F_SPN_u32readBits(pau8Data, 47, 1)); }
U8 _u8FMI(U8* pau8Data) { return static_cast<U8>(F_SPN_u32readBits(pau8Data, 32, 5)); }
U8 _u8OccurrenceCount(U8* pau8Data) { return static_cast<U8>(F_SPN_u32readBits(pau8Data, 40, 7)); }

// A single full frame has length 8; a transport message has its total size here, so another length
// is taken as multi-packet.
BOOL _bFromMultiPacket(const struct tag_CanReceive* pMsg) { return pMsg->u4DataLength != 8 ? TRUE : FALSE; }

// ---- Time and date --------------------------------------------------------------

constexpr U8 TDA_OFFSET_BIAS = 125;
// Local offsets: minutes -59 to +59, hours -24 to +23 (offset 125).
constexpr U8 TDA_MINUTE_OFFSET_LOW = TDA_OFFSET_BIAS - 59;
// The minute range is 66 to 184 as raw bytes and the hour range 101 to 148, with 125 standing for
// no offset.
constexpr U8 TDA_MINUTE_OFFSET_HIGH = TDA_OFFSET_BIAS + 59;
constexpr U8 TDA_HOUR_OFFSET_LOW = TDA_OFFSET_BIAS - 24;
constexpr U8 TDA_HOUR_OFFSET_HIGH = TDA_OFFSET_BIAS + 23;

// Century years count only when divisible by 400: 2000 is a leap year, 2100 is not.
BOOL _bLeapYear(U32 u32Year) {
  return ((u32Year % 4 == 0 && u32Year % 100 != 0) || u32Year % 400 == 0) ? TRUE : FALSE;
}

U32 _u32DaysInMonth(U32 u32Month, U32 u32Year) {
  // Indexed by month minus 1, so the month must already be known to be 1 to 12;
  // h_candecode_bDecodeTDA checks that before calling.
  static constexpr U8 au8Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (u32Month == 2 && _bLeapYear(u32Year)) return 29;
  return au8Days[u32Month - 1];
}

// A local offset byte in its range, or the stored setting of the same
// offset when the byte is not available, or no offset.
U8 _u8OffsetByte(U8 u8Raw, U8 u8Low, U8 u8High, DBINDEX eSetting, BOOL* pbFromFrame) {
  *pbFromFrame = (u8Raw >= u8Low && u8Raw <= u8High) ? TRUE : FALSE;
  if (*pbFromFrame) return u8Raw;
  U32 u32Stored = 0;
  // The stored setting has to pass the same range test as the frame byte, so a stray value cannot
  // shift the local time.
  if (H_DATABASE_bFetchU32(eSetting, &u32Stored) && u32Stored >= u8Low && u32Stored <= u8High) {
    return static_cast<U8>(u32Stored);
  }
  // 125 is the bias itself, that is, an offset of zero.
  return TDA_OFFSET_BIAS;
}

}  // namespace

// ---- Broadcast groups through the field table ---------------------------------

void vEEC1EngineParameters(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xF004, pMsg); }
// Each of these one-line decoders only names its group; fields, scaling, gates and lifetimes come
// from the table rows. The number must match the row that calls the decoder in the receive
// dispatch table, because the record's own identifier is not looked at again here.
void vDECODE_PGN_F003_EEC_2(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xF003, pMsg); }
void vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xF002, pMsg); }
void vDECODE_PGN_FEDF_ELECTRONIC_ENGINE_CONTROLLER_3(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEDF, pMsg); }
void vET1(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEEE, pMsg); }
void vEFL_P1(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEEF, pMsg); }
void vDECODE_PGN_FEDB_ENG_FLUID_LEV_PRES_2(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEDB, pMsg); }
void vHOURS(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEE5, pMsg); }
void vDECODE_PGN_FEB1_ECU_HISTORY(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEB1, pMsg); }
void vDECODE_PGN_FEE9_FUEL_CONSUMPTION(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEE9, pMsg); }
void vLFE1(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEF2, pMsg); }
void vDECODE_PGN_FEB3_FUEL_INFORMATION_LIQUID(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEB3, pMsg); }
void vDECODE_PGN_FEF5_AMBIENT_CONDITIONS(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEF5, pMsg); }
void vDECODE_PGN_FEF6_INLET_EXHAUST_CONDITIONS(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEF6, pMsg); }
void vVEP1(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEF7, pMsg); }
void vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEF8, pMsg); }
void vDD(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEFC, pMsg); }
void vJ1939_OperatorIndicators(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEFF, pMsg); }
void vSHUTDN(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEE4, pMsg); }
void vAT1S(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFD7B, pMsg); }
void vAT1T1I(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFE56, pMsg); }
void vSCRSC_SCRSystemCleaning(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFC4A, pMsg); }
void vDLCC1DirectLampControlCommand(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFD07, pMsg); }
void vDECODE_PGN_FE6A_ENGINE_FUEL_LUBE(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFE6A, pMsg); }
void vDECODE_PGN_FE8C_AUXILIARY_ANALOG_INFO(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFE8C, pMsg); }
void vDECODE_PGN_FE91_FUEL_LEAKAGE(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFE91, pMsg); }
void vDECODE_PGN_FE9A_TURBOCHARGER_INFO_2(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFE9A, pMsg); }
void vDECODE_PGN_FDB2_AFTERTREAMENT_1_INTERMEDIATE_GAS(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFDB2, pMsg); }
void vDECODE_PGN_FDB4_AFTERTREAMENT_1_INTAKE_GAS_2(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFDB4, pMsg); }
void vDECODE_PGN_FEA3_EXHAUST_PORT_TEMPERATURE_1(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEA3, pMsg); }
void vDECODE_PGN_FEA4_ENGINE_TEMPERATURE_2(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEA4, pMsg); }
void vDECODE_PGN_FEBD_FAN_DRIVE(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEBD, pMsg); }
void vDECODE_PGN_FEDD_TURBOCHARGER(struct tag_CanReceive* pMsg) { _vDecodeGroup(0xFEDD, pMsg); }

void vDECODE_PGN_FEDE_AIR_START_PRESSURE(struct tag_CanReceive* pMsg) {
  // Needed here although _vDecodeGroup checks too, because the debug line reads the payload first.
  if (pMsg == nullptr) return;
  // Prints byte 0 times 4, so a raw 50 shows as 200.00. The line appears for each frame, even if
  // the table row then stores nothing.
  dbgprintf("ENGAIRSTARTPRESS: %.2f\n", static_cast<double>(pMsg->au8Data[0]) * 4.0);
  _vDecodeGroup(0xFEDE, pMsg);
}

void vDPFC1RegenStatus(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  for (const DPFC1_FIELD_T& field : astDPFC1Head) _vWriteDPFC1(pMsg->au8Data, field);
  // Builds the fifteen evenly spaced fields in a loop instead of listing them; the assertions
  // beside the constants keep bit positions and entries in step.
  for (U32 i = 0; i < DPFC1_INHIBIT_COUNT; ++i) {
    const DPFC1_FIELD_T field = {static_cast<U8>(DPFC1_INHIBIT_FIRST_BIT + 2 * i), 2,
                                 static_cast<DBINDEX>(db_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704 + i)};
    _vWriteDPFC1(pMsg->au8Data, field);
  }
  for (const DPFC1_FIELD_T& field : astDPFC1Tail) _vWriteDPFC1(pMsg->au8Data, field);
}

// ---- Special groups ------------------------------------------------------------------

void h_candecode_vTel_Status(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  const U8* d = pMsg->au8Data;
  H_DATABASE_vUpdateU32(TELEMETRY_HDW_STATUS, d[0], NORMAL_PRIORITY, 5);
  // Byte 1 holds two values, one per half: 0x21 stores modem type 1 and RTC 2.
  H_DATABASE_vUpdateU32(TELEMETRY_MODEM_TYPE, d[1] & 0x0Fu, NORMAL_PRIORITY, 5);
  H_DATABASE_vUpdateU32(TELEMETRY_RTC, (d[1] >> 4) & 0x0Fu, NORMAL_PRIORITY, 5);
  // The upper four bits of byte 2 are not stored, and the same goes for the bits masked off in
  // bytes 3 and 6.
  H_DATABASE_vUpdateU32(TELEMETRY_GPS, d[2] & 0x03u, NORMAL_PRIORITY, 5);
  H_DATABASE_vUpdateU32(TELEMETRY_CELL_STATE, (d[2] >> 2) & 0x03u, NORMAL_PRIORITY, 5);
  H_DATABASE_vUpdateU32(TELEMETRY_CELL_REG, d[3] & 0x07u, NORMAL_PRIORITY, 5);
  H_DATABASE_vUpdateU32(TELEMETRY_HDW_STATUS1, d[4], NORMAL_PRIORITY, 5);
  H_DATABASE_vUpdateU32(TELEMETRY_HDW_STATUS2, d[5], NORMAL_PRIORITY, 5);
  H_DATABASE_vUpdateU32(TELEMETRY_MODBUS_SSLT, d[6] & 0x3Fu, NORMAL_PRIORITY, 5);
  H_DATABASE_vUpdateU32(TELEMETRY_SOFTWARE_VER, d[7], NORMAL_PRIORITY, 5);
}

void Actuator_SystemStatusReport_Message(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  // Only the low two bits of byte 0 are examined; for 0, 2 and 3 the function ends after the debug
  // line.
  U16 u16VoltageError = static_cast<U16>(pMsg->au8Data[0] & 0x03u);
  dbgprintf("u16VoltageError %u \n", static_cast<unsigned>(u16VoltageError));
  if (u16VoltageError == 1) {
    float fActuator2Position = 0.0f;
    H_DATABASE_bFetchFloat(ACTUATOR_f_POSITION, &fActuator2Position);
    dbgprintf("fActuator2Position %f \n", static_cast<double>(fActuator2Position));
    H_DATABASE_vUpdateFloat(ACTUATOR_f_POSITION, fActuator2Position + 1.0f, EXTERNAL_PRIORITY, 2);
  }
}

void vNewRotaryBoardMessage(struct tag_CanReceive* pMsg) {
  // One frame carries three independent readings: resistance in bytes 0 and 1, current in bytes 2
  // and 3, tach in bytes 4 to 7. Each has its own all-ones marker for no reading, so a missing one
  // does not hold back the others.
  if (pMsg == nullptr) return;
  const U8* d = pMsg->au8Data;

  U16 u16Current = static_cast<U16>(d[2] | (d[3] << 8));
  if (u16Current != 0xFFFF) {
    H_DATABASE_vUpdateU32(TRANS_2_CURRENT_uA, u16Current, NORMAL_PRIORITY, 5);
    float fPercent = fRemapValue(4000.0f, 20000.0f, 0.0f, 1000.0f, static_cast<float>(u16Current), 1);
    // The cast drops the fraction, so the entry holds whole tenths of a percent.
    H_DATABASE_vUpdateU32(TRANS_2_PERCENT_x10, static_cast<U32>(fPercent), NORMAL_PRIORITY, 5);
  }

  U32 u32Tach = static_cast<U32>(d[4]) | (static_cast<U32>(d[5]) << 8) | (static_cast<U32>(d[6]) << 16) |
                (static_cast<U32>(d[7]) << 24);
  // Compared as an integer because this bit pattern read as a float is a NaN, which compares
  // unequal even to itself. The engine speed is then written as 0 with a TTL of 0 instead of being
  // left alone.
  if (u32Tach == 0xFFFFFFFFu) {
    H_DATABASE_vUpdateU32(db_0190_ENGINE_RPM, 0, LOWEST_PRIORITY, 0);
  } else {
    float fFrequency = 0.0f;
    // Copies the bit pattern into a float; a cast would convert the number instead. Building the
    // integer by shifts first makes the result independent of the host's byte order.
    std::memcpy(&fFrequency, &u32Tach, sizeof(fFrequency));
    // Stored whatever the data-source setting says; the setting only decides about the engine
    // speed entry below.
    H_DATABASE_vUpdateFloat(FILTERED_TACH_RPM, fFrequency, NORMAL_PRIORITY, 2);
    U32 u32Source = 0;
    float fFactor = 0.0f;
    // This path accepts source 1 or 3, while _bSourceIsBus accepts 1 or 2. The calibration factor
    // is fetched only once the source is accepted, and without it no speed is written.
    if (H_DATABASE_bFetchU32(NV_ENGINE_TACH_DATA_SOURCE, &u32Source) && (u32Source == 1 || u32Source == 3) &&
        H_DATABASE_bFetchFloat(NV_TACH_CALIBRATION_FACTOR, &fFactor)) {
      // A product that is no number or outside the entry's range is no speed.
      double dRpm = static_cast<double>(fFactor) * static_cast<double>(fFrequency);
      // Converting a double outside the U32 range is undefined behaviour, so the limits are tested
      // before the cast; 4294967296 is 2 to the power of 32. A factor of 30 and a frequency of 50
      // give 1500.
      if (std::isfinite(dRpm) && dRpm >= 0.0 && dRpm < 4294967296.0) {
        H_DATABASE_vUpdateU32(db_0190_ENGINE_RPM, static_cast<U32>(dRpm), LOWEST_PRIORITY, 2);
      }
    }
  }

  U16 u16Resistance = static_cast<U16>(d[0] | (d[1] << 8));
  if (u16Resistance != 0xFFFF) {
    H_DATABASE_vUpdateU32(RAW_SENDER_3_RESISTANCE_x10, u16Resistance, NORMAL_PRIORITY, 5);
    U32 u32Assignment = 0;
    H_DATABASE_bFetchU32(NV_SENDER_3_ASSIGNMENT, &u32Assignment);
    // DBMAXITEMS serves as "no sender": with an assignment other than 1, 2 or 3 only the raw entry
    // above is written.
    DBINDEX eSender = DBMAXITEMS;
    if (u32Assignment == 1) eSender = SENDER_OIL_RESISTANCE;
    if (u32Assignment == 2) eSender = SENDER_FUEL_RESISTANCE;
    if (u32Assignment == 3) eSender = SENDER_COOLANT_RESISTANCE;
    // The raw entry keeps tenths and the sender entry whole units, rounded down: 1234 becomes 123.
    if (eSender != DBMAXITEMS) H_DATABASE_vUpdateU32(eSender, u16Resistance / 10u, NORMAL_PRIORITY, 2);
  }
}

// Turns the eight payload bytes into epoch seconds and a local offset in seconds. It checks
// ranges, then the calendar, then the conversion result, and writes the two outputs only when all
// have passed, so after FALSE the caller's variables are unchanged. It reads the stored offset
// settings but does not set the clock or the settings itself; vTDA does that.
BOOL h_candecode_bDecodeTDA(const U8* pau8Data, U32* pu32Epoch, long* pliOffset) {
  if (pau8Data == nullptr || pu32Epoch == nullptr || pliOffset == nullptr) return FALSE;
  const U8* d = pau8Data;
  // Seconds 0-59.75 (0.25 s per bit), minutes 0-59, hours 0-23, month 1-12,
  // day 0.25-31.75 (0.25 day per bit), year 1985-2235: a time outside these
  // ranges (not available, error) does not set the clock.
  if (d[0] > 239 || d[1] > 59 || d[2] > 23 || d[3] < 1 || d[3] > 12 || d[4] < 1 || d[4] > 127 || d[5] > 250) {
    dbgprintf("TDA: time and date out of range, clock not set\n");
    return FALSE;
  }
  // Quarter seconds are rounded down: 239 gives 59.
  U8 u8Seconds = static_cast<U8>(d[0] / 4);
  // Quarter days are rounded down: 62 gives day 15 and 127 gives day 31. Raw 1 to 3 give 0, which
  // the next line raises to 1.
  U8 u8Day = static_cast<U8>(d[4] / 4);
  if (u8Day == 0) u8Day = 1;  // the first quarters of the first day
  U16 u16Year = static_cast<U16>(d[5] + 1985);
  // Catches dates that pass the separate range tests, such as day 30 in month 2. The month is
  // known to be 1 to 12 here, as the table lookup needs.
  if (u8Day > _u32DaysInMonth(d[3], u16Year)) {
    dbgprintf("TDA: day %u is not in month %u, clock not set\n", static_cast<unsigned>(u8Day),
              static_cast<unsigned>(d[3]));
    return FALSE;
  }
  // Filled in because _u8OffsetByte needs a place for it; the result is not used here, and vTDA
  // tests the raw bytes itself.
  BOOL bFromFrame = FALSE;
  // Example for the offset computed below: minute byte 155 is +30 and hour byte 130 is +5, so the
  // result is 30 * 60 + 5 * 3600 = 19800 seconds.
  U8 u8Minute = _u8OffsetByte(d[6], TDA_MINUTE_OFFSET_LOW, TDA_MINUTE_OFFSET_HIGH, NV_LOCAL_MINUTE_OFFSET_p125,
                              &bFromFrame);
  U8 u8Hour = _u8OffsetByte(d[7], TDA_HOUR_OFFSET_LOW, TDA_HOUR_OFFSET_HIGH, NV_LOCAL_HOUR_OFFSET_p125, &bFromFrame);
  time_t epoch = h_RTC_vConvertToEpochTime(u8Seconds, d[1], d[2], u8Day, d[3], u16Year);
  // The output is an unsigned 32-bit count, so a negative or larger time is refused instead of
  // being cut to a wrong date.
  if (epoch < 0 || static_cast<long long>(epoch) > 0xFFFFFFFFLL) {
    dbgprintf("TDA: date cannot be represented, clock not set\n");
    return FALSE;
  }
  *pu32Epoch = static_cast<U32>(epoch);
  *pliOffset = (static_cast<long>(u8Minute) - TDA_OFFSET_BIAS) * 60 + (static_cast<long>(u8Hour) - TDA_OFFSET_BIAS) * 3600;
  return TRUE;
}

void vTDA(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  const U8* d = pMsg->au8Data;
  U32 u32Epoch = 0;
  long liOffset = 0;
  // A refused date ends the whole message: neither the clock nor the stored offsets are touched,
  // even if the offset bytes are in range.
  if (!h_candecode_bDecodeTDA(d, &u32Epoch, &liOffset)) return;
  h_RTC_vSetCurrentTime(u32Epoch, &liOffset);
  // An offset byte that is not available keeps the stored setting.
  if (d[6] >= TDA_MINUTE_OFFSET_LOW && d[6] <= TDA_MINUTE_OFFSET_HIGH) {
    // Stores the raw biased byte, the form in which _u8OffsetByte reads it back when a later frame
    // has no usable offset.
    H_DATABASE_vUpdateU32(NV_LOCAL_MINUTE_OFFSET_p125, d[6], NORMAL_PRIORITY, DB_TTL_FOREVER);
  }
  if (d[7] >= TDA_HOUR_OFFSET_LOW && d[7] <= TDA_HOUR_OFFSET_HIGH) {
    H_DATABASE_vUpdateU32(NV_LOCAL_HOUR_OFFSET_p125, d[7], NORMAL_PRIORITY, DB_TTL_FOREVER);
  }
}

void vTrans(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  U32 u32First = F_SPN_u32readBits(pMsg->au8Data, 0, 16);
  (void)u32First;  // read, nothing stored
}

void vDECODE_PGN_F005_ELEC_TRANS_CONTROLLER_2(struct tag_CanReceive* pMsg) { (void)pMsg; }
void vDECODE_PGN_DE00_TRIP_RESET(struct tag_CanReceive* pMsg) { (void)pMsg; }

// ---- Diagnostic groups ------------------------------------------------------------------

void vSPNConversionDecode(U8 u8DM1SPNConversionMethod, U32* pu32DM1SPN, U8* pau8Data) {
  // Method 0 has one fixed layout; for method 1 the stored SPN version decides which older layout
  // applies.
  if (pu32DM1SPN == nullptr || pau8Data == nullptr) return;
  if (u8DM1SPNConversionMethod == 0) {
    *pu32DM1SPN = _u32SPNMethod0(pau8Data);
    return;
  }
  U32 u32Version = 0;
  // Without a stored version the output is left alone, so the caller's starting value stands: 0 in
  // the DM1 decoder, the method 0 reading in the DM2 decoder. Callers must therefore initialise
  // it.
  if (!H_DATABASE_bFetchU32(NV_J1939_SPN_VERSION, &u32Version)) return;
  const U32 u32High = static_cast<U32>(pau8Data[4] >> 5);
  // Example with bytes 2 to 4 = 0x01, 0x02, 0x60: version 0 gives 2048 + 16 + 3 = 2067, version 1
  // gives 4096 + 8 + 3 = 4107, and any other version gives 1 + 512 + 196608 = 197121.
  if (u32Version == 0) {
    *pu32DM1SPN = static_cast<U32>(pau8Data[2]) * 2048u + static_cast<U32>(pau8Data[3]) * 8u + u32High;
  } else if (u32Version == 1) {
    *pu32DM1SPN = static_cast<U32>(pau8Data[3]) * 2048u + static_cast<U32>(pau8Data[2]) * 8u + u32High;
  } else {
    *pu32DM1SPN = _u32SPNMethod0(pau8Data);
  }
}

void vSetLedMode(const DBINDEX dbIndex, const U8 u8LampStatus, const U8 u8Flashing) {
  // Only status 1 writes anything; for the other three values the entry is not touched, and no off
  // value is written from here.
  if (u8LampStatus != 1) return;
  // Mode 1 stands for flash codes 2 and 3, mode 2 for flash code 0 and mode 3 for flash code 1.
  U32 u32Mode = 1;
  if (u8Flashing == 0) u32Mode = 2;
  if (u8Flashing == 1) u32Mode = 3;
  // Only the red LED entry is stored without expiry; the lamp entry that the DM1 decoder passes
  // gets 10.
  U8 u8TTL = dbIndex == REDLEDSTATUS ? DB_TTL_FOREVER : 10;
  H_DATABASE_vUpdateU32(dbIndex, u32Mode, NORMAL_PRIORITY, u8TTL);
}

// Reduces red and amber lamp bits to one code: 4 to 6 for red, 1 to 3 for amber, 0 for neither.
// Byte 0 holds the status and byte 1 the flash code at the same bit positions. Example: 0x10, 0x10
// is red on with flash code 1, so the result is 6.
U8 h_candecode_u8DM1LampCode(const U8* pau8Data) {
  if (pau8Data == nullptr) return 0;
  const U8 u8RedStatus = (pau8Data[0] >> 4) & 3u;
  const U8 u8RedFlash = (pau8Data[1] >> 4) & 3u;
  const U8 u8AmberStatus = (pau8Data[0] >> 2) & 3u;
  const U8 u8AmberFlash = (pau8Data[1] >> 2) & 3u;
  U8 u8Code = 0;
  if (u8RedStatus == 1) {
    if (u8RedFlash == 0) u8Code = 5;
    if (u8RedFlash == 1) u8Code = 6;
    if (u8RedFlash == 3) u8Code = 4;
  }
  // Amber counts only if red gave no code. Red on with flash code 2 gives none, so bytes 0x14,
  // 0x20 fall through to amber and return 2.
  if (u8Code == 0 && u8AmberStatus == 1) {
    if (u8AmberFlash == 0) u8Code = 2;
    if (u8AmberFlash == 1) u8Code = 3;
    if (u8AmberFlash == 3) u8Code = 1;
  }
  return u8Code;
}

void vDM1ActiveTroubleCodesTier4(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  // Handles one trouble code per call, taken from bytes 2 to 5, with the lamp states in bytes 0
  // and 1.
  U8* d = pMsg->au8Data;
  U32 u32SPN = 0;
  if (_u8ConversionMethod(d) == 0) {
    u32SPN = _u32SPNMethod0(d);
  } else {
    vSPNConversionDecode(1, &u32SPN, d);
  }
  const U8 u8LampCode = h_candecode_u8DM1LampCode(d);
  // Bits 6 and 7 of the two lamp bytes are the malfunction lamp, which goes to its own database
  // entry; red and amber travel with the fault as the lamp code.
  vSetLedMode(db_DLCC1_OBD_MIL_LAMP, static_cast<U8>((d[0] >> 6) & 3u), static_cast<U8>((d[1] >> 6) & 3u));
  // Reported as active with a TTL of 25; the DM2 decoder makes the same call with 0xFFFF, lamp
  // code 0 and FALSE.
  t_FaultMessage_vUpdateExternalFault(pMsg->u8SourceAddress, u32SPN, _u8FMI(d), _u8OccurrenceCount(d), 25,
                                      u8LampCode, TRUE, _bFromMultiPacket(pMsg));
}

void vDM2PreviouslyActiveTroubleCodesTier4(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  U8* d = pMsg->au8Data;
  // Starts from the method 0 reading, so that a usable number remains if vSPNConversionDecode
  // finds no stored version and writes nothing.
  U32 u32SPN = _u32SPNMethod0(d);
  if (_u8ConversionMethod(d) != 0) vSPNConversionDecode(1, &u32SPN, d);
  // Previously active codes carry no lamp code, and the lamp bytes of the message are not
  // evaluated.
  t_FaultMessage_vUpdateExternalFault(pMsg->u8SourceAddress, u32SPN, _u8FMI(d), _u8OccurrenceCount(d), 0xFFFF, 0,
                                      FALSE, _bFromMultiPacket(pMsg));
}

void vDecode_DM27_PendingDTCs(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  U8* d = pMsg->au8Data;
  // Pending codes go to the DM27 table and not to the fault list. The SPN is read in the current
  // layout, without looking at the conversion bit.
  h_DM27_AddMessage(pMsg->u8SourceAddress, _u32SPNMethod0(d), _u8FMI(d), _u8OccurrenceCount(d));
}

void vDecode_DM32_EmissionLevelExceedance(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  U8* d = pMsg->au8Data;
  // The code starts at byte 0 here, two bytes earlier than in DM1, so _u32SPNMethod0 with its
  // fixed positions does not fit; the arithmetic is the same.
  U32 u32SPN = static_cast<U32>(d[0]) + static_cast<U32>(d[1]) * 256u + static_cast<U32>(d[2] >> 5) * 65536u;
  // The FMI is the low five bits of byte 2, followed by two little-endian 16-bit times and one
  // byte, all passed on unscaled. Bytes 3 and 4 of 0x10, 0x01 give a raw time of 272.
  h_DM32_AddMessage(pMsg->u8SourceAddress, u32SPN, static_cast<U8>(F_SPN_u32readBits(d, 16, 5)),
                    static_cast<U16>(F_SPN_u32readBits(d, 24, 16)), static_cast<U16>(F_SPN_u32readBits(d, 40, 16)),
                    static_cast<U8>(F_SPN_u32readBits(d, 56, 8)));
}
