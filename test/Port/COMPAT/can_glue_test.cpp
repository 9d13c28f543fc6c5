// The engine-bus glue: receive channel registration, the receive callback's
// record and the send entry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Port/CAN/can_types.h"
#include "Port/COMPAT/can_glue.h"
#include "Port/COMPAT/rtos.h"

namespace {

// Pushes raw CAN frames through CanReceive and checks the records that arrive in the registered
// queue, then checks how CanSend hands its arguments to an installed sender. The channel
// registration and the sender pointer are global to the process, so tests that replace them put
// the old value back. Frames built here count upwards from the fill value, so each byte shows its
// position.
CAN_MSG_T Frame(U32 id, U8 len, U8 fill) {
  CAN_MSG_T m{};
  m.id = id;
  m.extend = 1;
  m.msg_length = len;
  for (U8 i = 0; i < len && i < 8; ++i) m.msg_content[i] = static_cast<U8>(fill + i);
  return m;
}

// The receive channel is registered once per process; this runs first in
// the file (a fresh process under CTest).
TEST(CanGlueBeforeRegistration, FramesAreDroppedUntilAQueueIsRegistered) {
  // Once a channel is registered the starting state is gone, so the test can only be skipped then.
  if (channelMap.ready != 0) GTEST_SKIP() << "the channel was registered earlier in this process";
  q_init();
  q_handle queue = q_create(sizeof(tag_CanReceive), 16);
  ASSERT_GE(queue, 0);
  CAN_MSG_T m = Frame(0x18FEF100, 8, 1);
  EXPECT_EQ(CanReceive(CAN_PORT1, &m), 0);
  EXPECT_EQ(q_count(queue), 0);
}

class CanGlue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    q_init();
    // Only the first registration takes effect. If another test was earlier, its queue is the one
    // CanReceive fills and has to be used here.
    if (channelMap.ready == 0) {
      s_queue = q_create(sizeof(tag_CanReceive), 16);
      q_setReceive("CanGlueTest", 0, s_queue);
    } else {
      s_queue = channelMap.handle;
    }
  }
  void SetUp() override {
    tag_CanReceive r;
    while (q_count(s_queue) > 0) q_pop_block(s_queue, &r);
  }
  // One frame in and one record out, which needs the queue to be empty before the call.
  tag_CanReceive Receive(CAN_MSG_T m) {
    EXPECT_EQ(CanReceive(CAN_PORT1, &m), 0);
    tag_CanReceive r;
    // The filler differs from both 0 and 0xFF, so a field that the queue does not write cannot
    // pass for a correct zero or padding byte.
    std::memset(&r, 0xCC, sizeof(r));
    EXPECT_EQ(q_count(s_queue), 1);
    q_pop_block(s_queue, &r);
    return r;
  }
  static q_handle s_queue;
};
q_handle CanGlue::s_queue = -1;

TEST_F(CanGlue, RegistrationKeepsTheFirstAndAPrintableName) {
  EXPECT_EQ(channelMap.ready, 1);
  EXPECT_EQ(channelMap.handle, s_queue);
  // Later, null-named and channel-1 registrations change nothing.
  q_setReceive("Other", 0, s_queue + 1);
  // Each attempt carries a different handle, so the check below would show if one of them had
  // replaced the first.
  q_setReceive(nullptr, 0, s_queue + 2);
  q_setReceive("Kova", 1, s_queue + 3);
  EXPECT_EQ(channelMap.handle, s_queue);
  EXPECT_LE(std::strlen(channelMap.who), 31u);
}

