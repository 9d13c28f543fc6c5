// Requests served by the panel, the claimed addresses, and the diagnostic
// decoders into the fault list and the DM27/DM32 tables, single frame and
// through the transport reception.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Port/App/dm_transmit.h"
#include "Port/App/fault_messages.h"
#include "Port/CAN/address_claim.h"
#include "Port/CAN/can_transmit.h"
#include "Port/COMPAT/rtos.h"
#include "Port/CAN/j1939_decoders.h"
#include "Port/CAN/request.h"
#include "Port/CAN/transport.h"
#include "test/Port/CAN/j1939_decoder_fixture.h"

namespace {

using namespace j1939test;

// Sends hand-built J1939 records straight to the request and trouble-code decoders and checks what
// they leave in the fault list and in the DM27 and DM32 tables. Those stores are shared by the
// whole process, so the fixture empties them before and after its tests. The request tests put a
// fault into the list first, call vRQST, then look at the list or at the transmit queue. The 0x2C
// below is the address the panel holds in these tests.
constexpr U8 kPanel = 0x2C;

class FaultPathTest : public DecoderTest {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    // Requests to a single node are compared with this database value, so it has to be in place
    // before a test calls vRQST.
    Set(NV_OUR_ADDRESS, kPanel);
    t_FaultMessage_vClearAllFaults();
    h_DM27_vClearTable();
    h_DM32_vClearTable();
    H_TRANSPORT_vResetSlots();
    ::testing::internal::CaptureStdout();
  }
  void TearDown() override {
    (void)::testing::internal::GetCapturedStdout();
    t_FaultMessage_vClearAllFaults();
    h_DM27_vClearTable();
    h_DM32_vClearTable();
  }

  static int UsedSlots() {
    int n = 0;
    for (const FAULTMESSAGESS& s : stFaultMessages) n += s.bFaultSlotUsed ? 1 : 0;
    return n;
  }
  // A slot matches only when source, SPN and FMI all agree, because the same code may come from
  // two nodes. The result is null when no used slot matches, so callers assert on it before
  // reading through it.
  static const FAULTMESSAGESS* Find(U8 source, U32 spn, U8 fmi) {
    for (const FAULTMESSAGESS& s : stFaultMessages) {
      if (s.bFaultSlotUsed && s.u8FaultSourceAddress == source && s.u19SPNNumber == spn && s.u5FMINumber == fmi) {
        return &s;
      }
    }
    return nullptr;
  }
};

tag_CanReceive Request(U8 destination, U32 pgn, U8 source = 0x00) {
  // The destination sits in the low byte of the identifier, as in 0xEAFF for a request to all. The
  // wanted PGN follows in three bytes, low byte first: 65253 is 0xFEE5 and goes out as E5 FE 00.
  tag_CanReceive r = Record(0xEA00 | destination, {static_cast<U8>(pgn), static_cast<U8>(pgn >> 8), static_cast<U8>(pgn >> 16)},
                            source, 3);
  return r;
}

// ---- DM3: clear the fault list ----------------------------------------------------------

struct Dm3Case {
  const char* what;
  bool ownAddressValid;
  U8 destination;
  bool cleared;
};

// A request to 255 clears the list even while the own address is unknown. A request to one node
// clears it only when that address is known and equal, which is why 0x2D fails beside 0x2C.
TEST_F(FaultPathTest, Dm3ClearsOnlyWhenMeantForThePanel) {
  const Dm3Case cases[] = {
      {"to all", true, 255, true},
      {"to the panel", true, kPanel, true},
      {"to another node", true, 0x00, false},
      {"to another node near the panel", true, kPanel + 1, false},
      {"to all, own address unknown", false, 255, true},
      {"to the panel's usual address, own address unknown", false, kPanel, false},
  };
  for (const Dm3Case& c : cases) {
    Set(NV_OUR_ADDRESS, kPanel);
    // The value stays 0x2C and only the last argument, 0, marks it as unknown. The last row
    // therefore shows that a matching number alone is not enough to clear the list.
    if (!c.ownAddressValid) H_DATABASE_vUpdateU32(NV_OUR_ADDRESS, kPanel, OVERRIDE_PRIORITY, 0);
    t_FaultMessage_vUpdateExternalFault(0x00, 100, 3, 1, 25, 1, TRUE, FALSE);
    ASSERT_EQ(UsedSlots(), 1) << c.what;
    tag_CanReceive r = Request(c.destination, RQST_PGN_DM3);
    vRQST(&r);
    EXPECT_EQ(UsedSlots(), c.cleared ? 0 : 1) << c.what;
    // Rows that expect no clearing leave their fault behind, so it is removed here for the next
    // row to start from an empty list.
    t_FaultMessage_vClearAllFaults();
  }
}

