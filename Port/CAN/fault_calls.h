// The fault list's and the DM27/DM32 tables' operations that the diagnostic
// decoders and the request handler call (built with the fault list).
#pragma once

#include "Platforms/K10/platform_types.h"

void t_FaultMessage_vUpdateExternalFault(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U8 u8OccuranceCount, U16 u16TTL,
                                         U8 u8LedControl, BOOL bFaultIsActive, BOOL bFaultIsFromMultiPacket);
void t_FaultMessages_vRequestDM2Message(void);
void t_FaultMessage_vClearAllFaults(void);
void h_DM27_AddMessage(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U8 u8OccuranceCount);
void h_DM32_AddMessage(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U16 u16TotalActiveTimeRaw,
                       U16 u16TotalPreviouslyActiveTimeRaw, U8 u8TimeUntilDerateRaw);
