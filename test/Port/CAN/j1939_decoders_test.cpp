// The broadcast decoders: which raw values each field skips, how values are
// scaled, with which priority and time-to-live they are written, the
// data-source gates, DPFC1 and the groups with their own rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Port/CAN/j1939_bits.h"
#include "Port/CAN/j1939_broadcast_table.h"
#include "Port/CAN/j1939_decoders.h"
#include "test/Port/CAN/j1939_decoder_fixture.h"

namespace {

using namespace j1939test;

// Feeds hand-made records straight to the broadcast decoders and checks what reaches the database.
// The common pattern is to clear an entry to the marker, set one field in a payload of all ones,
// call the decoder and compare value, validity, priority and time-to-live. Later tests cover the
// data-source settings, competing sources, and the particulate-filter, telemetry, actuator and
// rotary board groups. The database is shared by all of them, so an entry must be cleared before a
// test can claim that nothing was written.
typedef void (*DECODER)(struct tag_CanReceive*);

// A payload of all ones (not available everywhere) with one field set.
tag_CanReceive WithField(U32 pgn, U8 start, U8 length, U32 raw) {
  // Without bytes the record holds eight 0xFF, so the neighbours of the chosen field read as not
  // available and do not disturb the result.
  tag_CanReceive r = Record(pgn, {});
  F_SPN_vSetBits(r.au8Data, start, length, raw);
  return r;
}

// ---- Skip rules, scaling, priority and time-to-live, case by case ------------------

struct FieldCase {
  const char* what;
  DECODER decoder;
  U32 pgn;
  U8 start;
  U8 length;
  U32 raw;
  DBINDEX entry;
  // When false, the expected word, priority and time-to-live of the row are not looked at.
  bool written;
  U32 expect;  // the stored word (raw integer)
  U8 priority;
  U8 ttl;
};

// Adds nothing of its own; the inherited SetUp clears the database and sets the four data sources
// to 1, which lets the bus values through.
class DecoderFields : public DecoderTest {};

TEST_F(DecoderFields, SkipRulesAndStoredValues) {
  // The limit differs by field. Engine speed skips just 0xFFFF, so 0xFB00 is kept as 64256 / 8 =
  // 8032 and 0xFFFE becomes 8191 with the fraction cut off. Coolant already skips from 251, and
  // the oil temperature from 0xFB00. Lamp fields have their own rules: for the blue LED, 1 gives
  // 1, 4 gives 3 and 2 writes nothing. Change a limit for the one field meant, not for its whole
  // size class.
  const FieldCase cases[] = {
      {"EEC1 speed 0xFB00 is 8032 rpm", vEEC1EngineParameters, 0xF004, 24, 16, 0xFB00, db_0190_ENGINE_RPM, true, 8032, 1, 5},
      {"EEC1 speed 0xFFFE", vEEC1EngineParameters, 0xF004, 24, 16, 0xFFFE, db_0190_ENGINE_RPM, true, 8191, 1, 5},
      {"EEC1 speed 0xFFFF skipped", vEEC1EngineParameters, 0xF004, 24, 16, 0xFFFF, db_0190_ENGINE_RPM, false, 0, 0, 0},
      {"EEC1 speed 1000 rpm", vEEC1EngineParameters, 0xF004, 24, 16, 8000, db_0190_ENGINE_RPM, true, 1000, 1, 5},
      {"EEC1 demand 254 kept", vEEC1EngineParameters, 0xF004, 8, 8, 254, db_0512_DRIVERS_DEMAND_PERCENT_TORQUE, true, 254, 1, 5},
      {"EEC1 demand 255 skipped", vEEC1EngineParameters, 0xF004, 8, 8, 255, db_0512_DRIVERS_DEMAND_PERCENT_TORQUE, false, 0, 0, 0},
      {"EEC1 actual torque", vEEC1EngineParameters, 0xF004, 16, 8, 125, db_0513_ACTUAL_ENGINE_PERCENT_TORQUE, true, 125, 1, 5},
      {"EEC2 torque 251 kept", vDECODE_PGN_F003_EEC_2, 0xF003, 16, 8, 251, db_0092_TORQUE_USE_AT_RPM, true, 251, 1, 5},
      {"ETC1 lock-up 3 skipped", vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1, 0xF002, 2, 2, 3, db_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED, false, 0, 0, 0},
      {"ETC1 lock-up 2 kept", vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1, 0xF002, 2, 2, 2, db_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED, true, 2, 1, 5},
      {"EEC3 desired speed", vDECODE_PGN_FEDF_ELECTRONIC_ENGINE_CONTROLLER_3, 0xFEDF, 8, 16, 0xFB00, db_0515_ENGINES_DESIRED_OPERATING_SPEED, true, 0xFB00, 1, 5},
      {"ET1 coolant 250 kept", vET1, 0xFEEE, 0, 8, 250, db_0110_ENGINE_COOLANT_TEMP, true, 250, 1, 5},
      {"ET1 coolant 251 skipped", vET1, 0xFEEE, 0, 8, 251, db_0110_ENGINE_COOLANT_TEMP, false, 0, 0, 0},
      {"ET1 fuel temp raw entry", vET1, 0xFEEE, 8, 8, 100, ET1_FUEL_TEMP_RAW_DATA, true, 100, 1, 5},
      {"ET1 fuel temp second entry", vET1, 0xFEEE, 8, 8, 100, db_0174_FUEL_TEMP, true, 100, 1, 5},
      {"ET1 fuel temp 251 skips both", vET1, 0xFEEE, 8, 8, 251, db_0174_FUEL_TEMP, false, 0, 0, 0},
      {"ET1 oil temp 0xFAFF kept", vET1, 0xFEEE, 16, 16, 0xFAFF, db_0175_ENG_OIL_TEMP_1, true, 0xFAFF, 1, 5},
      {"ET1 oil temp 0xFB00 skipped", vET1, 0xFEEE, 16, 16, 0xFB00, ET1_OIL_TEMP_RAW_DATA, false, 0, 0, 0},
      {"ET1 turbo oil temp", vET1, 0xFEEE, 32, 16, 0x2345, db_0176_TURBO_OIL_TEMP, true, 0x2345, 1, 5},
      {"ET1 intercooler", vET1, 0xFEEE, 48, 8, 77, db_0052_ENGINE_INTERCOOLER_TEMP, true, 77, 1, 5},
      {"ET1 thermostat 252 skipped", vET1, 0xFEEE, 56, 8, 252, ET1_CHARGE_AIR_COOL_THRMSTT_OPENING_RAW_DATA, false, 0, 0, 0},
      {"EFL/P1 oil pressure x4", vEFL_P1, 0xFEEF, 24, 8, 100, db_0100_ENGINE_OIL_PRESSURE, true, 400, 1, 5},
      {"EFL/P1 oil pressure 251 skipped", vEFL_P1, 0xFEEF, 24, 8, 251, db_0100_ENGINE_OIL_PRESSURE, false, 0, 0, 0},
      {"EFL/P1 crankcase 0xFB00 skipped", vEFL_P1, 0xFEEF, 32, 16, 0xFB00, EFL_P1_CRANKCASE_PRESS_RAW_DATA, false, 0, 0, 0},
      {"EFL/P1 coolant level", vEFL_P1, 0xFEEF, 56, 8, 200, db_0111_COOLANT_LEVEL, true, 200, 1, 5},
      {"EFL/P2 rail 2 0xFB00 kept", vDECODE_PGN_FEDB_ENG_FLUID_LEV_PRES_2, 0xFEDB, 48, 16, 0xFB00, db_1349_INJ_METERING_RAIL_2_PRESSURE, true, 0xFB00, 1, 5},
      {"HOURS 0xFFFFFFFE kept", vHOURS, 0xFEE5, 0, 32, 0xFFFFFFFE, db_0247_TOTAL_ENGINE_HOURS, true, 0xFFFFFFFE, 2, 5},
      {"HOURS 0xFFFFFFFF skipped", vHOURS, 0xFEE5, 0, 32, 0xFFFFFFFF, db_0247_TOTAL_ENGINE_HOURS, false, 0, 0, 0},
      {"HOURS revolutions", vHOURS, 0xFEE5, 32, 32, 123456, HOURS_TOTAL_REVOLUTIONS_RAW_DATA, true, 123456, 1, 5},
      {"ECU history hours", vDECODE_PGN_FEB1_ECU_HISTORY, 0xFEB1, 32, 32, 4000, db_0247_TOTAL_ENGINE_HOURS, true, 4000, 1, 5},
      {"Fuel used", vDECODE_PGN_FEE9_FUEL_CONSUMPTION, 0xFEE9, 32, 32, 0xFB000000, db_0250_TOTAL_FUEL_USED, true, 0xFB000000, 1, 5},
      {"Trip fuel", vDECODE_PGN_FEE9_FUEL_CONSUMPTION, 0xFEE9, 0, 32, 77, db_0182_TRIP_FUEL, true, 77, 1, 5},
      {"LFE1 fuel rate 0xFAFF", vLFE1, 0xFEF2, 0, 16, 0xFAFF, db_0183_FUEL_RATE, true, 0xFAFF, 1, 5},
      {"Ambient baro 251 skipped", vDECODE_PGN_FEF5_AMBIENT_CONDITIONS, 0xFEF5, 0, 8, 251, db_0108_BARO_PRESSURE, false, 0, 0, 0},
      {"Ambient air temp", vDECODE_PGN_FEF5_AMBIENT_CONDITIONS, 0xFEF5, 24, 16, 0x2000, db_0170_AMBIENT_AIR_TEMP, true, 0x2000, 1, 5},
      {"Ambient inlet temp", vDECODE_PGN_FEF5_AMBIENT_CONDITIONS, 0xFEF5, 40, 8, 90, db_0172_AIR_INLET_TEMP, true, 90, 1, 5},
      {"Inlet boost 254 kept", vDECODE_PGN_FEF6_INLET_EXHAUST_CONDITIONS, 0xFEF6, 8, 8, 254, db_0102_BOOST_PRESSURE, true, 254, 1, 5},
      {"Inlet exhaust temp 0xFFFF skipped", vDECODE_PGN_FEF6_INLET_EXHAUST_CONDITIONS, 0xFEF6, 40, 16, 0xFFFF, db_0173_EXHAUST_GAS_TEMP, false, 0, 0, 0},
      {"VEP1 net current", vVEP1, 0xFEF7, 0, 8, 125, db_0114_NET_BATTERY_CURRENT, true, 125, 1, 5},
      {"VEP1 alternator potential", vVEP1, 0xFEF7, 16, 16, 560, db_0167_ALTERNATOR_POTENTIAL, true, 560, 1, 5},
      {"VEP1 battery (bits 32-47)", vVEP1, 0xFEF7, 32, 16, 480, db_0168_0158_ELEC_BAT_POTENTIAL, true, 480, 2, 5},
      {"DD fuel level percent x100", vDD, 0xFEFC, 8, 8, 3, db_0096_FUEL_LEVEL_x100, true, 120, 1, 5},
      {"DD fuel level 251 skipped", vDD, 0xFEFC, 8, 8, 251, db_0096_FUEL_LEVEL_x100, false, 0, 0, 0},
      {"Water in fuel 1, 15 s", vJ1939_OperatorIndicators, 0xFEFF, 0, 2, 1, WATER_IN_FUEL, true, 1, 1, 15},
      {"Water in fuel 3 skipped", vJ1939_OperatorIndicators, 0xFEFF, 0, 2, 3, WATER_IN_FUEL, false, 0, 0, 0},
      {"Driver warning 6", vJ1939_OperatorIndicators, 0xFEFF, 8, 3, 6, db_5825_DRIVER_WARNING_SYSTEM_STATUS, true, 6, 1, 15},
      {"SHUTDN wait lamp 1", vSHUTDN, 0xFEE4, 24, 2, 1, WAIT_TO_START_LAMP, true, 1, 1, 5},
      {"SHUTDN preheat 1 for 1", vSHUTDN, 0xFEE4, 24, 2, 1, LED_PREHEAT, true, 1, 1, 5},
      {"SHUTDN preheat 0 for 2", vSHUTDN, 0xFEE4, 24, 2, 2, LED_PREHEAT, true, 0, 1, 5},
      {"SHUTDN preheat skipped for 3", vSHUTDN, 0xFEE4, 24, 2, 3, LED_PREHEAT, false, 0, 0, 0},
      {"SHUTDN protect shutdown", vSHUTDN, 0xFEE4, 32, 2, 1, ECU_ENG_PROTECT_SHUTDOWN, true, 1, 1, 5},
      {"SHUTDN approach", vSHUTDN, 0xFEE4, 34, 2, 2, ECU_ENG_PROTECT_APPROACH_SHUTDOWN, true, 2, 1, 5},
      {"AT1S soot", vAT1S, 0xFD7B, 0, 8, 50, db_3719_SOOT_PERCENT, true, 50, 1, 5},
      {"AT1S time 0xFAFFFFFF kept", vAT1S, 0xFD7B, 16, 32, 0xFAFFFFFF, db_TIME_SINCE_EXHAUST_CLEANED_SPN_3721, true, 0xFAFFFFFF, 1, 5},
      {"AT1S time 0xFB000000 skipped", vAT1S, 0xFD7B, 16, 32, 0xFB000000, db_TIME_SINCE_EXHAUST_CLEANED_SPN_3721, false, 0, 0, 0},
      {"AT1T1I level x10", vAT1T1I, 0xFE56, 0, 8, 250, SCR_FUILD_LEVELx10, true, 1000, 1, 5},
      {"AT1T1I lamp 1 lights blue 1", vAT1T1I, 0xFE56, 37, 3, 1, BLUE_LED_STATUS, true, 1, 1, 5},
      {"AT1T1I lamp 4 lights blue 3", vAT1T1I, 0xFE56, 37, 3, 4, BLUE_LED_STATUS, true, 3, 1, 5},
      {"AT1T1I lamp 2 leaves blue", vAT1T1I, 0xFE56, 37, 3, 2, BLUE_LED_STATUS, false, 0, 0, 0},
      {"AT1T1I lamp 2 stored", vAT1T1I, 0xFE56, 37, 3, 2, SCR_FUILD_LOW_LEVEL_LAMP_SPN_5245, true, 2, 1, 5},
      {"AT1T1I lamp 7 skipped", vAT1T1I, 0xFE56, 37, 3, 7, SCR_FUILD_LOW_LEVEL_LAMP_SPN_5245, false, 0, 0, 0},
      {"AT1T1I tank temp", vAT1T1I, 0xFE56, 8, 8, 80, db_AT1T1I_SCR_TANK_TEMP_SPN65110, true, 80, 1, 5},
      {"AT1T1I severity 7 skipped", vAT1T1I, 0xFE56, 45, 3, 7, SCR_INDUCMENT_SEVERITY_SPN_5246, false, 0, 0, 0},
      {"AT1T1I severity 3", vAT1T1I, 0xFE56, 45, 3, 3, SCR_INDUCMENT_SEVERITY_SPN_5246, true, 3, 1, 5},
      {"SCRSC lamp 3 skipped", vSCRSC_SCRSystemCleaning, 0xFC4A, 0, 3, 3, db_SCRSC_SYSTEM_CLEANING_LAMP_SPN6915, false, 0, 0, 0},
      {"SCRSC lamp 7 written", vSCRSC_SCRSystemCleaning, 0xFC4A, 0, 3, 7, db_SCRSC_SYSTEM_CLEANING_LAMP_SPN6915, true, 7, 0, 2},
      {"SCRSC forced 7 skipped", vSCRSC_SCRSystemCleaning, 0xFC4A, 53, 3, 7, db_SCRSC_SYSTEM_CLEANING_FORCED_STATUS_SPN6934, false, 0, 0, 0},
      {"SCRSC inhibit switch", vSCRSC_SCRSystemCleaning, 0xFC4A, 18, 2, 1, db_SCRSC_INHIBIT_DUE_TO_SWITCH_SPN6918, true, 1, 0, 2},
      {"SCRSC status", vSCRSC_SCRSystemCleaning, 0xFC4A, 10, 2, 2, db_SCRSC_SYSTEM_CLEANING_STATUS_SPN6916, true, 2, 0, 2},
      {"DLCC1 red 1", vDLCC1DirectLampControlCommand, 0xFD07, 4, 2, 1, db_DLCC1_RED_STOP_LAMP, true, 1, 2, 5},
      {"DLCC1 red 2 skipped", vDLCC1DirectLampControlCommand, 0xFD07, 4, 2, 2, db_DLCC1_RED_STOP_LAMP, false, 0, 0, 0},
      {"DLCC1 amber 0", vDLCC1DirectLampControlCommand, 0xFD07, 2, 2, 0, db_DLCC1_AMBER_WARNING_LAMP, true, 0, 2, 5},
      {"DLCC1 MIL 3 skipped", vDLCC1DirectLampControlCommand, 0xFD07, 6, 2, 3, db_DLCC1_OBD_MIL_LAMP, false, 0, 0, 0},
      {"Fuel/lube post-filter", vDECODE_PGN_FE6A_ENGINE_FUEL_LUBE, 0xFE6A, 32, 8, 251, db_3549_OIL_PRESSURE_POST_FILTER, true, 251, 1, 5},
      {"Fuel leakage 1", vDECODE_PGN_FE91_FUEL_LEAKAGE, 0xFE91, 0, 2, 1, db_1239_FUEL_LEAKAGE_1, true, 1, 1, 5},
      {"Fuel leakage 2 3 skipped", vDECODE_PGN_FE91_FUEL_LEAKAGE, 0xFE91, 2, 2, 3, db_1240_FUEL_LEAKAGE_2, false, 0, 0, 0},
      {"Turbo 2 inlet temp", vDECODE_PGN_FE9A_TURBOCHARGER_INFO_2, 0xFE9A, 0, 16, 0xFB00, db_1172_TURBO_1_COMPRESSOR_INLET_TEMP, true, 0xFB00, 1, 5},
      {"DOC outlet 0xFB00 skipped", vDECODE_PGN_FDB2_AFTERTREAMENT_1_INTERMEDIATE_GAS, 0xFDB2, 16, 16, 0xFB00, db_DOC_OUTLET_GAS_TEMP_SPN_3250, false, 0, 0, 0},
      {"DOC inlet", vDECODE_PGN_FDB4_AFTERTREAMENT_1_INTAKE_GAS_2, 0xFDB4, 16, 16, 0x3000, db_DOC_INLET_GAS_TEMP_SPN_3242, true, 0x3000, 1, 5},
      {"Turbo speed", vDECODE_PGN_FEDD_TURBOCHARGER, 0xFEDD, 8, 16, 0xFB00, db_0103_TURBO_1_SPEED, true, 0xFB00, 1, 5},
  };
  for (const FieldCase& c : cases) {
    ClearAll();
    // The clearing also makes the data sources invalid. Without setting them again, the engine
    // speed, coolant, oil pressure and hours fields would be blocked and their rows would fail.
    SetUp();
    tag_CanReceive r = WithField(c.pgn, c.start, c.length, c.raw);
    c.decoder(&r);
    if (c.written) {
      EXPECT_TRUE(Valid(c.entry)) << c.what;
      // The stored word already includes the scaling: oil pressure 100 is stored as 400, and fuel
      // level 3 as 120.
      EXPECT_EQ(Value(c.entry), c.expect) << c.what;
      // Priority settles which source wins when two groups feed one entry. Battery potential and
      // HOURS are expected with 2 so that they beat the second source, which writes with 1.
      EXPECT_EQ(H_DATABASE_u8FetchPriority(c.entry), c.priority) << c.what;
      EXPECT_EQ(H_DATABASE_u8FetchTTL(c.entry), c.ttl) << c.what;
    } else {
      // Both halves matter: the entry must still be invalid and must still hold the marker, so
      // even a value stored without validity is noticed.
      EXPECT_TRUE(Untouched(c.entry)) << c.what;
    }
  }
}

struct FloatCase {
  const char* what;
  DECODER decoder;
  U32 pgn;
  U8 start;
  U8 length;
  U32 raw;
  DBINDEX entry;
  bool written;
  // Used for rows with written set; the skipped rows carry a 0 that is never compared.
  float expect;
};

TEST_F(DecoderFields, FloatFieldsAreScaled) {
  // Each row is raw times resolution plus offset. Shaft speed 0xFFFE / 8 is 8191.75, with the
  // fraction kept, unlike engine speed. The actuator feedback 250 * 0.4 + 0.5 gives 100.5, so raw
  // 0 gives 0.5 and not 0. Temperatures use 1/32 degree and an offset of -273: 11936 / 32 = 373,
  // which is 100 C, and 8736 / 32 = 273, which is 0 C.
  const FloatCase cases[] = {
      {"ETC1 output shaft", vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1, 0xF002, 8, 16, 0xFFFE, db_0191_OUTPUT_SHAFT_SPEED, true, 8191.75f},
      {"ETC1 output shaft skipped", vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1, 0xF002, 8, 16, 0xFFFF, db_0191_OUTPUT_SHAFT_SPEED, false, 0},
      {"ETC1 input shaft", vDECODE_PGN_F002_ELEC_TRANS_CONTROLLER_1, 0xF002, 40, 16, 12, db_0161_INPUT_SHAFT_SPEED, true, 1.5f},
      {"LFE1 feedback", vLFE1, 0xFEF2, 48, 8, 250, ACTUATOR_f_FEEDBACK, true, 100.5f},
      {"LFE1 feedback 0", vLFE1, 0xFEF2, 48, 8, 0, ACTUATOR_f_FEEDBACK, true, 0.5f},
      {"LFE1 feedback 251 skipped", vLFE1, 0xFEF2, 48, 8, 251, ACTUATOR_f_FEEDBACK, false, 0},
      {"Trip average fuel rate", vDECODE_PGN_FEB3_FUEL_INFORMATION_LIQUID, 0xFEB3, 32, 16, 200, db_1029_TRIP_AVERAGE_FUEL_RATE, true, 10.0f},
      {"Clutch pressure", vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS, 0xFEF8, 0, 8, 254, db_0123_CLUTCH_PRESSURE, true, 4064.0f},
      {"Clutch pressure 255 skipped", vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS, 0xFEF8, 0, 8, 255, db_0123_CLUTCH_PRESSURE, false, 0},
      {"Transmission oil pressure", vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS, 0xFEF8, 24, 8, 10, db_0127_TRANS_OIL_PRESSURE, true, 160.0f},
      {"Transmission oil temp 0", vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS, 0xFEF8, 32, 16, 0, db_0177_TRANS_OIL_TEMP, true, -273.0f},
      {"Transmission oil temp 100 C", vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS, 0xFEF8, 32, 16, 11936, db_0177_TRANS_OIL_TEMP, true, 100.0f},
      {"Auxiliary pressure", vDECODE_PGN_FE8C_AUXILIARY_ANALOG_INFO, 0xFE8C, 16, 8, 3, db_1387_AUXILIARY_PRESSURE_1, true, 48.0f},
      {"Exhaust port 1", vDECODE_PGN_FEA3_EXHAUST_PORT_TEMPERATURE_1, 0xFEA3, 0, 16, 8736, db_1137_EXHAUST_GAS_PORT_1_TEMP, true, 0.0f},
      {"Exhaust port 2 skipped", vDECODE_PGN_FEA3_EXHAUST_PORT_TEMPERATURE_1, 0xFEA3, 16, 16, 0xFFFF, db_1138_EXHAUST_GAS_PORT_2_TEMP, false, 0},
      {"ECU temperature", vDECODE_PGN_FEA4_ENGINE_TEMPERATURE_2, 0xFEA4, 16, 16, 0xFB00, db_1136_ENGINE_ECU_TEMP, true, 0xFB00 * 0.03125f - 273.0f},
      {"Fan speed", vDECODE_PGN_FEBD_FAN_DRIVE, 0xFEBD, 0, 8, 250, db_0975_EST_PERCENT_FAN_SPEED, true, 100.0f},
      {"Air start pressure", vDECODE_PGN_FEDE_AIR_START_PRESSURE, 0xFEDE, 0, 8, 254, db_0082_AIR_START_PRESSURE, true, 1016.0f},
      {"Air start pressure 255 skipped", vDECODE_PGN_FEDE_AIR_START_PRESSURE, 0xFEDE, 0, 8, 255, db_0082_AIR_START_PRESSURE, false, 0},
  };
  ::testing::internal::CaptureStdout();
  for (const FloatCase& c : cases) {
    // Clearing the one entry is enough here, because the rows are judged by their own entry and
    // the data sources from SetUp stay valid.
    Clear(c.entry);
    tag_CanReceive r = WithField(c.pgn, c.start, c.length, c.raw);
    c.decoder(&r);
    if (c.written) {
      EXPECT_TRUE(Valid(c.entry)) << c.what;
      // Compares with a small tolerance for rounding, since the factors are not all exact in
      // binary.
      EXPECT_FLOAT_EQ(FloatValue(c.entry), c.expect) << c.what;
    } else {
      EXPECT_TRUE(Untouched(c.entry)) << c.what;
    }
  }
  // Read once after the loop, so the text holds the lines of both air start rows, the stored one
  // and the skipped one.
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The air start pressure is printed before its skip test, also when skipped.
  EXPECT_NE(out.find("ENGAIRSTARTPRESS: 1016.00\n"), std::string::npos) << out;
  // This is raw 255 times 4. The line appears although the entry stays untouched, so printed
  // output is no proof that a value was stored.
  EXPECT_NE(out.find("ENGAIRSTARTPRESS: 1020.00\n"), std::string::npos) << out;
}

// ---- Every raw value of the cheap fields ----------------------------------------------

TEST_F(DecoderFields, EngineSpeedOverEveryRawValue) {
  // The counter is wider than the field, so the loop can reach 0xFFFF and still end.
  for (U32 raw = 0; raw <= 0xFFFF; ++raw) {
    // Needed in each round: a value left from the round before would hide a missing write, and the
    // final 0xFFFF could not be seen as skipped.
    Clear(db_0190_ENGINE_RPM);
    tag_CanReceive r = WithField(0xF004, 24, 16, raw);
    vEEC1EngineParameters(&r);
    if (raw == 0xFFFF) {
      ASSERT_TRUE(Untouched(db_0190_ENGINE_RPM));
    } else {
      ASSERT_TRUE(Valid(db_0190_ENGINE_RPM)) << raw;
      // Whole rpm, rounded down: raw 8000 and raw 8007 both give 1000.
      ASSERT_EQ(Value(db_0190_ENGINE_RPM), raw / 8) << raw;
    }
  }
}

TEST_F(DecoderFields, TransmissionOilTemperatureOverEveryRawValue) {
  for (U32 raw = 0; raw <= 0xFFFF; ++raw) {
    Clear(db_0177_TRANS_OIL_TEMP);
    tag_CanReceive r = WithField(0xFEF8, 32, 16, raw);
    vDECODE_PGN_FEF8_TRANSMISSION_FLUIDS(&r);
    if (raw == 0xFFFF) {
      // The one raw value that is skipped; 0xFFFE is still converted, to 1774.9375.
      ASSERT_TRUE(Untouched(db_0177_TRANS_OIL_TEMP));
    } else {
      // The tolerance covers float rounding but is far below the step of 1/32, so a result that is
      // one raw count off still fails.
      ASSERT_NEAR(FloatValue(db_0177_TRANS_OIL_TEMP), raw / 32.0 - 273.0, 1e-3) << raw;
    }
  }
}

struct ByteFieldScan {
  const char* what;
  DECODER decoder;
  U32 pgn;
  U8 start;
  DBINDEX entry;
  U32 firstSkipped;  // raw values from here to 255 are skipped
  // Stored units per raw count. Fuel level has 0.4 percent per count and is kept in hundredths, so
  // the factor is 40 and raw 250 becomes 10000.
  U32 factor;
};

TEST_F(DecoderFields, ByteFieldsOverEveryRawValue) {
  // Two fields with the same resolution can need different factors: fluid level is kept in tenths
  // of a percent, hence 4 where fuel level has 40. Boost is the odd one out in its limit, with 255
  // as the single skipped value.
  const ByteFieldScan scans[] = {
      {"coolant", vET1, 0xFEEE, 0, db_0110_ENGINE_COOLANT_TEMP, 251, 1},
      {"oil pressure kPa", vEFL_P1, 0xFEEF, 24, db_0100_ENGINE_OIL_PRESSURE, 251, 4},
      {"fuel level percent x100", vDD, 0xFEFC, 8, db_0096_FUEL_LEVEL_x100, 251, 40},
      {"exhaust fluid level percent x10", vAT1T1I, 0xFE56, 0, SCR_FUILD_LEVELx10, 251, 4},
      {"boost", vDECODE_PGN_FEF6_INLET_EXHAUST_CONDITIONS, 0xFEF6, 8, db_0102_BOOST_PRESSURE, 255, 1},
  };
  for (const ByteFieldScan& s : scans) {
    for (U32 raw = 0; raw <= 255; ++raw) {
      // Each raw value starts from the marker, so the skipped range at the end cannot pass on an
      // older result.
      Clear(s.entry);
      tag_CanReceive r = WithField(s.pgn, s.start, 8, raw);
      s.decoder(&r);
      // For a limit of 251 the values 251 to 255 are skipped and 250 is the last one stored.
      if (raw >= s.firstSkipped) {
        EXPECT_TRUE(Untouched(s.entry)) << s.what << " " << raw;
      } else {
        EXPECT_EQ(Value(s.entry), raw * s.factor) << s.what << " " << raw;
      }
    }
  }
}

// ---- Data-source gates ---------------------------------------------------------------

struct GateCase {
  // Kept apart from the value, because an invalid setting closes the gate even when it holds a
  // number that would open it.
  bool settingValid;
  U32 setting;
  bool written;
};

// Open for 1 (auto) and 2 (bus) and closed for 0, 3 and 4. The first row holds a 1 that is not
// valid, which must count as closed.
const GateCase kGateCases[] = {
    {false, 1, false}, {true, 0, false}, {true, 1, true}, {true, 2, true}, {true, 3, false}, {true, 4, false},
};

class DecoderGates : public DecoderTest {
 protected:
  // Puts a data-source setting into the state of one case. The caller clears the target entry, so
  // a closed gate shows as an entry that stays invalid.
  void Gate(DBINDEX setting, const GateCase& c) {
    Set(setting, c.setting);
    // A write with time-to-live 0 makes the entry invalid. It uses the override priority so that
    // the value stored just before cannot refuse it.
    if (!c.settingValid) H_DATABASE_vUpdateU32(setting, c.setting, OVERRIDE_PRIORITY, 0);
  }
};

TEST_F(DecoderGates, EngineSpeedFollowsTheTachSourceTorqueDoesNot) {
  for (const GateCase& c : kGateCases) {
    Clear(db_0190_ENGINE_RPM);
    Clear(db_0512_DRIVERS_DEMAND_PERCENT_TORQUE);
    Clear(db_0513_ACTUAL_ENGINE_PERCENT_TORQUE);
    Gate(NV_ENGINE_TACH_DATA_SOURCE, c);
    // Bytes 3 and 4 are 0x40 and 0x1F, low byte first: 0x1F40 is 8000, and divided by 8 that is
    // 1000 rpm. Bytes 1 and 2 carry the two torques, 100 and 110.
    tag_CanReceive r = Record(0xF004, {0xF1, 100, 110, 0x40, 0x1F});
    vEEC1EngineParameters(&r);
    EXPECT_EQ(Valid(db_0190_ENGINE_RPM), c.written) << c.setting << " valid " << c.settingValid;
    if (c.written) {
      EXPECT_EQ(Value(db_0190_ENGINE_RPM), 1000u);
    }
    // The torques are stored in each case, also when the speed is blocked, so the gate belongs to
    // the speed field and not to the whole group.
    EXPECT_EQ(Value(db_0512_DRIVERS_DEMAND_PERCENT_TORQUE), 100u);
    EXPECT_EQ(Value(db_0513_ACTUAL_ENGINE_PERCENT_TORQUE), 110u);
  }
}

TEST_F(DecoderGates, CoolantOilPressureAndHoursFollowTheirSources) {
  for (const GateCase& c : kGateCases) {
    Clear(db_0110_ENGINE_COOLANT_TEMP);
    // Fuel temperature comes in the same frame as the coolant but has no gate. It is cleared here
    // so that the check below sees a fresh write in each round.
    Clear(db_0174_FUEL_TEMP);
    Gate(NV_ENGINE_COOLANT_TEMP_DATA_SOURCE, c);
    tag_CanReceive et1 = Record(0xFEEE, {120, 60});
    vET1(&et1);
    EXPECT_EQ(Valid(db_0110_ENGINE_COOLANT_TEMP), c.written) << "coolant " << c.setting;
    EXPECT_EQ(Value(db_0174_FUEL_TEMP), 60u);

    Clear(db_0100_ENGINE_OIL_PRESSURE);
    Gate(NV_ENGINE_OIL_PRESSURE_DATA_SOURCE, c);
    // Raw 50 lies well below the skip limit, so only the setting can keep it out.
    tag_CanReceive eflp1 = Record(0xFEEF, {0xFF, 0xFF, 0xFF, 50});
    vEFL_P1(&eflp1);
    EXPECT_EQ(Valid(db_0100_ENGINE_OIL_PRESSURE), c.written) << "oil " << c.setting;

    Clear(db_0247_TOTAL_ENGINE_HOURS);
    Clear(HOURS_TOTAL_REVOLUTIONS_RAW_DATA);
    Gate(NV_ENGINE_HOURS_DATA_SOURCE, c);
    // The first four bytes are 0x2710, or 10000, and the last four are 5. The hours follow the
    // setting and the revolutions do not.
    tag_CanReceive hours = Record(0xFEE5, {0x10, 0x27, 0, 0, 5, 0, 0, 0});
    vHOURS(&hours);
    EXPECT_EQ(Valid(db_0247_TOTAL_ENGINE_HOURS), c.written) << "hours " << c.setting;
    EXPECT_EQ(Value(HOURS_TOTAL_REVOLUTIONS_RAW_DATA), 5u);
  }
}

// ---- One source over another by priority ------------------------------------------------------

TEST_F(DecoderFields, BatteryPotentialPrefersTheFirstField) {
  // Bits 32 to 47 hold 0x01E0, which is 480, and bits 48 to 63 hold 0x00F0, which is 240. Both
  // fields feed the same entry, and the first must win within a single frame.
  tag_CanReceive both = Record(0xFEF7, {0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x01, 0xF0, 0x00});
  vVEP1(&both);
  EXPECT_EQ(Value(db_0168_0158_ELEC_BAT_POTENTIAL), 480u);
  // This higher priority is what protects the value from the second field, which writes at normal
  // priority.
  EXPECT_EQ(H_DATABASE_u8FetchPriority(db_0168_0158_ELEC_BAT_POTENTIAL), EXTERNAL_PRIORITY);

  // Only the second field: refused while the first one's value is valid...
  tag_CanReceive second = Record(0xFEF7, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x00});
  vVEP1(&second);
  // Still the 480 of the earlier frame: a write with lower priority is refused as long as the
  // stored value is valid.
  EXPECT_EQ(Value(db_0168_0158_ELEC_BAT_POTENTIAL), 480u);
  // ...and stored once it has lapsed.
  for (int s = 0; s < 5; ++s) H_DATABASE_vTTLPass();
  // The value was stored with a time-to-live of 5, so five passes use it up.
  EXPECT_FALSE(Valid(db_0168_0158_ELEC_BAT_POTENTIAL));
  vVEP1(&second);
  EXPECT_EQ(Value(db_0168_0158_ELEC_BAT_POTENTIAL), 240u);
  // The entry takes over the priority of the new writer, so the first field can win it back with
  // its next frame.
  EXPECT_EQ(H_DATABASE_u8FetchPriority(db_0168_0158_ELEC_BAT_POTENTIAL), NORMAL_PRIORITY);
}