TEST_F(FaultPathTest, OtherRequestsLeaveTheListAlone) {
  t_FaultMessage_vUpdateExternalFault(0x00, 100, 3, 1, 25, 1, TRUE, FALSE);
  // 65228 + 1 is the direct neighbour of the DM3 group, and 0xFFFFFF and 0 are the two ends of the
  // three-byte field. A loose comparison would show up at one of these.
  const U32 pgns[] = {RQST_PGN_ADDRESS_CLAIMED, 65253, 65228 + 1, 0xFFFFFF, 0};
  for (U32 pgn : pgns) {
    tag_CanReceive r = Request(255, pgn);
    vRQST(&r);
    EXPECT_EQ(UsedSlots(), 1) << pgn;
  }
}

// ---- DM2: the fault task answers on its next pass ---------------------------------------

std::vector<CAN_MSG_OBJ> DrainTransmitQueue() {
  // The count is tested before each pop, so the loop ends on an empty queue instead of waiting for
  // a frame that never comes.
  std::vector<CAN_MSG_OBJ> out;
  CAN_MSG_OBJ r;
  while (q_count(QueueENGBusCanTransmit) > 0 && q_pop_block(QueueENGBusCanTransmit, &r) == 0) out.push_back(r);
  return out;
}

TEST_F(FaultPathTest, Dm2RequestIsAnsweredOnTheNextFaultPass) {
  q_init();
  // A negative handle means that no queue exists yet. An earlier test may have created it, and
  // then it is kept and only drained of old frames.
  if (QueueENGBusCanTransmit.load() < 0) QueueENGBusCanTransmit = q_create(sizeof(CAN_MSG_OBJ), ENGBUS_TX_QUEUE_SLOTS);
  DrainTransmitQueue();
  // One previously active code of the engine.
  tag_CanReceive dm2 = Record(0xFECB, {0x00, 0x00, 0x64, 0x00, 0x03, 0x02, 0xFF, 0xFF}, 0x00);
  vDM2PreviouslyActiveTroubleCodesTier4(&dm2);

  const U8 destinations[] = {255, kPanel};
  for (U8 destination : destinations) {
    // In the second turn this pass also shows that a request is used up by its answer: the DM2
    // sent for destination 255 must not be repeated.
    t_FaultMessage_vTaskPass();
    bool sawDm2 = false;
    // The shift drops the source byte and the mask keeps the 18 bits below the priority:
    // 0x18FECB2C gives 0xFECB, which is 65227.
    for (const CAN_MSG_OBJ& f : DrainTransmitQueue()) sawDm2 |= ((f.mode_id >> 8) & 0x3FFFF) == 65227;
    EXPECT_FALSE(sawDm2) << "no DM2 without a request";

    tag_CanReceive r = Request(destination, RQST_PGN_DM2, 0xF9);
    vRQST(&r);
    t_FaultMessage_vTaskPass();
    std::vector<CAN_MSG_OBJ> sent = DrainTransmitQueue();
    // This points into the vector sent, which must stay alive and unchanged until the checks below
    // are done.
    const CAN_MSG_OBJ* pDm2 = nullptr;
    for (const CAN_MSG_OBJ& f : sent) {
      if (((f.mode_id >> 8) & 0x3FFFF) == 65227) pDm2 = &f;
    }
    ASSERT_NE(pDm2, nullptr) << "destination " << int(destination);
    // The sender must be the panel although the code itself came from the engine at address 0x00.
    // Bytes 2 and 4 carry that code back, SPN 100 and FMI 3.
    EXPECT_EQ(pDm2->mode_id & 0xFF, kPanel);
    EXPECT_EQ(pDm2->data[2], 0x64);
    EXPECT_EQ(pDm2->data[4], 0x03);
  }
}

