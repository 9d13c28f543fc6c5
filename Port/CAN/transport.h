// Transport protocol reception: broadcast announcements (TP.CM BAM) and
// their data packets (TP.DT) from other nodes, reassembled in ten slots.
// A finished DM1, DM2 or DM27 is cut into one single-code record per
// trouble code and handed to its single-frame decoder.
//
// An announcement must fit the slot's buffer (at most 100 bytes); a new
// announcement from a source replaces that source's unfinished transfer,
// and an unfinished transfer lapses after 750 ms without a packet.
#pragma once

#include <array>

#include "Platforms/K10/platform_types.h"
#include "Port/CAN/can_types.h"

#define TP_MAX_SLOTS 10
#define TP_BUFFER_SIZE 100
#define TP_NO_SLOT 0xFFFF
#define TP_CONTROL_BAM 32
#define TP_MIN_MESSAGE_SIZE 9
#define TP_MAX_MESSAGE_SIZE 1785
#define TP_TIMEOUT_MS 750u  // longest gap between two packets of a transfer

typedef struct {
  U8 u8ControlByte;  // not used by reception
  U16 u16TotalMessageSize;
  U8 u16TotalNumberOfPackets;
  U32 u24PacketedPGN : 24;
} TPCM_INFO_T;

typedef struct {
  U8 u8SourceAddress;
  U8 u8SequenceNumber;  // last data packet taken, 0 before the first
} TPDT_INFO_T;

typedef struct {
  TPCM_INFO_T stTPCMInfo;
  TPDT_INFO_T stTPDTInfo;
  U8* ptrBuffer;  // not used
  U8 au8Buffer[TP_BUFFER_SIZE];
  U16 u16BufferIndex;
  BOOL bSlotUsed;
  U32 u32LastPacketMs;  // uptime of the announcement or of the last packet taken
} MultiPacketRX;

typedef void (*CANDECODEFUNCTION_T)(struct tag_CanReceive* pMsg);

typedef struct {
  U32 u24PacketedPGN;
  U16 u16PatternOffset;  // leading bytes repeated in every record (the lamp bytes)
  U16 u16PatternSize;    // size of one trouble code
  CANDECODEFUNCTION_T ptrCanDecodeFunction;
} RepackagingStruct;

extern std::array<MultiPacketRX, TP_MAX_SLOTS> astMultiPacketRXQueue;
extern const std::array<RepackagingStruct, 3> astRepackagingStruct;

void vDecodeTPCM(struct tag_CanReceive* pMsg);
void vDecodeTPDT(struct tag_CanReceive* pMsg);

// Frees every slot (start state).
void H_TRANSPORT_vResetSlots(void);
