// The engine-bus path: identifiers and transmit records, the send routine,
// draining the port into the receive queue, the dispatcher, and the two bus
// tasks.
#include <gtest/gtest.h>
#include <linux/can.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Platforms/K10/can_drv.h"
#include "Platforms/K10/can_test_support.h"
#include "Port/CAN/can_port.h"
#include "Port/CAN/can_receive.h"
#include "Port/CAN/can_transmit.h"
#include "Port/COMPAT/can_glue.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/task.h"

namespace {

using cantest::MakeWire;
using cantest::Peer;
using cantest::RunInFreshRoot;
using cantest::KernelHasCan;
using cantest::Wire;

// Exercises the engine-bus path from identifier arithmetic up to the running tasks. Sent messages
// become records in the transmit queue, which the tests pop themselves or leave to the transmit
// task; received frames go through the registered queue to the dispatcher. The virtual-bus tests
// swap real frames with a peer, while the transmit task test replaces the send function. The queue
// handles, the canSend pointer and the record of announced groups outlive a single test, so tests
// drain, restore or pick unused groups.
void EnsureTransmitQueue() {
  q_init();
  // A negative handle means that no queue exists yet. A queue left by an earlier test is used
  // again.
  if (QueueENGBusCanTransmit.load() < 0) QueueENGBusCanTransmit = q_create(sizeof(CAN_MSG_OBJ), ENGBUS_TX_QUEUE_SLOTS);
}

void DrainTransmitQueue() {
  CAN_MSG_OBJ r;
  while (q_count(QueueENGBusCanTransmit) > 0) q_pop_block(QueueENGBusCanTransmit, &r);
}

template <typename Pred>
bool WaitFor(Pred pred, int ms = 10000) {
  // Time is counted in sleeps of 2 ms, not read from a clock, so the real wait can be longer than
  // ms.
  for (int waited = 0; waited < ms; waited += 2) {
    if (pred()) return true;
    usleep(2000);
  }
  // One last look, so that a condition that came true during the final sleep still counts.
  return pred();
}

// ---- Identifier and transmit records ---------------------------------------------

struct IdCase {
  U32 pgn;
  U8 priority;
  U8 source;
  U32 expect;
};

TEST(CanTransmitIdentifier, PriorityGroupAndSource) {
  const IdCase cases[] = {
      {0xFEEE, 6, 0x00, 0x18FEEE00},
      {0xEA00, 6, 0xF9, 0x18EA00F9},   // request to 0 from 0xF9
      {0xEA00 + 0x28, 6, 0x2C, 0x18EA282C},  // destination in the low byte
      {0xF004, 3, 0x00, 0x0CF00400},
      {0x1EF12, 7, 0xFF, 0x1DEF12FF},  // data page 1
      {0xFFF0, 9, 0x2C, 0x04FFF02C},   // priority taken & 7
      {0x7FEEE, 6, 0x01, 0x1BFEEE01},  // group taken & 0x3FFFF
  };
  for (const IdCase& c : cases) {
    EXPECT_EQ(H_CANTRANSMIT_u32Identifier(c.pgn, c.priority, c.source), c.expect) << std::hex << c.pgn;
    // The three parts share no bits: source in 0 to 7, group in 8 to 25, priority from 26. For
    // group 0xFEEE, priority 6 and source 0 that is 0x18000000 | 0x00FEEE00 = 0x18FEEE00. The
    // literal in the table guards against the same mistake in both formulas.
    EXPECT_EQ(H_CANTRANSMIT_u32Identifier(c.pgn, c.priority, c.source),
              ((c.priority & 7u) << 26) | ((c.pgn & 0x3FFFFu) << 8) | c.source);
  }
}

class CanTransmitQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue must exist before it can be drained, and it must be empty because the tests expect
    // exact counts.
    EnsureTransmitQueue();
    DrainTransmitQueue();
  }
  void TearDown() override { DrainTransmitQueue(); }
};

