/*
 * Sends and receives CAN frames over either a real CAN interface or a virtual bus made of Unix
 * datagram sockets in one directory. On the virtual bus each member binds a socket file there, and
 * a sender finds the others by listing the directory. Both ways carry the same 16-byte record, so
 * encode and decode serve both. Call open_interface or join before sending or receiving; raw_ then
 * picks the path.
 */
#include "bus.h"

#include <dirent.h>
#include <net/if.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace ecu {

namespace {
constexpr uint32_t kExtendedFlag = 0x80000000u;
constexpr uint32_t kRemoteFlag = 0x40000000u;
constexpr uint32_t kErrorFlag = 0x20000000u;
constexpr size_t kWireSize = 16;

// The identifier with its flags takes bytes 0 to 3, the length byte 4 and the data bytes 8 to 15.
// Bytes 5 to 7 stay zero.
void encode(const Frame& f, unsigned char (&wire)[kWireSize]) {
  std::memset(wire, 0, sizeof(wire));
  uint32_t id = f.extended ? ((f.id & 0x1FFFFFFF) | kExtendedFlag) : (f.id & 0x7FF);
  if (f.remote) id |= kRemoteFlag;
  std::memcpy(wire, &id, 4);  // host byte order
  wire[4] = f.len;
  std::memcpy(wire + 8, f.data, f.len <= 8 ? f.len : 8);
}

// Refuses error frames and lengths above 8, which would overrun the data copy. On false the
// caller's frame is left unchanged.
bool decode(const unsigned char (&wire)[kWireSize], Frame* pFrame) {
  uint32_t id;
  std::memcpy(&id, wire, 4);
  if ((id & kErrorFlag) != 0 || wire[4] > 8) return false;
  Frame f;
  f.extended = (id & kExtendedFlag) != 0;
  f.remote = (id & kRemoteFlag) != 0;
  f.id = id & (f.extended ? 0x1FFFFFFFu : 0x7FFu);
  f.len = wire[4];
  std::memcpy(f.data, wire + 8, f.len);
  *pFrame = f;
  return true;
}

bool address(const std::string& path, sockaddr_un* pAddr) {
  std::memset(pAddr, 0, sizeof(*pAddr));
  pAddr->sun_family = AF_UNIX;
  // The path needs room for its closing zero, so one exactly as long as sun_path is refused too.
  if (path.size() >= sizeof(pAddr->sun_path)) return false;
  std::memcpy(pAddr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool isMember(const char* name) {
  size_t len = std::strlen(name);
  return len > 5 && std::strcmp(name + len - 5, ".sock") == 0;
}
}  // namespace

Bus::~Bus() {
  if (fd_ >= 0) {
    close(fd_);
    // Without this the file would stay and senders would go on finding a member that is gone.
    if (!raw_) unlink((dir_ + "/" + self_).c_str());
  }
}

bool Bus::open_interface(const std::string& ifname) {
  // PF_CAN 29, SOCK_RAW, CAN_RAW 1; struct sockaddr_can: family, ifindex.
  constexpr int kPfCan = 29;
  constexpr int kCanRaw = 1;
  unsigned index = if_nametoindex(ifname.c_str());
  if (index == 0) return false;
  fd_ = socket(kPfCan, SOCK_RAW | SOCK_CLOEXEC, kCanRaw);
  if (fd_ < 0) return false;
  struct {
    unsigned short family;
    int ifindex;
    unsigned char rest[16];
  } addr;
  std::memset(&addr, 0, sizeof(addr));
  addr.family = kPfCan;
  addr.ifindex = static_cast<int>(index);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
  raw_ = true;
  return true;
}

bool Bus::join(const std::string& dir, const std::string& name) {
  dir_ = dir;
  self_ = name + ".sock";
  // The result is not checked: the directory usually exists already, and a real failure shows up
  // at bind.
  mkdir(dir.c_str(), 0775);
  sockaddr_un addr;
  std::string path = dir + "/" + self_;
  if (!address(path, &addr)) return false;
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // A file left by an earlier run under this name would make bind fail.
  unlink(path.c_str());
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
  return true;
}

// The virtual bus gets one datagram per other member, and a failure with one does not stop the
// rest. With nobody else there the result is true.
bool Bus::send(const Frame& frame) {
  unsigned char wire[kWireSize];
  encode(frame, wire);
  if (raw_) return write(fd_, wire, sizeof(wire)) == static_cast<ssize_t>(sizeof(wire));
  DIR* d = opendir(dir_.c_str());
  if (d == nullptr) return false;
  bool ok = true;
  while (dirent* e = readdir(d)) {
    if (!isMember(e->d_name) || self_ == e->d_name) continue;
    sockaddr_un addr;
    if (!address(dir_ + "/" + e->d_name, &addr)) continue;
    ssize_t n = -1;
    for (int waited = 0;; ++waited) {  // up to 200 ms for a member whose queue is full
      n = sendto(fd_, wire, sizeof(wire), MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr),
                 sizeof(addr));
      if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || waited >= 200) break;
      usleep(1000);
    }
    if (n == static_cast<ssize_t>(sizeof(wire))) continue;
    if (n < 0 && (errno == ECONNREFUSED || errno == ENOENT)) continue;  // gone
    ok = false;
  }
  closedir(d);
  return ok;
}

bool Bus::receive(Frame* pFrame, int timeoutMs) {
  for (;;) {
    pollfd p = {fd_, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) return false;
    if (r <= 0) return false;
    // One byte larger than a record, so a datagram that is too long shows up as 17 bytes instead
    // of being cut to a valid-looking 16.
    unsigned char buf[kWireSize + 1];
    ssize_t n = recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
    if (n != static_cast<ssize_t>(kWireSize)) continue;
    unsigned char wire[kWireSize];
    std::memcpy(wire, buf, kWireSize);
    if (decode(wire, pFrame)) return true;
    // After a refused record just what is already queued gets read, so such records do not
    // lengthen the wait.
    timeoutMs = 0;
  }
}

bool Bus::others_present() const {
  if (raw_) return true;  // an interface does not say who listens
  DIR* d = opendir(dir_.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (isMember(e->d_name) && self_ != e->d_name) found = true;
  }
  closedir(d);
  return found;
}

}  // namespace ecu
