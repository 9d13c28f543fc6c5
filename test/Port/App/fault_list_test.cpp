// The fault list: raising and releasing panel faults, reports of other
// nodes, lapse, the key-switch gate, the full list, counts, acknowledgement
// and the clears.
#include <gtest/gtest.h>

#include "test/Port/App/fault_test_util.h"

namespace
{

using faulttest::FaultFixture;
using faulttest::Fetch;
using faulttest::Invalidate;
using faulttest::kEpoch;
using faulttest::kHours;
using faulttest::kOurAddress;
using faulttest::Pass;
using faulttest::Set;

// Two node addresses, so that tests can show one node's reports leaving the other's faults alone.
constexpr U8 kEngine = 0x00;
constexpr U8 kOther = 0x03;

// The helpers feed the two entry points of the list: Raise and Release for the panel's own faults,
// Dm1 and Dm2 for reports of other nodes. Tests then read the slots directly or through Find. New
// faults fill the list from slot 0 after a clear, which is why several tests address slots by
// number.
class FaultList : public FaultFixture
{
protected:
    static void Raise(U32 spn, U8 fmi, U8 lamp) { t_FaultMessage_vUpdateInternalFault(spn, fmi, lamp, TRUE); }
    static void Release(U32 spn, U8 fmi, U8 lamp) { t_FaultMessage_vUpdateInternalFault(spn, fmi, lamp, FALSE); }
    // An active report with a time of 25 passes. The multi flag is off by default; it decides
    // whether an empty code frees the node's faults.
    static void Dm1(U8 sa, U32 spn, U8 fmi, U8 lamp, U8 occ = 1, BOOL multi = FALSE)
    {
        t_FaultMessage_vUpdateExternalFault(sa, spn, fmi, occ, 25, lamp, TRUE, multi);
    }
    // An inactive report: lamp code 0, and the time 0xFFFF, which does not run down.
    static void Dm2(U8 sa, U32 spn, U8 fmi, U8 occ = 1)
    {
        t_FaultMessage_vUpdateExternalFault(sa, spn, fmi, occ, 0xFFFF, 0, FALSE, TRUE);
    }
    // True only if the request is both valid and 1, so an invalidated entry reads as no request.
    static bool SaveRequested()
    {
        U32 v = 0;
        return Fetch(REQUEST_FAULTS_EEPROM_SAVE_SEMAPHORE, &v) && v == 1;
    }
    static U8 UsedSlots()
    {
        U8 n = 0;
        for (const FAULTMESSAGESS& s : stFaultMessages) {
            n += s.bFaultSlotUsed;
        }
        return n;
    }
};

// ---- Internal faults ----------------------------------------------------------

TEST_F(FaultList, NewInternalFaultFillsTheSlot)
{
    struct Case
    {
        U8 lamp;
        U16 ttl;
    };
    // Lamp codes below 4 get a time of 10 passes. From 4 upwards, 7 included, the fault is latched
    // with 0xFFFF.
    const Case cases[] = {{0, 10}, {1, 10}, {3, 10}, {4, 0xFFFF}, {6, 0xFFFF}, {7, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lamp);
        // Clearing in each round makes the new fault land in slot 0, where the checks look for it.
        t_FaultMessage_vClearAllFaults();
        Raise(520206, 12, c.lamp);
        ASSERT_TRUE(stFaultMessages[0].bFaultSlotUsed);
        const FAULTMESSAGESS& s = stFaultMessages[0];
        EXPECT_EQ(s.u19SPNNumber, 520206u);
        EXPECT_EQ(s.u5FMINumber, 12u);
        EXPECT_EQ(s.u1LEDControl, c.lamp);
        EXPECT_EQ(s.u7OccCount, 1u);
        EXPECT_TRUE(s.bFaultActive);
        EXPECT_EQ(s.u8FaultSourceAddress, kOurAddress);
        EXPECT_EQ(s.FaultSource, INTERNAL_FAULT);
        EXPECT_FALSE(s.bFaultAcknowledged);
        EXPECT_EQ(s.u16TTL, c.ttl);
        EXPECT_EQ(s.u32EngineHours, kHours);
        EXPECT_EQ(s.u32EpochTimestamp, kEpoch);
    }
    // A new slot asks for no save.
    EXPECT_FALSE(SaveRequested());
}

TEST_F(FaultList, InvalidHoursAndClockStoreZero)
{
    Invalidate(db_0247_TOTAL_ENGINE_HOURS);
    Invalidate(RTC_CURRENT_LOCAL_EPOCH);
    Raise(100, 1, 1);
    ::testing::internal::CaptureStdout();
    // Only the external report is captured, so both messages checked below come from that path.
    // The stored zeros are checked for both kinds of fault.
    Dm1(kEngine, 110, 0, 4);
    const std::string out = ::testing::internal::GetCapturedStdout();
    for (const FAULTMESSAGESS* s : {Find(100, 1, INTERNAL_FAULT), Find(110, 0, EXTERNAL_FAULT)}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->u32EngineHours, 0u);
        EXPECT_EQ(s->u32EpochTimestamp, 0u);
    }
    EXPECT_NE(out.find("invalid db_0247_TOTAL_ENGINE_HOURS"), std::string::npos);
    EXPECT_NE(out.find("invalid RTC_CURRENT_LOCAL_EPOCH"), std::string::npos);
}

