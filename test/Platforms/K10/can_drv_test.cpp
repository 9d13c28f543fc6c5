// The CAN driver: frame conversion, and the ports over the virtual bus of
// the development machine (host mode, kernel without CAN).
#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <thread>

#include "Platforms/K10/can_drv.h"
#include "Platforms/K10/can_test_support.h"
#include "Platforms/host/virtual_can.h"

namespace {

using cantest::MakeWire;
using cantest::Peer;
using cantest::RunInFreshRoot;
using cantest::KernelHasCan;
using cantest::Wire;

// Tests the frame conversion purely in memory, then the ports against Peer sockets that join the
// same bus directory, and last a real vcan interface where there is one. On the virtual bus a
// member is a socket file under run/can0 or run/can1, and a frame is a 16-byte datagram. Receiving
// does not block, so the tests poll with a bounded number of tries.
std::string OnlyMember(const std::string& dir) {
  std::string found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) found += e.path().filename().string() + " ";
  return found;
}

// ---- Frame conversion -------------------------------------------------------

struct ToFrameCase {
  U32 id;
  U8 extend, remote, len;
  // The identifier as the kernel header defines it, with the extended and remote flags in its top
  // bits.
  canid_t expectId;
  U8 expectLen;
};

TEST(CanFrameConversion, RecordToSocketFrame) {
  // The last case cuts 0xFFFFFFFF to 29 bits, 0x1FFFFFFF, and then adds the extended flag alone;
  // the remote bit of the input must not survive.
  const ToFrameCase cases[] = {
      {0x18FEEE00, 1, 0, 8, 0x18FEEE00u | CAN_EFF_FLAG, 8},
      {0x18EA00F9, 1, 0, 3, 0x18EA00F9u | CAN_EFF_FLAG, 3},
      {0x123, 0, 0, 2, 0x123, 2},
      {0x1FFFFFFF, 1, 1, 0, 0x1FFFFFFFu | CAN_EFF_FLAG | CAN_RTR_FLAG, 0},
      {0x7FF, 0, 1, 0, 0x7FFu | CAN_RTR_FLAG, 0},
      // Flag bits in the record's identifier never reach the wire as flags.
      {0xFFFFFFFF, 1, 0, 1, 0x1FFFFFFFu | CAN_EFF_FLAG, 1},
  };
  for (const ToFrameCase& c : cases) {
    CAN_MSG_T msg{};
    msg.id = c.id;
    msg.extend = c.extend;
    msg.request_remote = c.remote;
    msg.msg_length = c.len;
    // Fills the whole record even for short messages, so that bytes wrongly copied from past the
    // length would show up as non-zero.
    for (U8 i = 0; i < 8; ++i) msg.msg_content[i] = static_cast<U8>(0xA0 + i);
    struct can_frame frame;
    // A pattern in the target reveals fields that the conversion leaves unwritten.
    std::memset(&frame, 0x55, sizeof(frame));
    can_msg_to_frame(&msg, &frame);
    EXPECT_EQ(frame.can_id, c.expectId) << std::hex << c.id;
    EXPECT_EQ(frame.len, c.expectLen);
    // For length 3 the frame must hold A0, A1, A2 and then five zeros.
    for (U8 i = 0; i < 8; ++i) EXPECT_EQ(frame.data[i], i < c.expectLen ? 0xA0 + i : 0) << int(i);
  }
}

