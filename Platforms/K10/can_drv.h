// CAN driver: two CAN ports over Linux SocketCAN.
//
// CAN_PORT1 is the interface "can0" (the engine bus), CAN_PORT2 "can1".
// Each port is configured through netlink (bit rate or bit timing, automatic
// restart after bus-off), then a non-blocking raw CAN socket is bound to it.
// On a development machine whose kernel has no CAN (host mode), the same
// functions work on a virtual bus of Unix datagram sockets instead
// (Platforms/host/virtual_can.h).
#pragma once

#include "Platforms/K10/platform_types.h"

struct can_frame;

typedef enum {
  CAN_PORT1 = 0,
  CAN_PORT2 = 1,
  CAN_MAX_PORTS = 2
} CAN_PORTS_T;

// The driver's frame record.
typedef struct {
  U32 id;                  // identifier without flag bits (29 bits when extended)
  U8 extend;               // 1: extended (29-bit) frame
  U8 request_remote;       // 1: remote-request frame
  U8 msg_length;           // data length code, 0 to 8
  U8 msg_content[8];       // data bytes
  U64 timestampMicrosecs;  // receive time in microseconds, 0 when unknown
} CAN_MSG_T;

// Controller states, numbered as netlink reports them.
typedef enum {
  CAN_STATUS_ERROR_ACTIVE = 0,
  CAN_STATUS_ERROR_WARNING = 1,
  CAN_STATUS_ERROR_PASSIVE = 2,
  CAN_STATUS_BUS_OFF = 3,
  CAN_STATUS_STOPPED = 4,
  CAN_STATUS_SLEEPING = 5,
  CAN_STATUS_MAX = 6
} CAN_STATUS_T;

// Bit timing, passed to the interface unchanged.
typedef struct {
  U32 bitrate;
  U32 sample_point;
  U32 tq;
  U32 prop_seg;
  U32 phase_seg1;
  U32 phase_seg2;
  U32 sjw;
  U32 brp;
} CAN_BITTIMING_T;

typedef struct {
  U64 rx_bytes;
  U64 rx_packets;
  U64 rx_errors;
  U64 tx_bytes;
  U64 tx_packets;
  U64 tx_errors;
  U64 collisions;
  U64 tx_berr_count;
  U64 rx_berr_count;
  U64 bus_error_count;
  U64 error_warning_count;
  U64 error_passive_count;
  U64 bus_off_count;
  U64 arbitration_lost_count;
  U64 bus_restart_count;
} CAN_STATS_T;

// Frame callback: the port and the frame (by reference).
typedef void CAN_FRAME_CALLBACK_T(CAN_PORTS_T canPort, CAN_MSG_T* pMsg);

// Results are 0 for success and -1 for failure unless stated.
S32 can_open(CAN_PORTS_T canPort);
BOOL can_is_open(CAN_PORTS_T canPort);
S32 can_close(CAN_PORTS_T canPort);
S32 can_bitrate_set(CAN_PORTS_T canPort, U32 bitrate);
S32 can_bittiming_set(CAN_PORTS_T canPort, CAN_BITTIMING_T* pBT);
S32 can_auto_restart_ms_set(CAN_PORTS_T canPort, U32 ms);
S32 can_restart(CAN_PORTS_T canPort);
CAN_STATUS_T can_status_get(CAN_PORTS_T canPort);
S32 can_transmit_message(CAN_PORTS_T canPort, CAN_MSG_T* pmsg);
S32 can_receive_message(CAN_PORTS_T canPort, CAN_MSG_T* pMsg);
S32 can_receive_message_wait(CAN_PORTS_T* pCanPorts, U32 numCanPorts, CAN_MSG_T* pMsg,
                             CAN_PORTS_T* pFromPort, U32 timeoutMs);
void can_set_receive_callback(CAN_PORTS_T canPort, CAN_FRAME_CALLBACK_T* pCallback);
void can_set_transmit_callback(CAN_PORTS_T canPort, CAN_FRAME_CALLBACK_T* pCallback);
S32 can_statistics_get(CAN_PORTS_T canPort, CAN_STATS_T* pCanStats);

// Frame conversion between the socket's frame and the driver's record.
// can_msg_to_frame: identifier with bit 31 for extend and bit 30 for
// request_remote, length msg_length (at most 8), the first msg_length bytes,
// the rest zero. can_frame_to_msg: FALSE for an error frame (bit 29); else
// id = identifier & 0x1FFFFFFF, the flags, the length (clamped to 8), the data
// bytes (the rest zero); the time stamp is left to the caller.
void can_msg_to_frame(const CAN_MSG_T* pMsg, struct can_frame* pFrame);
BOOL can_frame_to_msg(const struct can_frame* pFrame, CAN_MSG_T* pMsg);
