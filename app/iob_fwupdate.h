// Firmware update of the I/O board from a Motorola S-record file, run by the
// "IOB COM" task when IOB_UPDATE_REQUESTED is 1.
#pragma once

#include "Platforms/K10/platform_types.h"

extern U8 bFWIOUpdateCompleted;

void IO_UpdateIOBFWFilePath(char* pcPath);
float IO_fGetIOBFWUpdateProgressPercentage(void);
void IO_vResetUpdateProgress(void);
BOOL IO_UpdateFirmware(void);
BOOL IO_FW_ProcessFile(void);
BOOL IO_FW_VerifyRecord(char* pcRecord);
BOOL IO_FW_OpenFile(void);
void IO_FW_CloseFile(void);
BOOL IO_JumpToBootloader(void);
