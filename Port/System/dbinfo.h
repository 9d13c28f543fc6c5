// Display information of database entries (engineering scaling, rounding,
// decimals, unit class and name word) and the verification of the
// engine-speed settings after a menu edit.
#pragma once

#include "Platforms/K10/platform_types.h"
#include "Port/System/dbindex.h"

#if __has_include("app/language.h")
#include "app/language.h"
#else
// The word table is not linked into this build yet: the words the display
// information names, with their identifiers in the word table.
typedef enum {
    pacALARM_BUZZER = 38,
    pacAUTO_START_LED_STATUS = 85,
    pacAUTO_START_STATE_MACHINE = 86,
    pacBlank = 112,
    pacBUTTON_RPM_DN = 115,
    pacBUTTON_RPM_UP = 116,
    pacdb_0051_THROTTLE_POSITION = 179,
    pacdb_0052_ENGINE_INTERCOOLER_TEMP = 180,
    pacdb_0082_AIR_START_PRESSURE = 181,
    pacdb_0084_0517_NAV_WHEEL_BASED_VEHICLE_SPEED = 182,
    pacdb_0091_ACCELERATOR_POSITION = 183,
    pacdb_0092_TORQUE_USE_AT_RPM = 184,
    pacdb_0094_FUEL_DELIVERY_PRESSURE = 185,
    pacdb_0096_FUEL_LEVEL_PERCENT_X100 = 186,
    pacdb_0098_ENGINE_OIL_LEVEL = 187,
    pacdb_0100_ENGINE_OIL_PRESSURE = 188,
    pacdb_0102_BOOST_PRESSURE = 189,
    pacdb_0103_TURBO_1_SPEED = 190,
    pacdb_0105_INTAKE_MANIFOLD_1_TEMP = 191,
    pacdb_0106_AIR_INLET_PRESSURE = 192,
    pacdb_0107_AIR_FILTER_1_DIFF_PRESS = 193,
    pacdb_0108_BARO_PRESSURE = 194,
    pacdb_0109_COOLANT_PRESSURE = 195,
    pacdb_0110_ENGINE_COOLANT_TEMP = 196,
    pacdb_0111_COOLANT_LEVEL = 197,
    pacdb_0114_NET_BATTERY_CURRENT = 198,
    pacdb_0115_ALTERNATOR_CURRENT = 199,
    pacdb_0123_CLUTCH_PRESSURE = 200,
    pacdb_0127_TRANS_OIL_PRESSURE = 201,
    pacdb_0157_INJ_METERING_RAIL_1_PRESSURE = 202,
    pacdb_0161_INPUT_SHAFT_SPEED = 203,
    pacdb_0164_INJECTION_CONTROL_PRESSURE = 204,
    pacdb_0167_ALTERNATOR_POTENTIAL = 205,
    pacdb_0168_0158_ELEC_BAT_POTENTIAL = 206,
    pacdb_0170_AMBIENT_AIR_TEMP = 207,
    pacdb_0172_AIR_INLET_TEMP = 208,
    pacdb_0173_EXHAUST_GAS_TEMP = 209,
    pacdb_0174_FUEL_TEMP = 210,
    pacdb_0175_ENG_OIL_TEMP_1 = 211,
    pacdb_0176_TURBO_OIL_TEMP = 212,
    pacdb_0177_TRANS_OIL_TEMP = 213,
    pacdb_0182_TRIP_FUEL = 214,
    pacdb_0183_FUEL_RATE = 215,
    pacdb_0184_INSTANT_FUEL_ECON = 216,
    pacdb_0185_AVG_FUEL_ECON = 217,
    pacdb_0190_ENGINE_RPM = 218,
    pacdb_0191_OUTPUT_SHAFT_SPEED = 219,
    pacdb_0244_TRIP_DISTANCE = 220,
    pacdb_0245_TOTAL_VEHICLE_DISTANCE = 221,
    pacdb_0247_TOTAL_ENGINE_HOURS = 222,
    pacdb_0250_TOTAL_FUEL_USED = 223,
    pacdb_0441_AUXILIARY_TEMP_1 = 224,
    pacdb_0512_DRIVERS_DEMAND_PERCENT_TORQUE = 225,
    pacdb_0513_ACTUAL_ENGINE_PERCENT_TORQUE = 226,
    pacdb_0515_ENGINES_DESIRED_OPERATING_SPEED = 227,
    pacdb_0523_CURRENT_GEAR = 228,
    pacdb_0524_SELECTED_GEAR = 229,
    pacdb_0573_TORQUE_CONVERTER_LOCKUP_ENGAGED = 230,
    pacdb_0975_EST_PERCENT_FAN_SPEED = 231,
    pacdb_0988_TRIP_GROUP_1 = 232,
    pacdb_1029_TRIP_AVERAGE_FUEL_RATE = 233,
    pacdb_1036_TRIP_ENGINE_RUNNING_TIME = 234,
    pacdb_1083_AUXILIARY_IO_CHANNEL_1 = 235,
    pacdb_1136_ENGINE_ECU_TEMP = 236,
    pacdb_1137_EXHAUST_GAS_PORT_1_TEMP = 237,
    pacdb_1138_EXHAUST_GAS_PORT_2_TEMP = 238,
    pacdb_1172_TURBO_1_COMPRESSOR_INLET_TEMP = 239,
    pacdb_1239_FUEL_LEAKAGE_1 = 240,
    pacdb_1240_FUEL_LEAKAGE_2 = 241,
    pacdb_1349_INJ_METERING_RAIL_2_PRESSURE = 242,
    pacdb_1387_AUXILIARY_PRESSURE_1 = 243,
    pacdb_3549_OIL_PRESSURE_POST_FILTER = 244,
    pacdb_3719_SOOT_PERCENT = 245,
    pacdb_3720_ASH_PERCENT = 246,
    pacdb_AT1T1I_SCR_TANK_TEMP_SPN65110 = 247,
    pacdb_DOC_INLET_GAS_TEMP_SPN_3242 = 248,
    pacdb_DOC_OUTLET_GAS_TEMP_SPN_3250 = 249,
    pacdb_DPFC1_ACTIVE_REGEN_INITIATION_CONFIG_SPN3718 = 250,
    pacdb_DPFC1_CONDITIONS_NOT_MET_FOR_ACTIVE_REGEN_SPN3750 = 251,
    pacdb_DPFC1_FILTER_STATUS_SPN3701 = 252,
    pacdb_DPFC1_HYDROCARBON_DOSER_PURGING_EN_SPN5504 = 253,
    pacdb_DPFC1_INHIBIT_DUE_TO_CLUTCH_SPN3704 = 254,
    pacdb_DPFC1_INHIBIT_DUE_TO_EXHAUST_GAS_TEMP_SPN3711 = 255,
    pacdb_DPFC1_INHIBIT_DUE_TO_LOW_EXHAUST_GAS_PRESS_SPN5629 = 256,
    pacdb_DPFC1_INHIBIT_DUE_TO_LOW_SPEED_SPN3717 = 257,
    pacdb_DPFC1_INHIBIT_DUE_TO_NEUTRAL_SPN3708 = 258,
    pacdb_DPFC1_INHIBIT_DUE_TO_NOT_WARMED_UP_SPN3716 = 259,
    pacdb_DPFC1_INHIBIT_DUE_TO_PARKING_BREAK_SPN3710 = 260,
    pacdb_DPFC1_INHIBIT_DUE_TO_PEDAL_OFF_IDLE_SPN3707 = 261,
    pacdb_DPFC1_INHIBIT_DUE_TO_PERMANENT_LOCKOUT_SPN3715 = 262,
    pacdb_DPFC1_INHIBIT_DUE_TO_PTO_SPN3706 = 263,
    pacdb_DPFC1_INHIBIT_DUE_TO_SVR_BRAKE_SPN3705 = 264,
    pacdb_DPFC1_INHIBIT_DUE_TO_SWITCH_SPN3703 = 265,
    pacdb_DPFC1_INHIBIT_DUE_TO_SYSTEM_FAULT_SPN3712 = 266,
    pacdb_DPFC1_INHIBIT_DUE_TO_SYSTEM_TIMEOUT_SPN3713 = 267,
    pacdb_DPFC1_INHIBIT_DUE_TO_TEMP_LOCKOUT_SPN3714 = 268,
    pacdb_DPFC1_INHIBIT_DUE_TO_VEHICLE_SPEED_SPN3709 = 269,
    pacdb_DPFC1_INHIBIT_STATUS_SPN3702 = 270,
    pacdb_DPFC1_LAMP_COMMAND_SPN3697 = 271,
    pacdb_DPFC1_PASSIVE_REGEN_STATUS_SPN3699 = 272,
    pacdb_TIME_SINCE_EXHAUST_CLEANED_SPN_3721 = 273,
    pacECU_PWR_STATUS = 432,
    pacEXHAUST_HIGH_TEMP_LAMP_SPN_3698 = 553,
    pacFORCED_REGEN_ACTIVE_SPN_4175 = 569,
    pacNV_SERVICE_TIMER_1_REMAINING = 781,
    pacNV_SERVICE_TIMER_10_REMAINING = 782,
    pacNV_SERVICE_TIMER_11_REMAINING = 783,
    pacNV_SERVICE_TIMER_12_REMAINING = 784,
    pacNV_SERVICE_TIMER_13_REMAINING = 785,
    pacNV_SERVICE_TIMER_14_REMAINING = 786,
    pacNV_SERVICE_TIMER_15_REMAINING = 787,
    pacNV_SERVICE_TIMER_16_REMAINING = 788,
    pacNV_SERVICE_TIMER_2_REMAINING = 789,
    pacNV_SERVICE_TIMER_3_REMAINING = 790,
    pacNV_SERVICE_TIMER_4_REMAINING = 791,
    pacNV_SERVICE_TIMER_5_REMAINING = 792,
    pacNV_SERVICE_TIMER_6_REMAINING = 793,
    pacNV_SERVICE_TIMER_7_REMAINING = 794,
    pacNV_SERVICE_TIMER_8_REMAINING = 795,
    pacNV_SERVICE_TIMER_9_REMAINING = 796,
    pacRAW_SENDER_1_RESISTANCE_x10 = 896,
    pacRAW_SENDER_2_RESISTANCE_x10 = 897,
    pacRAW_SENDER_3_RESISTANCE_x10 = 898,
    pacREGEN_ACTIVE_SPN_3700 = 903,
    pacSCR_FUILD_LEVELx10 = 955,
    pacSCR_FUILD_LOW_LEVEL_LAMP_SPN_5245 = 956,
    pacSCR_INDUCMENT_SEVERITY_SPN_5246 = 957,
    pacSTARTER_CRANK_SW = 1012,
    pacSTARTER_PWR_STATUS = 1013,
    pacSWITCH_FLOAT1 = 1025,
    pacSWITCH_FLOAT2 = 1026,
    pacSWITCH_LEVEL_15_MS = 1027,
    pacSWITCH_LEVEL_58_AS = 1028,
    pacTRANS_1_PERCENT_x10 = 1086,
    pacTRANS_2_PERCENT_x10 = 1087,
    w_pac_END = 1270,
} WORD_LIST;
#endif

