// The newest-first views of the alarm pages, the sort behind them and the
// highest-severity search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "test/Port/App/fault_test_util.h"

namespace
{

using faulttest::FaultFixture;
using faulttest::Set;

// Stores faults under chosen clock values, sorts them into the lookup tables and reads the
// positions back until FAULT_NO_SLOT. Slots fill in the order of the AddAt calls, so the expected
// lists can name slot numbers directly. A test must call the sort for the active or inactive side
// after its last change and before it reads that view. The node-list test works on a list of its
// own and needs no stored faults.
class FaultViews : public FaultFixture
{
protected:
    // Stores a fault with the given time stamp into the next free slot.
    static void AddAt(U32 epoch, U32 spn, U8 lamp, bool active)
    {
        // The update call takes no time stamp, so the clock entry has to be set first; its value
        // ends up in the lookup rows.
        Set(RTC_CURRENT_LOCAL_EPOCH, epoch);
        t_FaultMessage_vUpdateInternalFault(spn, 1, lamp, active ? TRUE : FALSE);
    }
    static std::vector<int> ActiveView()
    {
        std::vector<int> v;
        for (U8 i = 0; i < FAULT_MESSAGE_SLOTS; ++i) {
            // The argument is a rank, newest at 0, and the result is a slot number. Stopping at
            // the first FAULT_NO_SLOT means a gap in the ranks would shorten the vector and fail
            // the comparison.
            const U8 slot = t_FaultMessage_u8FindMostRecentActiveFaultByPosition(i);
            if (slot == FAULT_NO_SLOT) break;
            v.push_back(slot);
        }
        return v;
    }
    static std::vector<int> InactiveView()
    {
        std::vector<int> v;
        for (U8 i = 0; i < FAULT_MESSAGE_SLOTS; ++i) {
            const U8 slot = t_FaultMessage_u8FindMostRecentInactiveFaultByPosition(i);
            if (slot == FAULT_NO_SLOT) break;
            v.push_back(slot);
        }
        return v;
    }
};

TEST_F(FaultViews, NewestFirstEqualStampsInSlotOrder)
{
    AddAt(500, 1, 1, true);   // slot 0
    AddAt(900, 2, 1, true);   // slot 1
    AddAt(100, 3, 1, false);  // slot 2
    AddAt(900, 4, 1, true);   // slot 3
    AddAt(700, 5, 1, true);   // slot 4
    AddAt(300, 6, 1, false);  // slot 5
    AddAt(300, 7, 1, false);  // slot 6
    t_FaultMessages_SortActiveFaultList();
    t_FaultMessages_SortInactiveFaultList();
    // The active stamps are 500, 900, 900 and 700 in slots 0, 1, 3 and 4. The tie at 900 keeps the
    // lower slot first, which gives 1, 3, 4, 0.
    EXPECT_EQ(ActiveView(), (std::vector<int>{1, 3, 4, 0}));
    EXPECT_EQ(InactiveView(), (std::vector<int>{5, 6, 2}));
    EXPECT_EQ(stSortedActiveFaultLookup[0].u32EpochTimestamp, 900u);
    EXPECT_EQ(stSortedActiveFaultLookup[3].u32EpochTimestamp, 500u);
    // Four faults are active, so rows 0 to 3 are filled and the rest must carry the empty marker
    // in both fields.
    for (U8 i = 4; i < FAULT_MESSAGE_SLOTS; ++i) {
        EXPECT_EQ(stSortedActiveFaultLookup[i].u32EpochTimestamp, FAULT_LOOKUP_EMPTY);
        EXPECT_EQ(stSortedActiveFaultLookup[i].u32Index, FAULT_LOOKUP_EMPTY);
        EXPECT_EQ(t_FaultMessage_u8FindMostRecentActiveFaultByPosition(i), FAULT_NO_SLOT);
    }
    EXPECT_EQ(t_FaultMessage_u8FindMostRecentActiveFaultByPosition(50), FAULT_NO_SLOT);
    EXPECT_EQ(t_FaultMessage_u8FindMostRecentInactiveFaultByPosition(255), FAULT_NO_SLOT);
    // The node lists are freed once the views are built.
    EXPECT_EQ(llist_ActiveFaultMessages, nullptr);
    EXPECT_EQ(llist_InactiveFaultMessages, nullptr);
}

TEST_F(FaultViews, RebuildFollowsTheListAndCleanupEmptiesBoth)
{
    AddAt(10, 1, 1, true);
    AddAt(20, 2, 1, true);
    t_FaultMessages_SortActiveFaultList();
    EXPECT_EQ(ActiveView(), (std::vector<int>{1, 0}));
    // The same fault reported inactive keeps slot 1 and changes sides, so both tables need a new
    // sort.
    t_FaultMessage_vUpdateInternalFault(2, 1, 1, FALSE);
    t_FaultMessages_SortActiveFaultList();
    t_FaultMessages_SortInactiveFaultList();
    EXPECT_EQ(ActiveView(), (std::vector<int>{0}));
    EXPECT_EQ(InactiveView(), (std::vector<int>{1}));
    t_FaultMessages_CleanupSortedLists();
    EXPECT_TRUE(ActiveView().empty());
    EXPECT_TRUE(InactiveView().empty());
    EXPECT_EQ(stSortedInactiveFaultLookup[0].u32EpochTimestamp, FAULT_LOOKUP_EMPTY);
}

TEST_F(FaultViews, FullListOfRandomStampsMatchesAStableSort)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    std::uniform_int_distribution<U32> stamp(1, 40);  // many equal stamps
    std::vector<std::pair<U32, int>> expected;
    for (int i = 0; i < FAULT_MESSAGE_SLOTS; ++i) {
        const U32 e = stamp(rng);
        AddAt(e, 100 + i, 1, true);
        expected.push_back({e, i});
    }
    // The comparison looks at the stamp alone, so a stable sort leaves equal stamps in slot order.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    t_FaultMessages_SortActiveFaultList();
    std::vector<int> want;
    for (const auto& e : expected) want.push_back(e.second);
    EXPECT_EQ(ActiveView(), want);
}