TEST_F(FaultList, RaisingAnActiveFaultAgainKeepsItsCount)
{
    Raise(1664, 11, 2);
    // The clock is moved so that a repeated raise which wrongly renewed the timestamp would be
    // noticed.
    Set(RTC_CURRENT_LOCAL_EPOCH, kEpoch + 100);
    for (int i = 0; i < 5; ++i) {
        Raise(1664, 11, 2);
    }
    const FAULTMESSAGESS* s = Find(1664, 11, INTERNAL_FAULT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->u7OccCount, 1u);
    EXPECT_EQ(s->u32EpochTimestamp, kEpoch);
    EXPECT_EQ(UsedSlots(), 1);
}

TEST_F(FaultList, EachNewOccurrenceCountsUpAndStopsAt126)
{
    Raise(3701, 7, 1);
    // Acknowledged here so that the next occurrence can be seen to take the acknowledgement back.
    t_FaultMessage_vAcknowledgeFaults();
    Release(3701, 7, 1);
    const FAULTMESSAGESS* s = Find(3701, 7, INTERNAL_FAULT);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->bFaultActive);
    EXPECT_EQ(s->u7OccCount, 1u);

    Set(RTC_CURRENT_LOCAL_EPOCH, kEpoch + 60);
    Set(db_0247_TOTAL_ENGINE_HOURS, kHours + 2);
    // The count rises on the change from inactive to active, not on the release. This occurrence
    // also brings its own lamp code, time and engine hours, and asks for a save.
    Raise(3701, 7, 2);
    EXPECT_TRUE(s->bFaultActive);
    EXPECT_EQ(s->u7OccCount, 2u);
    EXPECT_EQ(s->u1LEDControl, 2u);
    EXPECT_FALSE(s->bFaultAcknowledged);
    EXPECT_EQ(s->u32EpochTimestamp, kEpoch + 60);
    EXPECT_EQ(s->u32EngineHours, kHours + 2);
    EXPECT_TRUE(SaveRequested());

    // 200 more occurrences would take the count from 2 to 202. It stops at 126. Lamp code 1
    // matters here: a stop-class fault would ignore the release and no new occurrence would arise.
    for (int i = 0; i < 200; ++i) {
        Release(3701, 7, 1);
        Raise(3701, 7, 1);
        ASSERT_LE(s->u7OccCount, 126u);
    }
    EXPECT_EQ(s->u7OccCount, 126u);
}

TEST_F(FaultList, StopClassFaultNeverLapsesAndIgnoresRelease)
{
    Raise(5272, 11, 6);
    Release(5272, 11, 6);
    const FAULTMESSAGESS* s = Find(5272, 11, INTERNAL_FAULT);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->bFaultActive);
    // 40 passes are well beyond both the 10 of a panel warning and the 25 of a node's report.
    for (int i = 0; i < 40; ++i) {
        (void)Pass();
    }
    EXPECT_TRUE(s->bFaultActive);
    EXPECT_EQ(s->u16TTL, 0xFFFF);
    // A warning raise does not lower its lamp code.
    Raise(5272, 11, 2);
    EXPECT_EQ(s->u1LEDControl, 6u);
    EXPECT_TRUE(s->bFaultActive);
    // Only a clear ends it.
    t_FaultMessage_vClearActiveFaults();
    // The clear makes the panel's fault inactive but keeps its slot.
    EXPECT_FALSE(s->bFaultActive);
    EXPECT_TRUE(s->bFaultSlotUsed);
}

