// The panel's own trouble codes on the engine bus: a DM1 (65226) every pass
// of the "Fault Handler" task and a DM2 (65227) after a request, as a single
// frame or through the broadcast announce transport (TP.CM 60671 and TP.DT
// 60415 packets 50 ms apart); and the DM27 (pending) and DM32 (emission
// level exceedance) tables that the decoders fill. The DM27 and DM32 tables
// are guarded by the fault list's lock (t_FaultMessage_vLockList).
#pragma once

#include "Platforms/K10/platform_types.h"

#define DM1_PGN 65226u
#define DM2_PGN 65227u
#define DM_TP_CM_PGN 60671u  // TP.CM to the global address
#define DM_TP_DT_PGN 60415u  // TP.DT to the global address
#define DM_SINGLE_PRIORITY 6
#define DM_TRANSPORT_PRIORITY 7
#define DM_TP_BAM_CONTROL 32
#define DM_PACKET_WAIT_MS 50
#define DM_PACKET_BUFFER_BYTES 232
#define DM_TABLE_ENTRIES 50

typedef enum
{
    DM_1 = 0,
    DM_2 = 1,
} DMNUMBER;

// One pass: sends the DM1 or DM2; returns the milliseconds waited between
// transport packets (0 for a single frame).
U16 t_FaultMessages_u16SendFaultMessage(DMNUMBER eDMessageNumber);
void h_SendSingleDMMessage(U32 u32SPN, U8 u8FMI, U8 u8OccCount, U8 u8LEDControl, DMNUMBER eDMessageNumber);
void t_FaultMessage_vSendFaultMessage(DMNUMBER eDMessageNumber);
void t_FaultMessage_vLoadPacketBuffer(DMNUMBER eDMessageNumber);
U8 u8CalculateNumberOfPackets(U8 u8NumberOfCodes);
void h_vStartMultipleDMSend(U16 u16MessageSize, U8 u8PaketCount, DMNUMBER eDMessageNumber);

// The lamp status and lamp flash bytes of a lamp code (0-7).
void h_DM_vLampBytes(U8 u8LEDControl, U8* pu8LampStatus, U8* pu8LampFlash);

extern U8 s_au8PacketBuffer[DM_PACKET_BUFFER_BYTES];

// ---- DM27: pending trouble codes ---------------------------------------------
typedef struct
{
    U32 u19SPNNumber : 19;
    U32 u5FMINumber : 5;
    U8 u8FaultSourceAddress;
    U8 u7OccCount : 7;
} DM27MESSAGE;

extern DM27MESSAGE stDM27Messages[DM_TABLE_ENTRIES];

void h_DM27_AddMessage(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U8 u8OccuranceCount);
U8 h_DM27_u8NumberOfPendingFaults(void);
BOOL h_DM27_vPopulateQRInfoByPosition(U8 u8FaultPosition, U32* pu32SPN, U8* u8FMI);
void h_DM27_vClearTable(void);

// ---- DM32: emission level exceedance ----------------------------------------
typedef struct
{
    U32 u19SPNNumber : 19;
    U32 u5FMINumber : 5;
    U8 u8FaultSourceAddress;
    U16 u16TotalActiveTimeRaw;
    U16 u16TotalPreviouslyActiveTimeRaw;
    U8 u8TimeUntilDerateRaw;
} DM32MESSAGE;

extern DM32MESSAGE stDM32Messages[DM_TABLE_ENTRIES];

void h_DM32_AddMessage(U8 u8SourceAddress, U32 u32SPN, U8 u8FMI, U16 u16TotalActiveTimeRaw,
                       U16 u16TotalPreviouslyActiveTimeRaw, U8 u8TimeUntilDerateRaw);
U8 h_DM32_u8NumberOfPendingFaults(void);
BOOL h_DM32_vPopulateQRInfoByPosition(U8 u8FaultPosition, U32* pu32SPN, U8* u8FMI);
void h_DM32_vClearTable(void);
