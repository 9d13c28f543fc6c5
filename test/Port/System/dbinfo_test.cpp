// Display information rows, their scaling, and the verification of the
// engine-speed settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Port/System/database.h"
#include "Port/System/dbinfo.h"
#include "support/db_entries.h"

namespace {

using paneltest::ForceU32;
using paneltest::Lapse;

// Reads an entry for a test and reports a test failure when the entry is not valid. The check is
// non-fatal, so the caller goes on. The odd starting value makes a fetch that wrote nothing show
// up as a mismatch as well, since a plain 0 could pass for a real setting. It must not be used on
// an entry that was deliberately lapsed.
U32 entryValue(DBINDEX e)
{
    U32 v = 0xDEADBEEF;
    EXPECT_TRUE(H_DATABASE_bFetchU32(e, &v)) << "entry " << e << " should be valid";
    return v;
}

// One expected row of astDBInfo, written out by hand so that the table is compared with
// independent values. There is no field for the data type, because the row test expects DBTYPE_U32
// throughout.
struct ExpectedRow {
    // Index into astDBInfo, not just a label: the row test looks up the table through it, so
    // moving a row in the table means renumbering here.
    int row;
    DBINDEX entry;
    // Shown value = stored value * multiplier + offset. For the coolant temperature row, 130 * 1 -
    // 40 gives 90.
    float multiplier;
    float offset;
    // Nonzero in the engine speed row only, where it is 10. The scaled fetch does not apply it:
    // the scaling test expects a stored 1500 to come back as exactly 1500.
    U16 rounding;
    U8 decimals;
    U16 unit;
    WORD_LIST word;
};

// The rows as the display information is defined, row by row.
const ExpectedRow kExpected[] = {
    { 0, AUTO_START_STATE_MACHINE, 1.0f, 0.0f, 0, 0, 255, pacAUTO_START_STATE_MACHINE },
    { 1, db_0051_THROTTLE_POSITION, 1.0f, 0.0f, 0, 0, 255, pacdb_0051_THROTTLE_POSITION },
    { 2, db_0052_ENGINE_INTERCOOLER_TEMP, 1.0f, -4e+01f, 0, 0, 185, pacdb_0052_ENGINE_INTERCOOLER_TEMP },
    { 3, db_0082_AIR_START_PRESSURE, 1.0f, 0.0f, 0, 0, 255, pacdb_0082_AIR_START_PRESSURE },
    { 4, db_0084_0517_NAV_WHEEL_BASED_VEHICLE_SPEED, 1.0f, 0.0f, 0, 0, 255, pacdb_0084_0517_NAV_WHEEL_BASED_VEHICLE_SPEED },
    { 5, db_0091_ACCELERATOR_POSITION, 1.0f, 0.0f, 0, 0, 255, pacdb_0091_ACCELERATOR_POSITION },
    { 6, db_0092_TORQUE_USE_AT_RPM, 1.0f, 0.0f, 0, 0, 27, pacdb_0092_TORQUE_USE_AT_RPM },
    { 7, db_0094_FUEL_DELIVERY_PRESSURE, 4.0f, 0.0f, 0, 0, 183, pacdb_0094_FUEL_DELIVERY_PRESSURE },
    { 8, db_0096_FUEL_LEVEL_x100, 0.01f, 0.0f, 0, 0, 27, pacdb_0096_FUEL_LEVEL_PERCENT_X100 },
    { 9, db_0098_ENGINE_OIL_LEVEL, 0.4f, 0.0f, 0, 0, 27, pacdb_0098_ENGINE_OIL_LEVEL },
    { 10, db_0100_ENGINE_OIL_PRESSURE, 1.0f, 0.0f, 0, 0, 183, pacdb_0100_ENGINE_OIL_PRESSURE },
    { 11, db_0102_BOOST_PRESSURE, 2.0f, 0.0f, 0, 0, 183, pacdb_0102_BOOST_PRESSURE },
    { 12, db_0103_TURBO_1_SPEED, 4.0f, 0.0f, 0, 0, 28, pacdb_0103_TURBO_1_SPEED },
    { 13, db_0105_INTAKE_MANIFOLD_1_TEMP, 1.0f, -4e+01f, 0, 0, 185, pacdb_0105_INTAKE_MANIFOLD_1_TEMP },
    { 14, db_0106_AIR_INLET_PRESSURE, 2.0f, 0.0f, 0, 0, 183, pacdb_0106_AIR_INLET_PRESSURE },
    { 15, db_0107_AIR_FILTER_1_DIFF_PRESS, 0.05f, 0.0f, 0, 1, 183, pacdb_0107_AIR_FILTER_1_DIFF_PRESS },
    { 16, db_0108_BARO_PRESSURE, 0.5f, 0.0f, 0, 1, 183, pacdb_0108_BARO_PRESSURE },
    { 17, db_0109_COOLANT_PRESSURE, 2.0f, 0.0f, 0, 0, 183, pacdb_0109_COOLANT_PRESSURE },
    { 18, db_0110_ENGINE_COOLANT_TEMP, 1.0f, -4e+01f, 0, 0, 185, pacdb_0110_ENGINE_COOLANT_TEMP },
    { 19, db_0111_COOLANT_LEVEL, 0.4f, 0.0f, 0, 0, 27, pacdb_0111_COOLANT_LEVEL },
    { 20, db_0114_NET_BATTERY_CURRENT, 1.0f, -125.0f, 0, 0, 190, pacdb_0114_NET_BATTERY_CURRENT },
    { 21, db_0115_ALTERNATOR_CURRENT, 1.0f, 0.0f, 0, 0, 190, pacdb_0115_ALTERNATOR_CURRENT },
    { 22, db_0123_CLUTCH_PRESSURE, 1.0f, 0.0f, 0, 0, 255, pacdb_0123_CLUTCH_PRESSURE },
    { 23, db_0127_TRANS_OIL_PRESSURE, 1.0f, 0.0f, 0, 0, 255, pacdb_0127_TRANS_OIL_PRESSURE },
    { 24, db_0157_INJ_METERING_RAIL_1_PRESSURE, 0.003906311f, 0.0f, 0, 1, 183, pacdb_0157_INJ_METERING_RAIL_1_PRESSURE },
    { 25, db_0161_INPUT_SHAFT_SPEED, 1.0f, 0.0f, 0, 0, 255, pacdb_0161_INPUT_SHAFT_SPEED },
    { 26, db_0164_INJECTION_CONTROL_PRESSURE, 1.0f, 0.0f, 0, 0, 255, pacdb_0164_INJECTION_CONTROL_PRESSURE },
    { 27, db_0167_ALTERNATOR_POTENTIAL, 0.05f, 0.0f, 0, 1, 188, pacdb_0167_ALTERNATOR_POTENTIAL },
    { 28, db_0168_0158_ELEC_BAT_POTENTIAL, 0.05f, 0.0f, 0, 1, 188, pacdb_0168_0158_ELEC_BAT_POTENTIAL },
    { 29, db_0172_AIR_INLET_TEMP, 1.0f, -4e+01f, 0, 0, 185, pacdb_0172_AIR_INLET_TEMP },
    { 30, db_0173_EXHAUST_GAS_TEMP, 0.03125f, -273.0f, 0, 1, 185, pacdb_0173_EXHAUST_GAS_TEMP },
    { 31, db_0174_FUEL_TEMP, 1.0f, -4e+01f, 0, 0, 185, pacdb_0174_FUEL_TEMP },
    { 32, db_0175_ENG_OIL_TEMP_1, 0.03125f, -273.0f, 0, 0, 185, pacdb_0175_ENG_OIL_TEMP_1 },
    { 33, db_0176_TURBO_OIL_TEMP, 0.03125f, -273.0f, 0, 1, 185, pacdb_0176_TURBO_OIL_TEMP },
    { 34, db_0177_TRANS_OIL_TEMP, 1.0f, 0.0f, 0, 0, 255, pacdb_0177_TRANS_OIL_TEMP },
    { 35, db_0182_TRIP_FUEL, 1.0f, 0.0f, 0, 0, 255, pacdb_0182_TRIP_FUEL },
    { 36, db_0183_FUEL_RATE, 0.05f, 0.0f, 0, 1, 184, pacdb_0183_FUEL_RATE },
    { 37, db_0184_INSTANT_FUEL_ECON, 1.0f, 0.0f, 0, 0, 255, pacdb_0184_INSTANT_FUEL_ECON },
    { 38, db_0185_AVG_FUEL_ECON, 1.0f, 0.0f, 0, 0, 255, pacdb_0185_AVG_FUEL_ECON },
    { 39, db_0190_ENGINE_RPM, 1.0f, 0.0f, 10, 0, 28, pacdb_0190_ENGINE_RPM },
    { 40, db_0191_OUTPUT_SHAFT_SPEED, 1.0f, 0.0f, 0, 0, 255, pacdb_0191_OUTPUT_SHAFT_SPEED },
    { 41, db_0244_TRIP_DISTANCE, 1.0f, 0.0f, 0, 0, 255, pacdb_0244_TRIP_DISTANCE },
    { 42, db_0245_TOTAL_VEHICLE_DISTANCE, 1.0f, 0.0f, 0, 0, 255, pacdb_0245_TOTAL_VEHICLE_DISTANCE },
    { 43, db_0247_TOTAL_ENGINE_HOURS, 0.05f, 0.0f, 0, 1, 189, pacdb_0247_TOTAL_ENGINE_HOURS },
    { 44, db_0250_TOTAL_FUEL_USED, 0.5f, 0.0f, 0, 1, 186, pacdb_0250_TOTAL_FUEL_USED },
    { 45, db_0441_AUXILIARY_TEMP_1, 1.0f, 0.0f, 0, 0, 255, pacdb_0441_AUXILIARY_TEMP_1 },
    { 46, db_0512_DRIVERS_DEMAND_PERCENT_TORQUE, 1.0f, -125.0f, 0, 0, 27, pacdb_0512_DRIVERS_DEMAND_PERCENT_TORQUE },
    { 47, db_0513_ACTUAL_ENGINE_PERCENT_TORQUE, 1.0f, -125.0f, 0, 0, 27, pacdb_0513_ACTUAL_ENGINE_PERCENT_TORQUE },
    { 48, db_0515_ENGINES_DESIRED_OPERATING_SPEED, 0.125f, 0.0f, 0, 0, 28, pacdb_0515_ENGINES_DESIRED_OPERATING_SPEED },
    { 49, db_0523_CURRENT_GEAR, 1.0f, 0.0f, 0, 0, 255, pacdb_0523_CURRENT_GEAR },
    { 50, db_0524_SELECTED_GEAR, 1.0f, 0.0f, 0, 0, 255, pacdb_0524_SELECTED_GEAR },
    { 51, db_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED, 1.0f, 0.0f, 0, 0, 255, pacdb_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED },
    { 52, db_0975_EST_PERCENT_FAN_SPEED, 1.0f, 0.0f, 0, 0, 255, pacdb_0975_EST_PERCENT_FAN_SPEED },
    { 53, db_0988_TRIP_GROUP_1, 1.0f, 0.0f, 0, 0, 255, pacdb_0988_TRIP_GROUP_1 },
    { 54, db_1029_TRIP_AVERAGE_FUEL_RATE, 1.0f, 0.0f, 0, 1, 184, pacdb_1029_TRIP_AVERAGE_FUEL_RATE },
    { 55, db_1036_TRIP_ENGINE_RUNNING_TIME, 1.0f, 0.0f, 0, 0, 255, pacdb_1036_TRIP_ENGINE_RUNNING_TIME },
    { 56, db_1083_AUXILIARY_IO_CHANNEL_1, 1.0f, 0.0f, 0, 0, 27, pacdb_1083_AUXILIARY_IO_CHANNEL_1 },
    { 57, db_1136_ENGINE_ECU_TEMP, 1.0f, 0.0f, 0, 0, 255, pacdb_1136_ENGINE_ECU_TEMP },
    { 58, db_1137_EXHAUST_GAS_PORT_1_TEMP, 1.0f, 0.0f, 0, 0, 255, pacdb_1137_EXHAUST_GAS_PORT_1_TEMP },
    { 59, db_1138_EXHAUST_GAS_PORT_2_TEMP, 1.0f, 0.0f, 0, 0, 255, pacdb_1138_EXHAUST_GAS_PORT_2_TEMP },
    { 60, db_1172_TURBO_1_COMPRESSOR_INLET_TEMP, 0.03125f, -273.0f, 0, 1, 185, pacdb_1172_TURBO_1_COMPRESSOR_INLET_TEMP },
    { 61, db_1239_FUEL_LEAKAGE_1, 1.0f, 0.0f, 0, 0, 255, pacdb_1239_FUEL_LEAKAGE_1 },
    { 62, db_1240_FUEL_LEAKAGE_2, 1.0f, 0.0f, 0, 0, 255, pacdb_1240_FUEL_LEAKAGE_2 },
    { 63, db_1349_INJ_METERING_RAIL_2_PRESSURE, 0.003906311f, 0.0f, 0, 1, 183, pacdb_1349_INJ_METERING_RAIL_2_PRESSURE },
    { 64, db_1387_AUXILIARY_PRESSURE_1, 1.0f, 0.0f, 0, 0, 255, pacdb_1387_AUXILIARY_PRESSURE_1 },
    { 65, db_3549_OIL_PRESSURE_POST_FILTER, 4.0f, 0.0f, 0, 0, 183, pacdb_3549_OIL_PRESSURE_POST_FILTER },
    { 66, db_3719_SOOT_PERCENT, 1.0f, 0.0f, 0, 0, 27, pacdb_3719_SOOT_PERCENT },
    { 67, db_3720_ASH_PERCENT, 1.0f, 0.0f, 0, 0, 27, pacdb_3720_ASH_PERCENT },
    { 68, db_AT1T1I_SCR_TANK_TEMP_SPN65110, 1.0f, -4e+01f, 0, 0, 185, pacdb_AT1T1I_SCR_TANK_TEMP_SPN65110 },
    { 69, db_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718 },
    { 70, db_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750 },
    { 71, db_DPFC1_FILTER_STATUS_SPN3701, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_FILTER_STATUS_SPN3701 },
    { 72, db_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504 },
    { 73, db_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704 },
    { 74, db_DPFC1_INHIBIT_DUE_TO_EXHAUST_GAS_TEMP_SPN3711, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_EXHAUST_GAS_TEMP_SPN3711 },
    { 75, db_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629 },
    { 76, db_DPFC1_INHIBIT_DUE_TO_LOW_SPEED_SPN3717, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_LOW_SPEED_SPN3717 },
    { 77, db_DPFC1_INHIBIT_DUE_TO_NEUTRAL_SPN3708, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_NEUTRAL_SPN3708 },
    { 78, db_DPFC1_INHIBIT_DUE_TO_NOT_WARMED_UP_SPN3716, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_NOT_WARMED_UP_SPN3716 },
    { 79, db_DPFC1_INHIBIT_DUE_TO_PARKING_BREAK_SPN3710, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_PARKING_BREAK_SPN3710 },
    { 80, db_DPFC1_INHIBIT_DUE_TO_PEDAL_OFF_IDLE_SPN3707, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_PEDAL_OFF_IDLE_SPN3707 },
    { 81, db_DPFC1_INHIBIT_DUE_TO_PERMANENT_LOCKOUT_SPN3715, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_PERMANENT_LOCKOUT_SPN3715 },
    { 82, db_DPFC1_INHIBIT_DUE_TO_PTO_SPN3706, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_PTO_SPN3706 },
    { 83, db_DPFC1_INHIBIT_DUE_TO_SVR_BRAKE_SPN3705, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_SVR_BRAKE_SPN3705 },
    { 84, db_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703 },
    { 85, db_DPFC1_INHIBIT_DUE_TO_SYSTEM_FAULT_SPN3712, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_SYSTEM_FAULT_SPN3712 },
    { 86, db_DPFC1_INHIBIT_DUE_TO_SYSTEM_TIMEOUT_SPN3713, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_SYSTEM_TIMEOUT_SPN3713 },
    { 87, db_DPFC1_INHIBIT_DUE_TO_TEMP_LOCKOUT_SPN3714, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_TEMP_LOCKOUT_SPN3714 },
    { 88, db_DPFC1_INHIBIT_DUE_TO_VEHICLE_SPEED_SPN3709, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_VEHICLE_SPEED_SPN3709 },
    { 89, db_DPFC1_INHIBIT_STATUS_SPN3702, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_STATUS_SPN3702 },
    { 90, db_DPFC1_LAMP_COMMAND_SPN3697, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_LAMP_COMMAND_SPN3697 },
    { 91, db_DPFC1_PASSIVE_REGEN_STATUS_SPN3699, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_PASSIVE_REGEN_STATUS_SPN3699 },
    { 92, db_TIME_SINCE_EXHAUST_CLEANED_SPN_3721, 1.0f, 0.0f, 0, 0, 255, pacdb_TIME_SINCE_EXHAUST_CLEANED_SPN_3721 },
    { 93, EXHAUST_HIGH_TEMP_LAMP_SPN_3698, 1.0f, 0.0f, 0, 0, 255, pacEXHAUST_HIGH_TEMP_LAMP_SPN_3698 },
    { 94, FORCED_REGEN_ACTIVE_SPN_4175, 1.0f, 0.0f, 0, 0, 255, pacFORCED_REGEN_ACTIVE_SPN_4175 },
    { 95, NV_SERVICE_TIMER_1_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_1_REMAINING },
    { 96, NV_SERVICE_TIMER_10_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_10_REMAINING },
    { 97, NV_SERVICE_TIMER_11_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_11_REMAINING },
    { 98, NV_SERVICE_TIMER_12_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_12_REMAINING },
    { 99, NV_SERVICE_TIMER_13_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_13_REMAINING },
    { 100, NV_SERVICE_TIMER_14_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_14_REMAINING },
    { 101, NV_SERVICE_TIMER_15_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_15_REMAINING },
    { 102, NV_SERVICE_TIMER_16_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_16_REMAINING },
    { 103, NV_SERVICE_TIMER_2_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_2_REMAINING },
    { 104, NV_SERVICE_TIMER_3_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_3_REMAINING },
    { 105, NV_SERVICE_TIMER_4_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_4_REMAINING },
    { 106, NV_SERVICE_TIMER_5_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_5_REMAINING },
    { 107, NV_SERVICE_TIMER_6_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_6_REMAINING },
    { 108, NV_SERVICE_TIMER_7_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_7_REMAINING },
    { 109, NV_SERVICE_TIMER_8_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_8_REMAINING },
    { 110, NV_SERVICE_TIMER_9_REMAINING, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_9_REMAINING },
    { 111, REGEN_ACTIVE_SPN_3700, 1.0f, 0.0f, 0, 0, 255, pacREGEN_ACTIVE_SPN_3700 },
    { 112, SCR_FUILD_LEVELx10, 0.1f, 0.0f, 0, 0, 27, pacSCR_FUILD_LEVELx10 },
    { 113, SCR_FUILD_LOW_LEVEL_LAMP_SPN_5245, 1.0f, 0.0f, 0, 0, 255, pacSCR_FUILD_LOW_LEVEL_LAMP_SPN_5245 },
    { 114, SCR_INDUCMENT_SEVERITY_SPN_5246, 1.0f, 0.0f, 0, 0, 255, pacSCR_INDUCMENT_SEVERITY_SPN_5246 },
    { 115, TRANS_1_PERCENT_x10, 1.0f, 0.0f, 0, 0, 255, pacTRANS_1_PERCENT_x10 },
    { 116, TRANS_2_PERCENT_x10, 1.0f, 0.0f, 0, 0, 255, pacTRANS_2_PERCENT_x10 },
    { 117, SWITCH_FLOAT1, 1.0f, 0.0f, 0, 0, 255, pacSWITCH_FLOAT1 },
    { 118, SWITCH_FLOAT2, 1.0f, 0.0f, 0, 0, 255, pacSWITCH_FLOAT2 },
    { 119, STARTER_CRANK_SW, 1.0f, 0.0f, 0, 0, 255, pacSTARTER_CRANK_SW },
    { 120, SWITCH_LEVEL_58_AS, 1.0f, 0.0f, 0, 0, 255, pacSWITCH_LEVEL_58_AS },
    { 121, SWITCH_LEVEL_15_MS, 1.0f, 0.0f, 0, 0, 255, pacSWITCH_LEVEL_15_MS },
    { 122, ALARM_BUZZER, 1.0f, 0.0f, 0, 0, 255, pacALARM_BUZZER },
    { 123, AUTO_START_LED_STATUS, 1.0f, 0.0f, 0, 0, 255, pacAUTO_START_LED_STATUS },
    { 124, ECU_PWR_STATUS, 1.0f, 0.0f, 0, 0, 255, pacECU_PWR_STATUS },
    { 125, STARTER_PWR_STATUS, 1.0f, 0.0f, 0, 0, 255, pacSTARTER_PWR_STATUS },
    { 126, BUTTON_RPM_UP, 1.0f, 0.0f, 0, 0, 255, pacBUTTON_RPM_UP },
    { 127, BUTTON_RPM_DN, 1.0f, 0.0f, 0, 0, 255, pacBUTTON_RPM_DN },
    { 128, RAW_SENDER_1_RESISTANCE_x10, 1e+01f, 1.0f, 0, 0, 255, pacRAW_SENDER_1_RESISTANCE_x10 },
    { 129, RAW_SENDER_2_RESISTANCE_x10, 1e+01f, 1.0f, 0, 0, 255, pacRAW_SENDER_2_RESISTANCE_x10 },
    { 130, RAW_SENDER_3_RESISTANCE_x10, 1e+01f, 1.0f, 0, 0, 255, pacRAW_SENDER_3_RESISTANCE_x10 },
    { 131, db_DOC_INLET_GAS_TEMP_SPN_3242, 0.03125f, -273.0f, 0, 0, 185, pacdb_DOC_INLET_GAS_TEMP_SPN_3242 },
    { 132, db_DOC_OUTLET_GAS_TEMP_SPN_3250, 0.03125f, -273.0f, 0, 0, 185, pacdb_DOC_OUTLET_GAS_TEMP_SPN_3250 },
    { 133, db_0170_AMBIENT_AIR_TEMP, 0.03125f, -273.0f, 0, 0, 185, pacdb_0170_AMBIENT_AIR_TEMP },
};

} // namespace

