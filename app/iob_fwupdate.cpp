// Firmware update of the I/O board: the file's S1 records are checked, the
// board's application area is erased and every record is written with one
// "p" sentence.
#include "app/iob_fwupdate.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "Platforms/K10/multithread.h"
#include "app/iob_link.h"

// Takes a firmware file of S-records through checking, erasing and sending, one sentence per S1
// record. The path has to be set first; the update then reads the file once before the erase, and
// twice more after it, to count the records and to send them. Each record is verified, parsed into
// a structure and turned into a command, and sending stops at the first one that fails. The path,
// the open handles and the progress are shared by these functions without a lock, so they suit one
// update at a time.
U8 bFWIOUpdateCompleted = 0;
// Holds at most 254 characters and the terminating zero. An empty path means no file is chosen,
// and IO_FW_OpenFile refuses it.
char acIOBFWFilePath[255] = {0};
FILE* fptrFirmware = nullptr;
FILE* fptrTestOutput = nullptr;

namespace {

// A fraction from 0 to 1 while records are sent, not a percentage; it is multiplied by 100 only
// for the log.
float fIOBFWUpdateProgress = 0.0f;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte of two hexadecimal characters, -1 when they are not.
int HexByte(const char* pc)
{
    const int hi = HexDigit(pc[0]);
    // The second character is read only when the first is a digit, so a string that ends early is
    // not read past its terminating zero.
    const int lo = hi < 0 ? -1 : HexDigit(pc[1]);
    return lo < 0 ? -1 : hi * 16 + lo;
}

void CloseHandles();

// strcspn gives the full length when the character is absent, so the write then only replaces the
// terminating zero. Lines ending in CR LF, LF or nothing come out alike.
void CutAtLineEnd(char* pc)
{
    pc[strcspn(pc, "\n")] = 0;
    pc[strcspn(pc, "\r")] = 0;
}

}  // namespace

void IO_UpdateIOBFWFilePath(char* pcPath)
{
    // A null pointer leaves the earlier path in force, unlike one that is too long, which clears
    // it.
    if (!pcPath)
        return;
    const size_t len = strlen(pcPath);
    if (len >= sizeof(acIOBFWFilePath)) {
        // A shortened path would name another file: nothing is opened.
        dbgprintf("IOB| FW file path too long\n");
        acIOBFWFilePath[0] = 0;
        return;
    }
    memcpy(acIOBFWFilePath, pcPath, len + 1);
}

float IO_fGetIOBFWUpdateProgressPercentage(void)
{
    return fIOBFWUpdateProgress;
}

void IO_FW_vSetProgress(float fProgress)
{
    fIOBFWUpdateProgress = fProgress;
}

void IO_vResetUpdateProgress(void)
{
    fIOBFWUpdateProgress = 0.0f;
    bFWIOUpdateCompleted = 0;
}

BOOL IO_WipeFlashAll(void)
{
    return IO_SendCommandSafe("e,FFFF", 3, 100);
}

BOOL IO_JumpToBootloader(void)
{
    return IO_SendCommandSafe("Z," IOB_BOOTLOADER_GUARD, 10, 100);
}

BOOL IO_FW_OpenFile(void)
{
    // Closes whatever an earlier run left open, so its handle is not lost when the pointer is
    // replaced.
    CloseHandles();
    dbgprintf("IOB| FW File: %s\n", acIOBFWFilePath);
    if (!acIOBFWFilePath[0]) {
        dbgprintf("\n fopen() Error: %i!!!\n", ENOENT);
        return FALSE;
    }
    fptrFirmware = fopen(acIOBFWFilePath, "r");
    if (!fptrFirmware) {
        dbgprintf("\n fopen() Error: %i!!!\n", errno);
        return FALSE;
    }
    return TRUE;
}

void IO_FW_CloseFile(void)
{
    dbgprintf("Closing firmware files...\n");
    CloseHandles();
}

namespace {

void CloseHandles()
{
    if (fptrFirmware) {
        fclose(fptrFirmware);
        fptrFirmware = nullptr;
    }
    if (fptrTestOutput) {
        fclose(fptrTestOutput);
        fptrTestOutput = nullptr;
    }
}

}  // namespace

BOOL IO_FW_bReadPiece(FILE* pFile, char* pcLine)
{
    if (!pFile || !pcLine)
        return FALSE;
    // The buffer must hold IO_FW_READ_SIZE characters. A longer line arrives in several pieces,
    // and FALSE stands for the end of the file as well as for a read error.
    return fgets(pcLine, IO_FW_READ_SIZE, pFile) ? TRUE : FALSE;
}

BOOL IO_FW_bIsS1(const char* pcLine)
{
    return pcLine && pcLine[0] == 'S' && pcLine[1] == '1' ? TRUE : FALSE;
}

