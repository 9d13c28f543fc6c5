// Records shared by the engine-bus receive and transmit paths.
#pragma once

#include "Platforms/K10/platform_types.h"

// The J1939 receive record, filled by CanReceive and read by every decoder.
typedef struct tag_CanReceive {
  U32 u18Identifier : 18;  // identifier bits 8 to 25: data page, PDU format, PDU specific
  U16 u4DataLength;        // data length code (transport: the message's total size)
  U8 u3Priority : 3;       // identifier bits 26 to 28
  U8 u1RemoteTransmitRequest : 1;
  U8 u8SourceAddress;      // identifier bits 0 to 7
  U8 au8Data[8];           // decoders always read all eight
} tag_CanReceive;

static_assert(sizeof(tag_CanReceive) == 16, "the receive record is 16 bytes");

// Where a frame is queued (transmit) or on which bus it arrived (receive).
typedef enum {
  ENGINE_BUS = 0,
  KOVA_BUS = 1,
  BOTH_BUS = 2
} CAN_BUS_SEL;

// The element of a transmit queue.
typedef struct {
  U32 mode_id;  // the 29-bit identifier, no flag bits
  U32 mask;     // always 0x3FFFF00, not read
  U8 data[8];
  U8 dlc;       // payload length
  U8 msgobj;    // always 0
} CAN_MSG_OBJ;

static_assert(sizeof(CAN_MSG_OBJ) == 20, "the transmit record is 20 bytes");