TEST(CanFrameConversion, SocketFrameToRecord) {
  struct can_frame frame{};
  frame.can_id = 0x18FEEE00u | CAN_EFF_FLAG;
  frame.len = 8;
  for (U8 i = 0; i < 8; ++i) frame.data[i] = static_cast<U8>(i + 1);
  CAN_MSG_T msg;
  std::memset(&msg, 0x77, sizeof(msg));
  ASSERT_TRUE(can_frame_to_msg(&frame, &msg));
  EXPECT_EQ(msg.id, 0x18FEEE00u);
  EXPECT_EQ(msg.extend, 1);
  EXPECT_EQ(msg.request_remote, 0);
  EXPECT_EQ(msg.msg_length, 8);
  for (U8 i = 0; i < 8; ++i) EXPECT_EQ(msg.msg_content[i], i + 1);

  // The frame data still holds 1 to 8 from above, and so does the record. Byte 2 would read 3 if
  // the conversion copied past the length or left the old content in place.
  frame.can_id = 0x0CF00400u | CAN_EFF_FLAG | CAN_RTR_FLAG;
  frame.len = 2;
  ASSERT_TRUE(can_frame_to_msg(&frame, &msg));
  EXPECT_EQ(msg.id, 0x0CF00400u);
  EXPECT_EQ(msg.request_remote, 1);
  EXPECT_EQ(msg.msg_length, 2);
  EXPECT_EQ(msg.msg_content[2], 0) << "bytes past the length are cleared";

  // Without the extended flag the same bits are a standard 11-bit identifier.
  frame.can_id = 0x123;
  ASSERT_TRUE(can_frame_to_msg(&frame, &msg));
  EXPECT_EQ(msg.extend, 0);
  EXPECT_EQ(msg.id, 0x123u);
}

TEST(CanFrameConversion, ErrorFramesAndBadLengthsAreNoData) {
  struct can_frame frame{};
  CAN_MSG_T msg{};
  // The length is valid here, so the error flag alone must cause the refusal.
  frame.can_id = CAN_ERR_FLAG | CAN_ERR_BUSOFF;
  frame.len = 8;
  EXPECT_FALSE(can_frame_to_msg(&frame, &msg));
  frame.can_id = 0x18FEEE00u | CAN_EFF_FLAG;
  // Here the identifier is good and the length alone is wrong: a classic CAN frame carries at most
  // 8 bytes.
  frame.len = 9;
  EXPECT_FALSE(can_frame_to_msg(&frame, &msg));
}

TEST(CanFrameConversion, RoundTrip) {
  for (U8 len = 0; len <= 8; ++len) {
    CAN_MSG_T out{};
    // Bit 28 is set, so the identifier does not fit into 11 bits and survives only as an extended
    // one.
    out.id = 0x10000000u + len;
    out.extend = 1;
    out.msg_length = len;
    // The content depends on the length as well as the position, so data left over from an earlier
    // round would not match.
    for (U8 i = 0; i < len; ++i) out.msg_content[i] = static_cast<U8>(0x10 * len + i);
    struct can_frame frame;
    can_msg_to_frame(&out, &frame);
    CAN_MSG_T in;
    ASSERT_TRUE(can_frame_to_msg(&frame, &in));
    EXPECT_EQ(in.id, out.id);
    EXPECT_EQ(in.msg_length, len);
    // Compares all 8 bytes: those past the length are zero in the sent record and must come back
    // as zero, although the receiving record starts uninitialised.
    EXPECT_EQ(0, std::memcmp(in.msg_content, out.msg_content, 8));
  }
}

// ---- Ports on the virtual bus -------------------------------------------------

TEST(CanVirtualBus, OpenJoinsTheBusAndCloseLeavesIt) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    const std::string dir = root + "/run/can0";
    EXPECT_EQ(can_status_get(CAN_PORT1), CAN_STATUS_STOPPED);
    EXPECT_FALSE(can_is_open(CAN_PORT1));
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    EXPECT_TRUE(can_is_open(CAN_PORT1));
    EXPECT_EQ(can_status_get(CAN_PORT1), CAN_STATUS_ERROR_ACTIVE);
    // The port's socket is named after the process number, which is how the tests find it among
    // the members.
    const std::string self = "gauge-" + std::to_string(getpid()) + ".sock";
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + self)) << OnlyMember(dir);
    // Opening an open port changes nothing.
    EXPECT_EQ(can_open(CAN_PORT1), 0);
    // OnlyMember joins the names of all entries with a blank after each, so equality also proves
    // that the second open added no other file.
    EXPECT_EQ(OnlyMember(dir), self + " ");
    // Port 2 is a bus of its own.
    ASSERT_EQ(can_open(CAN_PORT2), 0);
    EXPECT_TRUE(std::filesystem::exists(root + "/run/can1/" + self));
    EXPECT_EQ(can_close(CAN_PORT2), 0);
    EXPECT_EQ(can_close(CAN_PORT1), 0);
    EXPECT_FALSE(can_is_open(CAN_PORT1));
    EXPECT_EQ(can_status_get(CAN_PORT1), CAN_STATUS_STOPPED);
    // Closing must remove the socket file as well as the descriptor, or the port would still look
    // like a member to others.
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + self));
    EXPECT_EQ(can_close(CAN_PORT1), 0) << "closing a closed port";
  });
}

