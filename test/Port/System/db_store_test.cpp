// The store: the update rule, the fetches, the one-shot request flags, the
// time-to-live passes and the checks of indices from outside.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Port/System/task.h"
#include "test/Port/System/db_test_util.h"

namespace
{

using dbtest::DbFixture;

// A live entry nobody writes at start-up.
constexpr DBINDEX kLive = MENU_CURRENT_PIN;

// One table row: an optional first write, then the write under test, then the state the entry must
// end in. Priorities and times-to-live are plain ints here so that -1 can mark a skipped first
// write; the test narrows them to U8 when it calls the store.
struct UpdateCase
{
    const char* what;
    // first write (skipped when firstTtl is -1)
    int firstPriority;
    // 0 does not mean a plain write with time-to-live 0: the test first stores the value, then
    // invalidates it, so the entry starts out lapsed but still holds firstValue.
    int firstTtl;
    U32 firstValue;
    // second write
    int priority;
    int ttl;
    U32 value;
    // expected afterwards
    U32 wantValue;
    // Validity is checked apart from the value, because an invalidated entry still hands out its
    // last value.
    bool wantValid;
    int wantPriority;
};

// Example of a lapsed row: value 1 is stored with OVERRIDE_PRIORITY and then invalidated, so the
// following LOWEST_PRIORITY write of 2 is accepted and its priority replaces the old one. Had the
// entry still been valid, the priority comparison would have refused that write.
const UpdateCase kUpdateCases[] = {
    {"never written entry takes any write", -1, -1, 0, LOWEST_PRIORITY, 5, 7, 7, true, LOWEST_PRIORITY},
    {"override holds against normal", OVERRIDE_PRIORITY, 255, 1, NORMAL_PRIORITY, 255, 2, 1, true, OVERRIDE_PRIORITY},
    {"external holds against normal", EXTERNAL_PRIORITY, 10, 1, NORMAL_PRIORITY, 10, 2, 1, true, EXTERNAL_PRIORITY},
    {"equal priority replaces", EXTERNAL_PRIORITY, 10, 1, EXTERNAL_PRIORITY, 10, 2, 2, true, EXTERNAL_PRIORITY},
    {"higher priority replaces", NORMAL_PRIORITY, 10, 1, OVERRIDE_PRIORITY, 10, 2, 2, true, OVERRIDE_PRIORITY},
    {"lower priority takes over once lapsed", OVERRIDE_PRIORITY, 0, 1, LOWEST_PRIORITY, 3, 2, 2, true, LOWEST_PRIORITY},
    {"time-to-live 0 only invalidates", NORMAL_PRIORITY, 255, 9, NORMAL_PRIORITY, 0, 4, 9, false, NORMAL_PRIORITY},
    {"override with 0 invalidates and keeps the priority", NORMAL_PRIORITY, 255, 9, OVERRIDE_PRIORITY, 0, 4, 9, false,
     NORMAL_PRIORITY},
    {"refused invalidation of a held entry", OVERRIDE_PRIORITY, 255, 9, NORMAL_PRIORITY, 0, 4, 9, true,
     OVERRIDE_PRIORITY},
    // Priorities are kept to two bits before they are compared: 5 is
    // NORMAL, 6 EXTERNAL, 4 LOWEST.
    {"priority 5 counts as normal and is refused by external", EXTERNAL_PRIORITY, 10, 1, 5, 10, 2, 1, true,
     EXTERNAL_PRIORITY},
    {"priority 6 counts as external and replaces external", EXTERNAL_PRIORITY, 10, 1, 6, 10, 2, 2, true,
     EXTERNAL_PRIORITY},
    {"priority 4 is stored as lowest", -1, -1, 0, 4, 10, 3, 3, true, LOWEST_PRIORITY},
};

class DbUpdateRule : public DbFixture, public ::testing::WithParamInterface<UpdateCase>
{
};

// Brings kLive into the state the row asks for, applies the second write and compares value,
// validity and priority. With firstTtl -1 the entry stays as the fixture's start-up left it.
TEST_P(DbUpdateRule, Case)
{
    const UpdateCase& c = GetParam();
    if (c.firstTtl >= 0) {
        // The value goes in with 255 first, because a write with time-to-live 0 does not store its
        // value and so could not set up a lapsed entry on its own.
        H_DATABASE_vUpdateU32(kLive, c.firstValue, static_cast<U8>(c.firstPriority), 255);
        if (c.firstTtl == 0) {
            // OVERRIDE_PRIORITY makes sure the invalidation is accepted whatever priority the
            // first write used. The 0 passed as value is ignored, so firstValue remains.
            H_DATABASE_vUpdateU32(kLive, 0, OVERRIDE_PRIORITY, 0);
        } else if (c.firstTtl != 255) {
            // Equal priority may replace, so this second write gets through and shortens the
            // time-to-live from 255 to the row's figure, for example 10.
            H_DATABASE_vUpdateU32(kLive, c.firstValue, static_cast<U8>(c.firstPriority),
                                  static_cast<U8>(c.firstTtl));
        }
    }
    H_DATABASE_vUpdateU32(kLive, c.value, static_cast<U8>(c.priority), static_cast<U8>(c.ttl));
    U32 v = 0;
    // The fetch fills v even when it returns FALSE, which is why the rows that expect an invalid
    // entry can still expect the value 9.
    EXPECT_EQ(H_DATABASE_bFetchU32(kLive, &v) == TRUE, c.wantValid);
    EXPECT_EQ(v, c.wantValue);
    EXPECT_EQ(H_DATABASE_u8FetchPriority(kLive), c.wantPriority);
}

INSTANTIATE_TEST_SUITE_P(Table, DbUpdateRule, ::testing::ValuesIn(kUpdateCases));

TEST_F(DbFixture, NothingWrittenReadsInvalidWith65535)
{
    // The engine-bus block is written by the bus decoders only, so after
    // the start-up all of it is in the initial state.
    int checked = 0;
    for (int i = DBMARVIX_START; i <= DBMARVIX_END; ++i) {
        // Starting from 0 proves that the 65535 below was put there by the fetch, although it
        // reports the entry as invalid.
        U16 v = 0;
        ASSERT_FALSE(H_DATABASE_bFetchU16(static_cast<DBINDEX>(i), &v)) << i;
        ASSERT_EQ(v, 65535) << i;
        ASSERT_EQ(H_DATABASE_u8FetchPriority(static_cast<DBINDEX>(i)), LOWEST_PRIORITY) << i;
        ASSERT_EQ(H_DATABASE_u8FetchDirtyBit(static_cast<DBINDEX>(i)), 1) << i;
        ASSERT_EQ(H_DATABASE_u8FetchTTL(static_cast<DBINDEX>(i)), 0) << i;
        ++checked;
    }
    // Pins the size of the inclusive range, so END minus START must be 193. Without it an empty or
    // shortened range would let the loop pass while checking little or nothing.
    EXPECT_EQ(checked, 194);
    // The start values of the switch overrides.
    EXPECT_TRUE(Valid(SWITCH_INHIBIT));
    EXPECT_EQ(Value(SWITCH_INHIBIT), 0u);
    EXPECT_EQ(H_DATABASE_u8FetchPriority(SWITCH_INHIBIT), LOWEST_PRIORITY);
    EXPECT_EQ(H_DATABASE_u8FetchTTL(SWITCH_FORCE), 255);
    EXPECT_EQ(H_DATABASE_u8FetchPriority(AUTOTHROTTLE_STATE), NORMAL_PRIORITY);
    EXPECT_EQ(H_DATABASE_u8FetchPriority(FAULTY_AS_SOURCE_TRANSDUCER), NORMAL_PRIORITY);
}

TEST_F(DbFixture, WidthsAndFloats)
{
    H_DATABASE_vUpdateU32(kLive, 0x12345678u, NORMAL_PRIORITY, 255);
    U16 u16 = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU16(kLive, &u16));
    // A 16-bit fetch returns the low half: 0x12345678 reads as 0x5678.
    EXPECT_EQ(u16, 0x5678);
    H_DATABASE_vUpdateU16(kLive, 0xBEEF, NORMAL_PRIORITY, 255);
    // A 16-bit write replaces the whole 32-bit cell, so the 0x1234 left in the upper half by the
    // earlier write must be gone.
    EXPECT_EQ(Value(kLive), 0x0000BEEFu);
    H_DATABASE_vUpdateFloat(kLive, -12.5f, NORMAL_PRIORITY, 255);
    float f = 0;
    EXPECT_TRUE(H_DATABASE_bFetchFloat(kLive, &f));
    EXPECT_EQ(f, -12.5f);
    U32 bits = 0;
    // Copies the bit pattern instead of converting the number: the store keeps a float as its raw
    // 32 bits, so -12.5f must read back through the U32 fetch as 0xC1480000.
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(Value(kLive), bits);
    // Null outputs are allowed and still report validity.
    EXPECT_TRUE(H_DATABASE_bFetchU32(kLive, nullptr));
    EXPECT_TRUE(H_DATABASE_bFetchU16(kLive, nullptr));
    EXPECT_TRUE(H_DATABASE_bFetchFloat(kLive, nullptr));
}