// Compares the table field by field with kExpected. The floats are compared exactly, which works
// because neither side is calculated: equal literals give equal floats.
TEST(DbInfoTable, EveryRowMatchesItsDefinition)
{
    // Both sizes are fatal checks and come before the loop, because the loop indexes astDBInfo
    // with row numbers up to 133. A shorter table would otherwise be read past its end. A new row
    // has to be added to the table, to kExpected and to both counts.
    ASSERT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), 134u);
    ASSERT_EQ(sizeof(astDBInfo) / sizeof(astDBInfo[0]), 134u);
    for (const ExpectedRow& e : kExpected) {
        // Adds the row number to a failure message; without it a mismatch in one of the 134 rows
        // could not be placed.
        SCOPED_TRACE(e.row);
        const DB_INFO& r = astDBInfo[e.row];
        EXPECT_EQ(r.edbIndex, e.entry);
        EXPECT_EQ(r.dbType, DBTYPE_U32);
        EXPECT_EQ(r.fDataMultiplier, e.multiplier);
        EXPECT_EQ(r.fDataOffset, e.offset);
        EXPECT_EQ(r.u16RoundingValue, e.rounding);
        EXPECT_EQ(r.u8DecimalPlaces, e.decimals);
        EXPECT_EQ(r.u16UnitType, e.unit);
        EXPECT_EQ(r.eEntryName, e.word);
    }
}