// The stored address is one byte, so 0x1F3 reads back as 0xF3. CLAIMADDRESS_NONE must survive the
// same cut, or an unset address could not be told from a claimed one.
TEST(ClaimedAddresses, SettersKeepTheLowByte) {
  H_CLAIMADDRESS_vThrottle(0x1F3);
  H_CLAIMADDRESS_vRegenController(0x2A);
  H_CLAIMADDRESS_vOurAddress(0x2C);
  H_CLAIMADDRESS_vConfigAddress(0x0F9);
  H_CLAIMADDRESS_vLockout(0x3);
  EXPECT_EQ(H_CLAIMADDRESS_u8Throttle(), 0xF3);
  EXPECT_EQ(H_CLAIMADDRESS_u8RegenController(), 0x2A);
  EXPECT_EQ(H_CLAIMADDRESS_u8OurAddress(), 0x2C);
  EXPECT_EQ(H_CLAIMADDRESS_u8ConfigAddress(), 0xF9);
  EXPECT_EQ(H_CLAIMADDRESS_u8Lockout(), 0x03);
  H_CLAIMADDRESS_vSendAllClaimedAddresses();  // sends nothing
  H_CLAIMADDRESS_vOurAddress(CLAIMADDRESS_NONE);
  EXPECT_EQ(H_CLAIMADDRESS_u8OurAddress(), CLAIMADDRESS_NONE);
}

// ---- Trouble codes into the fault list -----------------------------------------------------

TEST_F(FaultPathTest, SingleFrameDm1IsAnActiveExternalFault) {
  // Red stop lamp on, fast flash; SPN 0x71234, FMI 5, count 9.
  tag_CanReceive r = Record(0xFECA, {0x10, 0x10, 0x34, 0x12, 0xE5, 0x09, 0xFF, 0xFF}, 0x17);
  // Byte 4 is shared between SPN and FMI: 0xE5 has 7 in its upper three bits and 5 in the lower
  // five. With 0x34 and 0x12 as the low bytes this makes SPN 0x71234.
  vDM1ActiveTroubleCodesTier4(&r);
  const FAULTMESSAGESS* s = Find(0x17, 0x71234, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->bFaultActive);
  EXPECT_EQ(s->FaultSource, EXTERNAL_FAULT);
  EXPECT_EQ(s->u1LEDControl, 6u);
  EXPECT_EQ(s->u7OccCount, 9u);
  EXPECT_EQ(s->u16TTL, 25u);
}

// The top bit of 0x89 selects the old SPN layout and the other seven bits are the count, 9.
// Without a valid version in the database the SPN becomes 0 but the fault is still listed. With
// version 1 the bytes give 36864 + 416 + 7 = 37287.
TEST_F(FaultPathTest, Dm1WithOldSpnLayoutWhileTheVersionHasLapsedHandsSpnZero) {
  tag_CanReceive r = Record(0xFECA, {0x04, 0x0C, 0x34, 0x12, 0xE5, 0x89, 0xFF, 0xFF}, 0x17);
  vDM1ActiveTroubleCodesTier4(&r);
  EXPECT_NE(Find(0x17, 0, 5), nullptr);
  t_FaultMessage_vClearAllFaults();
  Set(NV_J1939_SPN_VERSION, 1);
  vDM1ActiveTroubleCodesTier4(&r);
  EXPECT_NE(Find(0x17, 0x12 * 2048 + 0x34 * 8 + 7, 5), nullptr);
}

TEST_F(FaultPathTest, Dm2IsAPreviouslyActiveFault) {
  tag_CanReceive r = Record(0xFECB, {0x00, 0x00, 0x64, 0x00, 0x03, 0x02, 0xFF, 0xFF}, 0x00);
  vDM2PreviouslyActiveTroubleCodesTier4(&r);
  const FAULTMESSAGESS* s = Find(0x00, 100, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->bFaultActive);
  EXPECT_EQ(s->u1LEDControl, 0u);
}

