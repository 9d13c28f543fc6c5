// Helpers of the CAN tests: a test body run in a forked child whose
// PANEL_ROOT is a fresh directory (the root is read once per process), and
// a peer member of the virtual bus that speaks the wire format directly.
#pragma once

#include <gtest/gtest.h>
#include <linux/can.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "Platforms/host/host.h"
#include "support/fresh_root.h"

namespace cantest {

template <typename F>
void RunInFreshRoot(F&& body) {
  paneltest::RunInChildWithDir("panel-can-", [&](const std::string& fresh) {
    setenv("PANEL_ROOT", fresh.c_str(), 1);
    const std::string root = host_root();
    std::filesystem::remove_all(root + "/run");
    body(root);
  });
}

// The kernel has SocketCAN (then the panel uses its interfaces, not the
// virtual bus).
inline bool KernelHasCan() {
  int fd = socket(PF_CAN, SOCK_RAW, CAN_RAW);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The 16-byte datagram of one frame, built by hand from the wire format.
struct Wire {
  unsigned char b[16];
};

inline Wire MakeWire(uint32_t rawId, uint8_t len, const uint8_t* data) {
  Wire w;
  std::memset(w.b, 0, sizeof(w.b));
  std::memcpy(w.b, &rawId, 4);
  w.b[4] = len;
  if (data != nullptr) std::memcpy(w.b + 8, data, len <= 8 ? len : 8);
  return w;
}

// A member of the bus directory, independent of the driver's code.
class Peer {
 public:
  Peer(const std::string& dir, const std::string& name) : path_(dir + "/" + name + ".sock"), dir_(dir) {
    std::filesystem::create_directories(dir);
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr = Addr(path_);
    unlink(path_.c_str());
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << strerror(errno);
  }
  ~Peer() {
    close(fd_);
    unlink(path_.c_str());
  }
  // Sends raw bytes to the member socket file named target.
  bool SendTo(const std::string& target, const void* bytes, size_t size) {
    sockaddr_un addr = Addr(dir_ + "/" + target);
    return sendto(fd_, bytes, size, 0, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) ==
           static_cast<ssize_t>(size);
  }
  // Sends to every other *.sock in the directory.
  int SendAll(const Wire& w) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      std::string name = e.path().filename();
      if (e.path() == path_ || name.size() < 6 || name.substr(name.size() - 5) != ".sock") continue;
      if (SendTo(name, w.b, sizeof(w.b))) ++n;
    }
    return n;
  }
  // Waits up to timeoutMs for one datagram; its size, or -1.
  ssize_t Receive(Wire* pWire, int timeoutMs = 5000) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return -1;
    unsigned char buf[64];
    ssize_t n = recv(fd_, buf, sizeof(buf), 0);
    if (n > 0) std::memcpy(pWire->b, buf, n < 16 ? n : 16);
    return n;
  }

 private:
  static sockaddr_un Addr(const std::string& p) {
    sockaddr_un a;
    std::memset(&a, 0, sizeof(a));
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, p.c_str(), sizeof(a.sun_path) - 1);
    return a;
  }
  std::string path_;
  std::string dir_;
  int fd_ = -1;
};

}  // namespace cantest

// Skips a test of the virtual bus where the kernel has CAN.
#define SKIP_UNLESS_VIRTUAL_BUS() \
  if (cantest::KernelHasCan()) GTEST_SKIP() << "this kernel has CAN: the virtual bus is not used"