// Besides the checksum the line must be whole: hexadecimal throughout, a
// count of at least 3 that matches its length, and data that ends within
// the 16-bit address space. A line the reader had to cut into pieces fails.
BOOL IO_FW_VerifyRecord(char* pcRecord)
{
    if (!pcRecord)
        return FALSE;
    // The line end is cut in the caller's buffer, so the length tests below count record
    // characters only.
    CutAtLineEnd(pcRecord);
    const size_t len = strlen(pcRecord);
    // Ten characters is the shortest record: S1, two for the count, four for the address and two
    // for the checksum.
    if (!IO_FW_bIsS1(pcRecord) || len < 10 || (len % 2) != 0)
        return FALSE;
    const int count = HexByte(pcRecord + 2);
    // The count covers address, data and checksum, but not itself or the S1. A count of 5
    // therefore needs 4 + 2 * 5 = 14 characters and carries two data bytes.
    if (count < 3 || len != 4 + 2 * static_cast<size_t>(count))
        return FALSE;
    const int expected = HexByte(pcRecord + len - 2);
    if (expected < 0)
        return FALSE;
    unsigned sum = 0;
    // Sums count, address and data; the bound leaves out the last pair, which is the checksum
    // itself.
    for (size_t i = 2; i + 2 < len; i += 2) {
        const int b = HexByte(pcRecord + i);
        if (b < 0)
            return FALSE;
        sum += static_cast<unsigned>(b);
    }
    // The loop above has already refused pairs that are not hexadecimal, so neither HexByte call
    // can give -1 here.
    const unsigned address = static_cast<unsigned>(HexByte(pcRecord + 4) * 256 + HexByte(pcRecord + 6));
    if (address + static_cast<unsigned>(count - 3) > 0x10000u)
        return FALSE;
    // The checksum is the inverted low byte of the sum. For S1050010AABB85 the sum is 05 + 00 + 10
    // + AA + BB = 17A, and inverting 7A gives 85.
    return ((~sum) & 0xFFu) == static_cast<unsigned>(expected) ? TRUE : FALSE;
}

// Splits the line without testing its checksum or count, so IO_FW_VerifyRecord must come first. It
// works on a copy, and the data stays as hexadecimal text.
BOOL IO_FW_bParseRecord(const char* pcLine, S1_RECORD* pRecord)
{
    if (!pcLine || !pRecord || !IO_FW_bIsS1(pcLine))
        return FALSE;
    char line[IO_FW_READ_SIZE];
    snprintf(line, sizeof(line), "%s", pcLine);
    CutAtLineEnd(line);
    const size_t len = strlen(line);
    if (len < 10)
        return FALSE;
    const size_t dataLen = len - 10;
    if (dataLen >= sizeof(pRecord->pcData))
        return FALSE;
    const int count = HexByte(line + 2);
    const int hi = HexByte(line + 4);
    const int lo = HexByte(line + 6);
    const int sum = HexByte(line + len - 2);
    if (count < 0 || hi < 0 || lo < 0 || sum < 0)
        return FALSE;
    pRecord->u8Size = static_cast<U8>(count);
    pRecord->u16Address = static_cast<U16>(hi * 256 + lo);
    memcpy(pRecord->pcData, line + 8, dataLen);
    pRecord->pcData[dataLen] = 0;
    pRecord->u8Checksum = static_cast<U8>(sum);
    return TRUE;
}

// Returns the length of the command, or 0 when the record is unusable or the buffer too small. A
// record of size 5 at address 0x0010 with data AABB gives two bytes and the text "p,  10,AA,BB",
// 12 characters long; the address is padded with spaces.
U32 IO_FW_u32RecordCommand(const S1_RECORD* pRecord, char* pcOut, U32 u32OutSize)
{
    if (!pRecord || !pcOut || u32OutSize == 0 || pRecord->u8Size < 3)
        return 0;
    const U32 bytes = pRecord->u8Size - 3u;
    if (bytes > IO_FW_MAX_DATA_BYTES || strlen(pRecord->pcData) < 2 * bytes)
        return 0;
    int n = snprintf(pcOut, u32OutSize, "p,%4X", static_cast<unsigned>(pRecord->u16Address));
    if (n < 0 || static_cast<U32>(n) >= u32OutSize)
        return 0;
    U32 len = static_cast<U32>(n);
    for (U32 i = 0; i < bytes; ++i) {
        // A return value that reaches the remaining space means the text was cut, and a cut
        // command must not be sent.
        n = snprintf(pcOut + len, u32OutSize - len, ",%.2s", pRecord->pcData + 2 * i);
        if (n < 0 || static_cast<U32>(n) >= u32OutSize - len)
            return 0;
        len += static_cast<U32>(n);
    }
    return len;
}