TEST_F(DecoderFields, EngineHoursPreferHoursOverEcuHistory) {
  // Bytes 0x10 and 0x27 make 0x2710, or 10000. The revolutions in the last four bytes stay at all
  // ones and are skipped.
  tag_CanReceive hours = Record(0xFEE5, {0x10, 0x27, 0, 0});
  vHOURS(&hours);
  // The hours of this group start at byte 4: 0x4E20 is 20000, a value clearly different from the
  // one in HOURS.
  tag_CanReceive history = Record(0xFEB1, {0, 0, 0, 0, 0x20, 0x4E, 0, 0});
  vDECODE_PGN_FEB1_ECU_HISTORY(&history);
  // HOURS writes with priority 2 and the history with 1, so the later frame does not replace the
  // earlier one.
  EXPECT_EQ(Value(db_0247_TOTAL_ENGINE_HOURS), 10000u);
  for (int s = 0; s < 5; ++s) H_DATABASE_vTTLPass();
  // The frame has to be decoded again, because the refused write was dropped and not kept for
  // later.
  vDECODE_PGN_FEB1_ECU_HISTORY(&history);
  EXPECT_EQ(Value(db_0247_TOTAL_ENGINE_HOURS), 20000u);
}

TEST_F(DecoderFields, ExhaustFluidLevelNotAvailableKeepsLampAndTemperature) {
  // Level 251 is the first skipped value, and the tank temperature is a normal 70. Byte 4 starts
  // at 0 so that the lamp bits can be set on their own.
  tag_CanReceive r = Record(0xFE56, {251, 70, 0xFF, 0xFF, 0x00, 0xFF});
  F_SPN_vSetBits(r.au8Data, 37, 3, 1);
  F_SPN_vSetBits(r.au8Data, 45, 3, 7);
  vAT1T1I(&r);
  // Skipping is decided per field. A decoder that returned at the first unavailable value would
  // lose the lamp, the blue LED and the temperature checked below.
  EXPECT_TRUE(Untouched(SCR_FUILD_LEVELx10));
  EXPECT_EQ(Value(SCR_FUILD_LOW_LEVEL_LAMP_SPN_5245), 1u);
  EXPECT_EQ(Value(BLUE_LED_STATUS), 1u);
  EXPECT_EQ(Value(db_AT1T1I_SCR_TANK_TEMP_SPN65110), 70u);
  EXPECT_TRUE(Untouched(SCR_INDUCMENT_SEVERITY_SPN_5246));
}

