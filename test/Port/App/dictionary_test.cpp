// The dictionary of setpoint numbers: its rows, the look-ups and the
// export of setting lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Port/App/dictionary.h"
#include "Port/System/database.h"
#include "support/db_entries.h"

namespace {

// One stretch of the table in which setpoint and entry numbers rise together. Both ends are
// inclusive, so the run 7..18 to 17..28 stands for 12 rows. A new run starts wherever either
// number jumps.
struct SetpointRun {
    U16 firstSetpoint, lastSetpoint;
    U16 firstEntry, lastEntry;
    // Only the ends of a run carry a name, and it is the name of the entry. Rows that show a
    // different name are translated by expectedName.
    const char* firstName;
    const char* lastName;
};

// Setpoint a+k maps to entry c+k within each run.
const SetpointRun kRuns[] = {
    { 1, 2, 15, 16, "NV_VERSION_MAJOR", "NV_VERSION_MINOR" },
    { 3, 6, 29, 32, "NV_TSC1_ADDRESS", "NV_INTERLOCK_ADDRESS" },
    { 7, 18, 17, 28, "NV_RPM_MIN", "NV_RPM_AUTOREPEAT_RATE" },
    { 23, 62, 33, 72, "NV_THROTTLE_SWITCH_SAFETY", "NV_YANMAR_GOV_CONTROL_MODE" },
    { 64, 65, 73, 74, "NV_CAN_TERM_ENG_BUS", "NV_ADC_FILTER_x1024" },
    { 66, 69, 83, 86, "NV_TRANS_1_20mA_Point", "NV_TRANS_2_4mA_Point" },
    { 70, 73, 115, 118, "NV_TRANS_ENABLE_SETPOINT", "NV_TRANS_MAINTAIN_INPUT" },
    { 73, 73, 118, 118, "NV_TRANS_MAINTAIN_INPUT", "NV_TRANS_MAINTAIN_INPUT" },
    { 74, 76, 127, 129, "NV_LED_BRIGHTNESS", "NV_MIN_START_ON_TIME" },
    { 77, 77, 126, 126, "NV_ROTARY_CANTERMINATOR", "NV_ROTARY_CANTERMINATOR" },
    { 78, 394, 130, 446, "NV_TRANS_1_f_4mA_VALUE", "NV_COOLANT_SACLING_INFO" },
    { 395, 401, 469, 475, "NV_ENGINE_RUN_TIME_SECONDS", "NV_TASK_WATER_MARK_CELLULAR" },
    { 403, 403, 476, 476, "NV_GUAGE_PAGE1_UPPERLEFT", "NV_GUAGE_PAGE1_UPPERLEFT" },
    { 405, 406, 477, 478, "NV_GUAGE_PAGE1_UPPERRIGHT", "NV_GUAGE_PAGE1_LOWERLEFT" },
    { 408, 409, 479, 480, "NV_GUAGE_PAGE1_LOWERRIGHT", "NV_GUAGE_PAGE2_UPPERLEFT" },
    { 411, 412, 481, 482, "NV_GUAGE_PAGE2_UPPERRIGHT", "NV_GUAGE_PAGE2_LOWERLEFT" },
    { 414, 415, 483, 484, "NV_GUAGE_PAGE2_LOWERRIGHT", "NV_GUAGE_PAGE3_UPPERLEFT" },
    { 417, 418, 485, 486, "NV_GUAGE_PAGE3_UPPERRIGHT", "NV_GUAGE_PAGE3_LOWERLEFT" },
    { 420, 421, 487, 488, "NV_GUAGE_PAGE3_LOWERRIGHT", "NV_GUAGE_PAGE4_UPPERLEFT" },
    { 423, 424, 489, 490, "NV_GUAGE_PAGE4_UPPERRIGHT", "NV_GUAGE_PAGE4_LOWERLEFT" },
    { 426, 451, 491, 516, "NV_GUAGE_PAGE4_LOWERRIGHT", "NV_DISPLAY_UNITS_FLOW_RATE" },
    { 455, 609, 517, 671, "NV_BUZZER_STATE", "NV_MODBUS_PARITY_SETTING" },
    { 610, 612, 674, 676, "NV_SENDER_1_ASSIGNMENT", "NV_SENDER_3_ASSIGNMENT" },
    { 613, 615, 80, 82, "NV_PREHEAT_DURATION", "NV_PREHEAT_WHILE_CRANKING" },
    { 616, 617, 75, 76, "NV_LEAK_DETECTION_TRANSDUCER_1", "NV_LEAK_DETECTION_TRANSDUCER_2" },
    { 618, 619, 78, 79, "NV_PUMP_PRIMED_TRANSDUCER", "NV_PUMP_PRIMED_TRANSDUCER_PERCENT" },
    { 620, 620, 672, 672, "NV_MODBUS_TERMINATION_RESISTOR", "NV_MODBUS_TERMINATION_RESISTOR" },
    { 621, 621, 7, 7, "NV_LAST_FULL_CONFIG_SOURCE", "NV_LAST_FULL_CONFIG_SOURCE" },
    { 622, 622, 677, 677, "NV_DPF_STATUS_FAULTS_ENABLED", "NV_DPF_STATUS_FAULTS_ENABLED" },
    { 623, 626, 679, 682, "NV_DPF_STATUS_WARNING_SECONDS", "NV_AS_MAX_CYCLES_SCHEDULER_ALLOWED_TIMES" },
    { 628, 631, 683, 686, "NV_DPF_COOLDOWN_STATE_ENABLED", "NV_TRANS_SLEEP_SAMPLE_DELAY" },
    { 1000, 1000, 708, 708, "db_0190_ENGINE_RPM", "db_0190_ENGINE_RPM" },
    { 1001, 1002, 887, 888, "FORCED_REGEN_ACTIVE_SPN_4175", "fREQUESTED_RPM" },
    { 1003, 1003, 701, 701, "db_0110_ENGINE_COOLANT_TEMP", "db_0110_ENGINE_COOLANT_TEMP" },
    { 1004, 1004, 697, 697, "db_0100_ENGINE_OIL_PRESSURE", "db_0100_ENGINE_OIL_PRESSURE" },
    { 1005, 1005, 703, 703, "db_0168_0158_ELEC_BAT_POTENTIAL", "db_0168_0158_ELEC_BAT_POTENTIAL" },
    { 1006, 1007, 781, 782, "db_3719_SOOT_PERCENT", "db_3720_ASH_PERCENT" },
    { 1008, 1012, 893, 897, "EXHAUST_HIGH_TEMP_LAMP_SPN_3698", "ECU_ENG_PROTECT_APPROACH_SHUTDOWN" },
    { 1013, 1013, 709, 709, "db_0247_TOTAL_ENGINE_HOURS", "db_0247_TOTAL_ENGINE_HOURS" },
    { 1015, 1015, 898, 898, "REGEN_ACTIVE_SPN_3700", "REGEN_ACTIVE_SPN_3700" },
    { 1017, 1017, 899, 899, "TIME_SNICE_LAST_REGEN_s", "TIME_SNICE_LAST_REGEN_s" },
    { 1018, 1018, 1177, 1177, "OVERRIDE_REQUESTED_SPEED", "OVERRIDE_REQUESTED_SPEED" },
    { 1019, 1021, 900, 902, "YM_REGEN_MODE_STATUS", "YM_REGEN_COMPLETE_PERCENT" },
    { 1022, 1023, 904, 905, "YM_I_O_STATUS_INTERLOCK_SW", "YM_I_O_STATUS_IGN_SW" },
    { 1024, 1024, 908, 908, "YM_REGEN_STATE", "YM_REGEN_STATE" },
    { 1025, 1032, 915, 922, "CONFIG_ACTIVE", "FILTERED_ALT_INPUT_SPEED_HZ" },
    { 1034, 1050, 924, 940, "FILTERED_TACH_RPM", "RTC_CURRENT_UTC_EPOCH" },
    { 1052, 1052, 941, 941, "RTC_CURRENT_LOCAL_EPOCH", "RTC_CURRENT_LOCAL_EPOCH" },
    { 1054, 1065, 942, 953, "DM_FAULT_ACTIVE", "PREHEAT_OUTPUT" },
    { 1067, 1076, 955, 964, "SWITCH_FORCE", "STARTER_CRANK_SW" },
    { 1077, 1082, 967, 972, "SWITCH_PREHEAT_IO", "SWITCH_FUEL" },
    { 1083, 1084, 965, 966, "SWITCH_AUX1", "SWITCH_AUX2" },
    { 1085, 1090, 973, 978, "SWITCH_AUXIN10", "SWITCH_AUXIN8" },
    { 1091, 1091, 696, 696, "db_0096_FUEL_LEVEL_x100", "db_0096_FUEL_LEVEL_x100" },
    { 1092, 1151, 979, 1038, "RAW_ADC_CH0", "TRANS_6_PERCENT_x10" },
    { 1152, 1153, 1040, 1041, "TRANS_V_VOLTAGE_mV", "TRANS_V_PERCENT_x10" },
    { 1154, 1212, 1046, 1104, "SENDER_OIL_RESISTANCE", "LOW_FUEL_FAULT" },
    { 1217, 1220, 1105, 1108, "HB_OUTPUT_1", "HS_OUTPUT_4" },
    { 1221, 1224, 1115, 1118, "fREQUESTED_ENGINE_TSC1", "VISUAL_ALARM_OUTPUT" },
    { 1225, 1225, 868, 868, "db_SCRSC_SYSTEM_CLEANING_FORCED_STATUS_SPN6934", "db_SCRSC_SYSTEM_CLEANING_FORCED_STATUS_SPN6934" },
    { 1226, 1226, 1119, 1119, "FAULTY_AS_THROTTLE_TRANSDUCER", "FAULTY_AS_THROTTLE_TRANSDUCER" },
    { 1227, 1227, 766, 766, "db_0513_ACTUAL_ENGINE_PERCENT_TORQUE", "db_0513_ACTUAL_ENGINE_PERCENT_TORQUE" },
    { 1228, 1228, 764, 764, "db_0107_AIR_FILTER_1_DIFF_PRESS", "db_0107_AIR_FILTER_1_DIFF_PRESS" },
    { 1229, 1229, 699, 699, "db_0106_AIR_INLET_PRESSURE", "db_0106_AIR_INLET_PRESSURE" },
    { 1230, 1230, 738, 738, "db_0172_AIR_INLET_TEMP", "db_0172_AIR_INLET_TEMP" },
    { 1231, 1231, 724, 724, "db_0115_ALTERNATOR_CURRENT", "db_0115_ALTERNATOR_CURRENT" },
    { 1232, 1232, 723, 723, "db_0167_ALTERNATOR_POTENTIAL", "db_0167_ALTERNATOR_POTENTIAL" },
    { 1235, 1235, 700, 700, "db_0108_BARO_PRESSURE", "db_0108_BARO_PRESSURE" },
    { 1237, 1237, 694, 694, "db_0109_COOLANT_PRESSURE", "db_0109_COOLANT_PRESSURE" },
    { 1238, 1238, 735, 735, "db_0111_COOLANT_LEVEL", "db_0111_COOLANT_LEVEL" },
    { 1240, 1241, 733, 734, "db_0052_ENGINE_INTERCOOLER_TEMP", "db_0098_ENGINE_OIL_LEVEL" },
    { 1243, 1243, 705, 705, "db_0175_ENG_OIL_TEMP_1", "db_0175_ENG_OIL_TEMP_1" },
    { 1245, 1245, 704, 704, "db_0173_EXHAUST_GAS_TEMP", "db_0173_EXHAUST_GAS_TEMP" },
    { 1246, 1246, 695, 695, "db_0094_FUEL_DELIVERY_PRESSURE", "db_0094_FUEL_DELIVERY_PRESSURE" },
    { 1248, 1248, 707, 707, "db_0183_FUEL_RATE", "db_0183_FUEL_RATE" },
    { 1249, 1249, 731, 731, "db_0174_FUEL_TEMP", "db_0174_FUEL_TEMP" },
    { 1250, 1251, 758, 759, "db_0157_INJ_METERING_RAIL_1_PRESSURE", "db_1349_INJ_METERING_RAIL_2_PRESSURE" },
    { 1252, 1252, 715, 715, "db_0105_INTAKE_MANIFOLD_1_TEMP", "db_0105_INTAKE_MANIFOLD_1_TEMP" },
    { 1253, 1253, 725, 725, "db_0114_NET_BATTERY_CURRENT", "db_0114_NET_BATTERY_CURRENT" },
    { 1254, 1254, 792, 792, "db_3549_OIL_PRESSURE_POST_FILTER", "db_3549_OIL_PRESSURE_POST_FILTER" },
    { 1255, 1255, 712, 712, "db_0092_TORQUE_USE_AT_RPM", "db_0092_TORQUE_USE_AT_RPM" },
    { 1256, 1256, 767, 767, "db_0512_DRIVERS_DEMAND_PERCENT_TORQUE", "db_0512_DRIVERS_DEMAND_PERCENT_TORQUE" },
    { 1257, 1257, 889, 889, "SCR_FUILD_LEVELx10", "SCR_FUILD_LEVELx10" },
    { 1258, 1258, 869, 869, "db_AT1T1I_SCR_TANK_TEMP_SPN65110", "db_AT1T1I_SCR_TANK_TEMP_SPN65110" },
    { 1261, 1261, 710, 710, "db_0250_TOTAL_FUEL_USED", "db_0250_TOTAL_FUEL_USED" },
    { 1262, 1262, 776, 776, "db_1172_TURBO_1_COMPRESSOR_INLET_TEMP", "db_1172_TURBO_1_COMPRESSOR_INLET_TEMP" },
    { 1263, 1263, 769, 769, "db_0103_TURBO_1_SPEED", "db_0103_TURBO_1_SPEED" },
    { 1264, 1264, 732, 732, "db_0176_TURBO_OIL_TEMP", "db_0176_TURBO_OIL_TEMP" },
    { 1265, 1265, 698, 698, "db_0102_BOOST_PRESSURE", "db_0102_BOOST_PRESSURE" },
    { 1267, 1267, 1176, 1176, "SELECT_AS_GAUGE_FOR_GAUGE_PAGE", "SELECT_AS_GAUGE_FOR_GAUGE_PAGE" },
    { 1268, 1275, 1178, 1185, "TRANS_1_SCALED_DISPLAY_VALUE_f", "VASK_INTERIOR_LIGHTS" },
    { 1276, 1277, 1187, 1188, "PUMP_REQUIRES_PRIMING", "LEAK_DETECTION_PERCENTAGE_x10" },
    { 1278, 1278, 1186, 1186, "PUMP_IS_PRIMED", "PUMP_IS_PRIMED" },
    { 1279, 1279, 1189, 1189, "ENGINE_STOPING_AS", "ENGINE_STOPING_AS" },
    { 1280, 1280, 1138, 1138, "AUTOTHROTTLE_STATE", "AUTOTHROTTLE_STATE" },
    { 1303, 1304, 1043, 1044, "RAW_SENDER_1_RESISTANCE_x10", "RAW_SENDER_2_RESISTANCE_x10" },
    { 1305, 1305, 1042, 1042, "RAW_SENDER_3_RESISTANCE_x10", "RAW_SENDER_3_RESISTANCE_x10" },
};

// Both ends are inclusive, so a single missing setpoint has equal values. The gaps have to be kept
// in step with kRuns: a setpoint added to one must leave the other.
struct Gap {
    U16 from, to;
};

// Setpoints that name no entry.
const Gap kUnlisted[] = {
    { 19, 22 }, { 63, 63 }, { 402, 402 }, { 404, 404 }, { 407, 407 }, { 410, 410 }, { 413, 413 },
    { 416, 416 }, { 419, 419 }, { 422, 422 }, { 425, 425 }, { 452, 454 }, { 627, 627 }, { 632, 999 },
    { 1014, 1014 }, { 1016, 1016 }, { 1033, 1033 }, { 1051, 1051 }, { 1053, 1053 }, { 1066, 1066 },
    { 1213, 1216 }, { 1233, 1234 }, { 1236, 1236 }, { 1239, 1239 }, { 1242, 1242 }, { 1244, 1244 },
    { 1247, 1247 }, { 1259, 1260 }, { 1266, 1266 }, { 1281, 1302 }, { 1306, 0xFFFF },
};

// Rows whose name is not the entry's own.
const char* expectedName(U16 setpoint, const char* entryName)
{
    // Setpoints 628 and 629 have a row but a null name. Others show a name that differs from the
    // entry: 1217 leads to HB_OUTPUT_1 but is called HS_OUTPUT_1. Everything else falls through to
    // the entry's own name.
    switch (setpoint) {
    case 628:
    case 629:
        return nullptr;
    case 1217: return "HS_OUTPUT_1";
    case 1218: return "HS_OUTPUT_2";
    case 1219: return "HS_OUTPUT_3";
    case 1220: return "HS_OUTPUT_4";
    case 1267: return "AUTO START GAUGE";
    default: return entryName;
    }
}

// Takes a U32 so that a loop counter can be passed without narrowing. For example 453 lies in the
// gap 452..454 and gives true, while 455 starts a run and gives false.
bool isUnlisted(U32 sp)
{
    for (const Gap& g : kUnlisted) {
        if (sp >= g.from && sp <= g.to) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(DictionaryTable, RowsFollowTheRuns)
{
    // Counts on across the runs and is never reset, so the runs must describe the table from its
    // first row to its last without a hole.
    size_t row = 0;
    for (const SetpointRun& r : kRuns) {
        SCOPED_TRACE(r.firstName);
        // Setpoints and entries advance in step, so both spans of a run must have the same length.
        // An error here is a mistake in kRuns itself, and the row checks that follow would only
        // repeat it.
        ASSERT_EQ(r.lastSetpoint - r.firstSetpoint, r.lastEntry - r.firstEntry);
        // The comparison includes the end, so a run whose first and last setpoint are equal still
        // covers one row.
        for (U16 k = 0; k <= r.lastSetpoint - r.firstSetpoint; ++k, ++row) {
            // Has to stop the test and not merely record a failure, because the next lines index
            // the table with row.
            ASSERT_LT(row, static_cast<size_t>(DICTIONARY_ROW_COUNT));
            EXPECT_EQ(Dictionary_Table[row].dsSetPoint, r.firstSetpoint + k) << "row " << row;
            EXPECT_EQ(Dictionary_Table[row].dbItem, r.firstEntry + k) << "row " << row;
        }
        // The run's first and last rows carry the names of their entries.
        const tag_DICTIONARYTABLE& first = Dictionary_Table[row - (r.lastSetpoint - r.firstSetpoint) - 1];
        // After the loop row is one past the run. For the first run, setpoints 1 and 2, row is 2:
        // the last row is 1 and the first is 2 - 1 - 1 = 0.
        const tag_DICTIONARYTABLE& last = Dictionary_Table[row - 1];
        // The lookup goes by the setpoint found in the table. In the run 628..631 the first name
        // is expected to be null, while the last one is the entry's own.
        const char* n1 = expectedName(first.dsSetPoint, r.firstName);
        const char* n2 = expectedName(last.dsSetPoint, r.lastName);
        if (n1 == nullptr) {
            EXPECT_EQ(first.pcName, nullptr);
        } else {
            // A null name has to stop the test here, so that a row that lost its name is reported
            // as such before the text comparison.
            ASSERT_NE(first.pcName, nullptr);
            EXPECT_STREQ(first.pcName, n1);
        }
        if (n2 == nullptr) {
            EXPECT_EQ(last.pcName, nullptr);
        } else {
            ASSERT_NE(last.pcName, nullptr);
            EXPECT_STREQ(last.pcName, n2);
        }
    }
    // The rows counted through the runs and the table's own constant are compared with the same
    // number. A row appended after the last run changes the constant and is noticed here, although
    // the loop above never visits it.
    EXPECT_EQ(row, 878u);
    EXPECT_EQ(DICTIONARY_ROW_COUNT, 878);
}

TEST(DictionaryTable, NamedEntriesHaveTheirNumbers)
{
    // A sample across the sections: the row's entry is the named DBINDEX.
    const struct {
        // The entry is given both as a DBINDEX name and as a plain number. The name alone would
        // follow silently if the enumeration were renumbered; the number pins its value.
        U16 setpoint;
        DBINDEX entry;
        U16 number;
    } cases[] = {
        { 1, NV_VERSION_MAJOR, 15 },
        { 5, NV_OUR_ADDRESS, 31 },
        { 7, NV_RPM_MIN, 17 },
        { 403, NV_GUAGE_PAGE1_UPPERLEFT, 476 },
        { 403, NV_QUAD_PAGES_START, 476 },
        { 426, NV_QUAD_PAGES_END, 491 },
        { 621, NV_LAST_FULL_CONFIG_SOURCE, 7 },
        { 629, NV_DPF_COOLDOWN_RPM, 684 },
        { 631, NV_TRANS_SLEEP_SAMPLE_DELAY, 686 },
        { 1000, db_0190_ENGINE_RPM, 708 },
        { 1002, fREQUESTED_RPM, 888 },
        { 1141, TRANS_1_PERCENT_x10, 1028 },
        { 1143, TRANS_2_PERCENT_x10, 1030 },
        { 1267, SELECT_AS_GAUGE_FOR_GAUGE_PAGE, 1176 },
        { 1305, RAW_SENDER_3_RESISTANCE_x10, 1042 },
    };
    // Setpoint 403 occurs twice because two enumerators, NV_GUAGE_PAGE1_UPPERLEFT and
    // NV_QUAD_PAGES_START, share the value 476. Both must equal what the lookup returns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setpoint);
        EXPECT_EQ(static_cast<int>(c.entry), c.number);
        EXPECT_EQ(eDBIndexFindDictionaryEntry(c.setpoint), c.entry);
    }
}

TEST(DictionaryTable, SortedDistinctAndValid)
{
    // Collects the entries seen so far. The setpoints need no such set, because the table is
    // sorted by them and equal ones are neighbours.
    std::set<U16> entries;
    int entryRepeats = 0;
    int setpointRepeats = 0;
    int persisted = 0;
    for (size_t i = 0; i < DICTIONARY_ROW_COUNT; ++i) {
        const tag_DICTIONARYTABLE& r = Dictionary_Table[i];
        // dbItem is used as a database index, so each one has to lie below the number of entries.
        EXPECT_LT(r.dbItem, DBMAXITEMS) << "row " << i;
        EXPECT_FALSE(isUnlisted(r.dsSetPoint)) << "setpoint " << r.dsSetPoint;
        EXPECT_TRUE((r.dsSetPoint >= 1 && r.dsSetPoint <= 631) || (r.dsSetPoint >= 1000 && r.dsSetPoint <= 1305));
        // Setpoints below 1000 are settings, the others live values.
        EXPECT_EQ(r.dsSetPoint < 1000, r.dbItem < DBMAXITEMSNV) << "setpoint " << r.dsSetPoint;
        if (r.dbItem < DBMAXITEMSNV) {
            ++persisted;
        }
        if (i > 0) {
            // Equal neighbours are allowed here because setpoint 73 has two rows. The check below
            // makes sure that it is the only one.
            EXPECT_LE(Dictionary_Table[i - 1].dsSetPoint, r.dsSetPoint);
            if (Dictionary_Table[i - 1].dsSetPoint == r.dsSetPoint) {
                ++setpointRepeats;
                EXPECT_EQ(r.dsSetPoint, 73);
            }
        }
        // insert reports false in second when the value was already there. The one repeated entry
        // belongs to the same double row as the repeated setpoint.
        if (!entries.insert(r.dbItem).second) {
            ++entryRepeats;
            EXPECT_EQ(r.dbItem, NV_TRANS_MAINTAIN_INPUT);
        }
    }
    // Counting the repeats matters as well as naming them: a third row for setpoint 73 would pass
    // the checks inside the loop and fail only here.
    EXPECT_EQ(setpointRepeats, 1);
    EXPECT_EQ(entryRepeats, 1);
    // The settings fill the first 614 rows: setpoint 628 is row 610, so 631, the last setting, is
    // row 613.
    EXPECT_EQ(persisted, 614);
    // Every setpoint in 0..1400 is either listed or unlisted, never both.
    for (U32 sp = 1; sp <= 1400; ++sp) {
        const bool listed = u16FindDictionaryEntry(static_cast<U16>(sp)) != 0xFFFF;
        // A setpoint must satisfy exactly one of the two. This fails for a row that kUnlisted
        // wrongly names, and equally for a missing row that is not in any gap.
        EXPECT_NE(listed, isUnlisted(sp)) << "setpoint " << sp;
    }
}

TEST(DictionaryLookup, HitsAndMisses)
{
    // A miss is expected as row 0xFFFF, entry DBMAXITEMS and a fixed error text. The misses cover
    // zero, a gap within the settings, the space between settings and live values, a number past
    // the last row and the largest U16.
    const struct {
        U16 setpoint;
        U16 row;
        U16 entry;
        const char* name;
    } cases[] = {
        { 1, 0, NV_VERSION_MAJOR, "NV_VERSION_MAJOR" },
        { 5, 4, NV_OUR_ADDRESS, "NV_OUR_ADDRESS" },
        { 73, 67, NV_TRANS_MAINTAIN_INPUT, "NV_TRANS_MAINTAIN_INPUT" }, // the first of its two rows
        { 403, 397, NV_GUAGE_PAGE1_UPPERLEFT, "NV_GUAGE_PAGE1_UPPERLEFT" },
        { 628, 610, NV_DPF_COOLDOWN_STATE_ENABLED, nullptr },
        { 629, 611, NV_DPF_COOLDOWN_RPM, nullptr },
        { 1217, 821, HB_OUTPUT_1, "HS_OUTPUT_1" },
        { 1220, 824, HS_OUTPUT_4, "HS_OUTPUT_4" },
        { 1267, 861, SELECT_AS_GAUGE_FOR_GAUGE_PAGE, "AUTO START GAUGE" },
        { 1305, 877, RAW_SENDER_3_RESISTANCE_x10, "RAW_SENDER_3_RESISTANCE_x10" },
        { 0, 0xFFFF, DBMAXITEMS, "h_Dictionary_Debug_pcName error" },
        { 19, 0xFFFF, DBMAXITEMS, "h_Dictionary_Debug_pcName error" },
        { 632, 0xFFFF, DBMAXITEMS, "h_Dictionary_Debug_pcName error" },
        { 1403, 0xFFFF, DBMAXITEMS, "h_Dictionary_Debug_pcName error" },
        { 0xFFFF, 0xFFFF, DBMAXITEMS, "h_Dictionary_Debug_pcName error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setpoint);
        // For a repeated setpoint the first row counts. Setpoint 73 gives row 67, although row 68
        // carries the same number.
        EXPECT_EQ(u16FindDictionaryEntry(c.setpoint), c.row);
        EXPECT_EQ(eDBIndexFindDictionaryEntry(c.setpoint), static_cast<DBINDEX>(c.entry));
        const char* name = h_Dictionary_Debug_pcName(c.setpoint);
        // A listed row without a name returns null, while an unlisted setpoint returns the error
        // text. Callers that print the name have to expect both.
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
        // Skips the misses, whose row value 0xFFFF is a marker and lies far beyond the table.
        if (c.row != 0xFFFF) {
            EXPECT_EQ(Dictionary_Table[c.row].dsSetPoint, c.setpoint);
        }
    }
    // Pins the number itself. In the cases above both sides would move together if DBMAXITEMS
    // changed.
    EXPECT_EQ(static_cast<int>(eDBIndexFindDictionaryEntry(1403)), 1201);
}

// ---- export of setting lines ----

namespace {

using paneltest::ForceU32;
using paneltest::Lapse;

// Gives an export test a known start: entries made valid by an earlier test would otherwise add
// lines to its output. It walks the whole table, so live values are lapsed along with the
// settings.
void lapseAllDictionaryEntries()
{
    for (const tag_DICTIONARYTABLE& r : Dictionary_Table) {
        Lapse(static_cast<DBINDEX>(r.dbItem));
    }
}

// Exports into a temporary file and returns what was written. If no file can be created, result
// stays as the caller set it, which is why the callers start with FALSE.
std::string exportToString(BOOL* result)
{
    // The file has no name to clean up and disappears when it is closed.
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    if (f == nullptr) {
        return {};
    }
    *result = h_Dictionary_bExportToOpenedFile(f);
    // The stream was written and is now read. C requires a flush or a repositioning between the
    // two, and the rewind brings the position back to the first line.
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        text.append(buf, n);
    }
    std::fclose(f);
    return text;
}

} // namespace

TEST(DictionaryExport, NullFileIsRefused)
{
    // The export itself rejects a missing stream with FALSE and does not pass it on to the C
    // library.
    EXPECT_FALSE(h_Dictionary_bExportToOpenedFile(nullptr));
}

TEST(DictionaryExport, NothingValidWritesNothing)
{
    lapseAllDictionaryEntries();
    BOOL ok = FALSE;
    EXPECT_EQ(exportToString(&ok), "");
    // An export without lines counts as success. The result tells whether writing worked, not
    // whether there was anything to write.
    EXPECT_TRUE(ok);
}

TEST(DictionaryExport, ValidSettingsOnlyInTableOrder)
{
    lapseAllDictionaryEntries();
    // The values are set in a different order from their setpoints, so the expected text shows
    // that the lines follow the table and not the order of the updates.
    ForceU32(NV_RPM_MIN, 800);                   // setpoint 7
    ForceU32(NV_OUR_ADDRESS, 0xFA);              // setpoint 5
    ForceU32(NV_TRANS_MAINTAIN_INPUT, 1141);     // setpoint 73, twice
    ForceU32(NV_TRANS_SLEEP_SAMPLE_DELAY, 0);    // setpoint 631
    ForceU32(NV_GUAGE_PAGE1_UPPERLEFT, 1013);    // setpoint 403
    ForceU32(NV_LAST_FULL_CONFIG_SOURCE, 0xFFFFFFFFu); // setpoint 621
    ForceU32(db_0190_ENGINE_RPM, 1500);          // live: never exported
    ForceU32(RAW_SENDER_3_RESISTANCE_x10, 5);    // live
    ForceU32(NV_RPM_MAX, 3000);                  // setpoint 11, then lapsed
    // The entry held a value a moment ago and must still be left out, so what decides is whether
    // the entry is valid now.
    Lapse(NV_RPM_MAX);
    BOOL ok = FALSE;
    const std::string text = exportToString(&ok);
    EXPECT_TRUE(ok);
    // Setpoint and value are written in upper-case hexadecimal without leading zeros: setpoint 73
    // is 49 and its value 1141 is 475, setpoint 403 is 193 and 1013 is 3F5. Setpoint 73 appears
    // twice because each of its rows writes a line. The values 0 and FFFFFFFF are exported like
    // others, so neither serves as a mark for an empty setting.
    EXPECT_EQ(text, "0,23,5,FA\n"
                    "0,23,7,320\n"
                    "0,23,49,475\n"
                    "0,23,49,475\n"
                    "0,23,193,3F5\n"
                    "0,23,26D,FFFFFFFF\n"
                    "0,23,277,0\n");
}

TEST(DictionaryExport, FloatSettingsAreWrittenAsTheirBits)
{
    lapseAllDictionaryEntries();
    // 1.0f is stored as the bits 3F800000, and setpoint 78 is 4E. A conversion to an integer would
    // have written 1 and lost the fraction of other values.
    H_DATABASE_vUpdateFloat(NV_TRANS_1_f_4mA_VALUE, 1.0f, NORMAL_PRIORITY, 255);
    // Guards the expected text below: if the entry moved to another setpoint, the test stops here
    // instead of failing on the exported line.
    ASSERT_EQ(eDBIndexFindDictionaryEntry(78), NV_TRANS_1_f_4mA_VALUE);
    BOOL ok = FALSE;
    EXPECT_EQ(exportToString(&ok), "0,23,4E,3F800000\n");
    EXPECT_TRUE(ok);
}

TEST(DictionaryExport, WriteFailureIsReported)
{
    lapseAllDictionaryEntries();
    // At least one valid setting is needed. With none the export writes nothing, meets no error
    // and returns TRUE even on this stream.
    ForceU32(NV_RPM_MIN, 800);
    // A stream opened for reading refuses every write.
    FILE* f = std::fopen("/dev/null", "r");
    ASSERT_NE(f, nullptr);
    // The stream is not null, so the FALSE has to come from the failed write. The export does not
    // close the stream in either case, so the test does.
    EXPECT_FALSE(h_Dictionary_bExportToOpenedFile(f));
    std::fclose(f);
}