// One row of the rule that decides when a write also raises the EEPROM save request: the index
// must lie in the persisted range, the value must change, and the requesting update must be used.
// The row with DBMAXITEMSNV shows that this bound is exclusive.
struct SaveRequestCase
{
    const char* what;
    DBINDEX index;
    bool sameValueTwice;
    bool withRequest;  // through the requesting update (else NoEEPROMUpdate)
    bool wantRequest;
};

const SaveRequestCase kSaveRequestCases[] = {
    {"new value of a persisted entry", NV_RPM_RUN, false, true, true},
    {"first persisted entry", NV_CHECKSUM, false, true, true},
    {"last persisted entry", NV_TRANS_SLEEP_SAMPLE_DELAY, false, true, true},
    {"same value again", NV_RPM_RUN, true, true, false},
    {"entry 687", DBMAXITEMSNV, false, true, false},
    {"live entry", kLive, false, true, false},
    {"load path without request", NV_RPM_RUN, false, false, false},
};

class DbSaveRequest : public DbFixture, public ::testing::WithParamInterface<SaveRequestCase>
{
};

TEST_P(DbSaveRequest, Case)
{
    const SaveRequestCase& c = GetParam();
    if (c.sameValueTwice) {
        // Must come before the request is cleared below, since this first write changes the value
        // and can raise a request itself.
        H_DATABASE_vUpdateU32(c.index, 4321, NORMAL_PRIORITY, 255);
    }
    // Clear the request and the dirty bit's history.
    H_DATABASE_vUpdateU32(REQUEST_NV_EEPROM_SAVE_SEMAPHORE, 0, OVERRIDE_PRIORITY, 255);
    // The write before this one sets the value to 0 but leaves the entry valid with
    // OVERRIDE_PRIORITY, which would refuse a request of lower priority. Time-to-live 0
    // invalidates it, so the next request can be stored.
    H_DATABASE_vUpdateU32(REQUEST_NV_EEPROM_SAVE_SEMAPHORE, 0, OVERRIDE_PRIORITY, 0);
    // Read after the preparing write, so that it shows whether the second, identical write alters
    // the bit.
    const U8 dirtyBefore = H_DATABASE_u8FetchDirtyBit(c.index);
    if (c.withRequest) {
        H_DATABASE_vUpdateU32(c.index, 4321, NORMAL_PRIORITY, 255);
    } else {
        H_DATABASE_vUpdateU32_NoEEPROMUpdate(c.index, 4321, NORMAL_PRIORITY, 255);
    }
    U32 request = 0;
    const bool valid = H_DATABASE_bFetchU32(REQUEST_NV_EEPROM_SAVE_SEMAPHORE, &request) == TRUE;
    // Value and validity are both needed, because a lapsed request keeps its last value and a 1
    // alone would not prove a pending request.
    EXPECT_EQ(valid && request == 1, c.wantRequest);
    if (c.wantRequest) {
        // With 2 the request survives one time-to-live pass and lapses on the second.
        EXPECT_EQ(H_DATABASE_u8FetchTTL(REQUEST_NV_EEPROM_SAVE_SEMAPHORE), 2);
    }
    if (c.sameValueTwice) {
        EXPECT_EQ(H_DATABASE_u8FetchDirtyBit(c.index), dirtyBefore);
    } else {
        // A changed value is expected to be marked dirty whether or not a save was requested, so
        // this also covers the live entry and the load path.
        EXPECT_EQ(H_DATABASE_u8FetchDirtyBit(c.index), 1);
    }
    EXPECT_EQ(Value(c.index), 4321u);
}

