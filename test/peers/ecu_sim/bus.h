// A member of a CAN bus: either the virtual bus of the development machine,
// a directory in which every member binds a Unix datagram socket
// "<name>.sock" and a frame goes to every other *.sock, or a SocketCAN
// interface (vcan or a real adapter) through a raw CAN socket.
// Both carry one Linux struct can_frame per datagram (16 bytes, host byte
// order): 32-bit identifier (bit 31 extended, bit 30 remote, bit 29 error
// frame), length byte, three pad bytes, eight data bytes.
#pragma once

#include <string>

#include "j1939.h"

namespace ecu {

class Bus {
 public:
  ~Bus();
  bool join(const std::string& dir, const std::string& name);
  // Opens a raw CAN socket on a SocketCAN interface ("can0").
  bool open_interface(const std::string& ifname);
  // Sends to every other member; a member that is gone is skipped.
  bool send(const Frame& frame);
  // Waits up to timeoutMs for a frame; FALSE on time-out. Error frames
  // and datagrams that are not one frame are dropped.
  bool receive(Frame* pFrame, int timeoutMs);
  // Whether any other member's socket is in the directory.
  bool others_present() const;

 private:
  int fd_ = -1;
  bool raw_ = false;  // a SocketCAN interface
  std::string dir_;
  std::string self_;
};

}  // namespace ecu
