// The panel root of the fault tests (one per test program: the host layer
// reads PANEL_ROOT once) and the helpers of fault_test_util.h.
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "Platforms/host/host.h"
#include "Port/CAN/can_transmit.h"
#include "Port/COMPAT/rtos.h"
#include "support/temp_root.h"
#include "test/Port/App/fault_test_util.h"

namespace faulttest
{
namespace
{

// Stays -1 until the environment's SetUp creates the queue, which gtest runs before the first
// test. Drain and Pass hand this handle to the transmit code.
q_handle g_queue = -1;

// Another test of this program may already have chosen the root.
class FaultRootEnvironment : public paneltest::TempRootEnvironment
{
public:
    FaultRootEnvironment() : TempRootEnvironment("fault_test_root.", true) {}
    // The root must be in place before the host layer is asked about it. The queue takes 128
    // records, well above the 30 frames of the longest DM1.
    void SetUp() override
    {
        TempRootEnvironment::SetUp();
        ASSERT_TRUE(host_mode());
        q_init();
        g_queue = q_create(sizeof(CAN_MSG_OBJ), 128);
        ASSERT_GE(g_queue, 0);
    }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FaultRootEnvironment);

}  // namespace

std::string FaultFile()
{
    return host_path(FAULT_FILE_PATH);
}

std::string DataDir()
{
    return std::filesystem::path(FaultFile()).parent_path().string();
}

void FreshDataDir()
{
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing; a file that does not exist is no
    // error.
    std::filesystem::remove(FaultFile(), ec);
    std::filesystem::remove(FaultFile() + ".tmp", ec);
    std::filesystem::create_directories(DataDir());
}

// The invalidating write must come first: it drops the old entry at OVERRIDE_PRIORITY, and the
// normal write then sets a value that does not lapse. In the reverse order the entry would end up
// invalid.
void Set(DBINDEX index, U32 value)
{
    H_DATABASE_vUpdateU32(index, 0, OVERRIDE_PRIORITY, DB_TTL_INVALID);
    H_DATABASE_vUpdateU32(index, value, NORMAL_PRIORITY, DB_TTL_FOREVER);
}

void Invalidate(DBINDEX index)
{
    H_DATABASE_vUpdateU32(index, 0, OVERRIDE_PRIORITY, DB_TTL_INVALID);
}

bool Fetch(DBINDEX index, U32* value)
{
    return H_DATABASE_bFetchU32(index, value) == TRUE;
}

std::vector<Frame> Drain()
{
    std::vector<Frame> frames;
    QueueENGBusCanTransmit.store(g_queue);
    // Checking the count first keeps the blocking pop from waiting on an empty queue.
    while (q_count(g_queue) > 0) {
        CAN_MSG_OBJ record;
        std::memset(&record, 0, sizeof(record));
        q_pop_block(g_queue, &record);
        Frame f;
        // The 29-bit identifier holds the priority in bits 26 to 28, the PGN in bits 8 to 25 and
        // the source in the low byte. 0x18FECA00 gives priority 6, PGN 0xFECA, source 0.
        f.pgn = (record.mode_id >> 8) & 0x3FFFFu;
        f.priority = static_cast<U8>((record.mode_id >> 26) & 7u);
        f.source = static_cast<U8>(record.mode_id & 0xFFu);
        f.data.assign(record.data, record.data + record.dlc);
        frames.push_back(f);
    }
    return frames;
}

// Does not drain first, so frames already queued would be returned ahead of those of this pass.
std::vector<Frame> Pass()
{
    QueueENGBusCanTransmit.store(g_queue);
    t_FaultMessage_vTaskPass();
    return Drain();
}

void FaultFixture::SetUp()
{
    FreshDataDir();
    QueueENGBusCanTransmit.store(g_queue);
    (void)Drain();
    t_FaultMessage_vClearAllFaults();
    t_FaultMessages_CleanupSortedLists();
    h_DM27_vClearTable();
    h_DM32_vClearTable();
    Set(NV_OUR_ADDRESS, kOurAddress);
    Set(db_0247_TOTAL_ENGINE_HOURS, kHours);
    Set(RTC_CURRENT_LOCAL_EPOCH, kEpoch);
    // One key-switch position must read on; with both valid and 0 the list would record no faults.
    Set(SWITCH_LEVEL_15_MS, 1);
    Set(SWITCH_LEVEL_58_AS, 0);
    Invalidate(NV_DISPLAY_LANGUAGE);
    Invalidate(REQUEST_FAULTS_EEPROM_SAVE_SEMAPHORE);
    Invalidate(AMBER_LAMP_REQUESTED_MODE);
    Invalidate(RED_LAMP_REQUESTED_MODE);
}

void FaultFixture::TearDown()
{
    (void)Drain();
    t_FaultMessage_vClearAllFaults();
    t_FaultMessages_CleanupSortedLists();
}

// A source address of 0xFF matches any node. The lowest matching slot is returned, or -1 if there
// is none.
int FaultFixture::FindSlot(U32 spn, U8 fmi, FAULTSOURCE source, U8 sa)
{
    for (int i = 0; i < FAULT_MESSAGE_SLOTS; ++i) {
        const FAULTMESSAGESS& s = stFaultMessages[i];
        if (s.bFaultSlotUsed && s.u19SPNNumber == spn && s.u5FMINumber == fmi && s.FaultSource == source &&
            (sa == 0xFF || s.u8FaultSourceAddress == sa)) {
            return i;
        }
    }
    return -1;
}

// Returns a pointer into the live list, so later changes to the slot show through it; null if
// nothing matches.
const FAULTMESSAGESS* FaultFixture::Find(U32 spn, U8 fmi, FAULTSOURCE source, U8 sa)
{
    const int i = FindSlot(spn, fmi, source, sa);
    return i < 0 ? nullptr : &stFaultMessages[i];
}

}  // namespace faulttest