TEST(FaultNodeList, MergeSortIsStableAndDeleteNodeRemovesTheFirstMatch)
{
    Node* list = nullptr;
    const S32 keys[] = {5, -3, 5, 0, 9, -3, 2};
    for (U32 i = 0; i < 7; ++i) push(&list, keys[i], i);  // prepends: 6, 5, ..., 0
    MergeSort(&list);
    std::vector<std::pair<S32, U32>> got;
    for (Node* n = list; n != nullptr; n = n->next) got.push_back({n->key, n->dataindex});
    // Before the sort the indexes run 6 down to 0. Stability therefore puts index 5 before 1 for
    // key -3, and 2 before 0 for key 5.
    const std::vector<std::pair<S32, U32>> want = {{-3, 5}, {-3, 1}, {0, 3}, {2, 6}, {5, 2}, {5, 0}, {9, 4}};
    EXPECT_EQ(got, want);
    deleteNode(&list, 5);
    // Index 2 was the first node with key 5. With it gone, the fifth node is the other one, index
    // 0.
    EXPECT_EQ(list->next->next->next->next->dataindex, 0u);
    deleteNode(&list, 42);  // no such key: nothing happens
    int n = 0;
    for (Node* p = list; p != nullptr; p = p->next) ++n;
    EXPECT_EQ(n, 6);
    deleteList(&list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(FaultViews, HighestSeverityPrefersStopThenWarningThenGeneral)
{
    struct Case
    {
        const char* what;
        std::vector<U8> lamps;  // slot i gets time stamp 100 + i, so the last is newest
        int expected;
    };
    // The cases rank lamps 0, 5 and 6 as stop, 1 to 3 as warning and 7 last; age decides within a
    // rank.
    const Case cases[] = {
        {"empty", {}, FAULT_NO_SLOT},
        {"warnings only: newest", {1, 3, 2}, 2},
        {"stop beats newer warning", {6, 1}, 0},
        {"no lamp counts as stop", {2, 0}, 1},
        {"newest stop", {4, 5, 1}, 1},
        {"general last", {7, 7}, 1},
        {"warning beats general", {3, 7}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing restarts the slots at 0, so the position in lamps is also the expected slot.
        t_FaultMessage_vClearAllFaults();
        for (size_t i = 0; i < c.lamps.size(); ++i) {
            AddAt(100 + static_cast<U32>(i), 10 + static_cast<U32>(i), c.lamps[i], true);
        }
        t_FaultMessages_SortActiveFaultList();
        EXPECT_EQ(t_FaultMessage_u8FindMostRecentActiveHighestSevFault(), c.expected);
    }
}

}  // namespace