// A row is looked up by its entry, so two rows for one entry would make the answer ambiguous.
// DBMAXITEMS is refused as an entry because the empty row uses it to mean "no entry".
TEST(DbInfoTable, EntriesAreDistinctAndValid)
{
    for (int i = 0; i < DBINFO_ROW_COUNT; ++i) {
        EXPECT_LT(astDBInfo[i].edbIndex, DBMAXITEMS) << "row " << i;
        // Comparing only with earlier rows covers each pair once and keeps a row from being
        // compared with itself.
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(astDBInfo[i].edbIndex, astDBInfo[j].edbIndex) << "rows " << j << " and " << i;
        }
    }
}

// Pins the row that the scaled fetch hands out when an entry has no row. Multiplier 1 and offset 0
// leave a number unchanged if the row is used for scaling anyway, and DBMAXITEMS and DBTYPE_MAX
// lie just outside the usable values, so a caller can recognise the row.
TEST(DbInfoTable, EmptyRow)
{
    EXPECT_EQ(stDBInfoEmpty.edbIndex, DBMAXITEMS);
    EXPECT_EQ(stDBInfoEmpty.dbType, DBTYPE_MAX);
    EXPECT_EQ(stDBInfoEmpty.fDataMultiplier, 1.0f);
    EXPECT_EQ(stDBInfoEmpty.fDataOffset, 0.0f);
    EXPECT_EQ(stDBInfoEmpty.u16RoundingValue, 0);
    EXPECT_EQ(stDBInfoEmpty.u8DecimalPlaces, 0);
    EXPECT_EQ(stDBInfoEmpty.u16UnitType, 255);
    EXPECT_EQ(stDBInfoEmpty.eEntryName, pacBlank);
    // The numeric values of the type constants are fixed here too, so reordering them or inserting
    // a new one in front fails this test.
    EXPECT_EQ(DBTYPE_FLOAT, 0);
    EXPECT_EQ(DBTYPE_U32, 1);
    EXPECT_EQ(DBTYPE_MAX, 2);
}

