// Display information of database entries and verification of the
// engine-speed settings.
#include "Port/System/dbinfo.h"

#include <cstddef>

#include "Port/System/database.h"

// Turns raw database entries into display values and keeps the engine-speed settings within their
// limits. Each row of the table ties an entry to its scaling and its word; the two fetch functions
// find a row through findRow, and the scaled one also reads the entry and computes raw *
// multiplier + offset. The verification half looks up a setting in a second table and calls the
// check named there, which reads the limits from the database and writes a corrected value back.
// Nothing is cached here, so every call works on the current database values, and the database has
// to be initialised first.
constexpr DB_INFO astDBInfo[DBINFO_ROW_COUNT] = {
    /*   0 */ { AUTO_START_STATE_MACHINE, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacAUTO_START_STATE_MACHINE },
    /*   1 */ { db_0051_THROTTLE_POSITION, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0051_THROTTLE_POSITION },
    /*   2 */ { db_0052_ENGINE_INTERCOOLER_TEMP, DBTYPE_U32, 1.0f, -40.0f, 0, 0, 185, pacdb_0052_ENGINE_INTERCOOLER_TEMP },
    /*   3 */ { db_0082_AIR_START_PRESSURE, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0082_AIR_START_PRESSURE },
    /*   4 */ { db_0084_0517_NAV_WHEEL_BASED_VEHICLE_SPEED, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0084_0517_NAV_WHEEL_BASED_VEHICLE_SPEED },
    /*   5 */ { db_0091_ACCELERATOR_POSITION, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0091_ACCELERATOR_POSITION },
    /*   6 */ { db_0092_TORQUE_USE_AT_RPM, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 27, pacdb_0092_TORQUE_USE_AT_RPM },
    /*   7 */ { db_0094_FUEL_DELIVERY_PRESSURE, DBTYPE_U32, 4.0f, 0.0f, 0, 0, 183, pacdb_0094_FUEL_DELIVERY_PRESSURE },
    /*   8 */ { db_0096_FUEL_LEVEL_x100, DBTYPE_U32, 0.01f, 0.0f, 0, 0, 27, pacdb_0096_FUEL_LEVEL_PERCENT_X100 },
    /*   9 */ { db_0098_ENGINE_OIL_LEVEL, DBTYPE_U32, 0.4f, 0.0f, 0, 0, 27, pacdb_0098_ENGINE_OIL_LEVEL },
    /*  10 */ { db_0100_ENGINE_OIL_PRESSURE, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 183, pacdb_0100_ENGINE_OIL_PRESSURE },
    /*  11 */ { db_0102_BOOST_PRESSURE, DBTYPE_U32, 2.0f, 0.0f, 0, 0, 183, pacdb_0102_BOOST_PRESSURE },
    /*  12 */ { db_0103_TURBO_1_SPEED, DBTYPE_U32, 4.0f, 0.0f, 0, 0, 28, pacdb_0103_TURBO_1_SPEED },
    /*  13 */ { db_0105_INTAKE_MANIFOLD_1_TEMP, DBTYPE_U32, 1.0f, -40.0f, 0, 0, 185, pacdb_0105_INTAKE_MANIFOLD_1_TEMP },
    /*  14 */ { db_0106_AIR_INLET_PRESSURE, DBTYPE_U32, 2.0f, 0.0f, 0, 0, 183, pacdb_0106_AIR_INLET_PRESSURE },
    /*  15 */ { db_0107_AIR_FILTER_1_DIFF_PRESS, DBTYPE_U32, 0.05f, 0.0f, 0, 1, 183, pacdb_0107_AIR_FILTER_1_DIFF_PRESS },
    /*  16 */ { db_0108_BARO_PRESSURE, DBTYPE_U32, 0.5f, 0.0f, 0, 1, 183, pacdb_0108_BARO_PRESSURE },
    /*  17 */ { db_0109_COOLANT_PRESSURE, DBTYPE_U32, 2.0f, 0.0f, 0, 0, 183, pacdb_0109_COOLANT_PRESSURE },
    /*  18 */ { db_0110_ENGINE_COOLANT_TEMP, DBTYPE_U32, 1.0f, -40.0f, 0, 0, 185, pacdb_0110_ENGINE_COOLANT_TEMP },
    /*  19 */ { db_0111_COOLANT_LEVEL, DBTYPE_U32, 0.4f, 0.0f, 0, 0, 27, pacdb_0111_COOLANT_LEVEL },
    /*  20 */ { db_0114_NET_BATTERY_CURRENT, DBTYPE_U32, 1.0f, -125.0f, 0, 0, 190, pacdb_0114_NET_BATTERY_CURRENT },
    /*  21 */ { db_0115_ALTERNATOR_CURRENT, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 190, pacdb_0115_ALTERNATOR_CURRENT },
    /*  22 */ { db_0123_CLUTCH_PRESSURE, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0123_CLUTCH_PRESSURE },
    /*  23 */ { db_0127_TRANS_OIL_PRESSURE, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0127_TRANS_OIL_PRESSURE },
    /*  24 */ { db_0157_INJ_METERING_RAIL_1_PRESSURE, DBTYPE_U32, 0.003906311f, 0.0f, 0, 1, 183, pacdb_0157_INJ_METERING_RAIL_1_PRESSURE },
    /*  25 */ { db_0161_INPUT_SHAFT_SPEED, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0161_INPUT_SHAFT_SPEED },
    /*  26 */ { db_0164_INJECTION_CONTROL_PRESSURE, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0164_INJECTION_CONTROL_PRESSURE },
    /*  27 */ { db_0167_ALTERNATOR_POTENTIAL, DBTYPE_U32, 0.05f, 0.0f, 0, 1, 188, pacdb_0167_ALTERNATOR_POTENTIAL },
    /*  28 */ { db_0168_0158_ELEC_BAT_POTENTIAL, DBTYPE_U32, 0.05f, 0.0f, 0, 1, 188, pacdb_0168_0158_ELEC_BAT_POTENTIAL },
    /*  29 */ { db_0172_AIR_INLET_TEMP, DBTYPE_U32, 1.0f, -40.0f, 0, 0, 185, pacdb_0172_AIR_INLET_TEMP },
    /*  30 */ { db_0173_EXHAUST_GAS_TEMP, DBTYPE_U32, 0.03125f, -273.0f, 0, 1, 185, pacdb_0173_EXHAUST_GAS_TEMP },
    /*  31 */ { db_0174_FUEL_TEMP, DBTYPE_U32, 1.0f, -40.0f, 0, 0, 185, pacdb_0174_FUEL_TEMP },
    /*  32 */ { db_0175_ENG_OIL_TEMP_1, DBTYPE_U32, 0.03125f, -273.0f, 0, 0, 185, pacdb_0175_ENG_OIL_TEMP_1 },
    /*  33 */ { db_0176_TURBO_OIL_TEMP, DBTYPE_U32, 0.03125f, -273.0f, 0, 1, 185, pacdb_0176_TURBO_OIL_TEMP },
    /*  34 */ { db_0177_TRANS_OIL_TEMP, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0177_TRANS_OIL_TEMP },
    /*  35 */ { db_0182_TRIP_FUEL, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0182_TRIP_FUEL },
    /*  36 */ { db_0183_FUEL_RATE, DBTYPE_U32, 0.05f, 0.0f, 0, 1, 184, pacdb_0183_FUEL_RATE },
    /*  37 */ { db_0184_INSTANT_FUEL_ECON, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0184_INSTANT_FUEL_ECON },
    /*  38 */ { db_0185_AVG_FUEL_ECON, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0185_AVG_FUEL_ECON },
    /*  39 */ { db_0190_ENGINE_RPM, DBTYPE_U32, 1.0f, 0.0f, 10, 0, 28, pacdb_0190_ENGINE_RPM },
    /*  40 */ { db_0191_OUTPUT_SHAFT_SPEED, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0191_OUTPUT_SHAFT_SPEED },
    /*  41 */ { db_0244_TRIP_DISTANCE, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0244_TRIP_DISTANCE },
    /*  42 */ { db_0245_TOTAL_VEHICLE_DISTANCE, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0245_TOTAL_VEHICLE_DISTANCE },
    /*  43 */ { db_0247_TOTAL_ENGINE_HOURS, DBTYPE_U32, 0.05f, 0.0f, 0, 1, 189, pacdb_0247_TOTAL_ENGINE_HOURS },
    /*  44 */ { db_0250_TOTAL_FUEL_USED, DBTYPE_U32, 0.5f, 0.0f, 0, 1, 186, pacdb_0250_TOTAL_FUEL_USED },
    /*  45 */ { db_0441_AUXILIARY_TEMP_1, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0441_AUXILIARY_TEMP_1 },
    /*  46 */ { db_0512_DRIVERS_DEMAND_PERCENT_TORQUE, DBTYPE_U32, 1.0f, -125.0f, 0, 0, 27, pacdb_0512_DRIVERS_DEMAND_PERCENT_TORQUE },
    /*  47 */ { db_0513_ACTUAL_ENGINE_PERCENT_TORQUE, DBTYPE_U32, 1.0f, -125.0f, 0, 0, 27, pacdb_0513_ACTUAL_ENGINE_PERCENT_TORQUE },
    /*  48 */ { db_0515_ENGINES_DESIRED_OPERATING_SPEED, DBTYPE_U32, 0.125f, 0.0f, 0, 0, 28, pacdb_0515_ENGINES_DESIRED_OPERATING_SPEED },
    /*  49 */ { db_0523_CURRENT_GEAR, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0523_CURRENT_GEAR },
    /*  50 */ { db_0524_SELECTED_GEAR, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0524_SELECTED_GEAR },
    /*  51 */ { db_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED },
    /*  52 */ { db_0975_EST_PERCENT_FAN_SPEED, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0975_EST_PERCENT_FAN_SPEED },
    /*  53 */ { db_0988_TRIP_GROUP_1, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_0988_TRIP_GROUP_1 },
    /*  54 */ { db_1029_TRIP_AVERAGE_FUEL_RATE, DBTYPE_U32, 1.0f, 0.0f, 0, 1, 184, pacdb_1029_TRIP_AVERAGE_FUEL_RATE },
    /*  55 */ { db_1036_TRIP_ENGINE_RUNNING_TIME, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_1036_TRIP_ENGINE_RUNNING_TIME },
    /*  56 */ { db_1083_AUXILIARY_IO_CHANNEL_1, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 27, pacdb_1083_AUXILIARY_IO_CHANNEL_1 },
    /*  57 */ { db_1136_ENGINE_ECU_TEMP, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_1136_ENGINE_ECU_TEMP },
    /*  58 */ { db_1137_EXHAUST_GAS_PORT_1_TEMP, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_1137_EXHAUST_GAS_PORT_1_TEMP },
    /*  59 */ { db_1138_EXHAUST_GAS_PORT_2_TEMP, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_1138_EXHAUST_GAS_PORT_2_TEMP },
    /*  60 */ { db_1172_TURBO_1_COMPRESSOR_INLET_TEMP, DBTYPE_U32, 0.03125f, -273.0f, 0, 1, 185, pacdb_1172_TURBO_1_COMPRESSOR_INLET_TEMP },
    /*  61 */ { db_1239_FUEL_LEAKAGE_1, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_1239_FUEL_LEAKAGE_1 },
    /*  62 */ { db_1240_FUEL_LEAKAGE_2, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_1240_FUEL_LEAKAGE_2 },
    /*  63 */ { db_1349_INJ_METERING_RAIL_2_PRESSURE, DBTYPE_U32, 0.003906311f, 0.0f, 0, 1, 183, pacdb_1349_INJ_METERING_RAIL_2_PRESSURE },
    /*  64 */ { db_1387_AUXILIARY_PRESSURE_1, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_1387_AUXILIARY_PRESSURE_1 },
    /*  65 */ { db_3549_OIL_PRESSURE_POST_FILTER, DBTYPE_U32, 4.0f, 0.0f, 0, 0, 183, pacdb_3549_OIL_PRESSURE_POST_FILTER },
    /*  66 */ { db_3719_SOOT_PERCENT, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 27, pacdb_3719_SOOT_PERCENT },
    /*  67 */ { db_3720_ASH_PERCENT, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 27, pacdb_3720_ASH_PERCENT },
    /*  68 */ { db_AT1T1I_SCR_TANK_TEMP_SPN65110, DBTYPE_U32, 1.0f, -40.0f, 0, 0, 185, pacdb_AT1T1I_SCR_TANK_TEMP_SPN65110 },
    /*  69 */ { db_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718 },
    /*  70 */ { db_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750 },
    /*  71 */ { db_DPFC1_FILTER_STATUS_SPN3701, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_FILTER_STATUS_SPN3701 },
    /*  72 */ { db_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504 },
    /*  73 */ { db_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704 },
    /*  74 */ { db_DPFC1_INHIBIT_DUE_TO_EXHAUST_GAS_TEMP_SPN3711, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_EXHAUST_GAS_TEMP_SPN3711 },
    /*  75 */ { db_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629 },
    /*  76 */ { db_DPFC1_INHIBIT_DUE_TO_LOW_SPEED_SPN3717, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_LOW_SPEED_SPN3717 },
    /*  77 */ { db_DPFC1_INHIBIT_DUE_TO_NEUTRAL_SPN3708, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_NEUTRAL_SPN3708 },
    /*  78 */ { db_DPFC1_INHIBIT_DUE_TO_NOT_WARMED_UP_SPN3716, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_NOT_WARMED_UP_SPN3716 },
    /*  79 */ { db_DPFC1_INHIBIT_DUE_TO_PARKING_BREAK_SPN3710, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_PARKING_BREAK_SPN3710 },
    /*  80 */ { db_DPFC1_INHIBIT_DUE_TO_PEDAL_OFF_IDLE_SPN3707, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_PEDAL_OFF_IDLE_SPN3707 },
    /*  81 */ { db_DPFC1_INHIBIT_DUE_TO_PERMANENT_LOCKOUT_SPN3715, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_PERMANENT_LOCKOUT_SPN3715 },
    /*  82 */ { db_DPFC1_INHIBIT_DUE_TO_PTO_SPN3706, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_PTO_SPN3706 },
    /*  83 */ { db_DPFC1_INHIBIT_DUE_TO_SVR_BRAKE_SPN3705, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_SVR_BRAKE_SPN3705 },
    /*  84 */ { db_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703 },
    /*  85 */ { db_DPFC1_INHIBIT_DUE_TO_SYSTEM_FAULT_SPN3712, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_SYSTEM_FAULT_SPN3712 },
    /*  86 */ { db_DPFC1_INHIBIT_DUE_TO_SYSTEM_TIMEOUT_SPN3713, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_SYSTEM_TIMEOUT_SPN3713 },
    /*  87 */ { db_DPFC1_INHIBIT_DUE_TO_TEMP_LOCKOUT_SPN3714, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_TEMP_LOCKOUT_SPN3714 },
    /*  88 */ { db_DPFC1_INHIBIT_DUE_TO_VEHICLE_SPEED_SPN3709, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_DUE_TO_VEHICLE_SPEED_SPN3709 },
    /*  89 */ { db_DPFC1_INHIBIT_STATUS_SPN3702, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_INHIBIT_STATUS_SPN3702 },
    /*  90 */ { db_DPFC1_LAMP_COMMAND_SPN3697, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_LAMP_COMMAND_SPN3697 },
    /*  91 */ { db_DPFC1_PASSIVE_REGEN_STATUS_SPN3699, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_DPFC1_PASSIVE_REGEN_STATUS_SPN3699 },
    /*  92 */ { db_TIME_SINCE_EXHAUST_CLEANED_SPN_3721, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacdb_TIME_SINCE_EXHAUST_CLEANED_SPN_3721 },
    /*  93 */ { EXHAUST_HIGH_TEMP_LAMP_SPN_3698, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacEXHAUST_HIGH_TEMP_LAMP_SPN_3698 },
    /*  94 */ { FORCED_REGEN_ACTIVE_SPN_4175, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacFORCED_REGEN_ACTIVE_SPN_4175 },
    /*  95 */ { NV_SERVICE_TIMER_1_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_1_REMAINING },
    /*  96 */ { NV_SERVICE_TIMER_10_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_10_REMAINING },
    /*  97 */ { NV_SERVICE_TIMER_11_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_11_REMAINING },
    /*  98 */ { NV_SERVICE_TIMER_12_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_12_REMAINING },
    /*  99 */ { NV_SERVICE_TIMER_13_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_13_REMAINING },
    /* 100 */ { NV_SERVICE_TIMER_14_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_14_REMAINING },
    /* 101 */ { NV_SERVICE_TIMER_15_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_15_REMAINING },
    /* 102 */ { NV_SERVICE_TIMER_16_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_16_REMAINING },
    /* 103 */ { NV_SERVICE_TIMER_2_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_2_REMAINING },
    /* 104 */ { NV_SERVICE_TIMER_3_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_3_REMAINING },
    /* 105 */ { NV_SERVICE_TIMER_4_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_4_REMAINING },
    /* 106 */ { NV_SERVICE_TIMER_5_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_5_REMAINING },
    /* 107 */ { NV_SERVICE_TIMER_6_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_6_REMAINING },
    /* 108 */ { NV_SERVICE_TIMER_7_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_7_REMAINING },
    /* 109 */ { NV_SERVICE_TIMER_8_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_8_REMAINING },
    /* 110 */ { NV_SERVICE_TIMER_9_REMAINING, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 189, pacNV_SERVICE_TIMER_9_REMAINING },
    /* 111 */ { REGEN_ACTIVE_SPN_3700, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacREGEN_ACTIVE_SPN_3700 },
    /* 112 */ { SCR_FUILD_LEVELx10, DBTYPE_U32, 0.1f, 0.0f, 0, 0, 27, pacSCR_FUILD_LEVELx10 },
    /* 113 */ { SCR_FUILD_LOW_LEVEL_LAMP_SPN_5245, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacSCR_FUILD_LOW_LEVEL_LAMP_SPN_5245 },
    /* 114 */ { SCR_INDUCMENT_SEVERITY_SPN_5246, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacSCR_INDUCMENT_SEVERITY_SPN_5246 },
    /* 115 */ { TRANS_1_PERCENT_x10, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacTRANS_1_PERCENT_x10 },
    /* 116 */ { TRANS_2_PERCENT_x10, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacTRANS_2_PERCENT_x10 },
    /* 117 */ { SWITCH_FLOAT1, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacSWITCH_FLOAT1 },
    /* 118 */ { SWITCH_FLOAT2, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacSWITCH_FLOAT2 },
    /* 119 */ { STARTER_CRANK_SW, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacSTARTER_CRANK_SW },
    /* 120 */ { SWITCH_LEVEL_58_AS, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacSWITCH_LEVEL_58_AS },
    /* 121 */ { SWITCH_LEVEL_15_MS, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacSWITCH_LEVEL_15_MS },
    /* 122 */ { ALARM_BUZZER, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacALARM_BUZZER },
    /* 123 */ { AUTO_START_LED_STATUS, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacAUTO_START_LED_STATUS },
    /* 124 */ { ECU_PWR_STATUS, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacECU_PWR_STATUS },
    /* 125 */ { STARTER_PWR_STATUS, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacSTARTER_PWR_STATUS },
    /* 126 */ { BUTTON_RPM_UP, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacBUTTON_RPM_UP },
    /* 127 */ { BUTTON_RPM_DN, DBTYPE_U32, 1.0f, 0.0f, 0, 0, 255, pacBUTTON_RPM_DN },
    /* 128 */ { RAW_SENDER_1_RESISTANCE_x10, DBTYPE_U32, 10.0f, 1.0f, 0, 0, 255, pacRAW_SENDER_1_RESISTANCE_x10 },
    /* 129 */ { RAW_SENDER_2_RESISTANCE_x10, DBTYPE_U32, 10.0f, 1.0f, 0, 0, 255, pacRAW_SENDER_2_RESISTANCE_x10 },
    /* 130 */ { RAW_SENDER_3_RESISTANCE_x10, DBTYPE_U32, 10.0f, 1.0f, 0, 0, 255, pacRAW_SENDER_3_RESISTANCE_x10 },
    /* 131 */ { db_DOC_INLET_GAS_TEMP_SPN_3242, DBTYPE_U32, 0.03125f, -273.0f, 0, 0, 185, pacdb_DOC_INLET_GAS_TEMP_SPN_3242 },
    /* 132 */ { db_DOC_OUTLET_GAS_TEMP_SPN_3250, DBTYPE_U32, 0.03125f, -273.0f, 0, 0, 185, pacdb_DOC_OUTLET_GAS_TEMP_SPN_3250 },
    /* 133 */ { db_0170_AMBIENT_AIR_TEMP, DBTYPE_U32, 0.03125f, -273.0f, 0, 0, 185, pacdb_0170_AMBIENT_AIR_TEMP },
};

