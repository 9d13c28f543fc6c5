// The stored fault list: the 28-byte record, the round trip through a
// restart, the rejection of short or long files and the replace-by-rename.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/files.h"
#include "test/Port/App/fault_test_util.h"

namespace
{

using faulttest::FaultFile;
using faulttest::FaultFixture;

std::vector<U8> ReadAll(const std::string& path)
{
    return paneltest::ReadBytes(path);
}

void WriteAll(const std::string& path, const std::vector<U8>& bytes)
{
    // Each write replaces the whole file, so the 1400 good bytes written after the 2800-byte case
    // leave no old tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every value set here is non-zero, and the wide numbers have differing bytes, so a swapped byte
// or a field at the wrong shift changes the encoded record.
FAULTMESSAGESS Sample()
{
    FAULTMESSAGESS s{};
    s.u19SPNNumber = 0x7F00E;  // 520206
    s.u5FMINumber = 12;
    // The value 6 needs three bits: it fills bits 24 to 26 of word 0, just below the spare bits
    // that start at 27.
    s.u1LEDControl = 6;
    s.u5Spare = 0x15;
    s.u7OccCount = 126;
    s.bFaultActive = 1;
    s.bFaultSlotUsed = 1;
    s.u7Spare = 0x41;
    s.u8FaultSourceAddress = 0x80;
    s.FaultSource = INTERNAL_FAULT;
    s.bFaultAcknowledged = TRUE;
    s.u16TTL = 0xABCD;
    s.u32EngineHours = 0x01020304;
    s.u32EpochTimestamp = 0xF1F2F3F4;
    return s;
}

TEST(FaultRecord, LittleEndianLayout)
{
    const FAULTMESSAGESS s = Sample();
    U8 rec[FAULT_RECORD_BYTES];
    t_FaultMessage_vEncodeRecord(&s, rec);
    // word 0: SPN | FMI << 19 | lamp << 24 | spare << 27
    const U32 w0 = 0x7F00Eu | (12u << 19) | (6u << 24) | (0x15u << 27);
    // Word 0 works out as 0xAE67F00E, so the record starts 0E F0 67 AE. Byte 4 holds the count 126
    // in its low seven bits and the active flag in bit 7, giving 0xFE; byte 5 holds the slot-used
    // flag in bit 0 and the spare 0x41 above it, giving 0x83.
    const std::vector<U8> want = {
        U8(w0), U8(w0 >> 8), U8(w0 >> 16), U8(w0 >> 24),
        0x7E | 0x80, 0x01 | (0x41 << 1), 0x80, 0x00,
        0x01, 0x00, 0x00, 0x00,  // source
        0x01, 0x00, 0x00, 0x00,  // acknowledged
        0xCD, 0xAB, 0x00, 0x00,  // time-to-live, padding
        0x04, 0x03, 0x02, 0x01,  // engine hours
        0xF4, 0xF3, 0xF2, 0xF1,  // time stamp
    };
    EXPECT_EQ(std::vector<U8>(rec, rec + FAULT_RECORD_BYTES), want);
    // Encoding the decoded struct again compares all 28 bytes at once, so a field that the decoder
    // drops or misplaces shows up without a check of its own.
    FAULTMESSAGESS back{};
    t_FaultMessage_vDecodeRecord(rec, &back);
    U8 again[FAULT_RECORD_BYTES];
    t_FaultMessage_vEncodeRecord(&back, again);
    EXPECT_EQ(std::vector<U8>(again, again + FAULT_RECORD_BYTES), want);
    EXPECT_EQ(back.u19SPNNumber, 520206u);
    EXPECT_EQ(back.u16TTL, 0xABCD);
}

TEST(FaultRecord, UnknownSourceValueReadsAsUnknown)
{
    U8 rec[FAULT_RECORD_BYTES] = {};
    // Bit 0 of byte 5 is the slot-used flag and byte 8 is the low byte of the source. The odd
    // source value 7 changes only the source; the slot still reads as used.
    rec[5] = 1;
    rec[8] = 7;
    FAULTMESSAGESS s{};
    t_FaultMessage_vDecodeRecord(rec, &s);
    EXPECT_EQ(s.FaultSource, UNKNOWN_FAULT_SOURCE);
    EXPECT_TRUE(s.bFaultSlotUsed);
}

class FaultStore : public FaultFixture
{
};

TEST_F(FaultStore, RestartKeepsHistoryAndDropsActiveExternalFaults)
{
    t_FaultMessage_vUpdateInternalFault(520206, 12, 6, TRUE);  // slot 0 internal active
    t_FaultMessage_vUpdateInternalFault(1664, 11, 2, FALSE);   // slot 1 internal inactive
    t_FaultMessage_vUpdateExternalFault(0, 110, 0, 4, 25, 4, TRUE, FALSE);     // slot 2 external active
    t_FaultMessage_vUpdateExternalFault(0, 100, 1, 9, 0xFFFF, 0, FALSE, TRUE); // slot 3 external inactive
    // These values go straight into the slot, so the numbers expected after the restart do not
    // depend on what the update calls filled in.
    stFaultMessages[0].u7OccCount = 17;
    stFaultMessages[0].u32EngineHours = 777;
    stFaultMessages[0].u32EpochTimestamp = 1234567;
    stFaultMessages[0].u5Spare = 3;
    const FAULTMESSAGESS before0 = stFaultMessages[0];

    t_FaultMessage_vStoreFaults();
    // 1400 bytes are 50 records of 28: unused slots are written too, so the size does not depend
    // on how many faults are held.
    EXPECT_EQ(ReadAll(FaultFile()).size(), 1400u);
    EXPECT_FALSE(std::filesystem::exists(FaultFile() + ".tmp"));

    // The list is emptied between save and read, so what is checked below has to come from the
    // file.
    t_FaultMessage_vClearAllFaults();
    t_FaultMessage_vReadFaults();
    const FAULTMESSAGESS& s0 = stFaultMessages[0];
    EXPECT_TRUE(s0.bFaultSlotUsed);
    EXPECT_FALSE(s0.bFaultActive);
    EXPECT_EQ(s0.u19SPNNumber, before0.u19SPNNumber);
    EXPECT_EQ(s0.u7OccCount, 17u);
    EXPECT_EQ(s0.u32EngineHours, 777u);
    EXPECT_EQ(s0.u32EpochTimestamp, 1234567u);
    EXPECT_EQ(s0.u1LEDControl, 6u);
    EXPECT_EQ(s0.u5Spare, 3u);
    EXPECT_EQ(s0.u8FaultSourceAddress, faulttest::kOurAddress);
    EXPECT_TRUE(stFaultMessages[1].bFaultSlotUsed);
    EXPECT_FALSE(stFaultMessages[2].bFaultSlotUsed);  // active external dropped
    EXPECT_TRUE(stFaultMessages[3].bFaultSlotUsed);   // previously active external kept
    EXPECT_EQ(stFaultMessages[3].u7OccCount, 9u);
    // Slots 0, 1 and 3 survive. Slot 0 was saved active but comes back inactive, hence no active
    // faults and three inactive ones.
    EXPECT_EQ(t_FaultMessages_u8NumberOfActiveFaults(), 0);
    EXPECT_EQ(t_FaultMessages_u8NumberOfInactiveFaults(), 3);
}

TEST_F(FaultStore, MissingFileLeavesTheListAndClearsActiveFaults)
{
    t_FaultMessage_vUpdateInternalFault(100, 1, 1, TRUE);
    t_FaultMessage_vReadFaults();
    ASSERT_TRUE(stFaultMessages[0].bFaultSlotUsed);
    EXPECT_FALSE(stFaultMessages[0].bFaultActive);
}

TEST_F(FaultStore, ShortLongOrEmptyFilesAreRejectedWhole)
{
    // A good image of one fault in every slot.
    std::vector<U8> good(FAULT_FILE_BYTES);
    // Each slot gets its own SPN, 2000 upwards, so even a partly loaded file would replace the 100
    // expected in slot 0 or fill a later slot.
    for (U32 i = 0; i < FAULT_MESSAGE_SLOTS; ++i) {
        FAULTMESSAGESS s{};
        s.u19SPNNumber = 2000 + i;
        s.u5FMINumber = 1;
        s.bFaultSlotUsed = 1;
        s.FaultSource = INTERNAL_FAULT;
        t_FaultMessage_vEncodeRecord(&s, &good[i * FAULT_RECORD_BYTES]);
    }
    // The sizes sit on both sides of one record (27, 28) and of the full image (1399, 1401). 28,
    // 700 and 2800 are whole numbers of records, which is not enough: only the exact length loads.
    const size_t sizes[] = {0, 1, 27, 28, 700, 1399, 1401, 2800};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        t_FaultMessage_vClearAllFaults();
        t_FaultMessage_vUpdateInternalFault(100, 1, 1, FALSE);  // what the list held before
        std::vector<U8> bytes = good;
        // Longer files start with the complete good image and are padded with 0x5A, so only their
        // length can give them away.
        bytes.resize(size, 0x5A);
        WriteAll(FaultFile(), bytes);
        t_FaultMessage_vReadFaults();
        EXPECT_EQ(stFaultMessages[0].u19SPNNumber, 100u);
        for (U32 i = 1; i < FAULT_MESSAGE_SLOTS; ++i) {
            ASSERT_FALSE(stFaultMessages[i].bFaultSlotUsed) << i;
        }
    }
    // The same image at its right length loads, which shows that the rejections above came from
    // the size and not from the content.
    WriteAll(FaultFile(), good);
    t_FaultMessage_vReadFaults();
    for (U32 i = 0; i < FAULT_MESSAGE_SLOTS; ++i) {
        EXPECT_EQ(stFaultMessages[i].u19SPNNumber, 2000 + i);
    }
}

TEST_F(FaultStore, FailedSaveKeepsTheOldFile)
{
    t_FaultMessage_vUpdateInternalFault(100, 1, 1, FALSE);
    t_FaultMessage_vStoreFaults();
    const std::vector<U8> old = ReadAll(FaultFile());
    ASSERT_EQ(old.size(), 1400u);
    // The temporary file cannot be made: a directory stands in its place.
    std::filesystem::create_directory(FaultFile() + ".tmp");
    // The entry inside keeps the directory from being empty, so a plain remove or a rename over it
    // fails as well.
    std::filesystem::create_directory(FaultFile() + ".tmp/x");
    // A second fault makes the list differ from the file, so equal bytes after the failed save,
    // and different bytes after the retry, both mean something.
    t_FaultMessage_vUpdateInternalFault(200, 1, 1, FALSE);
    t_FaultMessage_vStoreFaults();
    EXPECT_EQ(ReadAll(FaultFile()), old);
    std::filesystem::remove_all(FaultFile() + ".tmp");
    t_FaultMessage_vStoreFaults();
    EXPECT_NE(ReadAll(FaultFile()), old);
}

}  // namespace
