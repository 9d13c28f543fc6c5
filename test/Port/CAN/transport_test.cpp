// Reassembly of broadcast multi-packet messages: the records handed to the
// diagnostic decoders, the bounds of the ten slots and their 100-byte
// buffers, replacement by a new announcement and the time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Port/CAN/transport.h"
#include "Port/CAN/transport_internal.h"

namespace {

// Plays both the sender and the clock for the broadcast reassembly and collects the records it
// hands on. An announcement opens a slot for its source, data packets of seven bytes fill it in
// sequence, and a finished message is cut into one record per trouble code. The tests read these
// records from g_records and inspect the slot table directly. Time stands still unless a test
// moves g_now, so time-outs are exact and need no waiting.
U32 g_now = 1000;
U32 FakeClock() { return g_now; }

std::vector<tag_CanReceive> g_records;
// The record is copied, so a test can compare it after the decoder call has returned.
void Observe(const tag_CanReceive* pRecord) { g_records.push_back(*pRecord); }

constexpr U32 kDM1 = 65226;
constexpr U32 kDM2 = 65227;
constexpr U32 kDM27 = 64898;

// Bytes not given stay 0xFF and those beyond the eighth are ignored, so a caller may pass fewer or
// more than a frame holds.
tag_CanReceive Frame(U32 pgnField, U8 source, const std::vector<U8>& bytes) {
  tag_CanReceive r{};
  r.u18Identifier = pgnField & 0x3FFFFu;
  r.u3Priority = 7;
  r.u8SourceAddress = source;
  r.u4DataLength = 8;
  std::memset(r.au8Data, 0xFF, 8);
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) r.au8Data[i] = bytes[i];
  return r;
}

// Size and PGN go low byte first. A DM1 of 14 bytes in 2 packets becomes 20 0E 00 02 FF CA FE 00.
void Announce(U8 source, U16 size, U8 packets, U32 pgn, U8 control = TP_CONTROL_BAM) {
  tag_CanReceive r = Frame(0xECFF, source,
                           {control, static_cast<U8>(size), static_cast<U8>(size >> 8), packets, 0xFF,
                            static_cast<U8>(pgn), static_cast<U8>(pgn >> 8), static_cast<U8>(pgn >> 16)});
  vDecodeTPCM(&r);
}

// Seven bytes are read from the pointer in every case. A shorter tail must be padded into an array
// of its own before the call.
void Packet(U8 source, U8 sequence, const U8* seven) {
  std::vector<U8> bytes(8);
  bytes[0] = sequence;
  std::copy(seven, seven + 7, bytes.begin() + 1);
  tag_CanReceive r = Frame(0xEBFF, source, bytes);
  vDecodeTPDT(&r);
}

// Sends a whole message as the J1939 broadcast: announcement, then its
// packets padded with 0xFF.
void Broadcast(U8 source, U32 pgn, const std::vector<U8>& payload, int packetsAnnounced = -1) {
  // The division rounds up, so 14 bytes need 2 packets and 15 need 3. A packetsAnnounced of 0 or
  // more changes only the announced number, not how many packets are sent.
  const U8 packets = static_cast<U8>(packetsAnnounced >= 0 ? packetsAnnounced : (payload.size() + 6) / 7);
  Announce(source, static_cast<U16>(payload.size()), packets, pgn);
  // Sequence numbers start at 1. The payload must stay within 254 packets, or 1778 bytes, so that
  // the U8 counter can step past the last one.
  for (U8 seq = 1; seq <= (payload.size() + 6) / 7; ++seq) {
    U8 seven[7];
    std::memset(seven, 0xFF, 7);
    for (size_t i = 0; i < 7; ++i) {
      // Packet 2 starts at offset 7. Positions beyond the payload keep the 0xFF that was set
      // above.
      size_t at = (seq - 1) * 7u + i;
      if (at < payload.size()) seven[i] = payload[at];
    }
    Packet(source, seq, seven);
  }
}

// Lamp bytes and n trouble codes: code k has SPN 100 + k, FMI k % 32, count k.
std::vector<U8> Codes(int n, U8 lamp0 = 0x14, U8 lamp1 = 0xFF) {
  // The result has 2 + 4 * n bytes, 14 for three codes. The expected sizes in the tests follow
  // from this.
  std::vector<U8> p = {lamp0, lamp1};
  for (int k = 1; k <= n; ++k) {
    const U32 spn = 100 + k;
    p.push_back(static_cast<U8>(spn));
    p.push_back(static_cast<U8>(spn >> 8));
    // The upper three bits hold SPN bits 16 to 18, which are 0 for these small numbers, and the
    // lower five hold the FMI.
    p.push_back(static_cast<U8>(((spn >> 16) << 5) | (k % 32)));
    p.push_back(static_cast<U8>(k & 0x7F));
  }
  return p;
}