// Handed out by the scaled fetch when an entry has no row. DBMAXITEMS lies just past the last
// valid index, so the result cannot be mistaken for a real entry, and multiplier 1 with offset 0
// would leave a value unchanged.
constexpr DB_INFO stDBInfoEmpty = {
    DBMAXITEMS, DBTYPE_MAX, 1.0f, 0.0f, 0, 0, 255, pacBlank,
};

// The entries and words the rows name keep their numbers.
static_assert(AUTO_START_STATE_MACHINE == 916);
// The checks follow the order of the rows, not of the numbers: row 0 names entry 916 and row 1
// entry 780. The lookup compares every row in turn, so it does not need the table sorted. A new
// row needs a check here, one for its word further down, and a higher DBINFO_ROW_COUNT; without
// the higher count the build stops, while a count raised without a row adds a zero-filled one.
static_assert(db_0051_THROTTLE_POSITION == 780);
// Row 2 has multiplier 1 and offset -40, so a stored 60 is shown as 60 * 1 - 40 = 20. A stored 0
// means -40 here, not zero.
static_assert(db_0052_ENGINE_INTERCOOLER_TEMP == 733);
static_assert(db_0082_AIR_START_PRESSURE == 768);
static_assert(db_0084_0517_NAV_WHEEL_BASED_VEHICLE_SPEED == 716);
static_assert(db_0091_ACCELERATOR_POSITION == 713);
static_assert(db_0092_TORQUE_USE_AT_RPM == 712);
static_assert(db_0094_FUEL_DELIVERY_PRESSURE == 695);
// Row 8 scales by 0.01, so a stored 7550 becomes 75.5.
static_assert(db_0096_FUEL_LEVEL_x100 == 696);
// Row 9 scales by 0.4, so a stored 250 becomes 100.
static_assert(db_0098_ENGINE_OIL_LEVEL == 734);
static_assert(db_0100_ENGINE_OIL_PRESSURE == 697);
static_assert(db_0102_BOOST_PRESSURE == 698);
static_assert(db_0103_TURBO_1_SPEED == 769);
static_assert(db_0105_INTAKE_MANIFOLD_1_TEMP == 715);
static_assert(db_0106_AIR_INLET_PRESSURE == 699);
static_assert(db_0107_AIR_FILTER_1_DIFF_PRESS == 764);
static_assert(db_0108_BARO_PRESSURE == 700);
static_assert(db_0109_COOLANT_PRESSURE == 694);
static_assert(db_0110_ENGINE_COOLANT_TEMP == 701);
static_assert(db_0111_COOLANT_LEVEL == 735);
// The entry is unsigned, so negative readings come only from the offset of -125: a stored 125 is
// shown as 0 and a stored 100 as -25.
static_assert(db_0114_NET_BATTERY_CURRENT == 725);
static_assert(db_0115_ALTERNATOR_CURRENT == 724);
static_assert(db_0123_CLUTCH_PRESSURE == 770);
static_assert(db_0127_TRANS_OIL_PRESSURE == 702);
static_assert(db_0157_INJ_METERING_RAIL_1_PRESSURE == 758);
static_assert(db_0161_INPUT_SHAFT_SPEED == 762);
static_assert(db_0164_INJECTION_CONTROL_PRESSURE == 779);
static_assert(db_0167_ALTERNATOR_POTENTIAL == 723);
static_assert(db_0168_0158_ELEC_BAT_POTENTIAL == 703);
static_assert(db_0172_AIR_INLET_TEMP == 738);
// Row 30 uses 1/32 with offset -273: a stored 9600 becomes 300 - 273 = 27. The coolant temperature
// in entry 701 reaches the same 27 from a stored 67, so raw values of two temperature entries must
// not be compared without scaling both.
static_assert(db_0173_EXHAUST_GAS_TEMP == 704);
static_assert(db_0174_FUEL_TEMP == 731);
static_assert(db_0175_ENG_OIL_TEMP_1 == 705);
static_assert(db_0176_TURBO_OIL_TEMP == 732);
static_assert(db_0177_TRANS_OIL_TEMP == 706);
static_assert(db_0182_TRIP_FUEL == 717);
static_assert(db_0183_FUEL_RATE == 707);
static_assert(db_0184_INSTANT_FUEL_ECON == 736);
static_assert(db_0185_AVG_FUEL_ECON == 737);
// Row 39 is the only one whose fifth field is not 0; it holds 10. Keep it when the row is copied
// or rebuilt.
static_assert(db_0190_ENGINE_RPM == 708);
static_assert(db_0191_OUTPUT_SHAFT_SPEED == 761);
static_assert(db_0244_TRIP_DISTANCE == 728);
static_assert(db_0245_TOTAL_VEHICLE_DISTANCE == 729);
// Row 43 scales by 0.05, so one hour is 20 counts and a stored 2000 becomes 100 hours.
static_assert(db_0247_TOTAL_ENGINE_HOURS == 709);
static_assert(db_0250_TOTAL_FUEL_USED == 710);
static_assert(db_0441_AUXILIARY_TEMP_1 == 714);
static_assert(db_0512_DRIVERS_DEMAND_PERCENT_TORQUE == 767);
static_assert(db_0513_ACTUAL_ENGINE_PERCENT_TORQUE == 766);
// Row 48 scales by 0.125, so a stored 12000 becomes 1500, while the engine speed in entry 708 is
// stored unscaled. Comparing the two entries needs this factor.
static_assert(db_0515_ENGINES_DESIRED_OPERATING_SPEED == 771);
static_assert(db_0523_CURRENT_GEAR == 727);
static_assert(db_0524_SELECTED_GEAR == 726);
static_assert(db_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED == 763);
static_assert(db_0975_EST_PERCENT_FAN_SPEED == 730);
static_assert(db_0988_TRIP_GROUP_1 == 772);
static_assert(db_1029_TRIP_AVERAGE_FUEL_RATE == 719);
static_assert(db_1036_TRIP_ENGINE_RUNNING_TIME == 718);
static_assert(db_1083_AUXILIARY_IO_CHANNEL_1 == 756);
static_assert(db_1136_ENGINE_ECU_TEMP == 773);
static_assert(db_1137_EXHAUST_GAS_PORT_1_TEMP == 774);
static_assert(db_1138_EXHAUST_GAS_PORT_2_TEMP == 775);
static_assert(db_1172_TURBO_1_COMPRESSOR_INLET_TEMP == 776);
static_assert(db_1239_FUEL_LEAKAGE_1 == 777);
static_assert(db_1240_FUEL_LEAKAGE_2 == 778);
static_assert(db_1349_INJ_METERING_RAIL_2_PRESSURE == 759);
static_assert(db_1387_AUXILIARY_PRESSURE_1 == 760);
static_assert(db_3549_OIL_PRESSURE_POST_FILTER == 792);
static_assert(db_3719_SOOT_PERCENT == 781);
static_assert(db_3720_ASH_PERCENT == 782);
static_assert(db_AT1T1I_SCR_TANK_TEMP_SPN65110 == 869);
static_assert(db_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718 == 845);
static_assert(db_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750 == 848);
static_assert(db_DPFC1_FILTER_STATUS_SPN3701 == 785);
static_assert(db_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504 == 846);
// For SPN 3704 to 3718 the entry number is the SPN in the name less 2873: 3704 gives 831 and 3718
// gives 845. The rows are ordered by name instead, which is why the numbers jump here.
static_assert(db_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704 == 831);
static_assert(db_DPFC1_INHIBIT_DUE_TO_EXHAUST_GAS_TEMP_SPN3711 == 838);
static_assert(db_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629 == 847);
static_assert(db_DPFC1_INHIBIT_DUE_TO_LOW_SPEED_SPN3717 == 844);
static_assert(db_DPFC1_INHIBIT_DUE_TO_NEUTRAL_SPN3708 == 835);
static_assert(db_DPFC1_INHIBIT_DUE_TO_NOT_WARMED_UP_SPN3716 == 843);
static_assert(db_DPFC1_INHIBIT_DUE_TO_PARKING_BREAK_SPN3710 == 837);
static_assert(db_DPFC1_INHIBIT_DUE_TO_PEDAL_OFF_IDLE_SPN3707 == 834);
static_assert(db_DPFC1_INHIBIT_DUE_TO_PERMANENT_LOCKOUT_SPN3715 == 842);
static_assert(db_DPFC1_INHIBIT_DUE_TO_PTO_SPN3706 == 833);
static_assert(db_DPFC1_INHIBIT_DUE_TO_SVR_BRAKE_SPN3705 == 832);
// SPN 3703 is outside that run: the rule would give 830, which belongs to SPN 3699. The entry
// number has to come from the enumeration, not from arithmetic on the SPN.
static_assert(db_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703 == 787);
static_assert(db_DPFC1_INHIBIT_DUE_TO_SYSTEM_FAULT_SPN3712 == 839);
static_assert(db_DPFC1_INHIBIT_DUE_TO_SYSTEM_TIMEOUT_SPN3713 == 840);
static_assert(db_DPFC1_INHIBIT_DUE_TO_TEMP_LOCKOUT_SPN3714 == 841);
static_assert(db_DPFC1_INHIBIT_DUE_TO_VEHICLE_SPEED_SPN3709 == 836);
static_assert(db_DPFC1_INHIBIT_STATUS_SPN3702 == 786);
static_assert(db_DPFC1_LAMP_COMMAND_SPN3697 == 784);
static_assert(db_DPFC1_PASSIVE_REGEN_STATUS_SPN3699 == 830);
static_assert(db_TIME_SINCE_EXHAUST_CLEANED_SPN_3721 == 783);
static_assert(EXHAUST_HIGH_TEMP_LAMP_SPN_3698 == 893);
static_assert(FORCED_REGEN_ACTIVE_SPN_4175 == 887);
// The sixteen service timers are the only rows below DBMAXITEMSNV (2748 / 4 = 687), so they alone
// are persisted settings. The position in the file follows the entry number: timer 1 sits at byte
// 542 * 4 = 2168. If one of these numbers moved, an existing file would load its value into a
// different setting.
static_assert(NV_SERVICE_TIMER_1_REMAINING == 542);
// Timer 10 follows timer 1 because the rows are sorted by name as text. The entries are spaced by
// 8 in timer order, so timer n is at 542 + 8 * (n - 1): timer 10 is 542 + 72 = 614 and timer 16 is
// 542 + 120 = 662.
static_assert(NV_SERVICE_TIMER_10_REMAINING == 614);
static_assert(NV_SERVICE_TIMER_11_REMAINING == 622);
static_assert(NV_SERVICE_TIMER_12_REMAINING == 630);
static_assert(NV_SERVICE_TIMER_13_REMAINING == 638);
static_assert(NV_SERVICE_TIMER_14_REMAINING == 646);
static_assert(NV_SERVICE_TIMER_15_REMAINING == 654);
static_assert(NV_SERVICE_TIMER_16_REMAINING == 662);
static_assert(NV_SERVICE_TIMER_2_REMAINING == 550);
static_assert(NV_SERVICE_TIMER_3_REMAINING == 558);
static_assert(NV_SERVICE_TIMER_4_REMAINING == 566);
static_assert(NV_SERVICE_TIMER_5_REMAINING == 574);
static_assert(NV_SERVICE_TIMER_6_REMAINING == 582);
static_assert(NV_SERVICE_TIMER_7_REMAINING == 590);
static_assert(NV_SERVICE_TIMER_8_REMAINING == 598);
static_assert(NV_SERVICE_TIMER_9_REMAINING == 606);
static_assert(REGEN_ACTIVE_SPN_3700 == 898);
// Row 112 scales by 0.1, so a stored 855 becomes 85.5.
static_assert(SCR_FUILD_LEVELx10 == 889);
static_assert(SCR_FUILD_LOW_LEVEL_LAMP_SPN_5245 == 890);
static_assert(SCR_INDUCMENT_SEVERITY_SPN_5246 == 891);
// The two percentages are not neighbours: 1028 and 1030. Code must not reach the second by adding
// one to the first.
static_assert(TRANS_1_PERCENT_x10 == 1028);
static_assert(TRANS_2_PERCENT_x10 == 1030);
static_assert(SWITCH_FLOAT1 == 960);
static_assert(SWITCH_FLOAT2 == 961);
// Entries 960 to 964 are listed out of order: after 960 and 961 come 964, 963 and 962. Check the
// name and not the position when editing these lines.
static_assert(STARTER_CRANK_SW == 964);
static_assert(SWITCH_LEVEL_58_AS == 963);
static_assert(SWITCH_LEVEL_15_MS == 962);
static_assert(ALARM_BUZZER == 951);
static_assert(AUTO_START_LED_STATUS == 946);
static_assert(ECU_PWR_STATUS == 950);
static_assert(STARTER_PWR_STATUS == 948);
// Up has the higher number, 959, and down the lower, 958. The words follow the same pattern with
// 116 and 115.
static_assert(BUTTON_RPM_UP == 959);
static_assert(BUTTON_RPM_DN == 958);
// Sender 3 comes first in the database, at 1042, followed by senders 1 and 2 at 1043 and 1044. An
// index computed as a base plus the sender number would read the wrong sender.
static_assert(RAW_SENDER_1_RESISTANCE_x10 == 1043);
static_assert(RAW_SENDER_2_RESISTANCE_x10 == 1044);
static_assert(RAW_SENDER_3_RESISTANCE_x10 == 1042);
// The outlet has the lower entry number, 801, and the inlet 802, while their words 248 and 249 run
// the other way round.
static_assert(db_DOC_INLET_GAS_TEMP_SPN_3242 == 802);
static_assert(db_DOC_OUTLET_GAS_TEMP_SPN_3250 == 801);
static_assert(db_0170_AMBIENT_AIR_TEMP == 739);
// From here the checks cover the word numbers, again in row order. They guard the last field of
// each row: if a word were inserted into or removed from the list without renumbering being
// noticed, an entry would be shown under another entry's text.
static_assert(pacAUTO_START_STATE_MACHINE == 86);
static_assert(pacdb_0051_THROTTLE_POSITION == 179);
static_assert(pacdb_0052_ENGINE_INTERCOOLER_TEMP == 180);
static_assert(pacdb_0082_AIR_START_PRESSURE == 181);
static_assert(pacdb_0084_0517_NAV_WHEEL_BASED_VEHICLE_SPEED == 182);
static_assert(pacdb_0091_ACCELERATOR_POSITION == 183);
static_assert(pacdb_0092_TORQUE_USE_AT_RPM == 184);
static_assert(pacdb_0094_FUEL_DELIVERY_PRESSURE == 185);
// This word's name is not simply the entry's name behind the prefix: the entry ends in LEVEL_x100,
// the word in LEVEL_PERCENT_X100. A row generated from the entry name alone would not compile
// here.
static_assert(pacdb_0096_FUEL_LEVEL_PERCENT_X100 == 186);
static_assert(pacdb_0098_ENGINE_OIL_LEVEL == 187);
static_assert(pacdb_0100_ENGINE_OIL_PRESSURE == 188);
static_assert(pacdb_0102_BOOST_PRESSURE == 189);
static_assert(pacdb_0103_TURBO_1_SPEED == 190);
static_assert(pacdb_0105_INTAKE_MANIFOLD_1_TEMP == 191);
static_assert(pacdb_0106_AIR_INLET_PRESSURE == 192);
static_assert(pacdb_0107_AIR_FILTER_1_DIFF_PRESS == 193);
static_assert(pacdb_0108_BARO_PRESSURE == 194);
static_assert(pacdb_0109_COOLANT_PRESSURE == 195);
static_assert(pacdb_0110_ENGINE_COOLANT_TEMP == 196);
static_assert(pacdb_0111_COOLANT_LEVEL == 197);
static_assert(pacdb_0114_NET_BATTERY_CURRENT == 198);
static_assert(pacdb_0115_ALTERNATOR_CURRENT == 199);
static_assert(pacdb_0123_CLUTCH_PRESSURE == 200);
static_assert(pacdb_0127_TRANS_OIL_PRESSURE == 201);
static_assert(pacdb_0157_INJ_METERING_RAIL_1_PRESSURE == 202);
static_assert(pacdb_0161_INPUT_SHAFT_SPEED == 203);
static_assert(pacdb_0164_INJECTION_CONTROL_PRESSURE == 204);
static_assert(pacdb_0167_ALTERNATOR_POTENTIAL == 205);
static_assert(pacdb_0168_0158_ELEC_BAT_POTENTIAL == 206);
// Word 207 is skipped because it belongs to the ambient air temperature, whose row is the last of
// the table. Up to the row before, the word is the row number plus 178 (row 28 has 206); from here
// it is the row number plus 179 (row 29 has 208).
static_assert(pacdb_0172_AIR_INLET_TEMP == 208);
static_assert(pacdb_0173_EXHAUST_GAS_TEMP == 209);
static_assert(pacdb_0174_FUEL_TEMP == 210);
static_assert(pacdb_0175_ENG_OIL_TEMP_1 == 211);
static_assert(pacdb_0176_TURBO_OIL_TEMP == 212);
static_assert(pacdb_0177_TRANS_OIL_TEMP == 213);
static_assert(pacdb_0182_TRIP_FUEL == 214);
static_assert(pacdb_0183_FUEL_RATE == 215);
static_assert(pacdb_0184_INSTANT_FUEL_ECON == 216);
static_assert(pacdb_0185_AVG_FUEL_ECON == 217);
static_assert(pacdb_0190_ENGINE_RPM == 218);
static_assert(pacdb_0191_OUTPUT_SHAFT_SPEED == 219);
static_assert(pacdb_0244_TRIP_DISTANCE == 220);
static_assert(pacdb_0245_TOTAL_VEHICLE_DISTANCE == 221);
static_assert(pacdb_0247_TOTAL_ENGINE_HOURS == 222);
static_assert(pacdb_0250_TOTAL_FUEL_USED == 223);
static_assert(pacdb_0441_AUXILIARY_TEMP_1 == 224);
static_assert(pacdb_0512_DRIVERS_DEMAND_PERCENT_TORQUE == 225);
static_assert(pacdb_0513_ACTUAL_ENGINE_PERCENT_TORQUE == 226);
static_assert(pacdb_0515_ENGINES_DESIRED_OPERATING_SPEED == 227);
static_assert(pacdb_0523_CURRENT_GEAR == 228);
static_assert(pacdb_0524_SELECTED_GEAR == 229);
static_assert(pacdb_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED == 230);
static_assert(pacdb_0975_EST_PERCENT_FAN_SPEED == 231);
static_assert(pacdb_0988_TRIP_GROUP_1 == 232);
static_assert(pacdb_1029_TRIP_AVERAGE_FUEL_RATE == 233);
static_assert(pacdb_1036_TRIP_ENGINE_RUNNING_TIME == 234);
static_assert(pacdb_1083_AUXILIARY_IO_CHANNEL_1 == 235);
static_assert(pacdb_1136_ENGINE_ECU_TEMP == 236);
static_assert(pacdb_1137_EXHAUST_GAS_PORT_1_TEMP == 237);
static_assert(pacdb_1138_EXHAUST_GAS_PORT_2_TEMP == 238);
static_assert(pacdb_1172_TURBO_1_COMPRESSOR_INLET_TEMP == 239);
static_assert(pacdb_1239_FUEL_LEAKAGE_1 == 240);
static_assert(pacdb_1240_FUEL_LEAKAGE_2 == 241);
static_assert(pacdb_1349_INJ_METERING_RAIL_2_PRESSURE == 242);
static_assert(pacdb_1387_AUXILIARY_PRESSURE_1 == 243);
static_assert(pacdb_3549_OIL_PRESSURE_POST_FILTER == 244);
static_assert(pacdb_3719_SOOT_PERCENT == 245);
static_assert(pacdb_3720_ASH_PERCENT == 246);
static_assert(pacdb_AT1T1I_SCR_TANK_TEMP_SPN65110 == 247);
// Words 248 and 249 are skipped for the same reason: they belong to the two DOC gas temperatures
// in rows 131 and 132. From here to row 92 the word is the row number plus 181, for example 69 +
// 181 = 250.
static_assert(pacdb_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718 == 250);
static_assert(pacdb_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750 == 251);
static_assert(pacdb_DPFC1_FILTER_STATUS_SPN3701 == 252);
static_assert(pacdb_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504 == 253);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704 == 254);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_EXHAUST_GAS_TEMP_SPN3711 == 255);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629 == 256);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_LOW_SPEED_SPN3717 == 257);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_NEUTRAL_SPN3708 == 258);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_NOT_WARMED_UP_SPN3716 == 259);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_PARKING_BREAK_SPN3710 == 260);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_PEDAL_OFF_IDLE_SPN3707 == 261);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_PERMANENT_LOCKOUT_SPN3715 == 262);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_PTO_SPN3706 == 263);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_SVR_BRAKE_SPN3705 == 264);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703 == 265);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_SYSTEM_FAULT_SPN3712 == 266);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_SYSTEM_TIMEOUT_SPN3713 == 267);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_TEMP_LOCKOUT_SPN3714 == 268);
static_assert(pacdb_DPFC1_INHIBIT_DUE_TO_VEHICLE_SPEED_SPN3709 == 269);
static_assert(pacdb_DPFC1_INHIBIT_STATUS_SPN3702 == 270);
static_assert(pacdb_DPFC1_LAMP_COMMAND_SPN3697 == 271);
static_assert(pacdb_DPFC1_PASSIVE_REGEN_STATUS_SPN3699 == 272);
static_assert(pacdb_TIME_SINCE_EXHAUST_CLEANED_SPN_3721 == 273);
// The unbroken run ends at 273. The rows from 93 on take their words from several separate places
// in the list, so no fixed distance between row and word holds from here to the end.
static_assert(pacEXHAUST_HIGH_TEMP_LAMP_SPN_3698 == 553);
static_assert(pacFORCED_REGEN_ACTIVE_SPN_4175 == 569);
// The words of the timers run in row order, unlike their entries: timer 10 has word 782 and timer
// 2 has word 789. Adding the timer number to word 781 would therefore pick another timer's text.
static_assert(pacNV_SERVICE_TIMER_1_REMAINING == 781);
static_assert(pacNV_SERVICE_TIMER_10_REMAINING == 782);
static_assert(pacNV_SERVICE_TIMER_11_REMAINING == 783);
static_assert(pacNV_SERVICE_TIMER_12_REMAINING == 784);
static_assert(pacNV_SERVICE_TIMER_13_REMAINING == 785);
static_assert(pacNV_SERVICE_TIMER_14_REMAINING == 786);
static_assert(pacNV_SERVICE_TIMER_15_REMAINING == 787);
static_assert(pacNV_SERVICE_TIMER_16_REMAINING == 788);
static_assert(pacNV_SERVICE_TIMER_2_REMAINING == 789);
static_assert(pacNV_SERVICE_TIMER_3_REMAINING == 790);
static_assert(pacNV_SERVICE_TIMER_4_REMAINING == 791);
static_assert(pacNV_SERVICE_TIMER_5_REMAINING == 792);
static_assert(pacNV_SERVICE_TIMER_6_REMAINING == 793);
static_assert(pacNV_SERVICE_TIMER_7_REMAINING == 794);
static_assert(pacNV_SERVICE_TIMER_8_REMAINING == 795);
static_assert(pacNV_SERVICE_TIMER_9_REMAINING == 796);
static_assert(pacREGEN_ACTIVE_SPN_3700 == 903);
static_assert(pacSCR_FUILD_LEVELx10 == 955);
static_assert(pacSCR_FUILD_LOW_LEVEL_LAMP_SPN_5245 == 956);
static_assert(pacSCR_INDUCMENT_SEVERITY_SPN_5246 == 957);
static_assert(pacTRANS_1_PERCENT_x10 == 1086);
static_assert(pacTRANS_2_PERCENT_x10 == 1087);
// For the two floating and the two level switches the word is the entry number plus 65: 960 gives
// 1025 and 963 gives 1028. STARTER_CRANK_SW, listed between them, breaks the pattern with entry
// 964 and word 1012.
static_assert(pacSWITCH_FLOAT1 == 1025);
static_assert(pacSWITCH_FLOAT2 == 1026);
static_assert(pacSTARTER_CRANK_SW == 1012);
static_assert(pacSWITCH_LEVEL_58_AS == 1028);
static_assert(pacSWITCH_LEVEL_15_MS == 1027);
static_assert(pacALARM_BUZZER == 38);
static_assert(pacAUTO_START_LED_STATUS == 85);
static_assert(pacECU_PWR_STATUS == 432);
static_assert(pacSTARTER_PWR_STATUS == 1013);
static_assert(pacBUTTON_RPM_UP == 116);
static_assert(pacBUTTON_RPM_DN == 115);
// The words are in sender order, 896 to 898, although the entries are not; a fixed distance
// between entry and word would fail for sender 3.
static_assert(pacRAW_SENDER_1_RESISTANCE_x10 == 896);
static_assert(pacRAW_SENDER_2_RESISTANCE_x10 == 897);
static_assert(pacRAW_SENDER_3_RESISTANCE_x10 == 898);
static_assert(pacdb_DOC_INLET_GAS_TEMP_SPN_3242 == 248);
static_assert(pacdb_DOC_OUTLET_GAS_TEMP_SPN_3250 == 249);
// Fills the gap left at 207 between the battery potential and the air inlet temperature.
static_assert(pacdb_0170_AMBIENT_AIR_TEMP == 207);
// No row of the table uses this word; it is the one in stDBInfoEmpty.
static_assert(pacBlank == 112);

