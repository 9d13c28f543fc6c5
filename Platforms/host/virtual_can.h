// The virtual CAN bus of the development machine.
//
// A bus is the directory PANEL_ROOT/run/can<N>/ (N = 0 for CAN port 1). Every
// member binds a Unix datagram socket "<member>.sock" in it and sends each
// frame to every other *.sock of the directory; a sender does not hear
// itself and a member that is gone is skipped. One datagram is one frame in
// the 16-byte layout of Linux's struct can_frame, in host byte order.
#pragma once

#include <linux/can.h>

#include <atomic>
#include <string>

static_assert(sizeof(struct can_frame) == 16, "one datagram is one 16-byte frame");

typedef struct {
  std::atomic<int> fd{-1};  // the bound socket, -1 when not joined
  std::string dir;          // the bus directory
  std::string self;         // file name of this member's socket ("<member>.sock")
  // Counted by the sending and the receiving thread, read by anyone.
  std::atomic<unsigned long long> tx_frames{0}, rx_frames{0}, tx_bytes{0}, rx_bytes{0}, tx_errors{0};
} VCAN_MEMBER_T;

// The bus directory of a port: host_path("/run/can<port>").
std::string vcan_bus_dir(unsigned port);

// Joins the bus of port: creates the directory when missing and binds
// "<member>.sock" (member null: "gauge-<pid>"), non-blocking. FALSE with
// errno set on failure.
bool vcan_join(VCAN_MEMBER_T* pMember, unsigned port, const char* member);
// Leaves the bus: closes the socket and removes its file.
void vcan_leave(VCAN_MEMBER_T* pMember);
bool vcan_is_joined(const VCAN_MEMBER_T* pMember);

// Sends one frame to every other member; TRUE when every member present took
// it (a member that is gone is skipped; one whose queue stays full for
// 200 ms misses the frame and the send reports failure).
bool vcan_send(VCAN_MEMBER_T* pMember, const struct can_frame* pFrame);
// Reads the next frame without waiting; FALSE when none is waiting.
// Datagrams that are not exactly one frame are dropped.
bool vcan_receive(VCAN_MEMBER_T* pMember, struct can_frame* pFrame);