TEST(DbInfoFetch, FoundRowIsCopied)
{
    DB_INFO info;
    // Starts from zeros, so the rounding value 10 and the unit 28 checked below can only have come
    // from the copied row.
    std::memset(&info, 0, sizeof(info));
    ASSERT_TRUE(DBINFO_bFetchInfo(db_0190_ENGINE_RPM, &info));
    EXPECT_EQ(info.edbIndex, db_0190_ENGINE_RPM);
    EXPECT_EQ(info.u16RoundingValue, 10);
    EXPECT_EQ(info.u16UnitType, 28);
    EXPECT_EQ(info.eEntryName, pacdb_0190_ENGINE_RPM);
    // A null destination still answers whether the entry has a row.
    EXPECT_TRUE(DBINFO_bFetchInfo(db_0110_ENGINE_COOLANT_TEMP, nullptr));
}

// A plain fetch that finds no row must return FALSE and write nothing. This differs from
// DBINFO_bFetchInfo_ScaledDBValue, which fills the destination with the empty row in the same
// situation.
TEST(DbInfoFetch, MissLeavesDestinationUntouched)
{
    DB_INFO info;
    // A recognisable byte pattern in the whole structure, padding included. The copy taken next is
    // compared with memcmp, so a write to any byte is noticed, even one that no field comparison
    // would see.
    std::memset(&info, 0x5A, sizeof(info));
    DB_INFO before;
    std::memcpy(&before, &info, sizeof(info));
    // Three real entries without a display row, then DBMAXITEMS. The last one matters because
    // stDBInfoEmpty carries that index: the empty row must not be found as if it were a normal
    // one.
    for (DBINDEX e : { NV_RPM_MIN, NV_CHECKSUM, IOB_ACKNOWLEDGED_ALL_Q_ALARMS, DBMAXITEMS }) {
        EXPECT_FALSE(DBINFO_bFetchInfo(e, &info)) << e;
        EXPECT_EQ(std::memcmp(&info, &before, sizeof(info)), 0) << e;
    }
    EXPECT_FALSE(DBINFO_bFetchInfo(NV_RPM_MIN, nullptr));
}