// Other tests rely on this behaviour: releasing a fault that was not raised is their way of
// placing an inactive entry in the list.
TEST_F(FaultList, ReleaseOfAnUnknownFaultStoresItInactive)
{
    Release(520204, 3, 1);
    const FAULTMESSAGESS* s = Find(520204, 3, INTERNAL_FAULT);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->bFaultActive);
    EXPECT_EQ(s->u7OccCount, 1u);
}

TEST_F(FaultList, InternalWarningLapsesElevenPassesAfterItsLastRaise)
{
    Raise(520203, 2, 1);
    const FAULTMESSAGESS* s = Find(520203, 2, INTERNAL_FAULT);
    ASSERT_NE(s, nullptr);
    // With a time of 10 the fault survives ten passes and ends on the eleventh. Had the raise
    // below not restarted the time, the first pass of the second loop would end it.
    for (int i = 0; i < 10; ++i) {
        (void)Pass();
    }
    EXPECT_TRUE(s->bFaultActive);
    Raise(520203, 2, 1);  // a refresh restarts the time
    for (int i = 0; i < 10; ++i) {
        (void)Pass();
    }
    EXPECT_TRUE(s->bFaultActive);
    (void)Pass();
    EXPECT_FALSE(s->bFaultActive);
    // A lapsed panel fault stays in the list as inactive, while a lapsed fault of another node
    // loses its slot.
    EXPECT_TRUE(s->bFaultSlotUsed);
    EXPECT_EQ(s->u7OccCount, 1u);
}

TEST_F(FaultList, FullListOverwritesTheLastSlot)
{
    for (U32 i = 0; i < FAULT_MESSAGE_SLOTS; ++i) {
        Release(1000 + i, 1, 1);  // inactive: the passes stay single frames
    }
    ASSERT_EQ(UsedSlots(), FAULT_MESSAGE_SLOTS);
    // With the 50 slots taken, a new fault replaces slot 49 and leaves the others alone. The
    // external report further down does the same, so 9999 is lost in its turn.
    Raise(9999, 5, 3);
    EXPECT_EQ(stFaultMessages[49].u19SPNNumber, 9999u);
    EXPECT_EQ(stFaultMessages[49].u5FMINumber, 5u);
    EXPECT_TRUE(stFaultMessages[49].bFaultActive);
    for (U32 i = 0; i < 49; ++i) {
        EXPECT_EQ(stFaultMessages[i].u19SPNNumber, 1000 + i);
    }
    Dm1(kEngine, 8888, 4, 1);
    EXPECT_EQ(stFaultMessages[49].u19SPNNumber, 8888u);
    EXPECT_EQ(stFaultMessages[49].FaultSource, EXTERNAL_FAULT);
    EXPECT_EQ(stFaultMessages[48].u19SPNNumber, 1048u);
}

// ---- The key switch ----------------------------------------------------------------

TEST_F(FaultList, KeySwitchOffInBothPositionsRecordsNothing)
{
    struct Case
    {
        bool valid15;
        U32 level15;
        bool valid58;
        U32 level58;
        bool recorded;
    };
    // Recording stops only when both levels are valid and 0. One invalid level is enough to keep
    // it going, as the fourth and fifth cases show.
    const Case cases[] = {
        {true, 0, true, 0, false},  {true, 1, true, 0, true},   {true, 0, true, 1, true},
        {false, 0, true, 0, true},  {true, 0, false, 0, true},  {false, 0, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.valid15 << c.level15 << c.valid58 << c.level58);
        t_FaultMessage_vClearAllFaults();
        c.valid15 ? Set(SWITCH_LEVEL_15_MS, c.level15) : Invalidate(SWITCH_LEVEL_15_MS);
        c.valid58 ? Set(SWITCH_LEVEL_58_AS, c.level58) : Invalidate(SWITCH_LEVEL_58_AS);
        Raise(100, 1, 1);
        Dm1(kEngine, 110, 0, 4);
        EXPECT_EQ(Find(100, 1, INTERNAL_FAULT) != nullptr, c.recorded);
        EXPECT_EQ(Find(110, 0, EXTERNAL_FAULT) != nullptr, c.recorded);
    }
}