// ---- DPFC1 ------------------------------------------------------------------------------

struct DpfcField {
  // Bit position as in the J1939 numbering of the payload; 53 is bit 5 of byte 6.
  U8 start;
  U8 length;
  DBINDEX entry;
};

// The fields of the particulate-filter group, listed one by one.
const DpfcField kDpfc[] = {
    {53, 3, FORCED_REGEN_ACTIVE_SPN_4175},
    {10, 2, REGEN_ACTIVE_SPN_3700},
    {50, 3, EXHAUST_HIGH_TEMP_LAMP_SPN_3698},
    {0, 3, db_DPFC1_LAMP_COMMAND_SPN3697},
    {12, 3, db_DPFC1_FILTER_STATUS_SPN3701},
    {16, 2, db_DPFC1_INHIBIT_STATUS_SPN3702},
    {18, 2, db_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703},
    {8, 2, db_DPFC1_PASSIVE_REGEN_STATUS_SPN3699},
    {20, 2, db_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704},
    {22, 2, db_DPFC1_INHIBIT_DUE_TO_SVR_BRAKE_SPN3705},
    {24, 2, db_DPFC1_INHIBIT_DUE_TO_PTO_SPN3706},
    {26, 2, db_DPFC1_INHIBIT_DUE_TO_PEDAL_OFF_IDLE_SPN3707},
    {28, 2, db_DPFC1_INHIBIT_DUE_TO_NEUTRAL_SPN3708},
    {30, 2, db_DPFC1_INHIBIT_DUE_TO_VEHICLE_SPEED_SPN3709},
    {32, 2, db_DPFC1_INHIBIT_DUE_TO_PARKING_BREAK_SPN3710},
    {34, 2, db_DPFC1_INHIBIT_DUE_TO_EXHAUST_GAS_TEMP_SPN3711},
    {36, 2, db_DPFC1_INHIBIT_DUE_TO_SYSTEM_FAULT_SPN3712},
    {38, 2, db_DPFC1_INHIBIT_DUE_TO_SYSTEM_TIMEOUT_SPN3713},
    {40, 2, db_DPFC1_INHIBIT_DUE_TO_TEMP_LOCKOUT_SPN3714},
    {42, 2, db_DPFC1_INHIBIT_DUE_TO_PERMANENT_LOCKOUT_SPN3715},
    {44, 2, db_DPFC1_INHIBIT_DUE_TO_NOT_WARMED_UP_SPN3716},
    {46, 2, db_DPFC1_INHIBIT_DUE_TO_LOW_SPEED_SPN3717},
    {48, 2, db_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718},
    {56, 2, db_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504},
    {58, 2, db_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629},
    {60, 2, db_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750},
};