TEST(CanVirtualBus, ReceivesAnExtendedFrameWithATimeStamp) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    Peer ecu(root + "/run/can0", "ecu");
    CAN_MSG_T msg;
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1) << "nothing waiting";
    const U8 data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Priority 6, parameter group 0xFEEE, source 0.
    ASSERT_EQ(ecu.SendAll(MakeWire(0x18FEEE00u | CAN_EFF_FLAG, 8, data)), 1);
    // Up to 500 tries with 2 ms between them, about a second. The counter reaches 500 only when
    // the last try failed too, which the assertion below relies on.
    int tries = 0;
    while (can_receive_message(CAN_PORT1, &msg) != 0 && ++tries < 500) usleep(2000);
    ASSERT_LT(tries, 500);
    EXPECT_EQ(msg.id, 0x18FEEE00u);
    EXPECT_EQ(msg.extend, 1);
    EXPECT_EQ(msg.request_remote, 0);
    EXPECT_EQ(msg.msg_length, 8);
    EXPECT_EQ(0, std::memcmp(msg.msg_content, data, 8));
    EXPECT_NE(msg.timestampMicrosecs, 0u);
    // A second read must find nothing, so the frame was delivered once.
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1) << "drained";
    can_close(CAN_PORT1);
  });
}

TEST(CanVirtualBus, ErrorFramesAndMalformedDatagramsAreSkipped) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    Peer ecu(root + "/run/can0", "ecu");
    const U8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ecu.SendAll(MakeWire(CAN_ERR_FLAG | CAN_ERR_CRTL, 8, data));
    ecu.SendAll(MakeWire(CAN_ERR_FLAG | CAN_ERR_BUSOFF, 8, data));
    // Gives the datagrams time to arrive, so that -1 means they were skipped and not that they are
    // still on the way.
    usleep(50000);
    CAN_MSG_T msg;
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1) << "only error frames waiting";

    const std::string self = "gauge-" + std::to_string(getpid()) + ".sock";
    // A frame on this bus is 16 bytes, so 5 and 24 are both wrong sizes.
    const unsigned char shortDatagram[5] = {1, 2, 3, 4, 5};
    unsigned char longDatagram[24] = {0};
    Wire badLength = MakeWire(0x18FEEE00u | CAN_EFF_FLAG, 8, data);
    // Byte 4 of the datagram is the length field, and 200 exceeds the 8 data bytes.
    badLength.b[4] = 200;
    ASSERT_TRUE(ecu.SendTo(self, shortDatagram, sizeof(shortDatagram)));
    ASSERT_TRUE(ecu.SendTo(self, longDatagram, sizeof(longDatagram)));
    ASSERT_TRUE(ecu.SendTo(self, badLength.b, sizeof(badLength.b)));
    ecu.SendAll(MakeWire(CAN_ERR_FLAG, 0, nullptr));
    // The good frame goes last, so receiving it as the first message shows that everything before
    // it was passed over.
    ecu.SendAll(MakeWire(0x0CF00400u | CAN_EFF_FLAG, 4, data));
    int tries = 0;
    while (can_receive_message(CAN_PORT1, &msg) != 0 && ++tries < 500) usleep(2000);
    ASSERT_LT(tries, 500);
    EXPECT_EQ(msg.id, 0x0CF00400u);
    EXPECT_EQ(msg.msg_length, 4);
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1);
    can_close(CAN_PORT1);
  });
}