// One scaling example: the number put in the store and what the display should show for it. The
// shown value is worked out by hand, independently of the multiplier in the table.
struct ScaleCase {
    DBINDEX entry;
    U32 raw;
    float shown;
    U16 unit;
    U8 decimals;
};

// Checks the scaling on rows with different multipliers and offsets. The exhaust gas row gives
// 9600 * 0.03125 - 273 = 300 - 273 = 27. The sender row fixes the order of the two steps: 12 * 10
// + 1 = 121, whereas adding the offset first would give (12 + 1) * 10 = 130.
TEST(DbInfoScaled, ShownIsRawTimesMultiplierPlusOffset)
{
    const ScaleCase cases[] = {
        { db_0110_ENGINE_COOLANT_TEMP, 130, 90.0f, 185, 0 },
        { db_0110_ENGINE_COOLANT_TEMP, 0, -40.0f, 185, 0 },
        { db_0173_EXHAUST_GAS_TEMP, 9600, 27.0f, 185, 1 },
        { db_0190_ENGINE_RPM, 1500, 1500.0f, 28, 0 },
        { db_0096_FUEL_LEVEL_x100, 5000, 50.0f, 27, 0 },
        { db_0168_0158_ELEC_BAT_POTENTIAL, 280, 14.0f, 188, 1 },
        { db_0114_NET_BATTERY_CURRENT, 100, -25.0f, 190, 0 },
        { db_0094_FUEL_DELIVERY_PRESSURE, 25, 100.0f, 183, 0 },
        { RAW_SENDER_1_RESISTANCE_x10, 12, 121.0f, 255, 0 },
        { NV_SERVICE_TIMER_7_REMAINING, 250, 250.0f, 189, 0 },
        // Values are read as unsigned: the top bit is not a sign.
        { AUTO_START_STATE_MACHINE, 0x80000000u, 2147483648.0f, 255, 0 },
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.entry);
        // The scaled fetch reads the store itself, so the entry must hold the value and be valid
        // before the call.
        ForceU32(c.entry, c.raw);
        DB_INFO info;
        // None of the cases shows -1, so a call that returned TRUE without storing a value would
        // be caught.
        float value = -1.0f;
        ASSERT_TRUE(DBINFO_bFetchInfo_ScaledDBValue(c.entry, &info, &value));
        EXPECT_EQ(info.edbIndex, c.entry);
        EXPECT_EQ(info.u16UnitType, c.unit);
        EXPECT_EQ(info.u8DecimalPlaces, c.decimals);
        // Repeats the calculation in float with the multiplier and offset from the fetched row, so
        // the comparison can be exact. On its own this would accept a wrong multiplier in the
        // table; the comparison with the hand-worked value below closes that gap.
        const float product = static_cast<float>(c.raw) * info.fDataMultiplier;
        EXPECT_EQ(value, product + info.fDataOffset);
        // The tolerance grows with the value because factors such as 0.05 and 0.01 are not exact
        // in binary. For 90 it is 0.001 * 91 = 0.091. For 2147483648 it is about 2.1 million,
        // still far less than the distance to the negative number that a signed reading would
        // give.
        EXPECT_NEAR(value, c.shown, 1e-3f * (1.0f + std::fabs(c.shown)));
    }
}