TEST_F(DecoderFields, ParticulateFilterFieldsEachInTheirOwnEntry) {
  // Walks a single field of ones through a payload of zeros. A wrong start bit, a wrong length or
  // two swapped entries shows as a nonzero value in the wrong place.
  for (const DpfcField& target : kDpfc) {
    tag_CanReceive r = Record(0xFD7C, {0, 0, 0, 0, 0, 0, 0, 0});
    // All 32 bits are passed, but just as many as the field is long are placed.
    F_SPN_vSetBits(r.au8Data, target.start, target.length, 0xFFFFFFFFu);
    // No clearing is needed between rounds: the zeros of the other fields are written too and
    // replace the ones of the round before.
    vDPFC1RegenStatus(&r);
    for (const DpfcField& f : kDpfc) {
      // Both loops run by reference over the same array, so equal addresses mean the same row. The
      // chosen field reads 7 for three bits or 3 for two bits, the others 0.
      const U32 want = (&f == &target) ? (1u << f.length) - 1 : 0u;
      ASSERT_EQ(Value(f.entry), want) << "field at bit " << int(target.start) << ", entry " << f.entry;
    }
  }
}

TEST_F(DecoderFields, ParticulateFilterSkipsNothing) {
  // All ones would be not available in most groups, but this one stores it: 3 for a two-bit field
  // and 7 for a three-bit field. Code that reads these entries has to deal with those values
  // itself.
  tag_CanReceive r = Record(0xFD7C, {});
  vDPFC1RegenStatus(&r);
  for (const DpfcField& f : kDpfc) {
    EXPECT_TRUE(Valid(f.entry)) << f.entry;
    EXPECT_EQ(Value(f.entry), (1u << f.length) - 1) << f.entry;
    EXPECT_EQ(H_DATABASE_u8FetchPriority(f.entry), LOWEST_PRIORITY);
    // Twice as long as the usual 5, so a consumer may see the last status for longer after the
    // frames stop.
    EXPECT_EQ(H_DATABASE_u8FetchTTL(f.entry), 10u);
  }
}

