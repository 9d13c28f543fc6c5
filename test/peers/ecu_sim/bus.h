// A member of the virtual CAN bus: a directory in which every member binds a
// Unix datagram socket "<name>.sock"; a frame goes to every other *.sock.
// One datagram is one Linux struct can_frame (16 bytes, host byte order):
// 32-bit identifier (bit 31 extended, bit 30 remote, bit 29 error frame),
// length byte, three pad bytes, eight data bytes.
#pragma once

#include <string>

#include "j1939.h"

namespace ecu {

class Bus {
 public:
  ~Bus();
  bool join(const std::string& dir, const std::string& name);
  // Sends to every other member; a member that is gone is skipped.
  bool send(const Frame& frame);
  // Waits up to timeoutMs for a frame; FALSE on time-out. Error frames
  // and datagrams that are not one frame are dropped.
  bool receive(Frame* pFrame, int timeoutMs);
  // Whether any other member's socket is in the directory.
  bool others_present() const;

 private:
  int fd_ = -1;
  std::string dir_;
  std::string self_;
};

}  // namespace ecu
