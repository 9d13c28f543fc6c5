// Firmware update of the I/O board from a Motorola S-record file, run by the
// "IOB COM" task when IOB_UPDATE_REQUESTED is 1. Only the S1 records (16-bit
// addresses) are written; every other line is skipped.
#pragma once

#include <stdio.h>

#include "Platforms/K10/platform_types.h"

// The guard value of the boot-loader entry sentence "Z,<guard>", fixed by the
// board's boot loader (four hexadecimal characters). A build for another
// boot loader sets it on the compiler's command line.
#ifndef IOB_BOOTLOADER_GUARD
#define IOB_BOOTLOADER_GUARD "B007"
#endif

// One read of the firmware file: at most 74 characters and the NUL.
#define IO_FW_READ_SIZE 75
// A record carries at most 32 data bytes (a 74-character S1 line).
#define IO_FW_MAX_DATA_BYTES 32

typedef struct
{
    U8 u8Size;       // the count byte: address, data and checksum bytes
    U16 u16Address;
    char pcData[75];  // the data bytes as the file's hexadecimal text
    U8 u8Checksum;
} S1_RECORD;

extern U8 bFWIOUpdateCompleted;
extern char acIOBFWFilePath[255];
extern FILE* fptrFirmware;
extern FILE* fptrTestOutput;

void IO_UpdateIOBFWFilePath(char* pcPath);
float IO_fGetIOBFWUpdateProgressPercentage(void);
void IO_vResetUpdateProgress(void);
BOOL IO_UpdateFirmware(void);
BOOL IO_FW_ProcessFile(void);
BOOL IO_FW_VerifyRecord(char* pcRecord);
BOOL IO_FW_OpenFile(void);
void IO_FW_CloseFile(void);
BOOL IO_JumpToBootloader(void);
BOOL IO_FirmwareUpdate(void);
void IO_ProcessFirmwareFile_Old(void);
void IO_ProcessFirmwareFile_New(void);

// ---- Pieces shared with the update tool -------------------------------------------
// Reads the next piece of the file (at most 74 characters, up to and with
// its line feed) into pcLine[IO_FW_READ_SIZE]; FALSE at the end of the file.
BOOL IO_FW_bReadPiece(FILE* pFile, char* pcLine);
// TRUE when the piece is an S1 line (it begins "S1").
BOOL IO_FW_bIsS1(const char* pcLine);
// Splits a checked S1 line into its record; FALSE when it is no S1 line.
BOOL IO_FW_bParseRecord(const char* pcLine, S1_RECORD* pRecord);
// The board's write command of a record: "p,%4X" and ",%2s" for each data
// byte as its two characters stand in the file. The length, 0 when it does
// not fit u32OutSize.
U32 IO_FW_u32RecordCommand(const S1_RECORD* pRecord, char* pcOut, U32 u32OutSize);
// Verification pass from the file's current position: every S1 line must
// pass IO_FW_VerifyRecord; the first that fails is printed with
// "IO_FW_ProcessFile| could not verify: %s\n". *pu32Count is the number of
// S1 lines.
BOOL IO_FW_bVerifyFile(FILE* pFile, U32* pu32Count);
// Rewinds the file and sends every S1 record (5 retries of 100 ms each),
// printing the progress with pcProgressFormat (one %f, in percent) and
// flushing standard output after each. FALSE when the records cannot be held
// or a record is not acknowledged (the rest is not sent). pfSend sends one
// command with its retries (IO_SendCommandSafe when null).
typedef BOOL (*IO_FW_SEND_FN)(const char* pData, U8 u8Retries, U16 u16RetryTimeoutms);
BOOL IO_FW_bSendRecords(FILE* pFile, U32 u32Count, const char* pcProgressFormat, IO_FW_SEND_FN pfSend);
void IO_FW_vSetProgress(float fProgress);
// Opens, checks and closes the stored file before the board is touched:
// FALSE when it cannot be opened or a record fails its check.
BOOL IO_FW_bCheckFile(void);