TEST_F(CanTransmitQueue, SendQueuesAnEightByteRecord) {
  const U8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  H_CANTRANSMIT_vSend(0xFEF1, 6, 0x28, data, ENGINE_BUS, 100);
  ASSERT_EQ(q_count(QueueENGBusCanTransmit), 1);
  CAN_MSG_OBJ r;
  q_pop_block(QueueENGBusCanTransmit, &r);
  EXPECT_EQ(r.mode_id, 0x18FEF128u);
  // The mask covers the eighteen group bits where they sit in the identifier, 0x3FFFF shifted left
  // by 8.
  EXPECT_EQ(r.mask, 0x3FFFF00u);
  EXPECT_EQ(r.dlc, 8);
  EXPECT_EQ(r.msgobj, 0);
  EXPECT_EQ(0, std::memcmp(r.data, data, 8));
}

TEST_F(CanTransmitQueue, ThreeByteFormCarriesOnlyTheFirstThree) {
  // The bytes after the third are not zero, so copying too many of them would show up in the
  // comparison below.
  const U8 data[8] = {0xE5, 0xFE, 0x00, 0x44, 0x55, 0x66, 0x77, 0x88};
  H_CANTRANSMIT_vSend3Bytes(0xEA00, 6, 0x28, data, ENGINE_BUS, 0);
  CAN_MSG_OBJ r;
  ASSERT_EQ(q_count(QueueENGBusCanTransmit), 1);
  q_pop_block(QueueENGBusCanTransmit, &r);
  EXPECT_EQ(r.mode_id, 0x18EA0028u);
  EXPECT_EQ(r.dlc, 3);
  const U8 expect[8] = {0xE5, 0xFE, 0x00, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(r.data, expect, 8));
}

TEST_F(CanTransmitQueue, BusSelectionDecidesTheQueues) {
  const U8 data[8] = {0};
  // Without a handle for the second bus, sending to both can leave one record at most, the one on
  // the engine bus.
  ASSERT_LT(QueueKOVABusCanTransmit.load(), 0) << "nothing creates the second bus's queue";
  H_CANTRANSMIT_vSend(0xFEF1, 6, 0, data, BOTH_BUS, 0);
  EXPECT_EQ(q_count(QueueENGBusCanTransmit), 1) << "once on the engine bus";
  DrainTransmitQueue();
  H_CANTRANSMIT_vSend(0xFEF1, 6, 0, data, KOVA_BUS, 0);
  H_CANTRANSMIT_vSend(0xFEF1, 6, 0, data, static_cast<CAN_BUS_SEL>(7), 0);
  EXPECT_EQ(q_count(QueueENGBusCanTransmit), 0);
}

// ---- The send routine and the receive drain on the virtual bus ------------------

TEST(CanSendRoutine, RefusesMoreThanEightBytesAndSendsTheRest) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    CANInit();
    ASSERT_TRUE(can_is_open(CAN_PORT1));
    // CANInit points canSend at the real routine. The transmit task test later swaps this same
    // pointer.
    EXPECT_EQ(canSend.load(), &CANSend);
    Peer ecu(root + "/run/can0", "ecu");
    U8 data[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    // Nine bytes are refused as a whole, not cut down to eight.
    EXPECT_FALSE(CANSend(CAN_PORT1, 0x18FEEE00, TRUE, data, 9));
    // The largest length would be -1 as a signed number and slip under a limit of eight.
    EXPECT_FALSE(CANSend(CAN_PORT1, 0x18FEEE00, TRUE, data, 0xFFFFFFFF));
    Wire w;
    EXPECT_EQ(ecu.Receive(&w, 200), -1) << "nothing sent";
    CAN_STATS_T stats;
    can_statistics_get(CAN_PORT1, &stats);
    // A refused frame must not be counted as sent either.
    EXPECT_EQ(stats.tx_packets, 0u);

    for (U32 len : {8u, 3u, 0u}) {
      EXPECT_TRUE(CanSend(CAN_PORT1, 0x18FEEE00, TRUE, data, len));
      // Sixteen bytes is one classic SocketCAN frame: the identifier in bytes 0 to 3, the length
      // in byte 4 and the data from byte 8.
      ASSERT_EQ(ecu.Receive(&w), 16);
      uint32_t id;
      std::memcpy(&id, w.b, 4);
      // The flag in the top bit marks a 29-bit identifier.
      EXPECT_EQ(id, 0x18FEEE00u | CAN_EFF_FLAG);
      EXPECT_EQ(w.b[4], len);
      // Bytes beyond the length go out as zero. With length 3 the frame carries 0x11, 0x22, 0x33
      // and five zeros, although the buffer holds more.
      for (U32 i = 0; i < 8; ++i) EXPECT_EQ(w.b[8 + i], i < len ? data[i] : 0) << i;
    }
    can_close(CAN_PORT1);
    EXPECT_FALSE(CANSend(CAN_PORT1, 0x18FEEE00, TRUE, data, 8)) << "closed port";
  });
}