// ---- Groups with their own rules -------------------------------------------------------

TEST_F(DecoderFields, TelemetryStatusTenEntries) {
  // Several bytes carry more than one entry. 0x5C splits into modem type 0xC in the low half and
  // clock status 5 in the high half, and of 0xC5 only the 5 is expected, so the upper bits have to
  // be masked off.
  tag_CanReceive r = Record(0xFF1A, {0xA1, 0x5C, 0xFB, 0xFE, 0x11, 0x22, 0xC5, 0x07});
  h_candecode_vTel_Status(&r);
  const struct {
    DBINDEX entry;
    U32 want;
  } expect[] = {
      {TELEMETRY_HDW_STATUS, 0xA1}, {TELEMETRY_MODEM_TYPE, 0xC},     {TELEMETRY_RTC, 0x5},
      {TELEMETRY_GPS, 0x3},         {TELEMETRY_CELL_STATE, 0x2},     {TELEMETRY_CELL_REG, 0x6},
      {TELEMETRY_HDW_STATUS1, 0x11}, {TELEMETRY_HDW_STATUS2, 0x22}, {TELEMETRY_MODBUS_SSLT, 0x05},
      {TELEMETRY_SOFTWARE_VER, 0x07},
  };
  for (const auto& e : expect) {
    EXPECT_EQ(Value(e.entry), e.want) << e.entry;
    // The common normal priority and time-to-live apply to the ten entries alike, including those
    // that share a byte.
    EXPECT_EQ(H_DATABASE_u8FetchPriority(e.entry), NORMAL_PRIORITY);
    EXPECT_EQ(H_DATABASE_u8FetchTTL(e.entry), 5u);
  }
}