TEST(CanVirtualBus, TransmitReachesEveryOtherMemberInTheWireLayout) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    const std::string dir = root + "/run/can0";
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    Peer ecu(dir, "ecu");
    Peer tool(dir, "tool");
    {
      // A member that is gone: its socket file stays, nobody reads it.
      Peer gone(dir, "gone");
    }
    // bind creates the socket file and close does not remove it, which leaves an entry that
    // refuses datagrams. The transmission below must still return 0.
    int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s/stale.sock", dir.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(stale);  // file left behind

    CAN_MSG_T msg{};
    msg.id = 0x18EA00F9;
    msg.extend = 1;
    msg.msg_length = 3;
    msg.msg_content[0] = 0xE5;
    msg.msg_content[1] = 0xFE;
    msg.msg_content[2] = 0x00;
    msg.msg_content[3] = 0x99;  // past the length: not sent
    ASSERT_EQ(can_transmit_message(CAN_PORT1, &msg), 0);
    for (Peer* p : {&ecu, &tool}) {
      // Both live members must get an identical copy, so the check runs for each of them.
      Wire w;
      ASSERT_EQ(p->Receive(&w), 16);
      // 32-bit identifier in host byte order with the extended flag, the
      // length, three pad bytes, eight data bytes (the unsent ones zero).
      unsigned char expect[16] = {0, 0, 0, 0, 3, 0, 0, 0, 0xE5, 0xFE, 0x00, 0, 0, 0, 0, 0};
      // 0x18EA00F9 with the extended flag, bit 31, gives 0x98EA00F9; copying it as an integer puts
      // it in host byte order.
      const uint32_t wireId = 0x98EA00F9u;
      std::memcpy(expect, &wireId, 4);
      EXPECT_EQ(0, std::memcmp(w.b, expect, 16));
    }
    // The sender does not hear itself.
    CAN_MSG_T heard;
    EXPECT_EQ(can_receive_message(CAN_PORT1, &heard), -1);

    CAN_STATS_T stats;
    ASSERT_EQ(can_statistics_get(CAN_PORT1, &stats), 0);
    // One transmission counts as one packet and 3 bytes although two members received it, and the
    // dead entry is not counted as an error.
    EXPECT_EQ(stats.tx_packets, 1u);
    EXPECT_EQ(stats.tx_bytes, 3u);
    EXPECT_EQ(stats.rx_packets, 0u);
    EXPECT_EQ(stats.tx_errors, 0u);
    EXPECT_EQ(stats.bus_off_count, 0u);
    can_close(CAN_PORT1);
  });
}

TEST(CanVirtualBus, AMemberThatStopsReadingMissesFramesButTheOthersGetThem) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    const std::string dir = root + "/run/can0";
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    Peer listening(dir, "ecu");
    Peer stuck(dir, "stuck");  // never reads: its queue fills
    CAN_MSG_T msg{};
    msg.id = 0x18FEEE00;
    msg.extend = 1;
    msg.msg_length = 8;
    // The kernel's limit of datagrams waiting for one Unix socket.
    int qlen = 10;
    if (FILE* f = std::fopen("/proc/sys/net/unix/max_dgram_qlen", "r")) {
      if (std::fscanf(f, "%d", &qlen) != 1) qlen = 10;
      std::fclose(f);
    }
    // Large limits would make the loop long. The bound also keeps the frame number within one
    // byte: at most 203 for a limit of 200.
    if (qlen > 200) GTEST_SKIP() << "queues of " << qlen << " datagrams";
    int refused = 0;
    // A few frames more than the limit, so the stuck member's queue is full before the loop ends.
    for (int i = 0; i < qlen + 4; ++i) {
      msg.msg_content[0] = static_cast<U8>(i);
      if (can_transmit_message(CAN_PORT1, &msg) != 0) ++refused;
      Wire w;
      // Reading after each transmission keeps this member's own queue empty, so only the stuck one
      // can cause a refusal. The frame must arrive even when the transmission was reported as
      // failed.
      ASSERT_EQ(listening.Receive(&w), 16) << "frame " << i;
      // Data starts at byte 8 of the datagram, so this is the frame number; it shows that no frame
      // was lost or repeated.
      EXPECT_EQ(w.b[8], i);
    }
    EXPECT_GT(refused, 0) << "a full member is reported as a failed transmission";
    CAN_STATS_T stats;
    can_statistics_get(CAN_PORT1, &stats);
    // Each failed transmission adds one error.
    EXPECT_EQ(stats.tx_errors, static_cast<U64>(refused));
    can_close(CAN_PORT1);
  });
}

