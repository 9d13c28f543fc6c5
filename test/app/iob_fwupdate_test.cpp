// Firmware update of the I/O board: the record check, the write commands,
// the processing of a file against a board that answers, and the whole
// update sequence against the simulated board acting as its boot loader.
#include "app/iob_fwupdate.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <string>
#include <vector>

#include "Port/System/dbindex.h"
#include "test/app/iob_sim_control.h"
#include "test/app/iob_test_support.h"

namespace {

// An S1 line written from the published S-record rule.
std::string S1(unsigned address, const std::vector<unsigned>& bytes, int checksumDelta = 0)
{
    // The count covers the two address bytes, the data and the checksum, hence the 3; 16 data
    // bytes give 13 in hexadecimal.
    const unsigned count = static_cast<unsigned>(bytes.size()) + 3;
    unsigned sum = count + (address >> 8) + (address & 0xFF);
    char b[8];
    snprintf(b, sizeof(b), "%02X%04X", count, address);
    std::string line = std::string("S1") + b;
    for (unsigned v : bytes) {
        snprintf(b, sizeof(b), "%02X", v);
        line += b;
        sum += v;
    }
    // The checksum is the inverted low byte of the sum: with no data at address 0 the sum is 3 and
    // the checksum FC. A delta other than 0 spoils it on purpose.
    snprintf(b, sizeof(b), "%02X", (~sum + static_cast<unsigned>(checksumDelta)) & 0xFF);
    return line + b;
}

std::vector<unsigned> Bytes(unsigned n, unsigned first)
{
    std::vector<unsigned> v;
    for (unsigned i = 0; i < n; ++i)
        v.push_back((first + i) & 0xFF);
    return v;
}

std::string WriteFile(const std::string& root, const std::string& text)
{
    // The path is always the same file under the root, so a second call replaces the first text.
    // The unnamed stream closes at the end of its statement, so the file is complete on return.
    const std::string path = root + "/fw.s19";
    std::ofstream(path) << text;
    return path;
}

// The setter takes a writable, terminated string. The copy is gone once this returns, so later
// opens depend on what was stored in acIOBFWFilePath.
void UsePath(const std::string& path)
{
    std::vector<char> p(path.begin(), path.end());
    p.push_back(0);
    IO_UpdateIOBFWFilePath(p.data());
}

// Sentences are compared raw, so the prefix includes the leading "$", which Frame() adds
// elsewhere. A sentence shorter than the prefix does not count.
size_t CountPrefix(const std::vector<std::string>& sentences, const std::string& prefix)
{
    size_t n = 0;
    for (const auto& s : sentences)
        n += s.compare(0, prefix.size(), prefix) == 0;
    return n;
}

}  // namespace