TEST_F(DecoderFields, ActuatorVoltageErrorNudgesThePosition) {
  // The report changes an existing position and does not bring one, so the test needs a starting
  // value.
  SetFloat(ACTUATOR_f_POSITION, 12.5f);
  ::testing::internal::CaptureStdout();
  // 0xFC and 0xFD differ in the lowest bit alone, so the error flag is the one thing that can
  // cause the different outcome.
  tag_CanReceive none = Record(0xFF00, {0xFC});
  Actuator_SystemStatusReport_Message(&none);
  EXPECT_FLOAT_EQ(FloatValue(ACTUATOR_f_POSITION), 12.5f);
  tag_CanReceive error = Record(0xFF00, {0xFD});
  Actuator_SystemStatusReport_Message(&error);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The error adds 1.0 to the stored position. The report without an error left it at 12.5.
  EXPECT_FLOAT_EQ(FloatValue(ACTUATOR_f_POSITION), 13.5f);
  // Raised from the normal priority of the starting value, and held for a time-to-live of 2, so
  // the change lapses soon unless it is repeated.
  EXPECT_EQ(H_DATABASE_u8FetchPriority(ACTUATOR_f_POSITION), EXTERNAL_PRIORITY);
  EXPECT_EQ(H_DATABASE_u8FetchTTL(ACTUATOR_f_POSITION), 2u);
  EXPECT_NE(out.find("u16VoltageError 0 \n"), std::string::npos);
  EXPECT_NE(out.find("u16VoltageError 1 \n"), std::string::npos);
  // The printed position is the one read before the change, not the 13.5 that is stored.
  EXPECT_NE(out.find("fActuator2Position 12.500000 \n"), std::string::npos);
}