// Guards against the scaling being moved to double precision. The product here is about 482.26 and
// is not exact, so the last bits depend on the precision used, and the comparison below allows no
// tolerance.
TEST(DbInfoScaled, SinglePrecisionProductThenSum)
{
    // 0.003906311 is not exact in binary; the shown value is the float
    // product rounded, then the float sum.
    ForceU32(db_0157_INJ_METERING_RAIL_1_PRESSURE, 123457);
    DB_INFO info;
    float value = 0.0f;
    ASSERT_TRUE(DBINFO_bFetchInfo_ScaledDBValue(db_0157_INJ_METERING_RAIL_1_PRESSURE, &info, &value));
    // The volatile variable forces the product to be stored as a float, which drops any extra
    // precision the compiler might keep in a register. The 0.0f added in the next line is this
    // row's offset.
    volatile float product = 123457.0f * 0.003906311f;
    EXPECT_EQ(value, product + 0.0f);
    EXPECT_EQ(info.u8DecimalPlaces, 1);
}

// The entry is given a value first, so the FALSE comes from the missing row and not from a missing
// value. The caller's info is overwritten with the empty row, replacing the 0x5A pattern, while
// the value keeps its 7.
TEST(DbInfoScaled, NoRowGivesEmptyRowAndFalse)
{
    ForceU32(NV_RPM_MIN, 800);
    DB_INFO info;
    std::memset(&info, 0x5A, sizeof(info));
    float value = 7.0f;
    EXPECT_FALSE(DBINFO_bFetchInfo_ScaledDBValue(NV_RPM_MIN, &info, &value));
    EXPECT_EQ(info.edbIndex, DBMAXITEMS);
    EXPECT_EQ(info.dbType, DBTYPE_MAX);
    EXPECT_EQ(info.eEntryName, pacBlank);
    EXPECT_EQ(info.u16UnitType, 255);
    EXPECT_EQ(value, 7.0f);
}

TEST(DbInfoScaled, LapsedEntryCopiesRowButGivesFalse)
{
    // The entry is filled before it is lapsed, so a scaled 90 would be available to a fetch that
    // ignored validity. The 7 checked at the end shows that it was not delivered.
    ForceU32(db_0110_ENGINE_COOLANT_TEMP, 130);
    Lapse(db_0110_ENGINE_COOLANT_TEMP);
    DB_INFO info;
    float value = 7.0f;
    EXPECT_FALSE(DBINFO_bFetchInfo_ScaledDBValue(db_0110_ENGINE_COOLANT_TEMP, &info, &value));
    EXPECT_EQ(info.edbIndex, db_0110_ENGINE_COOLANT_TEMP);
    EXPECT_EQ(info.u16UnitType, 185);
    EXPECT_EQ(info.eEntryName, pacdb_0110_ENGINE_COOLANT_TEMP);
    EXPECT_EQ(value, 7.0f);
}

