// Glue between the engine-bus queues and the CAN driver: the receive
// callback that turns a driver frame into a J1939 receive record and queues
// it for the registered receiver, and the send entry that calls the sender
// the CAN layer installs.
#pragma once

#include <atomic>

#include "Platforms/K10/can_drv.h"
#include "Platforms/K10/platform_types.h"
#include "Port/COMPAT/rtos.h"

// The frame sender installed by the CAN layer (CANInit); null until then.
typedef BOOL (*CANSENDFUNC_T)(CAN_PORTS_T port, U32 id, BOOL extended, U8* data, U32 datalen);
// The receive callback the CAN layer calls for every frame it reads.
typedef int (*CANRECEIVEFUNC_T)(int port, CAN_MSG_T* msg);

extern std::atomic<CANSENDFUNC_T> canSend;
extern std::atomic<CANRECEIVEFUNC_T> canReceive;  // bound to CanReceive

#define CAN_CHANNEL_WHO_LEN 32

// The receive channel of CAN channel 0.
typedef struct {
  char who[CAN_CHANNEL_WHO_LEN];  // name of the registering task
  q_handle handle;                // its receive queue
  int ready;                      // non-zero once registered
} map;

extern map channelMap;

// Registers handle as the receive queue of channel; ignored for a null who,
// a channel above 0, or when the channel is already registered.
void q_setReceive(const char* who, int channel, q_handle handle);
// A copy of the registration of channel, taken under the registration lock
// (for readers on other threads); FALSE for a channel above 0.
BOOL q_getReceive(int channel, map* pOut);

// The receive callback: ignores null frames, ports other than CAN_PORT1 and
// frames that arrive before a receive queue is registered; otherwise builds a
// tag_CanReceive from the frame and pushes it (waiting while the queue is
// full). Always 0.
int CanReceive(int port, CAN_MSG_T* msg);

// Calls canSend with the same arguments; FALSE (with a debug line) while it
// is not installed.
BOOL CanSend(CAN_PORTS_T port, U32 id, BOOL extended, U8* data, U32 datalen);
