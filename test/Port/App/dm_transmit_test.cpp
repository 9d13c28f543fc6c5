// DM1 and DM2 of the panel's own faults, single frame and broadcast
// transport, and the DM27/DM32 tables.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "test/Port/App/fault_test_util.h"

namespace
{

using faulttest::Drain;
using faulttest::FaultFixture;
using faulttest::Fetch;
using faulttest::Frame;
using faulttest::Invalidate;
using faulttest::kOurAddress;
using faulttest::Pass;

using Bytes = std::vector<U8>;

// The tests put faults in the shared list stFaultMessages, trigger a transmission and compare the
// raw frames taken from the transmit queue. Send calls the sender directly, while Pass runs a
// whole task pass, so tests about requests or database values use Pass. List and queue are global;
// the fixture resets them before a test.
class DmTransmit : public FaultFixture
{
protected:
    // The first Drain discards leftovers, so the result holds just the frames of this call. The
    // returned waiting time is dropped; a test that needs it calls the sender itself.
    static std::vector<Frame> Send(DMNUMBER dm)
    {
        (void)Drain();
        (void)t_FaultMessages_u16SendFaultMessage(dm);
        return Drain();
    }
    static void Raise(U32 spn, U8 fmi, U8 lamp) { t_FaultMessage_vUpdateInternalFault(spn, fmi, lamp, TRUE); }
};

// Codes 1 to 3 share status 0x04 and differ in the flash byte. Codes 4 to 6 repeat that pattern
// two bits higher, so 0x0C becomes 0x30. Codes 0 and 7 light nothing.
TEST(DmLampBytes, EveryLampCode)
{
    const U8 want[8][2] = {{0x00, 0x00}, {0x04, 0x0C}, {0x04, 0x00}, {0x04, 0x04},
                           {0x10, 0x30}, {0x10, 0x00}, {0x10, 0x10}, {0x00, 0x00}};
    for (U8 code = 0; code < 8; ++code) {
        // 0xAA matches no expected value, so a byte the function leaves unwritten fails the
        // comparison.
        U8 status = 0xAA, flash = 0xAA;
        h_DM_vLampBytes(code, &status, &flash);
        EXPECT_EQ(status, want[code][0]) << int(code);
        EXPECT_EQ(flash, want[code][1]) << int(code);
    }
}

TEST(DmPackets, Count)
{
    // The payload is 2 lamp bytes plus 4 bytes per code, cut into 7-byte packets and rounded up.
    // Three codes give 14 bytes and exactly 2 packets; four give 18 bytes and need 3. Zero codes
    // still take one packet for the lamp bytes.
    const U8 cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {12, 8}, {48, 28}, {49, 29}, {50, 29}};
    for (const auto& c : cases) EXPECT_EQ(u8CalculateNumberOfPackets(c[0]), c[1]) << int(c[0]);
}

TEST_F(DmTransmit, NoPanelFaultSendsTheEmptyFrameEvenWithEngineFaults)
{
    // An active fault of another node: it must not appear in the panel's DM1, yet DM_FAULT_ACTIVE
    // below still reads 1 because of it.
    t_FaultMessage_vUpdateExternalFault(0, 110, 0, 1, 25, 4, TRUE, FALSE);
    t_FaultMessage_vUpdateInternalFault(100, 1, 1, FALSE);  // inactive: not in a DM1
    const std::vector<Frame> frames = Pass();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pgn, DM1_PGN);
    EXPECT_EQ(frames[0].priority, 6);
    EXPECT_EQ(frames[0].source, kOurAddress);
    // Two lamp bytes and one code of zeros, then two 0xFF pad bytes to fill the eight.
    EXPECT_EQ(frames[0].data, (Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
    U32 active = 0;
    EXPECT_TRUE(Fetch(DM_FAULT_ACTIVE, &active));
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(H_DATABASE_u8FetchTTL(DM_FAULT_ACTIVE), 2);
}

TEST_F(DmTransmit, OnePanelFaultIsASingleFrame)
{
    // SPN 520206 is 0x7F00E. It goes out low byte first as 0x0E, 0xF0; its top three bits (7)
    // share the third code byte with the FMI: 7 << 5 | 12 = 0xEC. The count 1 follows.
    Raise(520206, 12, 6);
    const std::vector<Frame> frames = Send(DM_1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pgn, DM1_PGN);
    EXPECT_EQ(frames[0].data, (Bytes{0x10, 0x10, 0x0E, 0xF0, 0xEC, 0x01, 0xFF, 0xFF}));
}

TEST_F(DmTransmit, SingleFrameOwnLampAndCount)
{
    struct Case
    {
        U32 spn;
        U8 fmi;
        U8 lamp;
        U8 occ;
        Bytes want;
    };
    // The second case fills the SPN and FMI fields completely. The third has only bit 16 of the
    // SPN set, so it shows up solely as 0x20 in the byte shared with the FMI.
    const Case cases[] = {
        {1664, 11, 1, 1, {0x04, 0x0C, 0x80, 0x06, 0x0B, 0x01, 0xFF, 0xFF}},
        {0x7FFFF, 31, 3, 126, {0x04, 0x04, 0xFF, 0xFF, 0xFF, 0x7E, 0xFF, 0xFF}},
        {0x10000, 0, 5, 2, {0x10, 0x00, 0x00, 0x00, 0x20, 0x02, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spn);
        t_FaultMessage_vClearAllFaults();
        Raise(c.spn, c.fmi, c.lamp);
        // A raise of a new fault stores count 1, so the wanted count is written straight into the
        // slot. It is slot 0 because the list has just been cleared.
        stFaultMessages[0].u7OccCount = c.occ;
        const std::vector<Frame> frames = Send(DM_1);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].data, c.want);
    }
}

