// The fault list under the threads that use it at once: raisers, bus
// reports, the fault task's pass, the alarm page's views and clears, the
// save; the list stays consistent (one slot per fault, counts that match).
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "test/Port/App/fault_test_util.h"

namespace
{

using faulttest::Drain;
using faulttest::FaultFixture;

class FaultThreads : public FaultFixture
{
};

TEST_F(FaultThreads, ConcurrentRaisersReportersAndReaders)
{
    constexpr int kRounds = 400;
    ::testing::internal::CaptureStdout();  // the DM27 table prints every add
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;

    // Four panel tasks raising and releasing their own faults.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                const U32 spn = 520190 + static_cast<U32>(t);
                t_FaultMessage_vUpdateInternalFault(spn, static_cast<U8>(i % 4), static_cast<U8>(1 + i % 3),
                                                    (i % 5) != 0 ? TRUE : FALSE);
            }
        });
    }
    // Two nodes reporting DM1 and DM2 codes, one sending empty codes now and then.
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                const U8 sa = static_cast<U8>(t);
                t_FaultMessage_vUpdateExternalFault(sa, 100 + static_cast<U32>(i % 30), 1, 1, 25,
                                                    static_cast<U8>(i % 7), TRUE, FALSE);
                t_FaultMessage_vUpdateExternalFault(sa, 200 + static_cast<U32>(i % 10), 2, 3, 0xFFFF, 0, FALSE,
                                                    TRUE);
                if (t == 1 && i % 50 == 49) {
                    t_FaultMessage_vUpdateExternalFault(sa, 0, 0, 0, 25, 0, TRUE, FALSE);
                }
                h_DM27_AddMessage(sa, 300 + static_cast<U32>(i % 60), 1, 1);
            }
        });
    }
    // The alarm page: views, searches, texts, acknowledgement, clears.
    threads.emplace_back([&stop] {
        while (!stop.load()) {
            t_FaultMessages_SortActiveFaultList();
            t_FaultMessages_SortInactiveFaultList();
            const U8 slot = t_FaultMessage_u8FindMostRecentActiveHighestSevFault();
            if (slot != FAULT_NO_SLOT) {
                const char* text = nullptr;
                (void)t_FaultMessage_bFetchSPNText(t_FaultMessage_u32FetchSPN(slot), &text);
                (void)t_FaultMessage_bFetchFMIText(t_FaultMessage_u8FetchFMI(slot), &text);
            }
            (void)t_FaultMessage_bAllActiveAlarmsAcknowledged();
            t_FaultMessage_vAcknowledgeFaults();
            t_FaultMessage_vClearExternalInactiveFaults();
            (void)h_DM27_u8NumberOfPendingFaults();
            t_FaultMessages_CleanupSortedLists();
        }
    });
    // The save task and the lapse part of the fault task.
    threads.emplace_back([&stop] {
        while (!stop.load()) {
            t_FaultMessage_vStoreFaults();
            t_FaultMessage_vBulkSetTTL(TRUE, EXTERNAL_FAULT, 4, 0xFFFF);
            (void)t_FaultMessages_u8NumberOfActiveFaults();
            (void)t_FaultMessage_u8LEDControlHighestPrioity();
        }
    });
    // The fault task's pass with its sends (several panel codes: transport),
    // and the bus task that takes the frames.
    threads.emplace_back([&stop] {
        int passes = 0;
        while (!stop.load() || passes < 3) {
            (void)faulttest::Pass();
            ++passes;
        }
    });

    for (int i = 0; i < 6; ++i) threads[i].join();
    stop.store(true);
    for (size_t i = 6; i < threads.size(); ++i) threads[i].join();
    (void)Drain();
    (void)::testing::internal::GetCapturedStdout();

    t_FaultMessage_vLockList();
    std::set<std::tuple<U32, U32, int, int>> seen;
    int active = 0, inactive = 0;
    for (const FAULTMESSAGESS& s : stFaultMessages) {
        if (!s.bFaultSlotUsed) continue;
        const int sa = s.FaultSource == INTERNAL_FAULT ? -1 : s.u8FaultSourceAddress;
        EXPECT_TRUE(seen.insert({s.u19SPNNumber, s.u5FMINumber, s.FaultSource, sa}).second)
            << "two slots for SPN " << s.u19SPNNumber;
        EXPECT_LE(s.u7OccCount, 126u);
        (s.bFaultActive ? active : inactive)++;
    }
    t_FaultMessage_vUnlockList();
    EXPECT_EQ(t_FaultMessages_u8NumberOfActiveFaults(), active);
    EXPECT_EQ(t_FaultMessages_u8NumberOfInactiveFaults(), inactive);
    EXPECT_LE(h_DM27_u8NumberOfPendingFaults(), 50);
}

}  // namespace