TEST(CanProcessRx, DrainsThePortIntoTheRegisteredQueue) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    q_init();
    CANInit();
    Peer ecu(root + "/run/can0", "ecu");
    const U8 full[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const U8 two[2] = {0xAB, 0xCD};
    // Before any queue is registered the frame is read and dropped.
    ecu.SendAll(MakeWire(0x18FEEE00u | CAN_EFF_FLAG, 8, full));
    // Gives the frame time to arrive, since CANProcessRx is called once and not repeated.
    usleep(50000);
    CANProcessRx();
    CAN_MSG_T left;
    // A frame still waiting here would also turn the later count of 3 into 4.
    EXPECT_EQ(can_receive_message(CAN_PORT1, &left), -1) << "the port was drained";

    q_handle queue = q_create(sizeof(tag_CanReceive), ENGBUS_RX_QUEUE_SLOTS);
    // Channel 0 is the one the engine-bus receive task registers as well.
    q_setReceive("test", 0, queue);
    ecu.SendAll(MakeWire(0x18FEEE00u | CAN_EFF_FLAG, 8, full));
    ecu.SendAll(MakeWire(0x18FEF100u | CAN_EFF_FLAG, 2, two));
    ecu.SendAll(MakeWire(0x0CF00400u | CAN_EFF_FLAG, 8, full));
    usleep(50000);
    CANProcessRx();
    // One call has to move the three waiting frames, not just the first.
    ASSERT_EQ(q_count(queue), 3);
    tag_CanReceive r;
    q_pop_block(queue, &r);
    // The record holds the identifier without priority and source: 0x18FEEE00 shifted right by 8
    // and cut to 18 bits is 0xFEEE.
    EXPECT_EQ(r.u18Identifier, 0xFEEEu);
    q_pop_block(queue, &r);
    EXPECT_EQ(r.u18Identifier, 0xFEF1u);
    EXPECT_EQ(r.u3Priority, 6);
    EXPECT_EQ(r.u8SourceAddress, 0);
    EXPECT_EQ(r.u4DataLength, 2);
    // Missing bytes are filled with 0xFF, which J1939 reads as not available. Filled with zeros, a
    // short frame would look like real measurements of 0.
    const U8 padded[8] = {0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(r.au8Data, padded, 8));
    q_pop_block(queue, &r);
    EXPECT_EQ(r.u18Identifier, 0xF004u);
    EXPECT_EQ(r.u3Priority, 3);
    can_close(CAN_PORT1);
  });
}

// ---- Dispatcher ------------------------------------------------------------------------