TEST_F(FaultPathTest, BroadcastDm1WithThreeCodesFillsThreeSlots) {
  // Lamp bytes: amber on, steady; codes 100/3, 520000/31, 190/0 with counts 1, 2, 126.
  const std::vector<U8> payload = {0x04, 0x0C, 0x64, 0x00, 0x03, 0x01, 0x40, 0xEF, 0xFF, 0x02, 0xBE, 0x00, 0x00, 0x7E};
  const U32 spns[3] = {100, 520000, 190};
  const U8 fmis[3] = {3, 31, 0};
  const U8 counts[3] = {1, 2, 126};
  // 520000 is 0x7EF40, so its bytes are 40 EF, then 0xFF for 7 in the upper three bits and FMI 31
  // below. In the payload 0x40 ends the first packet and EF starts the second, so this code is cut
  // by the packet border.
  ASSERT_EQ((520000u & 0xFFFF), 0xEF40u);
  ASSERT_EQ((520000u >> 16), 7u);
  tag_CanReceive cm = Record(0xECFF, {0x20, 14, 0, 2, 0xFF, 0xCA, 0xFE, 0x00}, 0x00);
  vDecodeTPCM(&cm);
  tag_CanReceive dt1 = Record(0xEBFF, {1, payload[0], payload[1], payload[2], payload[3], payload[4], payload[5], payload[6]}, 0x00);
  tag_CanReceive dt2 = Record(0xEBFF, {2, payload[7], payload[8], payload[9], payload[10], payload[11], payload[12], payload[13]}, 0x00);
  vDecodeTPDT(&dt1);
  // The first packet already holds the whole code 100/3, yet nothing may reach the list before the
  // message is complete.
  EXPECT_EQ(UsedSlots(), 0);
  vDecodeTPDT(&dt2);
  EXPECT_EQ(UsedSlots(), 3);
  for (int k = 0; k < 3; ++k) {
    const FAULTMESSAGESS* s = Find(0x00, spns[k], fmis[k]);
    ASSERT_NE(s, nullptr) << k;
    EXPECT_TRUE(s->bFaultActive);
    EXPECT_EQ(s->u1LEDControl, 1u);
    EXPECT_EQ(s->u7OccCount, counts[k]);
  }
}

TEST_F(FaultPathTest, Dm27AndDm32FillTheirTables) {
  // Here 0x85 has its top bit set as in the old-layout DM1 above, but the SPN is still read as
  // 0x71234 and only the count drops the bit, leaving 5.
  tag_CanReceive dm27 = Record(0xFD82, {0x00, 0x00, 0x34, 0x12, 0xE5, 0x85, 0xFF, 0xFF}, 0x03);
  vDecode_DM27_PendingDTCs(&dm27);  // always the current layout
  ASSERT_EQ(h_DM27_u8NumberOfPendingFaults(), 1u);
  EXPECT_EQ(stDM27Messages[0].u19SPNNumber, 0x71234u);
  EXPECT_EQ(stDM27Messages[0].u5FMINumber, 5u);
  EXPECT_EQ(stDM27Messages[0].u7OccCount, 5u);
  EXPECT_EQ(stDM27Messages[0].u8FaultSourceAddress, 0x03);

  // SPN 0x50102 from byte 0, FMI 12, times 0x1234, 0xABCD, derate 0x7F.
  tag_CanReceive dm32 = Record(0xA200, {0x02, 0x01, 0xAC, 0x34, 0x12, 0xCD, 0xAB, 0x7F}, 0x04);
  // This record has no lamp bytes, so the code starts at byte 0: 0xAC splits into 5 and 12, giving
  // SPN 0x50102 and FMI 12. Both times are sent low byte first.
  vDecode_DM32_EmissionLevelExceedance(&dm32);
  ASSERT_EQ(h_DM32_u8NumberOfPendingFaults(), 1u);
  EXPECT_EQ(stDM32Messages[0].u19SPNNumber, 0x50102u);
  EXPECT_EQ(stDM32Messages[0].u5FMINumber, 12u);
  EXPECT_EQ(stDM32Messages[0].u16TotalActiveTimeRaw, 0x1234u);
  EXPECT_EQ(stDM32Messages[0].u16TotalPreviouslyActiveTimeRaw, 0xABCDu);
  EXPECT_EQ(stDM32Messages[0].u8TimeUntilDerateRaw, 0x7Fu);
  EXPECT_EQ(stDM32Messages[0].u8FaultSourceAddress, 0x04);
}

}  // namespace