TEST_F(DmTransmit, TwoPanelFaultsGoThroughTheBroadcastTransport)
{
    Raise(520206, 12, 6);  // slot 0
    t_FaultMessage_vUpdateExternalFault(0, 110, 0, 1, 25, 4, TRUE, FALSE);  // slot 1: not in the DM1
    Raise(1664, 11, 1);    // slot 2
    stFaultMessages[2].u7OccCount = 3;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Frame> frames = Send(DM_1);
    // Each packet waits 50 ms: the first 50 ms after the announcement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].pgn, DM_TP_CM_PGN);
    EXPECT_EQ(frames[0].priority, 7);
    EXPECT_EQ(frames[0].source, kOurAddress);
    // The announcement carries the length 10 (2 + 2 * 4) low byte first, the packet count 2, and
    // the DM1 PGN 0xFECA low byte first in the last three bytes.
    EXPECT_EQ(frames[0].data, (Bytes{0x20, 10, 0, 2, 0xFF, 0xCA, 0xFE, 0x00}));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(frames[i].pgn, DM_TP_DT_PGN);
        EXPECT_EQ(frames[i].priority, 7);
    }
    // Lamp bytes from the highest active code (6), codes in slot order.
    EXPECT_EQ(frames[1].data, (Bytes{0x01, 0x10, 0x10, 0x0E, 0xF0, 0xEC, 0x01, 0x80}));
    EXPECT_EQ(frames[2].data, (Bytes{0x02, 0x06, 0x0B, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(DmTransmit, FiftyCodesFillTheWholeBuffer)
{
    // The FMI is taken modulo 32 to stay within its five bits, so slot 32 starts again at 0.
    for (U32 i = 0; i < FAULT_MESSAGE_SLOTS; ++i) Raise(1000 + i, static_cast<U8>(i % 32), 1);
    (void)Drain();
    // Called directly instead of through Send, because the return value, the total wait in
    // milliseconds, is checked here.
    const U16 waited = t_FaultMessages_u16SendFaultMessage(DM_1);
    const std::vector<Frame> frames = Drain();
    EXPECT_EQ(waited, 29 * 50);
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_EQ(frames[0].data, (Bytes{0x20, 202, 0, 29, 0xFF, 0xCA, 0xFE, 0x00}));
    // Reassemble the payload from the packets.
    Bytes payload;
    // Packet numbers start at 1 and must arrive in order. The number is stripped so that the
    // payload can be indexed as one run of bytes.
    for (int p = 1; p <= 29; ++p) {
        ASSERT_EQ(frames[p].data[0], p);
        payload.insert(payload.end(), frames[p].data.begin() + 1, frames[p].data.end());
    }
    EXPECT_EQ(payload[0], 0x04);
    EXPECT_EQ(payload[1], 0x0C);
    for (U32 i = 0; i < FAULT_MESSAGE_SLOTS; ++i) {
        const U32 spn = 1000 + i;
        // Code i starts after the two lamp bytes, at 2 + 4 * i; the last one, i = 49, occupies
        // bytes 198 to 201.
        const U8* code = &payload[2 + 4 * i];
        EXPECT_EQ(code[0] | (code[1] << 8) | ((code[2] >> 5) << 16), static_cast<int>(spn));
        EXPECT_EQ(code[2] & 0x1F, static_cast<int>(i % 32));
        EXPECT_EQ(code[3], 1);
    }
    // 29 packets carry 203 bytes and the payload has 202, so exactly one byte is padding.
    EXPECT_EQ(payload[202], 0xFF);  // the last packet's pad byte
    // The buffer keeps the packets with their sequence bytes, 8 bytes apiece: 29 * 8 - 1 = 231 is
    // the last byte, and 28 * 8 = 224 holds the sequence number of packet 29.
    EXPECT_EQ(s_au8PacketBuffer[231], 0xFF);
    EXPECT_EQ(s_au8PacketBuffer[224], 29);
}

TEST_F(DmTransmit, Dm2ListsExactlyThePreviouslyActiveFaults)
{
    Raise(100, 1, 2);                                                        // slot 0 active
    t_FaultMessage_vUpdateInternalFault(101, 2, 1, FALSE);                   // slot 1 inactive internal
    t_FaultMessage_vUpdateExternalFault(0, 110, 3, 4, 0xFFFF, 0, FALSE, TRUE); // slot 2 inactive external
    const std::vector<Frame> frames = Send(DM_2);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].data, (Bytes{0x20, 10, 0, 2, 0xFF, 0xCB, 0xFE, 0x00}));
    // Lamp bytes from the highest active code (2); codes of slots 1 and 2.
    EXPECT_EQ(frames[1].data, (Bytes{0x01, 0x04, 0x00, 101, 0x00, 0x02, 0x01, 110}));
    EXPECT_EQ(frames[2].data, (Bytes{0x02, 0x00, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(t_FaultMessages_u8NumberOfInactiveFaults(), 2);

    t_FaultMessage_vClearAllFaults();
    t_FaultMessage_vUpdateExternalFault(0, 110, 3, 4, 0xFFFF, 0, FALSE, TRUE);
    // With a single code, the lamp bytes come from that slot. This one was reported with lamp code
    // 0, so both are zero.
    const std::vector<Frame> one = Send(DM_2);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].pgn, DM2_PGN);
    EXPECT_EQ(one[0].data, (Bytes{0x00, 0x00, 110, 0x00, 0x03, 0x04, 0xFF, 0xFF}));
}

TEST_F(DmTransmit, Dm2GoesOutOnceAfterARequest)
{
    t_FaultMessage_vUpdateInternalFault(101, 2, 1, FALSE);
    std::vector<Frame> frames = Pass();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pgn, DM1_PGN);
    // Two requests before the next pass still give one DM2. It follows the DM1 of that pass, and
    // the pass after it sends DM1 alone.
    t_FaultMessages_vRequestDM2Message();
    t_FaultMessages_vRequestDM2Message();
    frames = Pass();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].pgn, DM1_PGN);
    EXPECT_EQ(frames[1].pgn, DM2_PGN);
    EXPECT_EQ(frames[1].data, (Bytes{0x04, 0x0C, 101, 0x00, 0x02, 0x01, 0xFF, 0xFF}));  // the slot's own lamp
    frames = Pass();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pgn, DM1_PGN);
}