// What an entry holds.
typedef enum {
    DBTYPE_FLOAT = 0, // the entry holds a float
    DBTYPE_U32 = 1,   // the entry holds an unsigned integer
    DBTYPE_MAX = 2,   // marks the empty row
} DBType;

// One row of display information: shown value = raw value x multiplier + offset.
typedef struct {
    DBINDEX edbIndex;
    DBType dbType;
    float fDataMultiplier;
    float fDataOffset;
    U16 u16RoundingValue; // 0 = no rounding
    U8 u8DecimalPlaces;
    U16 u16UnitType;      // unit code or unit class; 255 = no unit
    WORD_LIST eEntryName;
} DB_INFO;

inline constexpr U16 DBINFO_ROW_COUNT = 134;

// The display information rows, searched in order.
extern const DB_INFO astDBInfo[DBINFO_ROW_COUNT];

// The row handed out for an entry without display information.
extern const DB_INFO stDBInfoEmpty;

// Copies the first row of the entry into *ptrDBInfo (when not null) and
// returns TRUE; FALSE, *ptrDBInfo untouched, when the entry has no row.
BOOL DBINFO_bFetchInfo(DBINDEX edbIndex, DB_INFO* ptrDBInfo);

// Fills *ptrDBInfo with the empty row, then with the entry's row if it has
// one (FALSE otherwise). With fValue null returns TRUE; else fetches the
// entry and, when it is valid, stores raw x multiplier + offset into *fValue
// and returns TRUE; a lapsed entry (or a row of another type) gives FALSE
// with *fValue unchanged. ptrDBInfo must not be null.
BOOL DBINFO_bFetchInfo_ScaledDBValue(DBINDEX edbIndex, DB_INFO* ptrDBInfo, float* fValue);

// One row of the verification table.
typedef struct {
    DBINDEX eDBIndex;
    BOOL (*pVerificationFunction)(DBINDEX eDBIndex); // TRUE when it changed a value
} stVERIFICATION;

inline constexpr U16 VERIFICATION_ROW_COUNT = 7;

extern const stVERIFICATION astVERIFICAITON_TABLE[VERIFICATION_ROW_COUNT];

// Runs the verification of the entry, if it has one; FALSE otherwise.
BOOL h_param_verification_bVerifyNVEntry(DBINDEX eDBIndex);

// Clamps one speed setting into [NV_RPM_MIN, NV_RPM_MAX]; TRUE when it wrote.
BOOL h_param_verification_bRPM(DBINDEX eDBIndex);

// After an edit of NV_RPM_MIN or NV_RPM_MAX: undoes a crossed pair by setting
// the edited limit to its partner's value, then clamps the five speed
// settings. TRUE when anything changed.
BOOL h_param_verification_bMinMaxRPM(DBINDEX eDBIndex);