INSTANTIATE_TEST_SUITE_P(Table, DbSaveRequest, ::testing::ValuesIn(kSaveRequestCases));

// The pass takes the time-to-live from 3 to 2, and the identical write must bring it back to 3 and
// raise the priority. An unchanged value therefore must not make the update return early.
TEST_F(DbFixture, RefreshWithTheSameValueRenewsTimeToLiveAndPriority)
{
    H_DATABASE_vUpdateU32(kLive, 5, LOWEST_PRIORITY, 3);
    H_DATABASE_vTTLPass();
    H_DATABASE_vUpdateU32(kLive, 5, EXTERNAL_PRIORITY, 3);
    EXPECT_EQ(H_DATABASE_u8FetchTTL(kLive), 3);
    EXPECT_EQ(H_DATABASE_u8FetchPriority(kLive), EXTERNAL_PRIORITY);
}

// H_DATABASE_bClearSemaphore leaves a valid request alone, so repeated calls return TRUE with 1.
// Once the second pass has lapsed it, the first call returns FALSE but still delivers 1 and resets
// the stored value; the next call delivers 0. FALSE together with 1 is thus the one-time signal
// that a request has just run out.
TEST_F(DbFixture, OneShotRequestIsSeenLapsedExactlyOnce)
{
    H_DATABASE_vUpdateU32(REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE, 1, NORMAL_PRIORITY, 2);
    U32 v = 99;
    EXPECT_TRUE(H_DATABASE_bClearSemaphore(REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE, &v));
    EXPECT_EQ(v, 1u);
    H_DATABASE_vTTLPass();
    EXPECT_TRUE(H_DATABASE_bClearSemaphore(REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE, &v));
    EXPECT_EQ(v, 1u);
    H_DATABASE_vTTLPass();
    EXPECT_FALSE(H_DATABASE_bClearSemaphore(REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE, &v));
    EXPECT_EQ(v, 1u);
    EXPECT_FALSE(H_DATABASE_bClearSemaphore(REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(H_DATABASE_bClearSemaphore(REQUEST_EVENT_EEPROM_SAVE_SEMAPHORE, nullptr));
}

struct LapseCase
{
    U8 ttl;
    // One less than ttl, because the pass that reaches 0 makes the entry invalid.
    int validPasses;  // passes after which it still reads valid
};

// 1 lapses on the first pass, and 254 is the largest time-to-live that counts down, since 255
// stands for no expiry.
const LapseCase kLapseCases[] = {{1, 0}, {2, 1}, {5, 4}, {254, 253}};

class DbLapse : public DbFixture, public ::testing::WithParamInterface<LapseCase>
{
};

// For ttl 2, one pass leaves 1 and the entry still valid, then the next pass brings it to 0 and
// invalid. The extra pass at the end runs on an entry already at 0.
TEST_P(DbLapse, LapsesAfterItsTimeToLive)
{
    const LapseCase& c = GetParam();
    H_DATABASE_vUpdateU32(kLive, 77, NORMAL_PRIORITY, c.ttl);
    for (int i = 0; i < c.validPasses; ++i) {
        H_DATABASE_vTTLPass();
    }
    EXPECT_TRUE(Valid(kLive));
    H_DATABASE_vTTLPass();
    EXPECT_FALSE(Valid(kLive));
    EXPECT_EQ(Value(kLive), 77u);  // the last value stays readable
    H_DATABASE_vTTLPass();
    EXPECT_EQ(H_DATABASE_u8FetchTTL(kLive), 0);  // no wrap below 0
}

INSTANTIATE_TEST_SUITE_P(Table, DbLapse, ::testing::ValuesIn(kLapseCases));

TEST_F(DbFixture, NeverExpiringEntryOutlivesManyPasses)
{
    H_DATABASE_vUpdateU32(kLive, 1, NORMAL_PRIORITY, 255);
    // 600 passes are more than twice 255, so an entry that counted down from 255 would have lapsed
    // long before the end.
    for (int i = 0; i < 600; ++i) {
        H_DATABASE_vTTLPass();
    }
    EXPECT_TRUE(Valid(kLive));
    EXPECT_EQ(H_DATABASE_u8FetchTTL(kLive), 255);
}

TEST_F(DbFixture, FetchOutsideTheTableIsRefusedAndReported)
{
    // A recognisable pattern, so that any write to the output by a refused fetch shows up in the
    // comparison below.
    U32 u32 = 0xAAAAAAAAu;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(H_DATABASE_bFetchU32(DBMAXITEMS, &u32));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Fetching U32 out of index"), std::string::npos) << out;
    // The table holds 1201 entries, so 1200 is the last legal index and DBMAXITEMS itself is
    // already outside.
    EXPECT_NE(out.find("DBMAXITEMS: 1201, Index: 1201 \n"), std::string::npos) << out;
    EXPECT_EQ(u32, 0xAAAAAAAAu);

    U16 u16 = 0x5555;
    float f = 3.0f;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(H_DATABASE_bFetchU16(static_cast<DBINDEX>(5000), &u16));
    // A negative index has to be refused as well, so a check against the upper bound alone on a
    // signed index would not do.
    EXPECT_FALSE(H_DATABASE_bFetchFloat(static_cast<DBINDEX>(-1), &f));
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Fetching U16 out of index\n"), std::string::npos);
    EXPECT_NE(out.find("ERROR: Fetching float out of index\n"), std::string::npos);
    EXPECT_EQ(u16, 0x5555);
    EXPECT_EQ(f, 3.0f);

    // The last entry is inside.
    H_DATABASE_vUpdateU32(IOB_ACKNOWLEDGED_ALL_Q_ALARMS, 12, NORMAL_PRIORITY, 255);
    EXPECT_TRUE(H_DATABASE_bFetchU32(IOB_ACKNOWLEDGED_ALL_Q_ALARMS, &u32));
    EXPECT_EQ(u32, 12u);
}

TEST_F(DbFixture, IndicesFromOutsideNeverReachBeyondTheTable)
{
    // Snapshot the whole table through the public reads.
    auto snapshot = [] {
        // Five figures per entry: value, validity, time-to-live, priority and dirty bit. A stray
        // write that changed only the bookkeeping would therefore be noticed too.
        std::vector<U32> s;
        for (int i = 0; i < DBMAXITEMS; ++i) {
            U32 v = 0;
            BOOL ok = H_DATABASE_bFetchU32(static_cast<DBINDEX>(i), &v);
            s.push_back(v);
            s.push_back(ok);
            s.push_back(H_DATABASE_u8FetchTTL(static_cast<DBINDEX>(i)));
            s.push_back(H_DATABASE_u8FetchPriority(static_cast<DBINDEX>(i)));
            s.push_back(H_DATABASE_u8FetchDirtyBit(static_cast<DBINDEX>(i)));
        }
        return s;
    };
    const std::vector<U32> before = snapshot();
    // Covers the first index past the end, its neighbour, the 16-bit maximum, negative values and
    // the largest 32-bit signed int.
    const int bad[] = {DBMAXITEMS, DBMAXITEMS + 1, 65535, -1, -1000, 0x7FFFFFFF};
    ::testing::internal::CaptureStdout();
    for (int b : bad) {
        DBINDEX idx = static_cast<DBINDEX>(b);
        // OVERRIDE_PRIORITY with 255 is the strongest write there is, so the index check has to
        // stop it and not the priority rule.
        H_DATABASE_vUpdateU32(idx, 1, OVERRIDE_PRIORITY, 255);
        H_DATABASE_vUpdateU16(idx, 1, OVERRIDE_PRIORITY, 255);
        H_DATABASE_vUpdateFloat(idx, 1.0f, OVERRIDE_PRIORITY, 255);
        H_DATABASE_vUpdateU32_NoEEPROMUpdate(idx, 1, OVERRIDE_PRIORITY, 255);
        U32 v = 7;
        EXPECT_FALSE(H_DATABASE_bClearSemaphore(idx, &v)) << b;
        EXPECT_EQ(v, 7u);
        EXPECT_EQ(H_DATABASE_u8FetchTTL(idx), 0) << b;
        EXPECT_EQ(H_DATABASE_u8FetchPriority(idx), 0) << b;
        // 0 is the answer for a bad index; an untouched entry inside the table reports 1 here.
        EXPECT_EQ(H_DATABASE_u8FetchDirtyBit(idx), 0) << b;
    }
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DbFixture, ConcurrentWritersReadersAndPassesKeepEntriesWhole)
{
    // Eight threads write patterns whose halves must always match; a reader
    // never sees a torn value, and the pass runs beside them.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &stop, &torn] {
            // Eight threads share four entries, so each entry has two competing writers, and each
            // thread reads the neighbouring entry that others are writing.
            const DBINDEX idx = static_cast<DBINDEX>(TRANS_1_CURRENT_uA + (t % 4));
            U32 n = 0;
            while (!stop.load()) {
                // The same 16 bits go into both halves: t = 3 and n = 2 give 17, stored as
                // 0x00110011. The cast wraps the counter, which does no harm because only equality
                // of the halves matters.
                U16 half = static_cast<U16>(n++ * 7 + t);
                H_DATABASE_vUpdateU32(idx, (static_cast<U32>(half) << 16) | half, NORMAL_PRIORITY, 5);
                U32 v = 0;
                H_DATABASE_bFetchU32(static_cast<DBINDEX>(TRANS_1_CURRENT_uA + ((t + 1) % 4)), &v);
                // 0xFFFF is what an entry reads before its first write. Its halves differ, so
                // without this exception an early read would be counted as torn.
                if (v != 0xFFFFu && (v >> 16) != (v & 0xFFFFu)) {
                    torn++;
                }
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        H_DATABASE_vTTLPass();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Has to be set before the joins, since the writer loops end only on this flag.
    stop = true;
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(torn.load(), 0);
}

// Runs the real task instead of calling the pass directly, starting from 200 so that the entry
// cannot lapse while the test waits.
TEST_F(DbFixture, TimeToLiveTaskCountsDownOncePerSecond)
{
    H_DATABASE_vUpdateU32(kLive, 3, NORMAL_PRIORITY, 200);
    taskSettings rows[1];
    rows[0].taskid = xTASK_DATABASE_TTL;
    rows[0].verb = _DEBUG;
    rows[0].quit = task_RUN;
    rows[0].skedType = task_PERIODIC;
    rows[0].skedPri = pri_MED;
    rows[0].tid = pthread_t();
    rows[0].u16WatchDogReloadTime = 0;
    rows[0].u16WatchDogTimer = 0;
    // The task body under test; it must make the passes on its own, as nothing in this test calls
    // H_DATABASE_vTTLPass.
    rows[0].taskp = H_DATABASE_xInit;
    std::strncpy(rows[0].name, "DatabaseTTL", TASK_NAME_LEN);
    ::testing::internal::CaptureStdout();
    // Started after the capture begins, so that the line the task prints is caught for the last
    // check.
    H_TASK_vStartTaskRows(rows, 1);
    const auto start = std::chrono::steady_clock::now();
    // Waits for two passes, 200 down to 198. The 60-second limit keeps a task that does not count
    // from hanging the test.
    while (H_DATABASE_u8FetchTTL(kLive) > 198 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Taken before the task is stopped, so that the time needed for stopping does not count
    // towards the lower limit below.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    H_TASK_vStopTaskRows(rows, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Repeats the loop's condition, because the loop also ends when the 60 seconds run out.
    EXPECT_LE(H_DATABASE_u8FetchTTL(kLive), 198);
    // Two passes take at least one sleep of a second between them.
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_NE(out.find("White walker :H_DATABASE_xInit: is through the wall."), std::string::npos) << out;
}

}  // namespace