TEST_F(DmTransmit, LapsedOwnAddress)
{
    Invalidate(NV_OUR_ADDRESS);  // lapsed: the stored value stays
    Raise(100, 1, 1);
    std::vector<Frame> frames = Send(DM_1);
    ASSERT_EQ(frames.size(), 1u);  // single frames still go out
    EXPECT_EQ(frames[0].source, kOurAddress);
    // A second active fault makes the DM1 too long for one frame. The broadcast transport needs a
    // valid own address, unlike the single frame above.
    Raise(101, 1, 1);
    frames = Send(DM_1);  // no announcement, no packets
    EXPECT_TRUE(frames.empty());
}

TEST_F(DmTransmit, OtherMessageNumbersSendNothing)
{
    h_SendSingleDMMessage(100, 1, 1, 1, static_cast<DMNUMBER>(2));
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(t_FaultMessages_u16SendFaultMessage(static_cast<DMNUMBER>(7)), 0);
    EXPECT_TRUE(Drain().empty());
    // This function does not filter the number: the announcement still goes out, with its three
    // PGN bytes left at zero.
    h_vStartMultipleDMSend(10, 2, static_cast<DMNUMBER>(5));
    const std::vector<Frame> frames = Drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, (Bytes{0x20, 10, 0, 2, 0xFF, 0, 0, 0}));
}