// Builds a rotary board frame with the low byte first: resistance in bytes 0 and 1, current in 2
// and 3, and the 32 bits of the tach float in 4 to 7. All ones in a part means that it is not
// available.
tag_CanReceive Rotary(U16 resistance, U16 current, U32 tachBits) {
  return Record(0xFFF9, {static_cast<U8>(resistance), static_cast<U8>(resistance >> 8), static_cast<U8>(current),
                         static_cast<U8>(current >> 8), static_cast<U8>(tachBits), static_cast<U8>(tachBits >> 8),
                         static_cast<U8>(tachBits >> 16), static_cast<U8>(tachBits >> 24)});
}

U32 Bits(float f) {
  U32 u;
  // Copies the bit pattern of the float without converting its value: a cast would turn 25.5 into
  // 25.
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(DecoderFields, RotaryBoardTransducerCurrent) {
  const struct {
    U16 current;
    // Tenths of a percent over the span from 4000 to 20000. For 12000 that is 8000 * 1000 / 16000
    // = 500, and for 8000 it is 250. Currents outside the span are held at 0 or 1000.
    U32 percent;
  } cases[] = {{12000, 500}, {2000, 0}, {4000, 0}, {20000, 1000}, {30000, 1000}, {8000, 250}};
  for (const auto& c : cases) {
    tag_CanReceive r = Rotary(0xFFFF, c.current, 0xFFFFFFFF);
    vNewRotaryBoardMessage(&r);
    // The raw current is stored as received, so 2000 and 30000 stay visible although the
    // percentage is limited.
    EXPECT_EQ(Value(TRANS_2_CURRENT_uA), c.current);
    EXPECT_EQ(Value(TRANS_2_PERCENT_x10), c.percent) << c.current;
  }
  // The loop left a valid current behind, which would hide whether 0xFFFF is skipped.
  Clear(TRANS_2_CURRENT_uA);
  tag_CanReceive none = Rotary(0xFFFF, 0xFFFF, 0xFFFFFFFF);
  vNewRotaryBoardMessage(&none);
  EXPECT_TRUE(Untouched(TRANS_2_CURRENT_uA));
}

TEST_F(DecoderFields, RotaryBoardTachAndSender) {
  // With source 3 the panel's own tach input provides the engine speed, which the bus decoder
  // leaves alone for this setting.
  Set(NV_ENGINE_TACH_DATA_SOURCE, 3);
  SetFloat(NV_TACH_CALIBRATION_FACTOR, 60.0f);
  // Assignment 2 routes the third sender to the fuel resistance, so the oil resistance must stay
  // untouched.
  Set(NV_SENDER_3_ASSIGNMENT, 2);
  tag_CanReceive r = Rotary(1234, 0xFFFF, Bits(25.5f));
  vNewRotaryBoardMessage(&r);
  EXPECT_FLOAT_EQ(FloatValue(FILTERED_TACH_RPM), 25.5f);
  // The speed is the filtered tach value times the calibration factor: 25.5 * 60 = 1530.
  EXPECT_EQ(Value(db_0190_ENGINE_RPM), 1530u);
  // Lowest priority, so that an engine speed from the bus can replace the panel's own measurement.
  EXPECT_EQ(H_DATABASE_u8FetchPriority(db_0190_ENGINE_RPM), LOWEST_PRIORITY);
  EXPECT_EQ(H_DATABASE_u8FetchTTL(db_0190_ENGINE_RPM), 2u);
  EXPECT_EQ(Value(RAW_SENDER_3_RESISTANCE_x10), 1234u);
  // The raw entry is in tenths, and the sender value drops the last digit: 1234 becomes 123.
  EXPECT_EQ(Value(SENDER_FUEL_RESISTANCE), 123u);
  EXPECT_TRUE(Untouched(SENDER_OIL_RESISTANCE));

  // All ones invalidates the speed of the panel's own input.
  tag_CanReceive off = Rotary(0xFFFF, 0xFFFF, 0xFFFFFFFF);
  vNewRotaryBoardMessage(&off);
  EXPECT_FALSE(Valid(db_0190_ENGINE_RPM));

  // A bus speed at normal priority is not invalidated by it.
  Set(db_0190_ENGINE_RPM, 900, NORMAL_PRIORITY, 5);
  // The entry now belongs to a writer with higher priority. The missing tach signal may withdraw
  // the panel's own speed but not this one.
  vNewRotaryBoardMessage(&off);
  EXPECT_EQ(Value(db_0190_ENGINE_RPM), 900u);
  EXPECT_TRUE(Valid(db_0190_ENGINE_RPM));
}

TEST_F(DecoderFields, RotaryBoardTachThatIsNoNumberWritesNoSpeed) {
  Set(NV_ENGINE_TACH_DATA_SOURCE, 1);
  SetFloat(NV_TACH_CALIBRATION_FACTOR, 60.0f);
  // These cannot become an unsigned speed: the first two are not finite, -10 gives a negative
  // speed, and 3.0e38 is finite but exceeds the float range once it is multiplied by 60. The check
  // therefore has to cover the product and not just the input.
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -10.0f, 3.0e38f};
  for (float f : bad) {
    // Starts each value from the marker, so one that is wrongly accepted cannot hide behind an
    // earlier result.
    Clear(db_0190_ENGINE_RPM);
    tag_CanReceive r = Rotary(0xFFFF, 0xFFFF, Bits(f));
    vNewRotaryBoardMessage(&r);
    EXPECT_TRUE(Untouched(db_0190_ENGINE_RPM)) << f;
  }
  // Tach source 2 (bus) leaves the speed to the engine controller.
  Set(NV_ENGINE_TACH_DATA_SOURCE, 2);
  Clear(db_0190_ENGINE_RPM);
  // A plain 10.0 would make 600 rpm with the factor of 60, so the setting is the reason that
  // nothing is written.
  tag_CanReceive r = Rotary(0xFFFF, 0xFFFF, Bits(10.0f));
  vNewRotaryBoardMessage(&r);
  EXPECT_TRUE(Untouched(db_0190_ENGINE_RPM));
}