// With no place for a value, the result only says whether the entry has a row. The engine speed
// entry is lapsed on purpose: TRUE shows that validity plays no part here. A miss still fills info
// with the empty row.
TEST(DbInfoScaled, NullValueOnlyCopiesTheRow)
{
    Lapse(db_0190_ENGINE_RPM);
    DB_INFO info;
    EXPECT_TRUE(DBINFO_bFetchInfo_ScaledDBValue(db_0190_ENGINE_RPM, &info, nullptr));
    EXPECT_EQ(info.edbIndex, db_0190_ENGINE_RPM);
    EXPECT_FALSE(DBINFO_bFetchInfo_ScaledDBValue(NV_RPM_MAX, &info, nullptr));
    EXPECT_EQ(info.edbIndex, DBMAXITEMS);
}

// The plain fetch accepts a null destination and still answers; the scaled fetch does not. It
// returns FALSE for an entry that does have a row, and it leaves the value alone as well.
TEST(DbInfoScaled, NullInfoIsRefused)
{
    float value = 7.0f;
    EXPECT_FALSE(DBINFO_bFetchInfo_ScaledDBValue(db_0190_ENGINE_RPM, nullptr, &value));
    EXPECT_EQ(value, 7.0f);
}

// ---- verification of the engine-speed settings ----

namespace {

// The order must match SpeedState::speeds, because load and expectState walk both arrays with one
// index. Adding a speed also means changing the array size there, the loop bounds of 5 and the
// numbers in the cases.
constexpr DBINDEX kSpeeds[] = { NV_RPM_IDLE, NV_RPM_INTERMEDIATE, NV_RPM_RUN, NV_COOLDOWN_RPM, NV_DPF_COOLDOWN_RPM };

// The seven settings that the verification reads or corrects. The values need not be consistent:
// several tests start from a minimum above the maximum or from speeds outside the range.
struct SpeedState {
    U32 min, max;
    U32 speeds[5]; // idle, intermediate, run, cool-down, DPF cool-down
};

// Puts the settings in the store exactly as given, without correcting them. It also makes lapsed
// entries valid again, which the tests that lapse an entry and then load a new state depend on.
void load(const SpeedState& s)
{
    ForceU32(NV_RPM_MIN, s.min);
    ForceU32(NV_RPM_MAX, s.max);
    for (int i = 0; i < 5; ++i) {
        ForceU32(kSpeeds[i], s.speeds[i]);
    }
}

// Compares all seven settings, not just the edited one, so a correction that spills over to
// another entry is caught. Since it reads through entryValue, it also requires the entries to be
// valid.
void expectState(const SpeedState& s)
{
    EXPECT_EQ(entryValue(NV_RPM_MIN), s.min);
    EXPECT_EQ(entryValue(NV_RPM_MAX), s.max);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(entryValue(kSpeeds[i]), s.speeds[i]) << "speed " << kSpeeds[i];
    }
}

// One run of the verification: the state before, the entry said to have been edited, and the
// outcome. In these cases the result is TRUE exactly when the state after differs from the state
// before.
struct VerifyCase {
    const char* what;
    DBINDEX edited;
    SpeedState before;
    BOOL result;
    SpeedState after;
};

} // namespace

// The table decides how far a correction reaches. Editing a limit runs the min/max function, which
// can touch the other settings, while editing a speed runs the function that clamps that speed
// alone. The order of the rows is checked too.
TEST(ParamVerification, TableRows)
{
    const struct {
        DBINDEX entry;
        BOOL (*fn)(DBINDEX);
    } expected[] = {
        { NV_RPM_MIN, h_param_verification_bMinMaxRPM },
        { NV_RPM_MAX, h_param_verification_bMinMaxRPM },
        { NV_RPM_IDLE, h_param_verification_bRPM },
        { NV_RPM_INTERMEDIATE, h_param_verification_bRPM },
        { NV_RPM_RUN, h_param_verification_bRPM },
        { NV_COOLDOWN_RPM, h_param_verification_bRPM },
        { NV_DPF_COOLDOWN_RPM, h_param_verification_bRPM },
    };
    // Fatal, because the loop below reads seven rows of both arrays.
    ASSERT_EQ(sizeof(astVERIFICAITON_TABLE) / sizeof(astVERIFICAITON_TABLE[0]), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(astVERIFICAITON_TABLE[i].eDBIndex, expected[i].entry);
        EXPECT_EQ(astVERIFICAITON_TABLE[i].pVerificationFunction, expected[i].fn);
    }
}