// ---- DM27 and DM32 -----------------------------------------------------------------

class DmTables : public FaultFixture
{
protected:
    // Adding a table entry prints to stdout, so the output is captured to keep it out of the test
    // log. TearDown must end the capture, since gtest allows one stdout capture at a time.
    void SetUp() override
    {
        FaultFixture::SetUp();
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        (void)::testing::internal::GetCapturedStdout();
        FaultFixture::TearDown();
    }
};

TEST_F(DmTables, Dm27KeepsOneEntryPerCodeAndFifty)
{
    h_DM27_AddMessage(0, 0, 0, 1);  // the empty code
    EXPECT_EQ(h_DM27_u8NumberOfPendingFaults(), 0);
    h_DM27_AddMessage(0, 110, 3, 2);
    h_DM27_AddMessage(0, 110, 3, 9);  // repeated: kept once, count not updated
    h_DM27_AddMessage(1, 110, 3, 4);  // another node
    EXPECT_EQ(h_DM27_u8NumberOfPendingFaults(), 2);
    EXPECT_EQ(stDM27Messages[0].u7OccCount, 2u);
    EXPECT_EQ(stDM27Messages[1].u8FaultSourceAddress, 1);
    // Two entries are already stored, so 48 of these 60 fit: SPN 2000 to 2047, the last in slot
    // 49.
    for (U32 i = 0; i < 60; ++i) h_DM27_AddMessage(5, 2000 + i, 1, 1);
    EXPECT_EQ(h_DM27_u8NumberOfPendingFaults(), 50);
    EXPECT_EQ(stDM27Messages[49].u19SPNNumber, 2047u);  // the 51st and later codes are dropped

    U32 spn = 0;
    U8 fmi = 0;
    EXPECT_TRUE(h_DM27_vPopulateQRInfoByPosition(0, &spn, &fmi));
    EXPECT_EQ(spn, 110u);
    EXPECT_EQ(fmi, 3);
    EXPECT_TRUE(h_DM27_vPopulateQRInfoByPosition(49, &spn, &fmi));
    EXPECT_FALSE(h_DM27_vPopulateQRInfoByPosition(50, &spn, &fmi));
    h_DM27_vClearTable();
    EXPECT_EQ(h_DM27_u8NumberOfPendingFaults(), 0);
    EXPECT_FALSE(h_DM27_vPopulateQRInfoByPosition(0, &spn, &fmi));
    EXPECT_EQ(stDM27Messages[0].u19SPNNumber, 0u);
}

// The fixture's capture is ended and a new one started, so the text compared is that of this one
// add. The test starts another at its end because TearDown expects to close one.
TEST_F(DmTables, Dm27PrintsTheStoredEntries)
{
    (void)::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    h_DM27_AddMessage(7, 520206, 12, 3);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\33[33mi: 0 | SA: 7 spn: 520206 fmi: 12 oc: 3\33[0m\n\r");
    ::testing::internal::CaptureStdout();
}

TEST_F(DmTables, Dm32UpdatesTheTimesOfAKnownCode)
{
    h_DM32_AddMessage(0, 3226, 16, 10, 20, 4);
    // Same node, SPN and FMI: the entry is refreshed in place, whereas DM27 leaves a repeated code
    // untouched.
    h_DM32_AddMessage(0, 3226, 16, 11, 21, 5);
    EXPECT_EQ(h_DM32_u8NumberOfPendingFaults(), 1);
    EXPECT_EQ(stDM32Messages[0].u16TotalActiveTimeRaw, 11);
    EXPECT_EQ(stDM32Messages[0].u16TotalPreviouslyActiveTimeRaw, 21);
    EXPECT_EQ(stDM32Messages[0].u8TimeUntilDerateRaw, 5);
    // One entry is taken, so 49 of the 60 are stored and the rest dropped.
    for (U32 i = 0; i < 60; ++i) h_DM32_AddMessage(1, 3000 + i, 1, 0, 0, 0);
    EXPECT_EQ(h_DM32_u8NumberOfPendingFaults(), 50);
    U32 spn = 0;
    U8 fmi = 0;
    EXPECT_TRUE(h_DM32_vPopulateQRInfoByPosition(0, &spn, &fmi));
    EXPECT_EQ(spn, 3226u);
    EXPECT_EQ(fmi, 16);
    h_DM32_vClearTable();
    EXPECT_EQ(h_DM32_u8NumberOfPendingFaults(), 0);
}

}  // namespace