TEST_F(FaultList, EmptyCodeFreesTheNodesFaultsEvenWithTheKeyOff)
{
    // The engine gets an active and an inactive fault. The other node and the panel hold the same
    // codes, to show that the match is on the node and not on the code.
    Dm1(kEngine, 110, 0, 4);
    Dm2(kEngine, 100, 1);
    Dm1(kOther, 110, 0, 4);
    Raise(100, 1, 1);
    // The key goes off only after the list is filled, because with both levels at 0 the reports
    // above would not have been stored.
    Set(SWITCH_LEVEL_15_MS, 0);
    Set(SWITCH_LEVEL_58_AS, 0);
    t_FaultMessage_vUpdateExternalFault(kEngine, 0, 0, 0, 25, 0, TRUE, FALSE);
    EXPECT_EQ(Find(110, 0, EXTERNAL_FAULT, kEngine), nullptr);
    EXPECT_EQ(Find(100, 1, EXTERNAL_FAULT, kEngine), nullptr);
    EXPECT_NE(Find(110, 0, EXTERNAL_FAULT, kOther), nullptr);
    EXPECT_NE(Find(100, 1, INTERNAL_FAULT), nullptr);
}

TEST_F(FaultList, EmptyCodes)
{
    struct Case
    {
        U32 spn;
        U8 fmi;
        BOOL multi;
        bool frees;
    };
    // Both the all-zero and the all-ones code free the node's faults, but only if the multi flag
    // is off. SPN and FMI must match together: 0/1 and 0x7FFFF/30 free nothing.
    const Case cases[] = {
        {0, 0, FALSE, true},      {0x7FFFF, 31, FALSE, true}, {0, 0, TRUE, false},
        {0x7FFFF, 31, TRUE, false}, {0, 1, FALSE, false},     {0x7FFFF, 30, FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spn << "/" << int(c.fmi) << " multi " << c.multi);
        t_FaultMessage_vClearAllFaults();
        // A stored fault of the same node, whose disappearance shows that the code freed it.
        Dm1(kEngine, 110, 0, 4);
        t_FaultMessage_vUpdateExternalFault(kEngine, c.spn, c.fmi, 1, 25, 1, TRUE, c.multi);
        EXPECT_EQ(Find(110, 0, EXTERNAL_FAULT) == nullptr, c.frees);
        if (!c.frees) {
            // The empty code itself is never stored.
            EXPECT_EQ(Find(0, 0, EXTERNAL_FAULT), nullptr);
            EXPECT_EQ(Find(0x7FFFF, 31, EXTERNAL_FAULT), nullptr);
        }
    }
}

// ---- External faults -------------------------------------------------------------

TEST_F(FaultList, NewExternalFaultTakesTheReport)
{
    Set(NV_OUR_ADDRESS, kOurAddress);
    // The SPN is one below the all-ones code, so it counts as a real fault. The reported count
    // 0xFF is cut to the seven bits of the field, giving 127, which is above the 126 where the
    // panel's own counts stop.
    t_FaultMessage_vUpdateExternalFault(kEngine, 0x7FFFE, 9, 0xFF, 25, 5, TRUE, TRUE);
    const FAULTMESSAGESS* s = Find(0x7FFFE, 9, EXTERNAL_FAULT);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->u8FaultSourceAddress, kEngine);
    EXPECT_EQ(s->u7OccCount, 0x7Fu);
    EXPECT_EQ(s->u1LEDControl, 5u);
    EXPECT_EQ(s->u16TTL, 25u);
    EXPECT_TRUE(s->bFaultActive);
    EXPECT_EQ(s->u32EngineHours, kHours);
    EXPECT_FALSE(SaveRequested());
    // The same code from another node is a fault of its own.
    Dm1(kOther, 0x7FFFE, 9, 1);
    EXPECT_NE(Find(0x7FFFE, 9, EXTERNAL_FAULT, kOther), nullptr);
    EXPECT_EQ(t_FaultMessages_u8NumberOfActiveFaults(), 2);
}

TEST_F(FaultList, NodeThatStopsReportingLosesItsFaultsAfter26Passes)
{
    Dm1(kEngine, 110, 0, 1);
    // The report's time of 25 lasts for 25 passes; the next one frees the slot, so Find returns
    // null.
    for (int i = 0; i < 25; ++i) {
        (void)Pass();
    }
    ASSERT_NE(Find(110, 0, EXTERNAL_FAULT), nullptr);
    (void)Pass();
    EXPECT_EQ(Find(110, 0, EXTERNAL_FAULT), nullptr);
}