BOOL IO_FW_bVerifyFile(FILE* pFile, U32* pu32Count)
{
    U32 count = 0;
    char line[IO_FW_READ_SIZE];
    while (IO_FW_bReadPiece(pFile, line)) {
        // Other record types are skipped unchecked and do not enter the count.
        if (!IO_FW_bIsS1(line))
            continue;
        if (!IO_FW_VerifyRecord(line)) {
            dbgprintf("IO_FW_ProcessFile| could not verify: %s\n", line);
            return FALSE;
        }
        ++count;
    }
    if (pu32Count)
        *pu32Count = count;
    return TRUE;
}

BOOL IO_FW_bSendRecords(FILE* pFile, U32 u32Count, const char* pcProgressFormat, IO_FW_SEND_FN pfSend)
{
    if (!pfSend)
        pfSend = IO_SendCommandSafe;
    if (!pFile)
        return FALSE;
    // The counting pass leaves the file at its end, so reading has to start over.
    rewind(pFile);
    // Handled before the allocation, because calloc for zero elements may return null and would
    // look like a failure.
    if (u32Count == 0)
        return TRUE;
    S1_RECORD* stParsedFirmware = static_cast<S1_RECORD*>(calloc(u32Count, sizeof(S1_RECORD)));
    if (!stParsedFirmware)
        return FALSE;
    BOOL bResult = TRUE;
    U32 index = 0;
    U32 sent = 0;
    char line[IO_FW_READ_SIZE];
    char command[IO_BODY_MAX + 1];
    while (IO_FW_bReadPiece(pFile, line)) {
        if (!IO_FW_bIsS1(line))
            continue;
        if (index >= u32Count) {
            // More records than the check counted: the file changed.
            dbgprintf("parse index exceeded expected amount\n");
            bResult = FALSE;
            break;
        }
        // The file changed since it was checked: nothing more is sent.
        if (!IO_FW_VerifyRecord(line) || !IO_FW_bParseRecord(line, &stParsedFirmware[index]) ||
            IO_FW_u32RecordCommand(&stParsedFirmware[index], command, sizeof(command)) == 0) {
            dbgprintf("IO_FW_ProcessFile| could not verify: %s\n", line);
            bResult = FALSE;
            break;
        }
        if (!pfSend(command, 5, 100)) {
            // A record the board did not take leaves a hole in its
            // application: the board stays in its boot loader.
            dbgprintf("IO_FW_ProcessFile| record not acknowledged: %s\n", line);
            bResult = FALSE;
            break;
        }
        ++sent;
        ++index;
        // Advances only after the send function has reported success: 50 of 200 records give 0.25,
        // logged as 25 percent.
        fIOBFWUpdateProgress = static_cast<float>(sent) / static_cast<float>(u32Count);
        dbgprintf(pcProgressFormat, static_cast<double>(fIOBFWUpdateProgress * 100.0f));
        fflush(stdout);
    }
    // Fewer records than were counted means the file became shorter in between, which also fails
    // the update.
    if (bResult && sent != u32Count)
        bResult = FALSE;
    free(stParsedFirmware);
    return bResult;
}

BOOL IO_FW_ProcessFile(void)
{
    fIOBFWUpdateProgress = 0.0f;
    if (!IO_FW_OpenFile()) {
        dbgprintf("Cannot process file, unable to open firmware file.\n");
        return FALSE;
    }
    U32 count = 0;
    if (!IO_FW_bVerifyFile(fptrFirmware, &count)) {
        IO_FW_CloseFile();
        return FALSE;
    }
    // The count from the first pass sizes the record table and is the divisor of the progress. The
    // null send function selects IO_SendCommandSafe.
    const BOOL bResult = IO_FW_bSendRecords(fptrFirmware, count, "IOB Update: %3.1f%%\n", nullptr);
    IO_FW_CloseFile();
    return bResult;
}

// Makes the same check as the sending path but sends nothing, and closes the file so the later
// pass opens it afresh.
BOOL IO_FW_bCheckFile(void)
{
    fIOBFWUpdateProgress = 0.0f;
    if (!IO_FW_OpenFile()) {
        dbgprintf("Cannot process file, unable to open firmware file.\n");
        return FALSE;
    }
    const BOOL bValid = IO_FW_bVerifyFile(fptrFirmware, nullptr);
    IO_FW_CloseFile();
    return bValid;
}

// The file is checked before the erase: a file that cannot be written leaves
// the board's application in place.
BOOL IO_UpdateFirmware(void)
{
    if (!IO_FW_bCheckFile())
        return FALSE;
    IO_WipeFlashAll();
    ThreadSleepCurrent(1000);
    return IO_FW_ProcessFile();
}

BOOL IO_FirmwareUpdate(void)
{
    return 0;
}

void IO_ProcessFirmwareFile_Old(void)
{
}

void IO_ProcessFirmwareFile_New(void)
{
}
