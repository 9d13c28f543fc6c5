// Firmware update of the I/O board: the path, the progress and the board's
// erase command. The transfer of the records is not in the program yet: an
// update request erases nothing and reports failure, so the board keeps its
// application.
#include "app/iob_fwupdate.h"

#include <stdio.h>
#include <string.h>

#include "Platforms/K10/multithread.h"
#include "app/iob_link.h"

U8 bFWIOUpdateCompleted = 0;

namespace {
char acIOBFWFilePath[255];
float fIOBFWUpdateProgress = 0.0f;
}  // namespace

void IO_UpdateIOBFWFilePath(char* pcPath)
{
    if (!pcPath)
        return;
    snprintf(acIOBFWFilePath, sizeof(acIOBFWFilePath), "%s", pcPath);
}

float IO_fGetIOBFWUpdateProgressPercentage(void)
{
    return fIOBFWUpdateProgress;
}

void IO_vResetUpdateProgress(void)
{
    fIOBFWUpdateProgress = 0.0f;
    bFWIOUpdateCompleted = 0;
}

BOOL IO_WipeFlashAll(void)
{
    return IO_SendCommand("e,FFFF");
}

BOOL IO_UpdateFirmware(void)
{
    dbgprintf("IOB| firmware transfer is not available\n");
    return FALSE;
}

BOOL IO_FW_ProcessFile(void)
{
    return FALSE;
}

BOOL IO_FW_VerifyRecord(char* pcRecord)
{
    (void)pcRecord;
    return FALSE;
}

BOOL IO_FW_OpenFile(void)
{
    return FALSE;
}

void IO_FW_CloseFile(void)
{
}

BOOL IO_JumpToBootloader(void)
{
    // The boot loader's guard value is not known to this program yet: the
    // board is not restarted.
    return FALSE;
}