tag_CanReceive Record(U32 identifier18, U8 source = 0, U16 len = 8) {
  tag_CanReceive r;
  std::memset(&r, 0, sizeof(r));
  r.u18Identifier = identifier18;
  r.u3Priority = 6;
  r.u8SourceAddress = source;
  r.u4DataLength = len;
  // The payload says not available throughout; the dispatcher tests look at the group, not at
  // values.
  std::memset(r.au8Data, 0xFF, sizeof(r.au8Data));
  return r;
}

TEST(CanDispatcher, ParameterGroupOfARecord) {
  const struct {
    U32 identifier;
    U32 pgn;
  } cases[] = {
      {0xEA00, 0xEA00}, {0xEA28, 0xEA00}, {0xEAFF, 0xEA00}, {0xD705, 0xD700},
      {0xA2FF, 0xA200}, {0xEFFF, 0xEF00},  // PDU1: destination cleared
      {0xF000, 0xF000}, {0xFEEE, 0xFEEE}, {0xFFFF, 0xFFFF},  // PDU2: whole
      {0x1EA28, 0x1EA28}, {0x1EF12, 0x1EF12},  // data page 1: whole, destination kept
  };
  for (const auto& c : cases) {
    tag_CanReceive r = Record(c.identifier);
    // A format byte below 0xF0 makes the low byte a destination, so 0xEA28 becomes 0xEA00, while
    // 0xFEEE has format 0xFE and stays whole.
    EXPECT_EQ(h_canreveice_u32PGN(&r), c.pgn) << std::hex << c.identifier;
  }
}

TEST(CanDispatcher, TableHoldsTheFiftyGroupsAndNoOthers) {
  const U32 rows[] = {0xA200, 0xD500, 0xD700, 0xEA00, 0xEB00, 0xEC00, 0xF002, 0xF003, 0xF004, 0xFC4A,
                      0xFD07, 0xFD7B, 0xFD7C, 0xFD82, 0xFDB2, 0xFDB4, 0xFE56, 0xFE6A, 0xFE8C, 0xFE91,
                      0xFE9A, 0xFEA3, 0xFEA4, 0xFEB1, 0xFEB3, 0xFEBD, 0xFECA, 0xFECB, 0xFEDB, 0xFEDD,
                      0xFEDE, 0xFEDF, 0xFEE4, 0xFEE5, 0xFEE9, 0xFEEE, 0xFEEF, 0xFEF2, 0xFEF5, 0xFEF6,
                      0xFEF7, 0xFEF8, 0xFEFC, 0xFEFF, 0xFF00, 0xFF1A, 0xFFF0, 0xFFF1, 0xFFF5, 0xFFF9};
  // Keeps the list at fifty entries when a group is added or dropped here.
  static_assert(sizeof(rows) / sizeof(rows[0]) == 50);
  for (U32 pgn : rows) EXPECT_TRUE(h_canreveice_bTableRow(pgn)) << std::hex << pgn;
  // ETC2, trip reset, data page 1 and unknown groups go to the engine-maker decoder.
  for (U32 pgn : {0xF005u, 0xDE00u, 0x1EA00u, 0x1FEEEu, 0xFEF1u, 0xFF01u, 0x0u, 0x3FFFFu}) {
    EXPECT_FALSE(h_canreveice_bTableRow(pgn)) << std::hex << pgn;
  }
}

