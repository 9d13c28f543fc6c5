/*
 * Carries CAN frames between processes over Unix datagram sockets, with one directory per port
 * serving as the member list. Joining binds a socket file there, and each send reads the directory
 * afresh, so members can come and go without registering anywhere. Sending and receiving share the
 * member's descriptor, where -1 means not joined, and its atomic counters. Until vcan_join has
 * succeeded, both return false.
 */
#include "Platforms/host/virtual_can.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "Platforms/host/host.h"

namespace {
// How long a send waits for one member whose receive queue is full.
constexpr int kSendWaitMs = 200;

bool fillAddress(struct sockaddr_un* pAddr, const std::string& path) {
  std::memset(pAddr, 0, sizeof(*pAddr));
  pAddr->sun_family = AF_UNIX;
  // The copy below includes the terminating zero, so a path exactly as long as sun_path is already
  // too long.
  if (path.size() >= sizeof(pAddr->sun_path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(pAddr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool makeDirs(const std::string& dir) {
  // Creates each parent in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the empty
  // part before the leading slash.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      std::string part = dir.substr(0, pos);
      if (mkdir(part.c_str(), 0775) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool isSocketName(const char* pcName) {
  size_t len = std::strlen(pcName);
  return len > 5 && std::strcmp(pcName + len - 5, ".sock") == 0;
}
}  // namespace

std::string vcan_bus_dir(unsigned port) { return host_path("/run/can" + std::to_string(port)); }

bool vcan_is_joined(const VCAN_MEMBER_T* pMember) { return pMember != nullptr && pMember->fd >= 0; }

bool vcan_join(VCAN_MEMBER_T* pMember, unsigned port, const char* member) {
  pMember->fd = -1;
  pMember->tx_frames = 0;
  pMember->rx_frames = 0;
  pMember->tx_bytes = 0;
  pMember->rx_bytes = 0;
  pMember->tx_errors = 0;
  // The names stay as they are when a port rejoins (another thread may
  // still be reading them on its way out).
  std::string dir = vcan_bus_dir(port);
  std::string self = (member != nullptr ? std::string(member) : "gauge-" + std::to_string(getpid())) + ".sock";
  // A slash would put the socket outside the bus directory, where senders do not look.
  if (self.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  if (pMember->dir != dir) pMember->dir = dir;
  if (pMember->self != self) pMember->self = self;
  if (!makeDirs(pMember->dir)) return false;
  std::string path = pMember->dir + "/" + pMember->self;
  struct sockaddr_un addr;
  if (!fillAddress(&addr, path)) return false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  unlink(path.c_str());  // a socket file left by an earlier run of this member
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0) {
    // close may change errno, so the bind error is kept for the caller.
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  int rcvbuf = 32768;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
  // Stored last, so the member counts as joined only once its socket is bound.
  pMember->fd = fd;
  return true;
}

void vcan_leave(VCAN_MEMBER_T* pMember) {
  if (pMember == nullptr || pMember->fd < 0) return;
  close(pMember->fd.exchange(-1));
  unlink((pMember->dir + "/" + pMember->self).c_str());
}

bool vcan_send(VCAN_MEMBER_T* pMember, const struct can_frame* pFrame) {
  if (!vcan_is_joined(pMember) || pFrame == nullptr) {
    errno = EBADF;
    return false;
  }
  DIR* pDir = opendir(pMember->dir.c_str());
  if (pDir == nullptr) {
    ++pMember->tx_errors;
    return false;
  }
  bool bAll = true;
  while (struct dirent* pEntry = readdir(pDir)) {
    if (!isSocketName(pEntry->d_name) || pMember->self == pEntry->d_name) continue;
    struct sockaddr_un addr;
    if (!fillAddress(&addr, pMember->dir + "/" + pEntry->d_name)) continue;
    // Sending waits a little for a member whose queue is full, as a frame
    // waits for the bus; receiving never waits.
    ssize_t sent = -1;
    // Each round sleeps about 1 ms, up to 200 rounds per member. The waits add up: three members
    // with full queues hold one send for about 600 ms.
    for (int waited = 0;; ++waited) {
      sent = sendto(pMember->fd, pFrame, sizeof(*pFrame), MSG_NOSIGNAL | MSG_DONTWAIT,
                    reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr));
      if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || waited >= kSendWaitMs) break;
      usleep(1000);
    }
    if (sent == static_cast<ssize_t>(sizeof(*pFrame))) continue;
    // A member that is gone (nobody bound, file removed) is skipped.
    if (sent < 0 && (errno == ECONNREFUSED || errno == ENOENT || errno == ENOTSOCK)) continue;
    // The loop goes on, so one failing member does not keep the frame from the others.
    bAll = false;
  }
  closedir(pDir);
  if (!bAll) {
    ++pMember->tx_errors;
    return false;
  }
  // Also reached when the directory holds no other member: the frame then counts as sent.
  ++pMember->tx_frames;
  pMember->tx_bytes += pFrame->len;
  return true;
}

bool vcan_receive(VCAN_MEMBER_T* pMember, struct can_frame* pFrame) {
  if (!vcan_is_joined(pMember) || pFrame == nullptr) return false;
  for (;;) {
    // The spare byte exposes datagrams that are too long: recv cuts them to the buffer, so they
    // return 17 and not 16.
    unsigned char buf[sizeof(struct can_frame) + 1];
    ssize_t got = recv(pMember->fd, buf, sizeof(buf), MSG_DONTWAIT);
    if (got < 0) return false;
    if (got != static_cast<ssize_t>(sizeof(struct can_frame))) continue;  // not one frame
    std::memcpy(pFrame, buf, sizeof(*pFrame));
    ++pMember->rx_frames;
    pMember->rx_bytes += pFrame->len <= CAN_MAX_DLEN ? pFrame->len : CAN_MAX_DLEN;
    return true;
  }
}