int UsedSlots() {
  // A slot with a leftover fill level counts as used even if its flag is clear, so a result of 0
  // also proves that the index was reset.
  return static_cast<int>(std::count_if(astMultiPacketRXQueue.begin(), astMultiPacketRXQueue.end(),
                                        [](const MultiPacketRX& s) { return s.bSlotUsed || s.u16BufferIndex != 0; }));
}

// Each test starts with empty slots, no records and the time at 1000. The clock and the observer
// are global hooks, so TearDown takes them out again before other tests run.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    H_TRANSPORT_vResetSlots();
    g_records.clear();
    g_now = 1000;
    H_TRANSPORT_vSetClock(FakeClock);
    H_TRANSPORT_vSetRecordObserver(Observe);
    ::testing::internal::CaptureStdout();
  }
  void TearDown() override {
    (void)::testing::internal::GetCapturedStdout();
    H_TRANSPORT_vSetRecordObserver(nullptr);
    H_TRANSPORT_vSetClock(nullptr);
    H_TRANSPORT_vResetSlots();
  }
  // What the reception printed since the last call.
  std::string Output() {
    // Reading ends the capture, so a new one is started at once. TearDown relies on an open
    // capture, and tests also call this just to discard earlier text.
    std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    return out;
  }
};

// ---- Repackaging ---------------------------------------------------------------------------