TEST(CanVirtualBus, StatisticsCountWhatThePortHeardAndSent) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    Peer ecu(root + "/run/can0", "ecu");
    const U8 data[8] = {0};
    ecu.SendAll(MakeWire(0x18FEEE00u | CAN_EFF_FLAG, 8, data));
    ecu.SendAll(MakeWire(0x18FEEF00u | CAN_EFF_FLAG, 5, data));
    CAN_MSG_T msg;
    int got = 0;
    // The two frames may arrive at different times, so a try that finds nothing waits and does not
    // reset the count.
    for (int tries = 0; got < 2 && tries < 1000; ++tries) {
      if (can_receive_message(CAN_PORT1, &msg) == 0) ++got; else usleep(2000);
    }
    ASSERT_EQ(got, 2);
    CAN_STATS_T stats;
    // A counter that the call leaves unwritten would keep this pattern and could not pass for 0.
    std::memset(&stats, 0xAB, sizeof(stats));
    ASSERT_EQ(can_statistics_get(CAN_PORT1, &stats), 0);
    EXPECT_EQ(stats.rx_packets, 2u);
    // The sum of the two lengths, 8 + 5.
    EXPECT_EQ(stats.rx_bytes, 13u);
    EXPECT_EQ(stats.tx_packets, 0u);
    EXPECT_EQ(stats.collisions, 0u);
    EXPECT_EQ(stats.bus_restart_count, 0u);
    can_close(CAN_PORT1);
  });
}

TEST(CanVirtualBus, ClosedPortRefusesTransferAndSettingsApplyAtOpen) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string&) {
    CAN_MSG_T msg{};
    msg.msg_length = 1;
    // The message itself is valid, so the closed port is what makes this fail.
    EXPECT_EQ(can_transmit_message(CAN_PORT1, &msg), -1);
    EXPECT_EQ(can_receive_message(CAN_PORT1, &msg), -1);
    // On a closed port the rate is stored and -1 returned.
    EXPECT_EQ(can_bitrate_set(CAN_PORT1, 250000), -1);
    EXPECT_FALSE(can_is_open(CAN_PORT1));
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    // On an open port it reopens the port.
    EXPECT_EQ(can_bitrate_set(CAN_PORT1, 500000), 0);
    EXPECT_TRUE(can_is_open(CAN_PORT1));
    // Like the bit rate, this setting must leave an open port open.
    EXPECT_EQ(can_auto_restart_ms_set(CAN_PORT1, 2000), 0);
    EXPECT_TRUE(can_is_open(CAN_PORT1));
    // The port is open at this point, so the length alone causes the refusal.
    msg.msg_length = 9;
    EXPECT_EQ(can_transmit_message(CAN_PORT1, &msg), -1) << "more than 8 bytes";
    can_close(CAN_PORT1);
  });
}

TEST(CanVirtualBus, ReceiveWaitDeliversFromEitherPortOrTimesOut) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    ASSERT_EQ(can_open(CAN_PORT2), 0);
    CAN_PORTS_T ports[2] = {CAN_PORT1, CAN_PORT2};
    CAN_MSG_T msg;
    // A value that belongs to neither port, so the later check proves that the call filled it in.
    CAN_PORTS_T from = CAN_MAX_PORTS;
    // Both ports are open and silent, so this ends by the time limit.
    EXPECT_EQ(can_receive_message_wait(ports, 2, &msg, &from, 50), -1);
    Peer second(root + "/run/can1", "peer");
    std::thread sender([&second] {
      // The delay lets the main thread get into its wait first, so the test covers being woken by
      // a frame as well as finding one ready.
      usleep(100000);
      const U8 data[2] = {0xAA, 0xBB};
      second.SendAll(MakeWire(0x321, 2, data));
    });
    EXPECT_EQ(can_receive_message_wait(ports, 2, &msg, &from, 10000), 0);
    // The thread uses the peer by reference, so it has to end before the peer goes out of scope.
    sender.join();
    EXPECT_EQ(from, CAN_PORT2);
    EXPECT_EQ(msg.id, 0x321u);
    EXPECT_EQ(msg.extend, 0);
    can_close(CAN_PORT2);
    // Port 1 is still open, but one closed port in the list is enough to make the call fail.
    EXPECT_EQ(can_receive_message_wait(ports, 2, &msg, &from, 10), -1) << "a port is closed";
    can_close(CAN_PORT1);
  });
}

