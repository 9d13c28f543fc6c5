// The application side of CAN port 1 (the engine bus): opening it,
// draining it into the receive callback, and the frame sender.
#pragma once

#include "Platforms/K10/can_drv.h"
#include "Platforms/K10/platform_types.h"

// Sets CAN port 1 to 250000 bit/s, opens it and installs CANSend.
void CANInit(void);
void CANDeInit(void);
// Reads CAN port 1 until no frame is pending; each frame goes to the CAN
// trace and to the receive callback (channel 0).
void CANProcessRx(void);
// Sends one frame; FALSE for a length above 8 or when the driver refuses it.
BOOL CANSend(CAN_PORTS_T canPort, U32 id, BOOL bExtended, U8* pData, U32 dataLen);

// Uncalled debugging and decoding hooks.
void print_msg_dbg(int port, CAN_MSG_T* m);
void CANDecodeRxStd(CAN_MSG_T* m);
void CANDecodeRxExt(CAN_MSG_T* m);