TEST(CanDispatcher, EveryGroupIsHandledAndAnnouncedOnce) {
  testing::internal::CaptureStdout();
  // 0xEA28 and 0xEAF9 are one group with two destinations, so these eight identifiers make seven
  // groups. The counts below hold as long as no earlier test has dispatched any of them.
  for (U32 identifier : {0xEA28u, 0xEAF9u, 0xFEEEu, 0x1EF12u, 0xF005u, 0xFFF0u, 0xD700u, 0xFFF5u}) {
    // Three lengths per identifier give 24 messages for seven lines of output, and a length of 0
    // has to be handled too.
    for (U16 len : {8, 3, 0}) {
      tag_CanReceive r = Record(identifier, 0x17, len);
      h_canreveice_vProcessMessage(ENGINE_BUS, &r);
    }
  }
  std::string out = testing::internal::GetCapturedStdout();
  auto count = [&out](const std::string& s) {
    size_t n = 0;
    for (size_t pos = out.find(s); pos != std::string::npos; pos = out.find(s, pos + 1)) ++n;
    return n;
  };
  // Source 23 is the 0x17 given to the record, and 59904 is 0xEA00 with the destination already
  // removed.
  EXPECT_EQ(count("first frame of PGN 59904 (0x0EA00) from source 23"), 1u) << out;
  EXPECT_EQ(count("first frame of PGN 65262 (0x0FEEE)"), 1u) << out;
  EXPECT_EQ(count("first frame of PGN 126738 (0x1EF12)"), 1u) << out;
  EXPECT_EQ(count("first frame of PGN"), 7u) << out;
}

// ---- "EngineCTX" ------------------------------------------------------------------------

std::mutex g_sentLock;
// Filled on the task's side and read by the test, so both hold g_sentLock.
std::vector<CAN_MSG_OBJ> g_sent;
std::atomic<bool> g_gateOpen{false};
// Counts entries and is never lowered; 1 means the task has taken exactly one frame.
std::atomic<int> g_inSender{0};

// Stands in for the real send routine. It counts the entry, holds the caller until the gate opens
// and then records the frame, so the test decides when the bus is free.
BOOL GatedSend(CAN_PORTS_T port, U32 id, BOOL extended, U8* data, U32 datalen) {
  ++g_inSender;
  while (!g_gateOpen.load()) usleep(1000);
  CAN_MSG_OBJ r{};
  r.mode_id = id;
  r.dlc = static_cast<U8>(datalen);
  std::memcpy(r.data, data, datalen);
  EXPECT_EQ(port, CAN_PORT1);
  EXPECT_EQ(extended, TRUE);
  std::lock_guard<std::mutex> guard(g_sentLock);
  g_sent.push_back(r);
  return TRUE;
}

TEST(CanEngineTransmitTask, TwelveFramesQueuedWhileBusyAllGoOutInOrder) {
  q_init();
  // Swapped before the task starts, so that its first frame already meets the gate.
  CANSENDFUNC_T saved = canSend.exchange(&GatedSend);
  // Static, because the task keeps using the row through its pointer, including the quit flag.
  static taskSettings row[1];
  row[0].taskid = xTASK_ENG_CAN_TX;
  row[0].quit = task_RUN;
  row[0].taskp = T_ENGCANTRANSMIT_xInit;
  std::strcpy(row[0].name, "EngineCTX");
  H_TASK_vStartTaskRows(row, 1);
  ASSERT_TRUE(WaitFor([] { return QueueENGBusCanTransmit.load() >= 0; }));
  DrainTransmitQueue();

  std::atomic<int> queued{0};
  // The producer needs its own thread, as its last call blocks until the test opens the gate.
  std::thread producer([&queued] {
    for (U8 i = 0; i < 12; ++i) {
      U8 data[8] = {i, 0, 0, 0, 0, 0, 0, static_cast<U8>(0xF0 | i)};
      H_CANTRANSMIT_vSend(0xFF00 + i, 6, 0x28, data, ENGINE_BUS, 0);
      // Raised after the send returns, so 11 means that the twelfth call is still inside.
      ++queued;
    }
  });
  // One frame is in the (blocked) sender, ten fill the queue, the twelfth
  // producer call waits for a free slot.
  ASSERT_TRUE(WaitFor([&queued] { return queued.load() == 11 && g_inSender.load() == 1; }));
  // Leaves the twelfth call time to return if it wrongly did not wait.
  usleep(200000);
  EXPECT_EQ(queued.load(), 11) << "the twelfth sender waits";
  EXPECT_EQ(q_count(QueueENGBusCanTransmit), 10);

  g_gateOpen = true;
  producer.join();
  // The join proves that the frames were queued, not that they were sent, so the test waits for
  // the twelfth record.
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> guard(g_sentLock);
    return g_sent.size() == 12;
  }));
  {
    std::lock_guard<std::mutex> guard(g_sentLock);
    for (U8 i = 0; i < 12; ++i) {
      // The group differs per frame, so a lost, doubled or swapped frame fails at its own index.
      EXPECT_EQ(g_sent[i].mode_id, H_CANTRANSMIT_u32Identifier(0xFF00 + i, 6, 0x28)) << int(i);
      EXPECT_EQ(g_sent[i].dlc, 8);
      EXPECT_EQ(g_sent[i].data[0], i);
      EXPECT_EQ(g_sent[i].data[7], 0xF0 | i);
    }
  }
  // Told to quit, the task leaves after the record it is waiting for.
  row[0].quit = task_QUIT;
  const U8 wake[8] = {0};
  // Must follow the quit flag: a record taken before the flag is set would send the task back to
  // waiting. The gate is still open, so this frame passes.
  H_CANTRANSMIT_vSend(0xFFFF, 6, 0, wake, ENGINE_BUS, 0);
  H_TASK_vStopTaskRows(row, 1);
  canSend = saved;
}