TEST_F(FaultList, ReportsOfAKnownExternalFault)
{
    Dm1(kEngine, 110, 0, 1, 3);
    // Taken by slot number because Find returns a const pointer and the test has to write the
    // time.
    FAULTMESSAGESS* s = &stFaultMessages[FindSlot(110, 0, EXTERNAL_FAULT)];
    // Latched while active reports keep coming; an inactive report takes the time.
    s->u16TTL = 0xFFFF;
    // Neither the reported time nor the count 9 is taken over: the latch stays, and so does the
    // first count of 3.
    Dm1(kEngine, 110, 0, 1, 9);
    EXPECT_EQ(s->u16TTL, 0xFFFF);
    EXPECT_EQ(s->u7OccCount, 3u);
    Dm2(kEngine, 110, 0);
    EXPECT_EQ(s->u16TTL, 0xFFFF);
    EXPECT_FALSE(s->bFaultActive);
    // An inactive report without the latch value replaces 0xFFFF with its own time, 40.
    t_FaultMessage_vUpdateExternalFault(kEngine, 110, 0, 1, 40, 0, FALSE, FALSE);
    EXPECT_EQ(s->u16TTL, 40u);
    // Active again: the new lamp code, acknowledgement cleared, count kept.
    t_FaultMessage_vAcknowledgeFaults();
    // The slot is no longer latched, so this report sets the time from 40 to 25.
    Dm1(kEngine, 110, 0, 2, 9);
    EXPECT_TRUE(s->bFaultActive);
    EXPECT_EQ(s->u1LEDControl, 2u);
    EXPECT_FALSE(s->bFaultAcknowledged);
    EXPECT_EQ(s->u7OccCount, 3u);
    EXPECT_EQ(s->u16TTL, 25u);
}

TEST_F(FaultList, StopClassLampCodeRules)
{
    struct Case
    {
        U8 stored;
        U8 reported;
        U8 expected;
    };
    // The report keeps the fault active throughout.
    const Case cases[] = {{1, 3, 3}, {3, 1, 1}, {1, 4, 4}, {4, 1, 4}, {6, 5, 5}, {5, 0, 5}, {0, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stored) << " -> " << int(c.reported));
        t_FaultMessage_vClearAllFaults();
        Dm1(kEngine, 190, 8, c.stored);
        Dm1(kEngine, 190, 8, c.reported);
        const FAULTMESSAGESS* s = Find(190, 8, EXTERNAL_FAULT);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->u1LEDControl, c.expected);
    }
    // An active stop-class fault does not become inactive through a report.
    t_FaultMessage_vClearAllFaults();
    Dm1(kEngine, 190, 8, 4);
    // Reported inactive with a warning lamp, the fault still stays active because its stored code
    // is 4.
    t_FaultMessage_vUpdateExternalFault(kEngine, 190, 8, 1, 25, 1, FALSE, FALSE);
    EXPECT_TRUE(Find(190, 8, EXTERNAL_FAULT)->bFaultActive);
}

TEST_F(FaultList, BulkSetTTL)
{
    Dm1(kEngine, 1, 1, 4);   // slot 0 active external stop class
    Dm1(kEngine, 2, 1, 3);   // slot 1 active external warning
    Dm2(kEngine, 3, 1);      // slot 2 inactive external
    Raise(4, 1, 5);          // slot 3 active internal stop class
    // The third argument is the lowest lamp code affected: slot 0 with code 4 is changed, slot 1
    // with code 3 is not. Activity and source must match as well.
    t_FaultMessage_vBulkSetTTL(TRUE, EXTERNAL_FAULT, 4, 0xFFFF);
    EXPECT_EQ(stFaultMessages[0].u16TTL, 0xFFFF);
    EXPECT_EQ(stFaultMessages[1].u16TTL, 25u);
    EXPECT_EQ(stFaultMessages[2].u16TTL, 0xFFFF);  // was already latched (DM2)
    // With a lower limit of 0 the lamp code no longer matters, so the inactive report with code 0
    // is reached.
    t_FaultMessage_vBulkSetTTL(FALSE, EXTERNAL_FAULT, 0, 7);
    EXPECT_EQ(stFaultMessages[2].u16TTL, 7u);
    EXPECT_EQ(stFaultMessages[0].u16TTL, 0xFFFF);
    t_FaultMessage_vBulkSetTTL(TRUE, INTERNAL_FAULT, 0, 3);
    EXPECT_EQ(stFaultMessages[3].u16TTL, 3u);
    EXPECT_EQ(stFaultMessages[1].u16TTL, 25u);
}

// ---- Counts, acknowledgement, clears --------------------------------------------------