TEST(CanVirtualBus, TransmitCallbackSeesTheSentFrame) {
  SKIP_UNLESS_VIRTUAL_BUS();
  RunInFreshRoot([](const std::string& root) {
    // The callback is a plain function pointer, so the lambda cannot capture and reports through
    // static variables; the count is reset because statics outlive a single run of the test.
    static int s_calls;
    static U32 s_id;
    s_calls = 0;
    can_set_transmit_callback(CAN_PORT1, [](CAN_PORTS_T, CAN_MSG_T* m) {
      ++s_calls;
      s_id = m->id;
    });
    can_set_transmit_callback(CAN_MAX_PORTS, nullptr);  // ignored
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    Peer ecu(root + "/run/can0", "ecu");
    CAN_MSG_T msg{};
    msg.id = 0x0CF00300;
    msg.extend = 1;
    msg.msg_length = 8;
    ASSERT_EQ(can_transmit_message(CAN_PORT1, &msg), 0);
    // The callback has already run when can_transmit_message returns, so no waiting is needed.
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(s_id, 0x0CF00300u);
    can_set_transmit_callback(CAN_PORT1, nullptr);
    can_close(CAN_PORT1);
  });
}

TEST(CanVirtualBus, PortOutOfRangeStopsTheProgram) {
  // EXPECT_DEATH runs the call in a child process and matches its error output, so these lines
  // also fix the wording of the assertions.
  EXPECT_DEATH(can_is_open(static_cast<CAN_PORTS_T>(2)), "canPort < CAN_MAX_PORTS");
  EXPECT_DEATH(can_receive_message(CAN_PORT1, nullptr), "pMsg != 0");
}

// ---- A vcan interface named can0 (machines whose kernel has vcan) ---------------

TEST(CanVcanInterface, OpensWithoutConfigurationAndCarriesFrames) {
  if (!KernelHasCan() || if_nametoindex("can0") == 0) GTEST_SKIP() << "no can0 interface here";
  // A network interface backed by hardware has a device entry in sysfs and a virtual one has none.
  // The check matters because the test sends frames, which must not go out on a real bus.
  if (!std::filesystem::exists("/sys/class/net/can0") ||
      std::filesystem::exists("/sys/class/net/can0/device")) {
    GTEST_SKIP() << "can0 is a real adapter";
  }
  RunInFreshRoot([](const std::string&) {
    ASSERT_EQ(can_open(CAN_PORT1), 0);
    EXPECT_EQ(can_status_get(CAN_PORT1), CAN_STATUS_ERROR_ACTIVE);
    // A second raw socket plays the other node: the kernel passes frames sent on the interface to
    // the other local sockets bound to it.
    int other = socket(PF_CAN, SOCK_RAW, CAN_RAW);
    ASSERT_GE(other, 0);
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = static_cast<int>(if_nametoindex("can0"));
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    CAN_MSG_T msg{};
    msg.id = 0x18FEEE00;
    msg.extend = 1;
    msg.msg_length = 8;
    ASSERT_EQ(can_transmit_message(CAN_PORT1, &msg), 0);
    struct can_frame frame;
    pollfd p = {other, POLLIN, 0};
    // Waits at most 5 seconds, so a missing frame fails the test; the plain read below would block
    // for good.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ASSERT_EQ(read(other, &frame, sizeof(frame)), static_cast<ssize_t>(sizeof(frame)));
    EXPECT_EQ(frame.can_id, 0x18FEEE00u | CAN_EFF_FLAG);
    // The reply reuses the received frame with another identifier, so the port cannot pass by
    // hearing its own transmission.
    frame.can_id = 0x0CF00400u | CAN_EFF_FLAG;
    frame.len = 8;
    ASSERT_EQ(write(other, &frame, sizeof(frame)), static_cast<ssize_t>(sizeof(frame)));
    CAN_MSG_T in;
    int tries = 0;
    while (can_receive_message(CAN_PORT1, &in) != 0 && ++tries < 500) usleep(2000);
    ASSERT_LT(tries, 500);
    EXPECT_EQ(in.id, 0x0CF00400u);
    EXPECT_NE(in.timestampMicrosecs, 0u);
    close(other);
    can_close(CAN_PORT1);
  });
}

}  // namespace
