// Internals of the I/O board link shared by its own files and its tests.
#pragma once

#include "Platforms/K10/platform_types.h"

// Creates the send and last-letter locks (the first step of IO_Init).
void IO_vCreateLocks(void);

// One pass of the "IOB COM" request cycle.
void IO_COM_vTaskCycle(void);

// Back to the state at program start: the outputs rule's memory, the lamp
// step, the report memories and the key-switch state.
void IO_vResetCommandState(void);
void IO_vResetReportState(void);

// The lamp step counter of the outputs rule.
U8 IO_u8GetGreenPulse(void);

// The "C" reply: records the board's sleep state and prints it.
void IO_vDecodeSleepState(U32 u32AutostartFlag, U32 u32Code);

// Reads up to u32Digits hexadecimal digits at u32Pos of a text of u32Len
// characters; stops at the first other character; 0 when there are none
// (also past the end of the text).
U32 IO_u32HexField(const char* pcText, U32 u32Len, U32 u32Pos, U32 u32Digits);
