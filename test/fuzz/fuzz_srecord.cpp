// Firmware files from arbitrary bytes: the pieces the reader cuts, the record
// check, the record split and the write command built from a checked record.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "app/iob_fwupdate.h"
#include "app/iob_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f)
        return 0;
    char piece[IO_FW_READ_SIZE];
    while (IO_FW_bReadPiece(f, piece)) {
        if (!IO_FW_bIsS1(piece) || !IO_FW_VerifyRecord(piece))
            continue;
        S1_RECORD record;
        if (!IO_FW_bParseRecord(piece, &record))
            __builtin_trap();  // a checked record always splits
        char command[IO_BODY_MAX + 1];
        const U32 len = IO_FW_u32RecordCommand(&record, command, sizeof(command));
        if (len == 0 || len != strlen(command) || len != 6 + 3u * (record.u8Size - 3u))
            __builtin_trap();
    }
    fclose(f);
    return 0;
}