TEST(IobFirmwareRecord, CheckTakesOnlyWholeS1LinesWithTheirChecksum)
{
    struct Case
    {
        std::string line;
        bool valid;
    };
    const std::string good = S1(0x0000, Bytes(16, 0x10));
    const Case cases[] = {
        {good, true},
        {good + "\n", true},
        {good + "\r\n", true},
        {"S1137AF00A0A0D0000000000000000000000000061", true},  // a published example line
        {"s1137af00a0a0d0000000000000000000000000061", false},  // "S1" is upper case
        {"S1137af00a0a0d0000000000000000000000000061", true},   // lower-case digits
        {S1(0x1234, Bytes(4, 0xA0), 1), false},                 // checksum off by one
        {S1(0x1234, {}), true},                                 // no data bytes
        {"S1030000FC", true},
        {"S1020000FD", false},                                  // count below 3
        {good.substr(0, good.size() - 2), false},               // cut short
        {good.substr(0, 20) + "G" + good.substr(21), false},    // not hexadecimal
        {S1(0xFFF0, Bytes(16, 0)), true},                       // ends at FFFF
        {S1(0xFFF1, Bytes(16, 0)), false},                      // runs past FFFF
        {"S9030000FC", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The check shortens the line in place, so each case hands over a writable copy and keeps
        // its own text for the failure message.
        std::vector<char> buf(c.line.begin(), c.line.end());
        buf.push_back(0);
        EXPECT_EQ(IO_FW_VerifyRecord(buf.data()) != 0, c.valid) << c.line;
    }
}

TEST(IobFirmwareRecord, CheckCutsTheLineAtItsEnd)
{
    // An array and not a pointer to a literal, because the check writes a terminator at the line
    // end; what follows it has no say in the result.
    char line[] = "S1030000FC\r\nrest";
    EXPECT_TRUE(IO_FW_VerifyRecord(line));
    EXPECT_STREQ(line, "S1030000FC");
}

TEST(IobFirmwareRecord, WriteCommandPadsTheAddressWithBlanks)
{
    struct Case
    {
        std::string line;
        std::string command;
    };
    // The address is set right in four places: 0 becomes three blanks and a 0, and 0400 becomes a
    // blank and 400.
    std::string sixteen = "p,   0";
    for (unsigned v : Bytes(16, 0x10)) {
        char b[8];
        snprintf(b, sizeof(b), ",%02X", v);
        sixteen += b;
    }
    // In the last case the closing 0a is not the right checksum, which would be D9, yet parsing
    // accepts the line. Parsing leaves the checksum to IO_FW_VerifyRecord, so a file has to pass
    // that check first.
    const Case cases[] = {
        {S1(0x0000, Bytes(16, 0x10)), sixteen},
        {S1(0x0400, {0xAB, 0x01}), "p, 400,AB,01"},
        {S1(0xBEEF, {}), "p,BEEF"},
        {"S1057AF0ab0c0a", "p,7AF0,ab,0c"},  // the bytes as they stand in the file
    };
    for (const Case& c : cases) {
        S1_RECORD record;
        ASSERT_TRUE(IO_FW_bParseRecord(c.line.c_str(), &record)) << c.line;
        char out[IO_BODY_MAX + 1];
        // The length returned leaves out the terminator, for which the buffer has one extra byte.
        EXPECT_EQ(IO_FW_u32RecordCommand(&record, out, sizeof(out)), c.command.size());
        EXPECT_EQ(std::string(out), c.command);
    }
}

TEST(IobFirmwareRecord, LongestLineFitsOneReadAndGivesA102CharacterCommand)
{
    // 32 data bytes give 4 + 4 + 64 + 2 = 74 characters. The command takes "p," and four address
    // places, then three characters a byte: 6 + 96 = 102.
    const std::string line = S1(0x2000, Bytes(32, 0));
    ASSERT_EQ(line.size(), 74u);
    iobtest::RunWithDatabase([&](const std::string& root) {
        FILE* f = fopen(WriteFile(root, line + "\n" + S1(0x2020, Bytes(40, 0)) + "\n").c_str(), "r");
        ASSERT_NE(f, nullptr);
        char piece[IO_FW_READ_SIZE];
        ASSERT_TRUE(IO_FW_bReadPiece(f, piece));
        EXPECT_TRUE(IO_FW_VerifyRecord(piece));
        S1_RECORD record;
        ASSERT_TRUE(IO_FW_bParseRecord(piece, &record));
        char out[IO_BODY_MAX + 1];
        EXPECT_EQ(IO_FW_u32RecordCommand(&record, out, sizeof(out)), 102u);
        // What is left of the line, then the next: a line longer than one
        // read is cut into pieces and fails the check.
        ASSERT_TRUE(IO_FW_bReadPiece(f, piece));
        EXPECT_STREQ(piece, "\n");
        ASSERT_TRUE(IO_FW_bReadPiece(f, piece));
        // This line has 40 data bytes and so 90 characters; the piece ends before the count it
        // announces is reached.
        EXPECT_FALSE(IO_FW_VerifyRecord(piece));
        fclose(f);
    });
}

TEST(IobFirmwareRecord, PathThatDoesNotFitOpensNothing)
{
    iobtest::RunWithDatabase([&](const std::string& root) {
        const std::string path = WriteFile(root, S1(0, {1}) + "\n");
        UsePath(path);
        // First shows that the path itself can be opened, so the refusal further down is due to
        // its length alone. Closing also sets the handle back to null.
        EXPECT_TRUE(IO_FW_OpenFile());
        IO_FW_CloseFile();
        EXPECT_EQ(fptrFirmware, nullptr);
        // A long name whose first 254 characters name the same file.
        UsePath(path + std::string(300 - path.size(), '/'));
        // A path that is too long empties the stored one; neither a cut version nor the earlier
        // good path is left to be opened.
        EXPECT_STREQ(acIOBFWFilePath, "");
        EXPECT_FALSE(IO_FW_OpenFile());
    });
}

TEST(IobFirmwareProcess, SendsEveryS1RecordAndCountsTheProgress)
{
    iobtest::RunLinked([](const std::string& root, iobtest::Board& board) {
        std::string text = "S00600004844521B\n";
        for (unsigned i = 0; i < 200; ++i)
            text += S1(0x0400 + 4 * i, Bytes(4, i)) + "\r\n";
        // The end records, like the S0 header, are skipped: they are neither sent nor counted, so
        // progress runs over 200 records and not 203.
        text += "S5030000FC\nS9030000FC\n";
        UsePath(WriteFile(root, text));
        IO_vResetUpdateProgress();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(IO_FW_ProcessFile());
        const std::string out = testing::internal::GetCapturedStdout();
        // One record of 200 is 0.5 percent. The printed figure is a percentage, while
        // IO_fGetIOBFWUpdateProgressPercentage returns a fraction from 0 to 1.
        EXPECT_NE(out.find("IOB Update: 0.5%\n"), std::string::npos);
        EXPECT_NE(out.find("IOB Update: 25.0%\n"), std::string::npos);  // the 50th record
        EXPECT_NE(out.find("IOB Update: 100.0%\n"), std::string::npos);
        const auto sent = board.Sentences();
        EXPECT_EQ(CountPrefix(sent, "$p,"), 200u);
        // Together with the count above, this shows that the 200 write commands are the only
        // sentences sent.
        EXPECT_EQ(sent.size(), 200u);
        EXPECT_EQ(sent.front().substr(0, 18), "$p, 400,00,01,02,0");
        EXPECT_FLOAT_EQ(IO_fGetIOBFWUpdateProgressPercentage(), 1.0f);
        EXPECT_EQ(fptrFirmware, nullptr);
        IO_vResetUpdateProgress();
        EXPECT_FLOAT_EQ(IO_fGetIOBFWUpdateProgressPercentage(), 0.0f);
        EXPECT_EQ(bFWIOUpdateCompleted, 0);
    });
}

TEST(IobFirmwareProcess, FilesThatSendNothing)
{
    struct Case
    {
        const char* name;
        std::string text;  // empty: no file
        bool result;
    };
    // In the second and third cases a good record comes before the bad one and still nothing is
    // sent: the whole file is checked before the first write. A file without S1 records succeeds
    // with progress left at 0.
    const Case cases[] = {
        {"header and end only", "S00600004844521B\nS9030000FC\n", true},
        {"bad checksum in the last record", S1(0, {1, 2}) + "\n" + S1(2, {3}, 5) + "\n", false},
        {"record cut short", S1(0, {1, 2}) + "\nS10500\n", false},
        {"no file", "", false},
    };
    for (const Case& c : cases) {
        iobtest::RunLinked([&](const std::string& root, iobtest::Board& board) {
            UsePath(c.text.empty() ? root + "/missing.s19" : WriteFile(root, c.text));
            IO_vResetUpdateProgress();
            EXPECT_EQ(IO_FW_ProcessFile() != 0, c.result) << c.name;
            EXPECT_TRUE(board.Sentences().empty()) << c.name;
            EXPECT_FLOAT_EQ(IO_fGetIOBFWUpdateProgressPercentage(), 0.0f) << c.name;
            // The file is closed again on the failing ways out as well as on success.
            EXPECT_EQ(fptrFirmware, nullptr) << c.name;
        });
    }
}

TEST(IobFirmwareProcess, RecordTheBoardDoesNotTakeStopsTheUpdate)
{
    iobtest::RunLinked([](const std::string& root, iobtest::Board& board) {
        UsePath(WriteFile(root, S1(0, {1}) + "\n" + S1(1, {2}) + "\n"));
        // Without answers the first record is sent once and repeated five times, six in all,
        // before processing gives up.
        board.Answer(false);
        EXPECT_FALSE(IO_FW_ProcessFile());
        // The first record with its five retries; the second is not sent.
        EXPECT_EQ(board.Count(iobtest::Frame("p,   0,01")), 6u);
        // The second record has address 1, so its command would begin with this prefix.
        EXPECT_EQ(CountPrefix(board.Sentences(), "$p,   1"), 0u);
        EXPECT_FLOAT_EQ(IO_fGetIOBFWUpdateProgressPercentage(), 0.0f);
    });
}

// ---- Against the simulated board ---------------------------------------------------------

TEST(IobFirmwareWithSimulatedBoard, UpdateRequestWritesTheFileAndStartsTheApplication)
{
    const std::string exe = iobtest::SimPath();
    if (exe.empty())
        GTEST_SKIP() << "iob_sim not built (PANEL_BUILD_DIR)";
    if (std::getenv("PANEL_EMULATED") != nullptr)
        GTEST_SKIP() << "the emulated build cannot start iob_sim";
    struct Case
    {
        const char* name;
        bool corrupt;
    };
    for (const Case c : {Case{"valid file", false}, Case{"corrupt file", true}}) {
        hosttest::RunInFreshRoot([&](const std::string& root) {
            H_DATABASE_InitializeDatabase();
            // Each case starts its own simulator in a fresh root, so the counts asked for below
            // belong to that case alone.
            iobtest::IobSim sim(exe, root);
            UARTInit();
            IO_vCreateLocks();
            iobtest::Decoder decoder;
            // The corrupt case spoils only the second record, so a refusal that leaves the flash
            // alone must come from checking the file to its end before erasing.
            const std::string text = "S00600004844521B\n" + S1(0x0400, {0xDE, 0xAD, 0xBE, 0xEF}) + "\n" +
                                     S1(0x0404, {0x01, 0x02}, c.corrupt ? 1 : 0) + "\nS9030000FC\n";
            UsePath(WriteFile(root, text));
            IO_vResetUpdateProgress();
            H_DATABASE_vUpdateU32(IOB_UPDATE_REQUESTED, 1, NORMAL_PRIORITY, 255);
            // A single cycle carries the whole update through, so the results can be read as soon
            // as it returns.
            IO_COM_vTaskCycle();
            EXPECT_EQ(iobtest::Fetch(IOB_UPDATE_REQUESTED), 0u) << c.name;
            // Set in both cases: it marks the sequence as over, not as successful. The progress,
            // 1.0 against 0.0, tells the two apart.
            EXPECT_EQ(bFWIOUpdateCompleted, 1) << c.name;
            if (!c.corrupt) {
                EXPECT_EQ(sim.Ask("count Z"), "count 1");
                EXPECT_EQ(sim.Ask("erases"), "erases 1");
                // Only the two S1 records reach the board; the header and end record do not.
                EXPECT_EQ(sim.Ask("records"), "records 2");
                // Reads one byte before and one after the six written at 0x400 to 0x405; both are
                // still FF, so nothing was written beside the data.
                EXPECT_EQ(sim.Ask("flash 0x3FF 8"), "flash FFDEADBEEF0102FF");
                EXPECT_FLOAT_EQ(IO_fGetIOBFWUpdateProgressPercentage(), 1.0f);
                EXPECT_EQ(iobtest::Fetch(IOB_IN_BOOTLOADER), 0u);  // "x" started the application
            } else {
                // Refused before the board is touched: it keeps running its
                // application.
                EXPECT_EQ(sim.Ask("count Z"), "count 0");
                EXPECT_EQ(sim.Ask("erases"), "erases 0");
                EXPECT_EQ(sim.Ask("records"), "records 0");
                EXPECT_EQ(sim.Ask("total"), "total 0");
                EXPECT_FLOAT_EQ(IO_fGetIOBFWUpdateProgressPercentage(), 0.0f);
            }
        });
    }
}