TEST(CanGlueName, KeepsAtMost31LeadingPrintableCharacters) {
  // The name rule on a channel of its own: shown through a copy of the map.
  map saved = channelMap;
  // Clearing ready opens the registration again. The saved map is put back at the end, or later
  // tests would see the changed name.
  channelMap.ready = 0;
  q_setReceive("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, saved.handle);
  // The input has 36 characters and 31 remain: the 26 letters and five digits.
  EXPECT_STREQ(channelMap.who, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  channelMap.ready = 0;
  q_setReceive("T_CANRECEIVE\n_ENGBus", 0, saved.handle);
  // The name ends at the first unprintable character. The text after the newline is not joined on.
  EXPECT_STREQ(channelMap.who, "T_CANRECEIVE");
  channelMap = saved;
}

struct IdCase {
  U32 id;
  U32 identifier;
  U8 priority;
  U8 source;
};

TEST_F(CanGlue, RecordFieldsComeFromTheIdentifier) {
  // The source is the low byte, the identifier the next 18 bits and the priority the three above.
  // 0x19EF1234 gives 0x34, then 0x1EF12 with the data page bit kept, then 6.
  const IdCase cases[] = {
      {0x18FEF100, 0xFEF1, 6, 0x00},    // priority 6, PGN 0xFEF1, source 0
      {0x0CF00400, 0xF004, 3, 0x00},    // EEC1
      {0x18EA00F9, 0xEA00, 6, 0xF9},    // request to 0 from 0xF9: destination kept
      {0x18EAFF28, 0xEAFF, 6, 0x28},
      {0x19EF1234, 0x1EF12, 6, 0x34},   // data page 1
      {0x1FFFFFFF, 0x3FFFF, 7, 0xFF},
      {0x00000000, 0x0, 0, 0x00},
  };
  for (const IdCase& c : cases) {
    tag_CanReceive r = Receive(Frame(c.id, 8, 0x10));
    EXPECT_EQ(r.u18Identifier, c.identifier) << std::hex << c.id;
    EXPECT_EQ(r.u3Priority, c.priority) << std::hex << c.id;
    EXPECT_EQ(r.u8SourceAddress, c.source) << std::hex << c.id;
    EXPECT_EQ(r.u1RemoteTransmitRequest, 0);
    EXPECT_EQ(r.u4DataLength, 8);
    for (U8 i = 0; i < 8; ++i) EXPECT_EQ(r.au8Data[i], 0x10 + i);
  }
}

TEST_F(CanGlue, ShortFramesArePaddedWithNotAvailable) {
  // A full frame first: none of its bytes may show in the short ones.
  Receive(Frame(0x18FEEE00, 8, 0x40));
  for (U8 len = 0; len < 8; ++len) {
    tag_CanReceive r = Receive(Frame(0x18FEEE00, len, 0x20));
    EXPECT_EQ(r.u4DataLength, len);
    for (U8 i = 0; i < 8; ++i) {
      // The 0x40 pattern of the full frame or a plain zero here would be taken for measured data.
      // J1939 uses 0xFF for a value that is not available.
      EXPECT_EQ(r.au8Data[i], i < len ? 0x20 + i : 0xFF) << "length " << int(len) << " byte " << int(i);
    }
  }
}

TEST_F(CanGlue, OverlongLengthIsClampedToTheEightBytes) {
  CAN_MSG_T m = Frame(0x18FEEE00, 8, 0x30);
  m.msg_length = 15;
  tag_CanReceive r = Receive(m);
  EXPECT_EQ(r.u4DataLength, 8);
  EXPECT_EQ(r.au8Data[7], 0x37);
}

TEST_F(CanGlue, OtherPortsAndNullFramesAreIgnored) {
  CAN_MSG_T m = Frame(0x18FEEE00, 8, 0);
  EXPECT_EQ(CanReceive(CAN_PORT2, &m), 0);
  EXPECT_EQ(CanReceive(CAN_PORT1, nullptr), 0);
  EXPECT_EQ(q_count(s_queue), 0);
}

TEST_F(CanGlue, AFullQueueHoldsTheReceiverUntilOneIsTaken) {
  for (int i = 0; i < 16; ++i) {
    CAN_MSG_T m = Frame(0x18FEEE00, 8, static_cast<U8>(i));
    CanReceive(CAN_PORT1, &m);
  }
  std::atomic<bool> done{false};
  // The 17th frame needs its own thread, since the call blocks while all 16 places are taken and
  // would hang the test.
  std::thread rx([&done] {
    CAN_MSG_T m = Frame(0x18FEEE00, 8, 16);
    CanReceive(CAN_PORT1, &m);
    done = true;
  });
  usleep(100000);
  EXPECT_FALSE(done.load()) << "the 17th frame waits";
  tag_CanReceive r;
  // Taking the oldest record makes room, which lets the waiting call finish so that join returns.
  q_pop_block(s_queue, &r);
  EXPECT_EQ(r.au8Data[0], 0);
  rx.join();
  EXPECT_TRUE(done.load());
  for (int i = 1; i <= 16; ++i) {
    q_pop_block(s_queue, &r);
    EXPECT_EQ(r.au8Data[0], i) << "order kept";
  }
}

std::atomic<int> g_sendCalls{0};
BOOL RecordingSend(CAN_PORTS_T port, U32 id, BOOL extended, U8* data, U32 datalen) {
  ++g_sendCalls;
  // The result is TRUE only if all five arguments arrive as expected, so the value CanSend returns
  // proves that they were passed on.
  return port == CAN_PORT1 && id == 0x18FEEE00 && extended == TRUE && data != nullptr && datalen == 8 ? TRUE
                                                                                                     : FALSE;
}

TEST(CanGlueSend, FailsUntilASenderIsInstalledThenPassesEverythingOn) {
  CANSENDFUNC_T saved = canSend.exchange(nullptr);
  U8 data[8] = {0};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(CanSend(CAN_PORT1, 0x18FEEE00, TRUE, data, 8));
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" pointer to canSend invalid"), std::string::npos);
  canSend = &RecordingSend;
  EXPECT_TRUE(CanSend(CAN_PORT1, 0x18FEEE00, TRUE, data, 8));
  EXPECT_FALSE(CanSend(CAN_PORT2, 0x18FEEE00, TRUE, data, 8));
  // The refused call on the second port also reached the sender: CanSend leaves the choice of port
  // to it and returns its answer.
  EXPECT_EQ(g_sendCalls.load(), 2);
  canSend = saved;
}

TEST(CanGlueSend, TheReceivePointerIsBoundToCanReceive) { EXPECT_EQ(canReceive.load(), &CanReceive); }

}  // namespace