// Follows an edit through to the final settings. When the limits cross, the edited one gives way:
// with minimum 800, a new maximum of 700 becomes 800. The speeds are clamped only after that,
// against the corrected limits, so 600 is raised to 800 and 2000 is lowered to 800.
TEST(ParamVerification, Cascade)
{
    // Some cases matter for what stays wrong. With run edited, 500 becomes 800 but an idle of 100
    // stays, as only the edited speed is checked. The value 0xFFFFFFFF must end at the maximum
    // 3000; read as signed it would be -1 and end at the minimum 800.
    const VerifyCase cases[] = {
        { "max below min is set back, then every speed is pulled to 800", NV_RPM_MAX,
          { 800, 700, { 600, 900, 2000, 799, 800 } }, TRUE, { 800, 800, { 800, 800, 800, 800, 800 } } },
        { "min above max is set back to max", NV_RPM_MIN,
          { 2500, 2000, { 900, 1500, 2000, 1000, 1200 } }, TRUE, { 2000, 2000, { 2000, 2000, 2000, 2000, 2000 } } },
        { "ordered limits, speeds in range: nothing changes", NV_RPM_MAX,
          { 800, 3000, { 800, 1500, 3000, 1000, 1200 } }, FALSE, { 800, 3000, { 800, 1500, 3000, 1000, 1200 } } },
        { "a new maximum lowers the speeds above it", NV_RPM_MAX,
          { 800, 1800, { 900, 1500, 2500, 1000, 2200 } }, TRUE, { 800, 1800, { 900, 1500, 1800, 1000, 1800 } } },
        { "a new minimum raises the speeds below it", NV_RPM_MIN,
          { 1000, 3000, { 900, 1500, 2500, 999, 1200 } }, TRUE, { 1000, 3000, { 1000, 1500, 2500, 1000, 1200 } } },
        { "idle above the maximum is lowered", NV_RPM_IDLE,
          { 800, 3000, { 5000, 1500, 2000, 1000, 1200 } }, TRUE, { 800, 3000, { 3000, 1500, 2000, 1000, 1200 } } },
        { "idle in range is left", NV_RPM_IDLE,
          { 800, 3000, { 2000, 1500, 2000, 1000, 1200 } }, FALSE, { 800, 3000, { 2000, 1500, 2000, 1000, 1200 } } },
        { "run below the minimum is raised, others untouched", NV_RPM_RUN,
          { 800, 3000, { 100, 1500, 500, 1000, 1200 } }, TRUE, { 800, 3000, { 100, 1500, 800, 1000, 1200 } } },
        { "limits themselves are in range", NV_DPF_COOLDOWN_RPM,
          { 800, 3000, { 800, 1500, 2000, 1000, 800 } }, FALSE, { 800, 3000, { 800, 1500, 2000, 1000, 800 } } },
        { "unsigned comparison: a huge setting is above the maximum", NV_COOLDOWN_RPM,
          { 800, 3000, { 800, 1500, 2000, 0xFFFFFFFFu, 1200 } }, TRUE, { 800, 3000, { 800, 1500, 2000, 3000, 1200 } } },
        { "an entry without verification changes nothing", NV_SWITCH_TYPE,
          { 800, 3000, { 5000, 100, 2000, 1000, 1200 } }, FALSE, { 800, 3000, { 5000, 100, 2000, 1000, 1200 } } },
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets all seven entries anew, so a case does not depend on what the previous one left
        // behind.
        load(c.before);
        EXPECT_EQ(h_param_verification_bVerifyNVEntry(c.edited), c.result);
        expectState(c.after);
    }
}

// The idle speed of 5000 is above the maximum, so the verification really has to write. The check
// for TRUE makes sure of that; otherwise the priority and time-to-live read afterwards would be
// those left by load.
TEST(ParamVerification, WritesUseNormalPriorityAndNoLapse)
{
    load({ 800, 3000, { 5000, 1500, 2000, 1000, 1200 } });
    EXPECT_TRUE(h_param_verification_bVerifyNVEntry(NV_RPM_IDLE));
    EXPECT_EQ(H_DATABASE_u8FetchPriority(NV_RPM_IDLE), NORMAL_PRIORITY);
    EXPECT_EQ(H_DATABASE_u8FetchTTL(NV_RPM_IDLE), 255);
}

// A speed is corrected only when both limits and the speed itself are valid. Idle 5000 would
// become 3000 if nothing had lapsed, so finding 5000 afterwards shows that the correction was
// skipped.
TEST(ParamVerification, InvalidLimitOrSettingChangesNothing)
{
    const SpeedState s = { 800, 3000, { 5000, 100, 2000, 1000, 1200 } };
    for (DBINDEX gone : { NV_RPM_MIN, NV_RPM_MAX, NV_RPM_IDLE }) {
        SCOPED_TRACE(gone);
        // Comes before the lapse in each round, to bring back the entry lapsed in the round
        // before. Only one of the three is then missing at a time.
        load(s);
        Lapse(gone);
        EXPECT_FALSE(h_param_verification_bRPM(NV_RPM_IDLE));
        U32 v = 0;
        // Fetched directly and without checking the result, because in the last round the idle
        // entry itself is lapsed and entryValue would report that as a failure. The stored number
        // can still be read after a lapse.
        H_DATABASE_bFetchU32(NV_RPM_IDLE, &v);
        EXPECT_EQ(v, 5000u);
    }
    // With a lapsed maximum the crossed-pair check is skipped, and no speed
    // can be verified against the range.
    load({ 800, 700, { 5000, 100, 2000, 1000, 1200 } });
    // If the maximum were valid, 700 would be set back to 800 and the intermediate speed raised
    // from 100 to 800. With it lapsed, even the speed below the still valid minimum is left alone.
    Lapse(NV_RPM_MAX);
    EXPECT_FALSE(h_param_verification_bMinMaxRPM(NV_RPM_MAX));
    EXPECT_EQ(entryValue(NV_RPM_MIN), 800u);
    EXPECT_EQ(entryValue(NV_RPM_INTERMEDIATE), 100u);
}

// Calls the min/max function directly with a speed, a pairing that the verification table does not
// contain. The crossed limits are repaired only when the edited entry is one of them, yet the five
// speeds are clamped regardless.
TEST(ParamVerification, CrossedLimitsAreLeftWhenASpeedIsEdited)
{
    // Crossed pair, but the edited entry is a speed, not a limit: the
    // limits stay; the min/max function on a speed only clamps.
    load({ 2000, 1000, { 1500, 1500, 1500, 1500, 1500 } });
    EXPECT_TRUE(h_param_verification_bMinMaxRPM(NV_RPM_IDLE));
    EXPECT_EQ(entryValue(NV_RPM_MIN), 2000u);
    EXPECT_EQ(entryValue(NV_RPM_MAX), 1000u);
    // Each speed is both below the minimum and above the maximum: it is
    // raised to the minimum, then lowered to the maximum.
    for (DBINDEX e : kSpeeds) {
        // Shows the order of the two clamps: 1500 is raised to 2000 and then lowered to 1000. The
        // other way round it would end at 2000, so with crossed limits the maximum wins.
        EXPECT_EQ(entryValue(e), 1000u) << e;
    }
}