TEST_F(FaultList, CountsAndHighestLamp)
{
    // With an empty list the highest lamp is 0, and the acknowledgement check holds because there
    // is no active fault to fail it.
    EXPECT_EQ(t_FaultMessage_u8LEDControlHighestPrioity(), 0);
    EXPECT_TRUE(t_FaultMessage_bAllActiveAlarmsAcknowledged());
    Raise(100, 1, 2);
    Raise(101, 1, 5);
    Release(102, 1, 6);
    Dm1(kEngine, 110, 0, 3);
    Dm2(kEngine, 111, 0);
    // The active faults are 100, 101 and 110, of which the first two are the panel's. Inactive are
    // 102 and 111, one from each source.
    EXPECT_EQ(t_FaultMessages_u8NumberOfActiveFaults(), 3);
    EXPECT_EQ(t_FaultMessages_u8NumberOfActivePanelFaults(), 2);
    EXPECT_EQ(t_FaultMessages_u8NumberOfInactiveFaults(), 2);
    EXPECT_EQ(t_FaultMessage_u8LEDControlHighestPrioity(), 5);  // the inactive 6 does not count
    EXPECT_FALSE(t_FaultMessage_bAllActiveAlarmsAcknowledged());
    t_FaultMessage_vAcknowledgeFaults();
    EXPECT_TRUE(t_FaultMessage_bAllActiveAlarmsAcknowledged());
    // Acknowledging marks the whole array, including inactive and unused slots.
    for (const FAULTMESSAGESS& s : stFaultMessages) {
        EXPECT_TRUE(s.bFaultAcknowledged);
    }
    // A new fault starts unacknowledged even though its slot was marked just before.
    Dm1(kEngine, 112, 0, 1);
    EXPECT_FALSE(t_FaultMessage_bAllActiveAlarmsAcknowledged());
}

TEST_F(FaultList, Clears)
{
    Raise(100, 1, 2);        // internal active
    Release(101, 1, 1);      // internal inactive
    Dm1(kEngine, 110, 0, 4); // external active
    Dm2(kEngine, 111, 0);    // external inactive
    // The two sources are treated differently: the panel's active fault becomes inactive and
    // stays, while the external one is removed. Inactive entries of both kinds are left alone.
    t_FaultMessage_vClearActiveFaults();
    EXPECT_TRUE(SaveRequested());
    ASSERT_NE(Find(100, 1, INTERNAL_FAULT), nullptr);
    EXPECT_FALSE(Find(100, 1, INTERNAL_FAULT)->bFaultActive);
    EXPECT_NE(Find(101, 1, INTERNAL_FAULT), nullptr);
    EXPECT_EQ(Find(110, 0, EXTERNAL_FAULT), nullptr);
    EXPECT_NE(Find(111, 0, EXTERNAL_FAULT), nullptr);

    t_FaultMessage_vClearExternalInactiveFaults();
    EXPECT_EQ(Find(111, 0, EXTERNAL_FAULT), nullptr);
    EXPECT_NE(Find(101, 1, INTERNAL_FAULT), nullptr);

    // The request from the first clear is still set, so it is withdrawn to let the next check see
    // a new one.
    Invalidate(REQUEST_FAULTS_EEPROM_SAVE_SEMAPHORE);
    // The panel has no active fault left at this point, yet the call still asks for a save.
    t_FaultMessage_vClearInternalActiveFaults();
    EXPECT_TRUE(SaveRequested());
    EXPECT_NE(Find(101, 1, INTERNAL_FAULT), nullptr);

    t_FaultMessage_vClearAllFaults();
    for (const FAULTMESSAGESS& s : stFaultMessages) {
        EXPECT_FALSE(s.bFaultSlotUsed);
        EXPECT_EQ(s.u19SPNNumber, 0u);
    }
}

TEST_F(FaultList, SlotReadsOutsideTheListGiveZero)
{
    // The largest values of the 19-bit SPN and the 5-bit FMI. The panel may store this pair,
    // although in another node's report it would be an empty code.
    Raise(524287, 31, 1);
    EXPECT_EQ(t_FaultMessage_u32FetchSPN(0), 524287u);
    EXPECT_EQ(t_FaultMessage_u8FetchFMI(0), 31);
    // 50 is the first index past the list and 255 the largest a U8 can hold; both give 0.
    EXPECT_EQ(t_FaultMessage_u32FetchSPN(50), 0u);
    EXPECT_EQ(t_FaultMessage_u8FetchFMI(255), 0);
}

}  // namespace
