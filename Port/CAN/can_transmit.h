// Engine-bus transmit path: the one way to send a J1939 frame.
#pragma once

#include <atomic>

#include "Platforms/K10/platform_types.h"
#include "Port/COMPAT/rtos.h"
#include "Port/CAN/can_types.h"

#define ENGBUS_TX_QUEUE_SLOTS 10
#define CANTRANSMIT_MASK 0x3FFFF00u

extern std::atomic<q_handle> QueueENGBusCanTransmit;   // -1 until the "EngineCTX" task creates it
extern std::atomic<q_handle> QueueKOVABusCanTransmit;  // never created

// The 29-bit identifier: (priority & 7) << 26 | (PGN & 0x3FFFF) << 8 | source.
U32 H_CANTRANSMIT_u32Identifier(U32 u32PGN, U8 u3Priority, U8 u8SourceAddress);

// Queues an 8-byte frame (3 bytes for the 3Bytes form). For a PDU1 group the
// low byte of u32PGN is the destination. A full queue blocks the caller;
// Timeout is ignored.
void H_CANTRANSMIT_vSend(U32 u32PGN, U8 u3Priority, U8 u8SourceAddress, const U8* pau8Data,
                         CAN_BUS_SEL eBusSelect, TickType_t Timeout);
void H_CANTRANSMIT_vSend3Bytes(U32 u32PGN, U8 u3Priority, U8 u8SourceAddress, const U8* pau8Data,
                               CAN_BUS_SEL eBusSelect, TickType_t Timeout);
// Forwarding hooks: the panel forwards no frame between buses.
void H_CANTRANSMIT_vRepeatMessage(tag_CanReceive* pMsg, CAN_BUS_SEL eBusSelect, TickType_t Timeout);
void H_CANTRANSMIT_vRepeatMessage3Bytes(tag_CanReceive* pMsg, CAN_BUS_SEL eBusSelect, TickType_t Timeout);

// Sends one queued record on CAN port 1 (the body of one "EngineCTX" pass).
void T_ENGCANTRANSMIT_vSendRecord(const CAN_MSG_OBJ* pRecord);

// Task entries ("EngineCTX"; the KOVA bus task is in no table row).
void* T_ENGCANTRANSMIT_xInit(void* pvRow);
void* T_KOVACANTRANSMIT_xInit(void* pvRow);

// Uncalled queue maintenance.
void T_ENGCANTRANSMIT_vClearCanTransmitQue(void);
void T_ENGCANTRANSMIT_vClearCANTXBufferFullCount(void);
U16 T_ENGCANTRANSMIT_u16FetchENGCANTXBufferFull(void);
void T_KOVACANTRANSMIT_vClearCanTransmitQue(void);
U16 T_KOVACANTRANSMIT_u16FetchCANTXBufferFull(void);
void T_KOVACANTRANSMIT_vClearCANTXBufferFullCount(void);

// Bus-off handling (uncalled: the driver restarts a port by itself).
void H_CAN_vReEnableENGBus(void);
void H_CAN_vReEnableKOVABus(void);
BOOL H_CAN_bEngBusOffError(void);
BOOL H_CAN_bKOVABusOffError(void);