TEST_F(TransportTest, ThreeCodeDM1BecomesThreeRecords) {
  const std::vector<U8> payload = Codes(3);
  ASSERT_EQ(payload.size(), 14u);
  Broadcast(0x00, kDM1, payload);
  ASSERT_EQ(g_records.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const tag_CanReceive& r = g_records[k];
    EXPECT_EQ(r.u8SourceAddress, 0x00);
    EXPECT_EQ(r.u4DataLength, 14u) << "the length marks a code from a multi-packet message";
    EXPECT_EQ(r.u18Identifier, kDM1);
    EXPECT_EQ(r.au8Data[0], 0x14);
    EXPECT_EQ(r.au8Data[1], 0xFF);
    // Every record repeats the two lamp bytes and adds the four bytes of its own code. The second
    // code lies at offsets 6 to 9 and thus spans both packets. The length stays that of the whole
    // message, 14, although a record carries 8 bytes.
    EXPECT_EQ(0, std::memcmp(&r.au8Data[2], &payload[2 + 4 * k], 4)) << "code " << k;
    EXPECT_EQ(r.au8Data[6], 0xFF);
    EXPECT_EQ(r.au8Data[7], 0xFF);
  }
  EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(TransportTest, EachDiagnosticGroupGoesToItsDecoder) {
  const U32 groups[] = {kDM1, kDM2, kDM27};
  U8 source = 0x10;
  for (U32 pgn : groups) {
    g_records.clear();
    Broadcast(source++, pgn, Codes(2));
    ASSERT_EQ(g_records.size(), 2u) << pgn;
    EXPECT_EQ(g_records[0].u18Identifier, pgn);
    // The second code has SPN 102, so its low byte tells the two records apart.
    EXPECT_EQ(g_records[1].au8Data[2], 102);
  }
  EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(TransportTest, LargestMessageThatFitsHasTwentyFourCodes) {
  // 24 codes take 98 bytes, which fill 14 packets exactly. One more would need 102 bytes and
  // exceed the 100-byte buffer.
  const std::vector<U8> payload = Codes(24);
  ASSERT_EQ(payload.size(), 98u);
  Broadcast(0x21, kDM1, payload);
  ASSERT_EQ(g_records.size(), 24u);
  for (int k = 0; k < 24; ++k) {
    EXPECT_EQ(0, std::memcmp(&g_records[k].au8Data[2], &payload[2 + 4 * k], 4)) << k;
  }
}

struct DiscardCase {
  const char* what;
  U32 pgn;
  size_t size;
};

TEST_F(TransportTest, MessagesThatAreNoWholeCodesOrOtherGroupsAreDiscarded) {
  // Past the two lamp bytes, 13 leaves 11 and 11 leaves 9, neither a multiple of 4. The other
  // groups have no repackaging row. In all four rows the transfer itself completes, so the slot
  // has to be freed even though no record comes out.
  const DiscardCase cases[] = {
      {"DM1 of 13 bytes", kDM1, 13},
      {"DM2 of 11 bytes", kDM2, 11},
      {"another group", 65260, 20},
      {"another group, full buffer", 0xFEDA, 100},
  };
  for (const DiscardCase& c : cases) {
    g_records.clear();
    std::vector<U8> payload(c.size, 0x33);
    Broadcast(0x40, c.pgn, payload);
    EXPECT_TRUE(g_records.empty()) << c.what;
    EXPECT_EQ(UsedSlots(), 0) << c.what << ": the finished slot is freed";
  }
}

// ---- Announcements -----------------------------------------------------------------------

struct AnnounceCase {
  const char* what;
  U16 size;
  U8 packets;
  U8 control;
  bool slotTaken;
  const char* message;
};

TEST_F(TransportTest, AnnouncementChecks) {
  // The limits come from the protocol and the buffer: 8 bytes fit a plain frame, and 255 packets
  // of 7 carry at most 1785. The buffer ends at 100, so 100 is taken and 101 refused. The abort
  // row shows that sizes are checked whatever the control byte is, while the well-formed request
  // to send passes silently without a slot.
  const AnnounceCase cases[] = {
      {"8 bytes", 8, 2, TP_CONTROL_BAM, false, "Invalid TPCM contents"},
      {"one packet", 20, 1, TP_CONTROL_BAM, false, "Invalid TPCM contents"},
      {"above 1785 bytes", 1786, 255, TP_CONTROL_BAM, false, "Invalid TPCM contents"},
      {"larger than the buffer", 101, 15, TP_CONTROL_BAM, false, "Invalid TPCM contents"},
      {"1785 bytes do not fit the buffer", 1785, 255, TP_CONTROL_BAM, false, "Invalid TPCM contents"},
      {"request to send is not served", 20, 3, 16, false, nullptr},
      {"abort with bad size is still reported", 0, 0, 255, false, "Invalid TPCM contents"},
      {"9 bytes", 9, 2, TP_CONTROL_BAM, true, nullptr},
      {"100 bytes", 100, 15, TP_CONTROL_BAM, true, nullptr},
  };
  for (const AnnounceCase& c : cases) {
    H_TRANSPORT_vResetSlots();
    // Empties the capture so that out holds only what this announcement prints.
    Output();
    Announce(0x05, c.size, c.packets, kDM1, c.control);
    const std::string out = Output();
    EXPECT_EQ(UsedSlots(), c.slotTaken ? 1 : 0) << c.what;
    if (c.message != nullptr) {
      EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    } else {
      EXPECT_EQ(out.find("Invalid TPCM contents"), std::string::npos) << c.what << ": " << out;
    }
    if (c.slotTaken) {
      // The slots were just reset, so the accepted announcement must be in the first one.
      EXPECT_EQ(astMultiPacketRXQueue[0].stTPCMInfo.u16TotalMessageSize, c.size);
      EXPECT_EQ(astMultiPacketRXQueue[0].stTPCMInfo.u16TotalNumberOfPackets, c.packets);
      EXPECT_EQ(astMultiPacketRXQueue[0].stTPCMInfo.u24PacketedPGN, kDM1);
      EXPECT_EQ(astMultiPacketRXQueue[0].stTPDTInfo.u8SourceAddress, 0x05);
    }
  }
}

TEST_F(TransportTest, TenSlotsThenNoIndexAvailable) {
  // Each source has one transfer at a time, so ten different addresses are needed to fill the
  // table.
  for (U8 source = 0; source < TP_MAX_SLOTS; ++source) Announce(source, 14, 2, kDM1);
  EXPECT_EQ(UsedSlots(), TP_MAX_SLOTS);
  Output();
  Announce(0x77, 14, 2, kDM1);
  EXPECT_NE(Output().find("No index available"), std::string::npos);
  // The ten transfers go on.
  const std::vector<U8> payload = Codes(3);
  // The refused eleventh announcement must not have disturbed a slot: each of the ten sources
  // still yields its three records.
  for (U8 source = 0; source < TP_MAX_SLOTS; ++source) {
    Packet(source, 1, &payload[0]);
    Packet(source, 2, &payload[7]);
  }
  EXPECT_EQ(g_records.size(), 3u * TP_MAX_SLOTS);
  EXPECT_EQ(UsedSlots(), 0);
}

// ---- Data packets --------------------------------------------------------------------------

TEST_F(TransportTest, OutOfSequencePacketIsIgnoredAndTheSlotKept) {
  const std::vector<U8> payload = Codes(4);  // 18 bytes, 3 packets
  Announce(0x00, 18, 3, kDM1);
  Packet(0x00, 1, &payload[0]);
  Packet(0x00, 2, &payload[7]);
  Output();
  // Only four payload bytes are left for packet 3, so they are padded to the seven that Packet
  // reads.
  U8 last[7] = {payload[14], payload[15], payload[16], payload[17], 0xFF, 0xFF, 0xFF};
  Packet(0x00, 4, last);
  EXPECT_NE(Output().find("unexpected sequence number"), std::string::npos);
  EXPECT_TRUE(g_records.empty());
  // The state is that after packet 2: 14 bytes stored and 2 as the last accepted number. Packet 3
  // therefore still fits after the stray packet 4.
  EXPECT_EQ(astMultiPacketRXQueue[0].u16BufferIndex, 14u);
  EXPECT_EQ(astMultiPacketRXQueue[0].stTPDTInfo.u8SequenceNumber, 2u);
  // The right packet still completes it.
  Packet(0x00, 3, last);
  EXPECT_EQ(g_records.size(), 4u);
}

TEST_F(TransportTest, PacketWithoutAnnouncementIsIgnored) {
  const U8 seven[7] = {1, 2, 3, 4, 5, 6, 7};
  Packet(0x33, 1, seven);
  EXPECT_EQ(UsedSlots(), 0);
  Broadcast(0x00, kDM1, Codes(2));
  // The message of 10 bytes ended with packet 2 and its slot is free, so a following number 3
  // finds no transfer to join.
  Packet(0x00, 3, seven);  // after the finished transfer
  EXPECT_EQ(g_records.size(), 2u);
  EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(TransportTest, InterleavedSourcesReassembleApart) {
  const std::vector<U8> a = Codes(3, 0x04, 0x00);
  const std::vector<U8> b = Codes(3, 0x10, 0x30);
  Announce(0x00, 14, 2, kDM1);
  Announce(0x01, 14, 2, kDM1);
  // Source 1 sends data first but source 0 finishes first. Records come out in the order of
  // completion, hence source 0 in the first three places. The differing lamp bytes would reveal
  // mixed buffers.
  Packet(0x01, 1, &b[0]);
  Packet(0x00, 1, &a[0]);
  Packet(0x00, 2, &a[7]);
  Packet(0x01, 2, &b[7]);
  ASSERT_EQ(g_records.size(), 6u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g_records[k].u8SourceAddress, 0x00);
    EXPECT_EQ(g_records[k].au8Data[0], 0x04);
    EXPECT_EQ(g_records[3 + k].u8SourceAddress, 0x01);
    EXPECT_EQ(g_records[3 + k].au8Data[1], 0x30);
  }
}

struct MismatchCase {
  const char* what;
  U16 size;
  U8 packets;
  int packetsSent;
  size_t records;
};

TEST_F(TransportTest, PacketCountAndSizeThatDisagreeStayInBounds) {
  // In the first two rows the transfer ends at packet 2 with 14 bytes, short of 18 or 98, and the
  // packets after it find no slot. In the last row 7 + 3 bytes reach the size at packet 2 although
  // 5 were announced, and both codes come out.
  const MismatchCase cases[] = {
      // The announced last packet arrives while more bytes are missing: the
      // transfer is dropped, nothing beyond the packet's 7 bytes is taken.
      {"18 bytes in 2 packets", 18, 2, 3, 0},
      {"98 bytes in 2 packets", 98, 2, 14, 0},
      // More packets announced than needed: done once the size is reached.
      {"10 bytes in 5 packets", 10, 5, 2, 2},
  };
  for (const MismatchCase& c : cases) {
    H_TRANSPORT_vResetSlots();
    g_records.clear();
    const std::vector<U8> payload = Codes((c.size - 2) / 4);
    Announce(0x09, c.size, c.packets, kDM1);
    for (int seq = 1; seq <= c.packetsSent; ++seq) {
      U8 seven[7];
      std::memset(seven, 0xEE, 7);
      for (int i = 0; i < 7; ++i) {
        size_t at = (seq - 1) * 7u + i;
        if (at < payload.size()) seven[i] = payload[at];
      }
      Packet(0x09, static_cast<U8>(seq), seven);
      // Checked after every packet, not just at the end, so that a fill level that overshoots for
      // a moment is caught too.
      for (const MultiPacketRX& s : astMultiPacketRXQueue) {
        ASSERT_LE(s.u16BufferIndex, s.stTPCMInfo.u16TotalMessageSize) << c.what;
        ASSERT_LE(s.u16BufferIndex, TP_BUFFER_SIZE) << c.what;
      }
    }
    EXPECT_EQ(g_records.size(), c.records) << c.what;
    EXPECT_EQ(UsedSlots(), 0) << c.what;
  }
}

// ---- A lost packet does not block the source ------------------------------------------------

TEST_F(TransportTest, NewAnnouncementReplacesTheUnfinishedTransfer) {
  // A source that lost a packet would otherwise keep its slot and spoil its next message. The
  // record length of 10 shows that the data came from the second broadcast, not from a mix with
  // the first.
  const std::vector<U8> first = Codes(3);
  Announce(0x00, 14, 2, kDM1);
  Packet(0x00, 1, &first[0]);  // packet 2 is lost
  EXPECT_EQ(UsedSlots(), 1);
  const std::vector<U8> second = Codes(2, 0x04, 0x0C);
  Broadcast(0x00, kDM1, second);
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[0].au8Data[0], 0x04);
  EXPECT_EQ(g_records[0].u4DataLength, 10u);
  EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(TransportTest, UnfinishedTransferLapsesAfter750Ms) {
  const std::vector<U8> payload = Codes(3);
  // A gap of exactly 750 ms is still in time.
  Announce(0x00, 14, 2, kDM1);
  Packet(0x00, 1, &payload[0]);
  // The limit itself still counts as in time, so the reception has to compare with greater than,
  // not with greater or equal.
  g_now += TP_TIMEOUT_MS;
  Packet(0x00, 2, &payload[7]);
  EXPECT_EQ(g_records.size(), 3u);

  // One more millisecond and the transfer has lapsed.
  g_records.clear();
  Announce(0x00, 14, 2, kDM1);
  Packet(0x00, 1, &payload[0]);
  g_now += TP_TIMEOUT_MS + 1;
  Output();
  Packet(0x00, 2, &payload[7]);
  EXPECT_TRUE(g_records.empty());
  EXPECT_EQ(UsedSlots(), 0);
  EXPECT_NE(Output().find("timed out"), std::string::npos);
}

TEST_F(TransportTest, TenStuckTransfersFreeTheirSlotsAfterTheTimeOut) {
  for (U8 source = 0; source < TP_MAX_SLOTS; ++source) Announce(source, 14, 2, kDM1);
  Output();
  Announce(0x50, 14, 2, kDM1);
  EXPECT_NE(Output().find("No index available"), std::string::npos);
  // None of the ten sources sends again, so their slots can only be freed by the traffic of
  // another node. The new announcement must find the lapsed slots itself.
  g_now += 1000;
  Broadcast(0x50, kDM1, Codes(3));
  EXPECT_EQ(g_records.size(), 3u);
  EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(TransportTest, ClockWrapDoesNotLapseAFreshTransfer) {
  const std::vector<U8> payload = Codes(3);
  // The time goes from 0xFFFFFF00 to 0x100. Unsigned subtraction still gives 0x200, or 512 ms,
  // below the limit of 750, whereas comparing the two times directly would go wrong.
  g_now = 0xFFFFFF00u;
  Announce(0x00, 14, 2, kDM1);
  Packet(0x00, 1, &payload[0]);
  g_now += 0x200;  // wraps past zero, 512 ms later
  Packet(0x00, 2, &payload[7]);
  EXPECT_EQ(g_records.size(), 3u);
}

TEST(TransportTable, RepackagingRows) {
  ASSERT_EQ(astRepackagingStruct.size(), 3u);
  const U32 pgns[3] = {65226, 65227, 64898};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(astRepackagingStruct[i].u24PacketedPGN, pgns[i]);
    // The pattern starts behind the two lamp bytes and repeats every four, one trouble code at a
    // time. The records checked above are cut by these two numbers.
    EXPECT_EQ(astRepackagingStruct[i].u16PatternOffset, 2u);
    EXPECT_EQ(astRepackagingStruct[i].u16PatternSize, 4u);
    EXPECT_NE(astRepackagingStruct[i].ptrCanDecodeFunction, nullptr);
  }
}

}  // namespace