namespace {

// Evaluated by the compiler through the assertion below, so it costs nothing at run time. It
// returns at the first row of another type.
constexpr bool rowsAreU32()
{
    for (const DB_INFO& row : astDBInfo) {
        if (row.dbType != DBTYPE_U32) {
            return false;
        }
    }
    return true;
}
// A row added as DBTYPE_FLOAT stops the build here. Anyone who needs one has to relax this check
// first; the scaled fetch chooses its read function by the row's type.
static_assert(rowsAreU32(), "every display row describes an unsigned entry");

// Walks the table from the start and returns the first match, so a second row for the same entry
// would never be found. The pointer refers to the constant table itself and stays valid for the
// whole run; nullptr means the entry has no display row, which is normal for many database
// entries.
const DB_INFO* findRow(DBINDEX edbIndex)
{
    for (const DB_INFO& row : astDBInfo) {
        if (row.edbIndex == edbIndex) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

// Reads only the constant table and never the database, so TRUE says that a row exists, not that
// the entry holds a valid value. When no row is found the output is left as it was, unlike in the
// scaled fetch. A null output turns the call into a plain test for a row.
BOOL DBINFO_bFetchInfo(DBINDEX edbIndex, DB_INFO* ptrDBInfo)
{
    const DB_INFO* row = findRow(edbIndex);
    if (row == nullptr) {
        return FALSE;
    }
    if (ptrDBInfo != nullptr) {
        *ptrDBInfo = *row;
    }
    return TRUE;
}

// Fills the description first and the value second, so a caller can still show the word of an
// entry whose value has lapsed: the result is then FALSE, but the description is complete and
// *fValue is unchanged. The product passes through a volatile float, which keeps the compiler from
// merging multiplication and addition into one operation with a single rounding. For entry 701 a
// stored 130 gives 130 * 1 - 40 = 90.
BOOL DBINFO_bFetchInfo_ScaledDBValue(DBINDEX edbIndex, DB_INFO* ptrDBInfo, float* fValue)
{
    // The description is mandatory here: without it the call ends before any lookup, even when a
    // value was asked for.
    if (ptrDBInfo == nullptr) {
        return FALSE;
    }
    *ptrDBInfo = stDBInfoEmpty;
    const DB_INFO* row = findRow(edbIndex);
    // The output already holds the empty row at this point, so a caller that ignores the result
    // shows the blank word instead of data left from an earlier call.
    if (row == nullptr) {
        return FALSE;
    }
    *ptrDBInfo = *row;
    // Without a value pointer only the description is wanted, and the validity of the entry is not
    // examined.
    if (fValue == nullptr) {
        return TRUE;
    }

    float raw = 0.0f;
    switch (row->dbType) {
    case DBTYPE_U32: {
        U32 u32Raw = 0;
        // FALSE covers an entry that was never written as well as one whose time-to-live has run
        // out.
        if (!H_DATABASE_bFetchU32(edbIndex, &u32Raw)) {
            return FALSE;
        }
        // A float holds whole numbers exactly only up to 16777216; a stored 16777217 is already
        // rounded to 16777216 here.
        raw = static_cast<float>(u32Raw);
        break;
    }
    case DBTYPE_FLOAT:
        if (!H_DATABASE_bFetchFloat(edbIndex, &raw)) {
            return FALSE;
        }
        break;
    default:
        return FALSE;
    }
    // Single precision: the product first, then the sum.
    const volatile float product = raw * row->fDataMultiplier;
    *fValue = product + row->fDataOffset;
    return TRUE;
}

// Assigns each setting its check. The two limits share a check that also re-examines the speeds
// depending on them; the five speeds share one that looks only at the setting itself. A new speed
// has to be added here and to aeSpeeds below, otherwise it is either not checked when edited or
// not adjusted when a limit moves.
const stVERIFICATION astVERIFICAITON_TABLE[VERIFICATION_ROW_COUNT] = {
    { NV_RPM_MIN, h_param_verification_bMinMaxRPM },
    { NV_RPM_MAX, h_param_verification_bMinMaxRPM },
    { NV_RPM_IDLE, h_param_verification_bRPM },
    { NV_RPM_INTERMEDIATE, h_param_verification_bRPM },
    { NV_RPM_RUN, h_param_verification_bRPM },
    { NV_COOLDOWN_RPM, h_param_verification_bRPM },
    { NV_DPF_COOLDOWN_RPM, h_param_verification_bRPM },
};

// Meant to follow a write to the setting, as the checks read the stored value and take no new one
// as argument. TRUE tells the caller that a check wrote a correction and that the value should be
// fetched again. FALSE does not separate a setting that was already in range from one that has no
// row.
BOOL h_param_verification_bVerifyNVEntry(DBINDEX eDBIndex)
{
    for (const stVERIFICATION& row : astVERIFICAITON_TABLE) {
        if (row.eDBIndex == eDBIndex) {
            return row.pVerificationFunction(eDBIndex);
        }
    }
    return FALSE;
}

namespace {
// The same value as DB_TTL_FOREVER: a corrected setting must not lapse after some seconds.
constexpr U8 VERIFY_TTL = 255;
}

// Clamps one speed to the stored limits. With limits 800 and 2200, a setting of 2500 is written
// back as 2200, one of 600 as 800, and one of 800 or 2200 stays, since the limits themselves are
// allowed.
BOOL h_param_verification_bRPM(DBINDEX eDBIndex)
{
    U32 u32Min = 0;
    U32 u32Max = 0;
    U32 u32Setting = 0;
    // All three values must be valid. With a limit missing there is nothing to clamp against, so
    // the setting stays untouched and the result is FALSE.
    if (!H_DATABASE_bFetchU32(NV_RPM_MIN, &u32Min) || !H_DATABASE_bFetchU32(NV_RPM_MAX, &u32Max)
        || !H_DATABASE_bFetchU32(eDBIndex, &u32Setting)) {
        return FALSE;
    }

    BOOL bChanged = FALSE;
    if (u32Setting < u32Min) {
        H_DATABASE_vUpdateU32(eDBIndex, u32Min, NORMAL_PRIORITY, VERIFY_TTL);
        bChanged = TRUE;
    }
    // Tests the value fetched at the start, not the one just written. With ordered limits at most
    // one of the two tests holds; with a minimum of 1800 above a maximum of 1500, a setting of
    // 1600 passes both and the maximum is written last.
    if (u32Setting > u32Max) {
        H_DATABASE_vUpdateU32(eDBIndex, u32Max, NORMAL_PRIORITY, VERIFY_TTL);
        bChanged = TRUE;
    }
    // The update function returns nothing, so TRUE means that a correction was requested; the
    // database may still refuse it when the entry holds a higher priority.
    return bChanged;
}

// Works in two steps whose order matters: first the limits are brought into order, then every
// dependent speed is clamped. The speed check fetches the limits again from the database, so it
// sees a limit corrected in the first step.
BOOL h_param_verification_bMinMaxRPM(DBINDEX eDBIndex)
{
    BOOL bChanged = FALSE;
    U32 u32Min = 0;
    U32 u32Max = 0;
    const BOOL bMinValid = H_DATABASE_bFetchU32(NV_RPM_MIN, &u32Min);
    const BOOL bMaxValid = H_DATABASE_bFetchU32(NV_RPM_MAX, &u32Max);
    // Equal limits are accepted. If either limit is invalid the comparison is skipped, and the
    // speed checks below then change nothing either.
    if (bMinValid && bMaxValid && u32Max < u32Min) {
        // The limit named by the caller gives way and the other one stays. With a minimum of 1000
        // and a maximum of 900, checking NV_RPM_MAX raises the maximum to 1000, while checking
        // NV_RPM_MIN lowers the minimum to 900. For any other index neither limit is changed.
        if (eDBIndex == NV_RPM_MAX) {
            H_DATABASE_vUpdateU32(NV_RPM_MAX, u32Min, NORMAL_PRIORITY, VERIFY_TTL);
            bChanged = TRUE;
        } else if (eDBIndex == NV_RPM_MIN) {
            H_DATABASE_vUpdateU32(NV_RPM_MIN, u32Max, NORMAL_PRIORITY, VERIFY_TTL);
            bChanged = TRUE;
        }
    }

    // The same five settings that the verification table assigns to h_param_verification_bRPM.
    static constexpr DBINDEX aeSpeeds[] = {
        NV_RPM_IDLE, NV_RPM_INTERMEDIATE, NV_RPM_RUN, NV_COOLDOWN_RPM, NV_DPF_COOLDOWN_RPM,
    };
    for (DBINDEX eSpeed : aeSpeeds) {
        // The check is called for each speed and its result collected afterwards. Joining the
        // calls with a short-circuit "or" would stop after the first correction and leave the
        // remaining speeds outside the new limits.
        if (h_param_verification_bRPM(eSpeed)) {
            bChanged = TRUE;
        }
    }
    return bChanged;
}
