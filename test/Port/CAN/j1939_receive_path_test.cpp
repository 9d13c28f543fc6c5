// Raw frames of the engine through the receive glue and the dispatcher into
// the database and the fault list: engine speed, coolant temperature and a
// DM1 with three trouble codes sent through the broadcast transport.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Port/App/fault_messages.h"
#include "Port/CAN/can_receive.h"
#include "Port/CAN/transport.h"
#include "Port/COMPAT/can_glue.h"
#include "Port/COMPAT/rtos.h"
#include "test/Port/CAN/j1939_decoder_fixture.h"

namespace {

using namespace j1939test;

CAN_MSG_T Raw(U32 id, std::initializer_list<U8> bytes) {
  CAN_MSG_T m;
  std::memset(&m, 0, sizeof(m));
  m.id = id;
  m.extend = 1;
  for (U8 b : bytes) m.msg_content[m.msg_length++] = b;
  return m;
}

class ReceivePathTest : public DecoderTest {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    t_FaultMessage_vClearAllFaults();
    H_TRANSPORT_vResetSlots();
    // The receive channel is registered once in the life of the process.
    static const q_handle s_queue = [] {
      q_init();
      q_handle queue = q_create(sizeof(tag_CanReceive), 16);
      q_setReceive("ReceivePathTest", 0, queue);
      return queue;
    }();
    queue_ = s_queue;
    ASSERT_GE(queue_, 0);
    map registered;
    ASSERT_TRUE(q_getReceive(0, &registered));
    ASSERT_EQ(registered.handle, queue_) << "another test registered channel 0 first";
    ::testing::internal::CaptureStdout();
  }
  void TearDown() override {
    (void)::testing::internal::GetCapturedStdout();
    t_FaultMessage_vClearAllFaults();
  }

  // Each frame through the glue into the queue, then every record through
  // the dispatcher, as the "CAN RX" thread and the "EngineCRX" task do.
  void Deliver(const std::vector<CAN_MSG_T>& frames) {
    for (CAN_MSG_T m : frames) {
      CanReceive(0, &m);
      tag_CanReceive record;
      while (q_count(queue_) > 0 && q_pop_block(queue_, &record) == 0) h_canreveice_vProcessMessage(ENGINE_BUS, &record);
    }
  }

  q_handle queue_ = -1;
};

TEST_F(ReceivePathTest, EngineValuesAndThreeCodesReachTheDatabaseAndTheFaultList) {
  Deliver({
      Raw(0x0CF00400, {0xFF, 0x7D, 0x7D, 0xE0, 0x2E, 0xFF, 0xFF, 0xFF}),  // EEC1: 1500 rpm
      Raw(0x18FEEE00, {0x82, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),  // ET1: 90 deg C
      // DM1 through the broadcast transport: amber lamp, codes 100/3/1, 520000/31/2, 190/0/126.
      Raw(0x1CECFF00, {0x20, 0x0E, 0x00, 0x02, 0xFF, 0xCA, 0xFE, 0x00}),
      Raw(0x1CEBFF00, {0x01, 0x04, 0x00, 0x64, 0x00, 0x03, 0x01, 0x40}),
      Raw(0x1CEBFF00, {0x02, 0xEF, 0xFF, 0x02, 0xBE, 0x00, 0x00, 0x7E}),
  });
  EXPECT_EQ(Value(db_0190_ENGINE_RPM), 1500u);
  EXPECT_TRUE(Valid(db_0190_ENGINE_RPM));
  EXPECT_EQ(Value(db_0110_ENGINE_COOLANT_TEMP), 130u);  // raw, 1 deg C per bit from -40
  EXPECT_EQ(Value(db_0512_DRIVERS_DEMAND_PERCENT_TORQUE), 125u);

  const struct {
    U32 spn;
    U8 fmi;
    U8 count;
  } want[] = {{100, 3, 1}, {520000, 31, 2}, {190, 0, 126}};
  int found = 0;
  for (const auto& w : want) {
    for (const FAULTMESSAGESS& s : stFaultMessages) {
      if (s.bFaultSlotUsed && s.u19SPNNumber == w.spn && s.u5FMINumber == w.fmi) {
        ++found;
        EXPECT_EQ(s.u8FaultSourceAddress, 0x00);
        EXPECT_EQ(s.FaultSource, EXTERNAL_FAULT);
        EXPECT_TRUE(s.bFaultActive);
        EXPECT_EQ(s.u7OccCount, w.count);
        EXPECT_EQ(s.u1LEDControl, 2u);  // amber, slow flash
      }
    }
  }
  EXPECT_EQ(found, 3);
  EXPECT_EQ(t_FaultMessages_u8NumberOfActiveFaults(), 3u);
}

TEST_F(ReceivePathTest, LostPacketThenAFreshBroadcastStillCounts) {
  Deliver({
      Raw(0x1CECFF00, {0x20, 0x0E, 0x00, 0x02, 0xFF, 0xCA, 0xFE, 0x00}),
      Raw(0x1CEBFF00, {0x01, 0x04, 0x00, 0x64, 0x00, 0x03, 0x01, 0x40}),
      // packet 2 lost; the engine's next broadcast replaces the transfer
      Raw(0x1CECFF00, {0x20, 0x0A, 0x00, 0x02, 0xFF, 0xCA, 0xFE, 0x00}),
      Raw(0x1CEBFF00, {0x01, 0x10, 0x30, 0x64, 0x00, 0x03, 0x01, 0xBE}),
      Raw(0x1CEBFF00, {0x02, 0x00, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}),
  });
  EXPECT_EQ(t_FaultMessages_u8NumberOfActiveFaults(), 2u);
  for (const FAULTMESSAGESS& s : stFaultMessages) {
    if (s.bFaultSlotUsed) {
      EXPECT_EQ(s.u1LEDControl, 4u);  // red, steady
    }
  }
}

}  // namespace
