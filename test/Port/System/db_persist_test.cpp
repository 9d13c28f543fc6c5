// The persistence file: checksum, first start, the load checks, the save
// with its retry, the factory table, and the save task's cadence and
// shutdown save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "Port/System/factory_defaults.h"
#include "test/Port/System/db_test_util.h"

namespace
{

using dbtest::DbFixture;
using dbtest::DbaseFile;
using dbtest::FileExists;
using dbtest::ReadFile;
using dbtest::RefChecksum;
using dbtest::Words;
using dbtest::WriteFile;

// ---- Checksum vectors ---------------------------------------------------------

struct ChecksumCase
{
    const char* what;
    std::vector<U32> values;
    // The second sum sits in the high 16 bits and the first in the low 16 bits.
    U32 expected;
};

std::vector<U32> Repeat(U32 v, size_t n)
{
    return std::vector<U32>(n, v);
}

TEST(DbChecksum, Vectors)
{
    const ChecksumCase cases[] = {
        {"empty", {}, 0},
        {"all zero range", Repeat(0, 685), 0},
        {"one value 1", {1}, 0x00010001u},
        {"two values 1", {1, 1}, 0x00030002u},
        {"65535 folds to 0", {65535}, 0},
        // 360 ones: c0 = 360, c1 = 360*361/2 = 64980, both below 65535.
        {"one full block of ones", Repeat(1, 360), (64980u << 16) | 360u},
        // 361 ones: the block is folded, then one more: c0 361, c1 64980+361
        // = 65341.
        {"block plus one", Repeat(1, 361), (65341u << 16) | 361u},
        // c0 wraps to 0xFFFFFFFE, c1 to 0xFFFFFFFD before the final modulo.
        {"large values wrap", {0xFFFFFFFFu, 0xFFFFFFFFu}, 0xFFFDFFFEu},
    };
    for (const ChecksumCase& c : cases) {
        // Each vector is checked against the program's function and against the test's own
        // reference, so the reference is itself proven before other tests rely on it.
        EXPECT_EQ(u32ChecksumWords(c.values.data(), static_cast<U32>(c.values.size())), c.expected) << c.what;
        EXPECT_EQ(RefChecksum(c.values), c.expected) << c.what << " (reference)";
    }
    // Large values: compare with the reference on a long pseudo-random run.
    std::vector<U32> noise;
    // The fixed seed gives the same run each time, with the multiplication wrapping at 32 bits.
    // 2000 words make five blocks of 360 and a tail of 200, so both the folding and the remainder
    // are exercised.
    U32 x = 12345;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(x);
    }
    EXPECT_EQ(u32ChecksumWords(noise.data(), static_cast<U32>(noise.size())), RefChecksum(noise));
}

TEST_F(DbFixture, FileChecksumReadsWholeLittleEndianWords)
{
    const std::string path = dbtest::DataDir() + "/words.bin";
    WriteFile(path, {1, 0, 0, 0, 1, 0, 0, 0, 0xAA});  // two words and a partial one
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The words are 1 and 1, so the sums are 2 and 3; the ninth byte doesn't count.
    EXPECT_EQ(u32BinaryFileGenerateChecksum(f), 0x00030002u);
    fclose(f);
    // This value can't be a real checksum: each half is a remainder of 65535, so neither half can
    // reach 0xFFFF.
    EXPECT_EQ(u32BinaryFileGenerateChecksum(nullptr), 0xFFFFFFFFu);
}

TEST_F(DbFixture, ChecksumTextFile)
{
    const std::string path = dbtest::DataDir() + "/event_table.chk";
    // The text is hexadecimal without a prefix, and either line ending is accepted. An empty file
    // reads as 0, just like a file that says 0.
    const std::vector<std::pair<std::string, U32>> cases = {
        {"1A2B3C4D\n", 0x1A2B3C4Du}, {"ffff\r\n", 0xFFFFu}, {"0\n", 0}, {"", 0}};
    for (const auto& c : cases) {
        WriteFile(path, std::vector<U8>(c.first.begin(), c.first.end()));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(u32BinaryFileReadChecksumFile(path.c_str()), c.second) << c.first;
        (void)::testing::internal::GetCapturedStdout();
    }
    // A missing file reads as 0 too, so the result alone doesn't tell it from a stored zero.
    EXPECT_EQ(u32BinaryFileReadChecksumFile((dbtest::DataDir() + "/missing.chk").c_str()), 0u);
}

// ---- First start ----------------------------------------------------------------