TEST_F(DecoderFields, UnlistedGroupsStoreNothing) {
  // The bytes are small and differ from each other, so a decoder that stored any of them would
  // replace the marker.
  tag_CanReceive r = Record(0xFFF1, {1, 2, 3, 4, 5, 6, 7, 8});
  vTrans(&r);
  vDECODE_PGN_F005_ELEC_TRANS_CONTROLLER_2(&r);
  vDECODE_PGN_DE00_TRIP_RESET(&r);
  // Looks through the whole database, since a decoder without a field list could write anywhere.
  for (U32 i = 0; i < DBMAXITEMS; ++i) {
    const DBINDEX e = static_cast<DBINDEX>(i);
    // The four data sources are left out because SetUp gives them a valid 1.
    if (e == NV_ENGINE_TACH_DATA_SOURCE || e == NV_ENGINE_COOLANT_TEMP_DATA_SOURCE ||
        e == NV_ENGINE_OIL_PRESSURE_DATA_SOURCE || e == NV_ENGINE_HOURS_DATA_SOURCE ||
        e == REQUEST_NV_EEPROM_SAVE_SEMAPHORE) {
      continue;
    }
    ASSERT_TRUE(Untouched(e)) << i;
  }
}

TEST(J1939FieldTable, RowsPerGroupAsListed) {
  const struct {
    U32 pgn;
    int rows;
  } groups[] = {
      {0xF004, 3}, {0xF003, 1}, {0xF002, 3}, {0xFEDF, 1}, {0xFEEE, 6}, {0xFEEF, 7}, {0xFEDB, 3}, {0xFEE5, 2},
      {0xFEB1, 1}, {0xFEE9, 2}, {0xFEF2, 2}, {0xFEB3, 1}, {0xFEF5, 3}, {0xFEF6, 5}, {0xFEF7, 5}, {0xFEF8, 3},
      {0xFEFC, 1}, {0xFEFF, 2}, {0xFEE4, 3}, {0xFD7B, 3}, {0xFE56, 4}, {0xFC4A, 4}, {0xFD07, 3}, {0xFE6A, 1},
      {0xFE8C, 1}, {0xFE91, 2}, {0xFE9A, 1}, {0xFDB2, 1}, {0xFDB4, 1}, {0xFEA3, 2}, {0xFEA4, 1}, {0xFEBD, 1},
      {0xFEDD, 1}, {0xFEDE, 1},
  };
  int total = 0;
  // Counts the table rows per group, so a row added or removed is reported with the group it
  // belongs to.
  for (const auto& g : groups) {
    int n = 0;
    for (const J1939_FIELD_ROW_T& row : astJ1939BroadcastFields) n += row.u32PGN == g.pgn ? 1 : 0;
    EXPECT_EQ(n, g.rows) << std::hex << g.pgn;
    total += g.rows;
  }
  // The 34 listed counts add up to 81. A row under a group that is not in this list is missed by
  // the counts above and shows up here as a difference.
  EXPECT_EQ(total, J1939_BROADCAST_FIELD_ROWS);
  // Compares the number of groups as well, so a new group needs an entry here and not just a
  // higher total.
  EXPECT_EQ(sizeof(groups) / sizeof(groups[0]), static_cast<size_t>(J1939_BROADCAST_GROUPS));
}

}  // namespace