// ---- "EngineCRX" ------------------------------------------------------------------------

TEST(CanEngineReceiveTask, RegistersItsQueueAndDispatchesFrames) {
  RunInFreshRoot([](const std::string&) {
    q_init();
    static taskSettings row[1];
    row[0].taskid = xTASK_ENG_CAN_RX;
    row[0].quit = task_RUN;
    row[0].taskp = T_CANRECEIVE_ENGBus_xInit;
    std::strcpy(row[0].name, "EngineCRX");
    // Started before the task, whose first lines are part of what is checked.
    testing::internal::CaptureStdout();
    H_TASK_vStartTaskRows(row, 1);
    map channel{};
    // A frame handed over before the channel is registered would be dropped.
    ASSERT_TRUE(WaitFor([&channel] { return q_getReceive(0, &channel) && channel.ready != 0; }));
    EXPECT_STREQ(channel.who, "T_CANRECEIVE_ENGBus_xInit");
    EXPECT_EQ(channel.handle, QueueENGBusCANReceive.load());
    CAN_MSG_T m{};
    // Groups no other test of this program sends (each is announced once).
    m.id = 0x18FEE500;
    m.extend = 1;
    m.msg_length = 8;
    CanReceive(CAN_PORT1, &m);
    // Priority 7, group 0xEB00 to destination 0, source 0x17, which is the 23 in the output.
    m.id = 0x1CEB0017;
    m.msg_length = 3;
    CanReceive(CAN_PORT1, &m);
    ASSERT_TRUE(WaitFor([] { return q_count(QueueENGBusCANReceive) == 0; }));
    // An empty queue shows that the last record was taken, not that it was dispatched, so its
    // output gets a little more time.
    usleep(100000);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("White walker :T_CANRECEIVE_ENGBus_xInit: is at the wall."), std::string::npos) << out;
    EXPECT_NE(out.find("White walker :T_CANRECEIVE_ENGBus_xInit: is through the wall."), std::string::npos);
    EXPECT_NE(out.find("first frame of PGN 65253 (0x0FEE5) from source 0"), std::string::npos) << out;
    EXPECT_NE(out.find("first frame of PGN 60160 (0x0EB00) from source 23"), std::string::npos) << out;
    // Entered a second time, the receive task ends the program.
    EXPECT_EXIT(T_CANRECEIVE_ENGBus_xInit(&row[0]), testing::KilledBySignal(SIGTERM), "");
    // Set before the wake-up frame, as the task looks at the flag after it has taken a record.
    row[0].quit = task_QUIT;
    CanReceive(CAN_PORT1, &m);  // wakes the task to see its quit flag
    H_TASK_vStopTaskRows(row, 1);
  });
}

}  // namespace