TEST_F(DbFixture, FirstStartTakesTheFactoryPathAndWritesTheFile)
{
    // SetUp started without a file.
    EXPECT_FALSE(FileExists(DbaseFile()));
    EXPECT_TRUE(Valid(EEPROM_ERROR_ACTIVE));
    EXPECT_EQ(Value(EEPROM_ERROR_ACTIVE), 1u);
    // Entries stay invalid after the factory path, although they hold usable values; a reader that
    // checks validity can tell defaults from loaded settings.
    for (int i = 0; i < DBMAXITEMSNV; ++i) {
        ASSERT_FALSE(Valid(static_cast<DBINDEX>(i))) << i;
    }
    // Invalid, but holding the factory values.
    EXPECT_EQ(Value(NV_RPM_RUN), 1800u);
    EXPECT_EQ(Value(NV_OUR_ADDRESS), 128u);
    // An entry without a factory row keeps its initial value.
    EXPECT_EQ(Value(NV_PANEL_ON_SECONDS), 65535u);

    // The save follows about two seconds later.
    dbtest::Clock clock;
    ::testing::internal::CaptureStdout();
    // The tick limit ends the loop when no save comes, so the test fails at the assertion below
    // instead of hanging.
    while (!FileExists(DbaseFile()) && clock.tick < 100) {
        clock.Step();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(FileExists(DbaseFile()));
    // Ten ticks make a second, so the window is one to three seconds around the expected two.
    EXPECT_GE(clock.tick, 10u);
    EXPECT_LE(clock.tick, 30u);
    EXPECT_NE(out.find("request for eeprom save!\n"), std::string::npos);
    EXPECT_NE(out.find("DB Checksum: 0x"), std::string::npos);

    const std::vector<U8> bytes = ReadFile(DbaseFile());
    // 687 persisted entries of 4 bytes each.
    ASSERT_EQ(bytes.size(), 2748u);
    const std::vector<U32> words = Words(bytes);
    // The sum starts at word 2: word 0 is the checksum itself, and word 1 is not covered.
    EXPECT_EQ(words[0], RefChecksum(std::vector<U32>(words.begin() + 2, words.end())));
    EXPECT_EQ(words[NV_RPM_RUN], 1800u);
    EXPECT_EQ(words[NV_USER_PIN_CODE], 0x08050306u);
    // A completed save leaves no temporary file beside the settings.
    EXPECT_FALSE(FileExists(DbaseFile() + ".tmp"));
    // The checksum went into entry 0 too.
    EXPECT_EQ(Value(NV_CHECKSUM), words[0]);
    // Saved entries are clean.
    EXPECT_EQ(H_DATABASE_u8FetchDirtyBit(NV_RPM_RUN), 0);
}

TEST_F(DbFixture, FactorySettingsFailAgainAtTheNextStart)
{
    // The factory value of the last full configuration source is 0.
    ::testing::internal::CaptureStdout();
    // The file written here has a correct checksum; it is the configuration source of 0 that makes
    // the load refuse it, even though the message speaks of the checksum.
    H_DATABASE_vUpdateChecksumAndSaveToEEPROM();
    (void)::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    H_DATABASE_InitializeDatabase();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DATABASE| FAILED CHECKSUM CHECK\n"), std::string::npos);
    EXPECT_NE(out.find("DATABASE| NV_OUR_ADDRESS: 128 | NV_LAST_FULL_CONFIG_SOURCE: 0\n"), std::string::npos) << out;
    EXPECT_EQ(Value(EEPROM_ERROR_ACTIVE), 1u);
}

// ---- Load checks ----------------------------------------------------------------

struct LoadCase
{
    const char* what;
    // Changes the file image in place. A plain function pointer is enough because the lambdas in
    // the table capture nothing.
    void (*mutate)(std::vector<U8>& file);
    bool accepted;
};

// Writes word i at byte 4 * i, lowest byte first, whatever the machine's own byte order: 256
// becomes 0, 1, 0, 0. The image must already reach that far, as nothing is resized.
void SetWord(std::vector<U8>& f, size_t i, U32 v)
{
    for (int k = 0; k < 4; ++k) {
        f[4 * i + k] = static_cast<U8>(v >> (8 * k));
    }
}

// Makes the checksum right again after a change, so that a refusal must come from the check on the
// value and not from the sum. Words 0 and 1 stay out of the sum, as in the saved file.
void Reseal(std::vector<U8>& f)
{
    std::vector<U32> w = Words(f);
    SetWord(f, 0, RefChecksum(std::vector<U32>(w.begin() + 2, w.end())));
}

// Bytes 4 to 7 are word 1, so a flip there goes unnoticed, while byte 8 opens the summed range and
// byte 2747 closes it. The cuts cover a whole missing word (2744), a split word (1001) and half
// the file (1374). The address cases sit on either side of the limit: 255 passes and 256 fails.
const LoadCase kLoadCases[] = {
    {"unchanged", [](std::vector<U8>&) {}, true},
    {"byte of word 1 flipped (outside the checksum)", [](std::vector<U8>& f) { f[4] ^= 0x5A; }, true},
    {"byte of word 2 flipped", [](std::vector<U8>& f) { f[8] ^= 0x01; }, false},
    {"byte of the last word flipped", [](std::vector<U8>& f) { f[2747] ^= 0x80; }, false},
    {"checksum word flipped", [](std::vector<U8>& f) { f[1] ^= 0x10; }, false},
    {"cut short by one word", [](std::vector<U8>& f) { f.resize(2744); }, false},
    {"cut in the middle of a word", [](std::vector<U8>& f) { f.resize(1001); }, false},
    {"cut to half", [](std::vector<U8>& f) { f.resize(1374); }, false},
    {"empty", [](std::vector<U8>& f) { f.clear(); }, false},
    {"our address 256 with a correct checksum",
     [](std::vector<U8>& f) {
         // Order matters here: the value goes in first and the checksum is made over it
         // afterwards.
         SetWord(f, NV_OUR_ADDRESS, 256);
         Reseal(f);
     },
     false},
    {"our address 255 with a correct checksum",
     [](std::vector<U8>& f) {
         SetWord(f, NV_OUR_ADDRESS, 255);
         Reseal(f);
     },
     true},
    {"configuration source 0 with a correct checksum",
     [](std::vector<U8>& f) {
         // Only the value is wrong here, which shows that a matching checksum alone isn't enough
         // for acceptance.
         SetWord(f, NV_LAST_FULL_CONFIG_SOURCE, 0);
         Reseal(f);
     },
     false},
    {"longer file: the extra bytes are not read", [](std::vector<U8>& f) { f.insert(f.end(), 16, 0xEE); }, true},
};

// DbFixture supplies the prepared database and folder, and the parameter interface adds the table
// row.
class DbLoad : public DbFixture, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(DbLoad, Case)
{
    const LoadCase& c = GetParam();
    // 2100 differs from the factory value 1800, so the value read after the load tells whether it
    // came from the file or from the defaults.
    H_DATABASE_vUpdateU32(NV_RPM_RUN, 2100, NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(NV_PANEL_ON_SECONDS, 4242, NORMAL_PRIORITY, 255);
    SaveGoodSettings();
    std::vector<U8> file = ReadFile(DbaseFile());
    ASSERT_EQ(file.size(), 2748u);
    c.mutate(file);
    WriteFile(DbaseFile(), file);

    ::testing::internal::CaptureStdout();
    // Starts the database again over the changed file; its printed lines are captured because they
    // show which path the load took.
    H_DATABASE_InitializeDatabase();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DATABASE| Reading settings...\n"), std::string::npos);
    EXPECT_NE(out.find("DATABASE| Checking settings...\n"), std::string::npos);
    if (c.accepted) {
        EXPECT_NE(out.find("DATABASE| PASSED CHECKSUM CHECK\n"), std::string::npos) << out;
        EXPECT_EQ(Value(EEPROM_ERROR_ACTIVE), 0u);
        // A loaded entry is valid, with normal priority and a TTL of 255, in contrast to the
        // invalid entries after a refusal.
        EXPECT_TRUE(Valid(NV_RPM_RUN));
        EXPECT_EQ(Value(NV_RPM_RUN), 2100u);
        EXPECT_EQ(H_DATABASE_u8FetchPriority(NV_RPM_RUN), NORMAL_PRIORITY);
        EXPECT_EQ(H_DATABASE_u8FetchTTL(NV_RPM_RUN), 255);
        // Loading does not ask for a save.
        EXPECT_FALSE(Valid(REQUEST_NV_EEPROM_SAVE_SEMAPHORE));
    } else {
        EXPECT_NE(out.find("DATABASE| FAILED CHECKSUM CHECK\n"), std::string::npos) << out;
        EXPECT_NE(out.find("*****RESTORING DEFAULTS******\n"), std::string::npos);
        // The same flag as after a start without a file: a refused file and a missing one both
        // take the factory path.
        EXPECT_EQ(Value(EEPROM_ERROR_ACTIVE), 1u);
        // Every setting reads invalid with its factory value.
        EXPECT_FALSE(Valid(NV_RPM_RUN));
        EXPECT_EQ(Value(NV_RPM_RUN), 1800u);
        EXPECT_FALSE(Valid(NV_OUR_ADDRESS));
        EXPECT_EQ(Value(NV_OUR_ADDRESS), 128u);
        // The file is not deleted.
        EXPECT_TRUE(FileExists(DbaseFile()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DbLoad, ::testing::ValuesIn(kLoadCases));

TEST_F(DbFixture, RejectedFileKeepsItsValuesWhereNoFactoryRowExists)
{
    SaveGoodSettings();
    std::vector<U8> file = ReadFile(DbaseFile());
    // The checksum is deliberately not made again, so the load refuses the file.
    SetWord(file, NV_TASK_WATER_MARK_WATCHDOG, 31337);  // no factory row; breaks the checksum
    WriteFile(DbaseFile(), file);
    Restart();
    EXPECT_EQ(Value(EEPROM_ERROR_ACTIVE), 1u);
    EXPECT_FALSE(Valid(NV_TASK_WATER_MARK_WATCHDOG));
    // The factory rows overwrite only the entries they name. This entry has none, so the word read
    // from the refused file remains, marked invalid; code that reads a value without checking
    // validity would see it.
    EXPECT_EQ(Value(NV_TASK_WATER_MARK_WATCHDOG), 31337u);
}

// ---- Save -----------------------------------------------------------------------

TEST_F(DbFixture, SaveWritesLittleEndianWordsAndClearsDirtyBits)
{
    H_DATABASE_vUpdateU32(NV_RPM_MAX, 0x01020304u, NORMAL_PRIORITY, 255);
    // The float is stored as its raw 32 bits, which is why the test copies the word back with
    // memcpy instead of converting the number.
    H_DATABASE_vUpdateFloat(NV_CUSTOM_FUEL_TABLE_IN_0, 13.0f, NORMAL_PRIORITY, 255);
    H_DATABASE_vUpdateU32(NV_RPM_IDLE, 0, OVERRIDE_PRIORITY, 0);  // lapsed: written all the same
    H_DATABASE_vUpdateU32(MENU_CURRENT_PIN, 5, NORMAL_PRIORITY, 255);
    // Makes sure that the bit was set beforehand, so the zero found after the save is the save's
    // doing.
    ASSERT_EQ(H_DATABASE_u8FetchDirtyBit(NV_RPM_MAX), 1);
    SaveGoodSettings();
    const std::vector<U8> bytes = ReadFile(DbaseFile());
    ASSERT_EQ(bytes.size(), 2748u);
    // The lowest byte comes first: 0x01020304 is stored as 04 03 02 01, so offset 0 holds 0x04 and
    // offset 3 holds 0x01.
    EXPECT_EQ(bytes[4 * NV_RPM_MAX + 0], 0x04);
    EXPECT_EQ(bytes[4 * NV_RPM_MAX + 3], 0x01);
    const std::vector<U32> words = Words(bytes);
    float f;
    std::memcpy(&f, &words[NV_CUSTOM_FUEL_TABLE_IN_0], 4);
    EXPECT_EQ(f, 13.0f);
    EXPECT_EQ(words[NV_RPM_IDLE], 800u);
    // The save clears the bit for the whole persisted range, not just for the entries changed
    // here.
    for (int i = 0; i < DBMAXITEMSNV; ++i) {
        ASSERT_EQ(H_DATABASE_u8FetchDirtyBit(static_cast<DBINDEX>(i)), 0) << i;
    }
    // Live entries keep theirs.
    EXPECT_EQ(H_DATABASE_u8FetchDirtyBit(MENU_CURRENT_PIN), 1);
}

TEST_F(DbFixture, FailedSaveIsReportedAndRetried)
{
    SaveGoodSettings();
    const std::vector<U8> before = ReadFile(DbaseFile());
    // The folder disappears: the save cannot write.
    std::filesystem::remove_all(dbtest::DataDir());
    // The change marks the entry dirty, which starts the save sequence without an explicit
    // request.
    H_DATABASE_vUpdateU32(NV_RPM_RUN, 2222, NORMAL_PRIORITY, 255);
    dbtest::Clock clock;
    ::testing::internal::CaptureStdout();
    // Forty ticks are about four seconds, enough for the delayed save to be tried and to fail.
    for (int i = 0; i < 40; ++i) {
        clock.Step();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DATABASE| ERROR: saving settings to"), std::string::npos) << out;
    // The request stands again and the entry is still dirty.
    EXPECT_EQ(H_DATABASE_u8FetchDirtyBit(NV_RPM_RUN), 1);
    // Starts at 0, so the 1 expected below has to come from the database.
    U32 request = 0;
    H_DATABASE_bFetchU32(REQUEST_NV_EEPROM_SAVE_SEMAPHORE, &request);
    EXPECT_EQ(request, 1u);

    // Once the folder is back, the retry writes the new value without any
    // further change.
    std::filesystem::create_directories(dbtest::DataDir());
    ::testing::internal::CaptureStdout();
    // Stops at the first tick that produces the file, or after about four seconds without one.
    for (int i = 0; i < 40 && !FileExists(DbaseFile()); ++i) {
        clock.Step();
    }
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(FileExists(DbaseFile()));
    EXPECT_EQ(Words(ReadFile(DbaseFile()))[NV_RPM_RUN], 2222u);
    // Only the successful save clears the bit; it was still set after the failed one, so the
    // change was not forgotten.
    EXPECT_EQ(H_DATABASE_u8FetchDirtyBit(NV_RPM_RUN), 0);
}

TEST_F(DbFixture, AcceptedFileLoadsBackEveryWord)
{
    for (int i = 2; i < DBMAXITEMSNV; ++i) {
        // Each entry gets a value of its own, with the index in the high half: entry 2 holds
        // 0x20003 and entry 3 holds 0x30003. A word loaded into the wrong place therefore shows.
        H_DATABASE_vUpdateU32(static_cast<DBINDEX>(i), 0x10000u * static_cast<U32>(i) + 3, NORMAL_PRIORITY, 255);
    }
    // The loop gave the address a value far above 255, which the load would refuse, so it is put
    // back into range before the save.
    H_DATABASE_vUpdateU32(NV_OUR_ADDRESS, 200, NORMAL_PRIORITY, 255);
    SaveGoodSettings();
    // The comparison uses the words on disk rather than the loop's formula, since the checksum and
    // the address don't follow it.
    const std::vector<U32> saved = Words(ReadFile(DbaseFile()));
    Restart();
    ASSERT_EQ(Value(EEPROM_ERROR_ACTIVE), 0u);
    for (int i = 0; i < DBMAXITEMSNV; ++i) {
        ASSERT_EQ(Value(static_cast<DBINDEX>(i)), saved[i]) << i;
        ASSERT_TRUE(Valid(static_cast<DBINDEX>(i))) << i;
    }
}

// ---- Factory table ----------------------------------------------------------------

TEST(DbFactoryTable, RowsArePersistedEntriesEachAtMostOnce)
{
    std::set<int> seen;
    for (const FACTORY_DEFAULT& row : FactoryDefaults) {
        EXPECT_GE(row.eIndex, 0);
        EXPECT_LT(row.eIndex, DBMAXITEMSNV);
        // insert reports false in second when the index is already there, which catches two rows
        // for one entry.
        EXPECT_TRUE(seen.insert(row.eIndex).second) << row.eIndex;
    }
    // 578 entries with a row and 109 without make 687, the number of words in the 2748-byte file.
    // Adding a persisted entry or a factory row changes these counts and needs this test updated.
    EXPECT_EQ(seen.size(), 578u);
    EXPECT_EQ(DBMAXITEMSNV - seen.size(), 109u);
    // A sample of the entries without a row. They matter because loading the defaults leaves their
    // values as they were.
    const DBINDEX noRow[] = {NV_PANEL_ON_SECONDS,          NV_LEAK_DETECTION_TRANSDUCER_1, NV_PUMP_PRIMED_TRANSDUCER,
                             NV_OIL_SENDER_DC_OFFSET_ADC_COUNT, NV_HSOUT_MIN_Point,        NV_VMON_24V_MIN_Point,
                             NV_TACH_CALIBRATION_FACTOR,   NV_TASK_WATER_MARK_WATCHDOG,    NV_SERVICE_TIMER_1,
                             NV_SERVICE_TIMER_16,          NV_ENABLE_T4_CONTROL,           NV_THROTTLE_REQUEST_MIN_MAX_ENABLE,
                             NV_VASK_DOOR_SWITCH_SELECTION};
    for (DBINDEX idx : noRow) {
        EXPECT_EQ(seen.count(idx), 0u) << idx;
    }
    // Pins both ends of the table, so a row added before the first or after the last is noticed.
    EXPECT_EQ(FactoryDefaults[0].eIndex, NV_CHECKSUM);
    EXPECT_EQ(FactoryDefaults[FACTORY_DEFAULT_ROWS - 1].eIndex, NV_TRANS_SLEEP_SAMPLE_DELAY);
}

// memcpy yields the bit pattern; a cast would convert the number, turning 27.4 into 27.
U32 FloatBits(float f)
{
    U32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Packs up to four characters into a word with the first in the lowest byte, the order in which
// they lie in the file. Shorter text is filled with zeros: "Oil" gives 0x006C694F. The cast
// through U8 keeps a negative char from spreading ones into the higher bytes.
U32 Text4(const char* s)
{
    U32 v = 0;
    for (int i = 0; i < 4 && s[i] != '\0'; ++i) {
        v |= static_cast<U32>(static_cast<U8>(s[i])) << (8 * i);
    }
    return v;
}

TEST_F(DbFixture, FactoryDefaultsUsAndMetric)
{
    // One expected value for each unit system; in the table below just the five display unit rows
    // differ between the two.
    struct Row
    {
        DBINDEX index;
        U32 us;
        U32 metric;
    };
    // Longer labels are spread over consecutive entries, four characters in each: "Oil ", "Filt"
    // and "er" are followed by a zero word.
    const Row rows[] = {
        {NV_CHECKSUM, 65535, 65535},
        {NV_LAST_FULL_CONFIG_SOURCE, 0, 0},
        {NV_PRODUCT_SERIALNUMBER23, 2, 2},
        {NV_VERSION_MINOR, 4, 4},
        {NV_RPM_MIN, 800, 800},
        {NV_RPM_RUN, 1800, 1800},
        {NV_RPM_MAX, 3000, 3000},
        {NV_OUR_ADDRESS, 128, 128},
        {NV_INTERLOCK_ADDRESS, 254, 254},
        {NV_TELEMETRY_SOURCE_ADDRESS, 129, 129},
        {NV_AUTOSTART_MODE, 1, 1},
        {NV_NUMBER_OF_FAULTS, 19, 19},
        {NV_ENGINE_OIL_PRESSURE_DATA_SOURCE, 2, 2},
        {NV_PRODUCT_ID, 35, 35},
        {NV_DEFAULT_SCREEN, 24, 24},
        {NV_GUAGE_PAGE1_LOWERLEFT, 1267, 1267},
        {NV_GUAGE_PAGE4_LOWERRIGHT, 1265, 1265},
        {NV_BIG_GAUGE_PARAMETER_TO_DISPLAY, 1247, 1247},
        {NV_DISPLAY_UNITS_DISTANCE, 8, 7},
        {NV_DISPLAY_UNITS_PRESSURE, 1, 0},
        {NV_DISPLAY_UNITS_VOLUME, 16, 18},
        {NV_DISPLAY_UNITS_TEMPERATURE, 10, 9},
        {NV_DISPLAY_UNITS_FLOW_RATE, 12, 13},
        {NV_ADMIN_PIN_CODE, 0x09040702u, 0x09040702u},
        {NV_LOCAL_HOUR_OFFSET_p125, 121, 121},
        {NV_TRANS_SLEEP_SAMPLE_CYCLE_TIME, 5000, 5000},
        {NV_RTC_SCHEDULER_P_END_TIME, 720, 720},
        {NV_RTC_SCHEDULER_A_SUN, 0, 0},
        {NV_SERVICE_TIMER_1_TEXT_1, Text4("Oil"), Text4("Oil")},
        {NV_SERVICE_TIMER_2_TEXT_1, Text4("Oil "), Text4("Oil ")},
        {NV_SERVICE_TIMER_2_TEXT_2, Text4("Filt"), Text4("Filt")},
        {NV_SERVICE_TIMER_2_TEXT_3, Text4("er"), Text4("er")},
        {NV_SERVICE_TIMER_2_TEXT_4, 0, 0},
        {NV_SERVICE_TIMER_3_TEXT_2, Text4(" Fil"), Text4(" Fil")},
        {NV_SERVICE_TIMER_16_TEXT_1, Text4("Time"), Text4("Time")},
        {NV_SERVICE_TIMER_16_TEXT_2, Text4("r 16"), Text4("r 16")},
        {NV_CUSTOM_FUEL_TABLE_IN_1, FloatBits(27.4f), FloatBits(27.4f)},
        {NV_CUSTOM_OIL_PRESS_TABLE_OUT_10, FloatBits(1000.0f), FloatBits(1000.0f)},
        {NV_CUSTOM_COOLANT_TEMP_TABLE_OUT_0, FloatBits(-20.0f), FloatBits(-20.0f)},
        {NV_CUSTOM_COOLANT_TEMP_TABLE_IN_0, FloatBits(5067.6f), FloatBits(5067.6f)},
    };
    // The metric load runs on top of the US one, so it also shows that a second load replaces
    // values that are already set.
    for (BOOL metric : {FALSE, TRUE}) {
        ::testing::internal::CaptureStdout();
        H_DATABASE_vLoadFactoryDefaults(metric);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Position 0 means that the banner is the first thing printed, not merely present
        // somewhere.
        EXPECT_EQ(out.find("*****************************\n*****RESTORING DEFAULTS******\n*****************************\n"),
                  0u);
        for (const Row& r : rows) {
            // Called directly, the defaults leave valid entries, unlike the factory path at start,
            // after which the same settings read invalid.
            EXPECT_TRUE(Valid(r.index)) << r.index;
            EXPECT_EQ(Value(r.index), metric ? r.metric : r.us) << r.index << " metric " << metric;
            EXPECT_EQ(H_DATABASE_u8FetchPriority(r.index), NORMAL_PRIORITY);
            EXPECT_EQ(H_DATABASE_u8FetchTTL(r.index), 255);
        }
    }
}

TEST(DbFactoryTable, AutomaticStartFunctionsShipOff)
{
    // Looks up a row by index. The -1 for a missing row keeps an absent entry from passing as one
    // that is switched off.
    auto value = [](DBINDEX idx) {
        for (const FACTORY_DEFAULT& row : FactoryDefaults) {
            if (row.eIndex == idx) {
                return static_cast<long>(row.u32Value);
            }
        }
        return -1L;
    };
    // These functions must be off on a panel with factory settings, so none of them acts before
    // someone has enabled it.
    EXPECT_EQ(value(NV_AUTO_RECHARGE_ENABLED), 0);
    EXPECT_EQ(value(NV_AUTOSTART_FUNCTION), 0);
    EXPECT_EQ(value(NV_CYCLE_TIME_DEFAULT_STATE), 0);
    EXPECT_EQ(value(NV_RTC_SCHEDULER_MODE), 0);
    EXPECT_EQ(value(NV_SYSTEM_DEMO_MODE), 0);
    EXPECT_EQ(value(NV_PIN_ENTRY_REQUIRED), 0);
}

// ---- Save task ------------------------------------------------------------------

TEST_F(DbFixture, SaveCadenceUnderSteadyChanges)
{
    SaveGoodSettings();
    dbtest::Clock clock;
    std::vector<U32> saves;
    ::testing::internal::CaptureStdout();
    // One change a second for a minute, then half a minute of quiet.
    for (U32 t = 1; t <= 900; ++t) {
        // Changes fall on ticks 5, 15 and so on up to 595, sixty in all. The value includes t, so
        // each update differs from the one before.
        if (t % 10 == 5 && t < 600) {
            H_DATABASE_vUpdateU32(NV_RPM_RUN, 1000 + t, NORMAL_PRIORITY, 255);
        }
        // Deleting the file before each step means that finding it afterwards proves a save in
        // exactly that tick.
        std::filesystem::remove(DbaseFile());
        clock.Step();
        if (FileExists(DbaseFile())) {
            saves.push_back(clock.tick);
        }
    }
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_GE(saves.size(), 3u);
    // While changes keep coming, a save about every 20 s.
    size_t i = 0;
    // Only gaps that end before the last change at tick 595 count here; the closing save follows a
    // different delay and is checked separately.
    for (; i + 1 < saves.size() && saves[i + 1] < 595; ++i) {
        const U32 gap = saves[i + 1] - saves[i];
        EXPECT_GE(gap, 180u) << i;
        EXPECT_LE(gap, 230u) << i;
    }
    // The first save also takes about 20 seconds: changes arriving every second keep putting off
    // the two-second save until the longer limit forces one.
    EXPECT_GE(saves.front(), 180u);
    EXPECT_LE(saves.front(), 230u);
    // And one about 2 s after the last change (tick 595), then quiet.
    EXPECT_GE(saves.back(), 595u + 5);
    // The last change restarts the short delay, so the closing save is due at about tick 615.
    EXPECT_LE(saves.back(), 595u + 30);
    EXPECT_GE(saves.size(), 3u);
    // Gaps of 180 to 230 ticks leave room for two or three saves by tick 595, and the closing one
    // adds another. More than five would mean needless writes.
    EXPECT_LE(saves.size(), 5u);
}

TEST_F(DbFixture, SingleChangeSavesOnceAboutTwoSecondsLater)
{
    SaveGoodSettings();
    // The file from the preparation has to go, or the loop would take it for a save at the first
    // tick.
    std::filesystem::remove(DbaseFile());
    dbtest::Clock clock;
    H_DATABASE_vUpdateU32(NV_BUZZER_STATE, 0, NORMAL_PRIORITY, 255);
    std::vector<U32> saves;
    ::testing::internal::CaptureStdout();
    // 400 ticks are about 40 seconds, well past the 20-second limit, so a belated second save
    // would still be caught.
    for (int t = 0; t < 400; ++t) {
        clock.Step();
        if (FileExists(DbaseFile())) {
            saves.push_back(clock.tick);
            // Removing the file after noting it keeps one save from being counted again at every
            // later tick.
            std::filesystem::remove(DbaseFile());
        }
    }
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_GE(saves[0], 10u);
    EXPECT_LE(saves[0], 30u);
}

TEST_F(DbFixture, OtherPairsCallTheirSaversOnTheirRequests)
{
    // The event and fault requests consume their entries like the database
    // pair; the database is not saved for them.
    SaveGoodSettings();
    std::filesystem::remove(DbaseFile());
    // The last two arguments are the priority and the TTL, so these requests are short-lived,
    // unlike the settings with 255.
    H_DATABASE_vUpdateU32(REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE, 1, NORMAL_PRIORITY, 2);
    H_DATABASE_vUpdateU32(REQUEST_FAULTS_EEPROM_SAVE_SEMAPHORE, 1, NORMAL_PRIORITY, 2);
    dbtest::Clock clock;
    // The first pass finds the force entries never written (65535) and
    // clears them; the second arms them.
    clock.Step();
    clock.Step();
    // An armed force entry is valid and holds 1, and its TTL of 20 limits how long it stands.
    EXPECT_TRUE(Valid(REQUEST_EVENT_FORCE_SAVE_SEMAPHORE));
    EXPECT_EQ(Value(REQUEST_EVENT_FORCE_SAVE_SEMAPHORE), 1u);
    EXPECT_EQ(H_DATABASE_u8FetchTTL(REQUEST_FAULTS_FORCE_SAVE_SEMAPHORE), 20);
    for (int t = 0; t < 40; ++t) {
        clock.Step();
    }
    // A request is used up by being set to 0, so one request leads to one save and not to a
    // repeated one.
    EXPECT_EQ(Value(REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE), 0u);
    EXPECT_EQ(Value(REQUEST_FAULTS_EEPROM_SAVE_SEMAPHORE), 0u);
    // Each pair serves its own request: neither of these two may cause the settings file to be
    // written.
    EXPECT_FALSE(FileExists(DbaseFile()));
}

TEST_F(DbFixture, ShutdownSavesOnceAndHoldsKeepAlive)
{
    SaveGoodSettings();
    std::filesystem::remove(DbaseFile());
    // Mode 4 is what the save task takes as shutdown.
    H_DATABASE_vUpdateU32(OPERATING_MODE, 4, NORMAL_PRIORITY, 255);
    dbtest::Clock clock;
    ::testing::internal::CaptureStdout();
    // A single step has to be enough, as the shutdown save does not wait for the usual two
    // seconds.
    clock.Step();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Saving settings before shutdown"), std::string::npos);
    ASSERT_TRUE(FileExists(DbaseFile()));
    // The 1 is set in the same pass as the save, and with external priority.
    EXPECT_EQ(Value(SYSTEM_KEEP_ALIVE), 1u);
    EXPECT_EQ(H_DATABASE_u8FetchPriority(SYSTEM_KEEP_ALIVE), EXTERNAL_PRIORITY);
    // With the file gone, a second save during the same shutdown would bring it back and fail the
    // check below.
    std::filesystem::remove(DbaseFile());

    // Held at 1 for about 2 s, then 0; no second save.
    U32 firstZero = 0;
    for (int t = 0; t < 60; ++t) {
        clock.Step();
        // Notes the first tick at which the entry is valid and 0. Here 0 also stands for "not seen
        // yet", which works because the clock has already passed tick 0.
        if (firstZero == 0 && Valid(SYSTEM_KEEP_ALIVE) && Value(SYSTEM_KEEP_ALIVE) == 0) {
            firstZero = clock.tick;
        }
    }
    EXPECT_GE(firstZero, 10u);
    EXPECT_LE(firstZero, 30u);
    EXPECT_FALSE(FileExists(DbaseFile()));

    // Leaving mode 4 and entering it again saves again.
    H_DATABASE_vUpdateU32(OPERATING_MODE, 1, NORMAL_PRIORITY, 255);
    // The task must run once in mode 1 to notice that mode 4 has ended; without this step the next
    // 4 would look like the same shutdown.
    clock.Step();
    H_DATABASE_vUpdateU32(OPERATING_MODE, 4, NORMAL_PRIORITY, 255);
    ::testing::internal::CaptureStdout();
    clock.Step();
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(FileExists(DbaseFile()));
}

TEST_F(DbFixture, LapsedOperatingModeIsNotAShutdown)
{
    SaveGoodSettings();
    std::filesystem::remove(DbaseFile());
    // With a TTL of 1, the single TTL pass below is enough to make the mode lapse, though the
    // entry was written as 4.
    H_DATABASE_vUpdateU32(OPERATING_MODE, 4, NORMAL_PRIORITY, 1);
    H_DATABASE_vTTLPass();
    BOOL done = FALSE;
    // The pass is called directly, without the clock, so nothing else runs in between. The flag
    // starts out false and must stay so, because a lapsed mode does not count as a shutdown.
    T_EEPROM_vUpdatePass(&done);
    EXPECT_FALSE(done);
    EXPECT_FALSE(FileExists(DbaseFile()));
}

}  // namespace
