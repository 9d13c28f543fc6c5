/*
 * Runs the CAN ports over raw SocketCAN sockets, or over a virtual bus when host mode finds a
 * kernel without CAN. can_open configures the interface, binds a non-blocking socket and stores it
 * in the port's slot of g_ports; sending and receiving then choose their path from that slot.
 * Settings are kept in the slot and reach the interface during an open, so changing one on an open
 * port closes and reopens it. Frame callbacks run on the calling thread, after a successful
 * transfer.
 */
#include "Platforms/K10/can_drv.h"

#include <errno.h>
#include <fcntl.h>
#include <libsocketcan.h>
#include <linux/can.h>
#include <linux/can/raw.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platforms/K10/multithread.h"
#include "Platforms/host/host.h"
#include "Platforms/host/virtual_can.h"

namespace {

constexpr U32 kDefaultBitrate = 250000;
constexpr U32 kDefaultRestartMs = 1000;
constexpr int kReceiveBuffer = 32768;
constexpr int kTxQueueLen = 128;

// State of one port, open when socketHandle is not negative or bVirtualBus is set. The settings
// and callbacks survive a close, so the next can_open applies the same configuration.
struct CanPort {
  std::atomic<int> socketHandle{-1};  // raw CAN socket, -1 = closed
  std::atomic<bool> bVirtualBus{false};  // open on the development machine's virtual bus
  std::atomic<bool> bVirtualIf{false};   // open on a vcan-like interface (nothing to configure)
  VCAN_MEMBER_T vbus;
  U32 bitrate = kDefaultBitrate;
  CAN_BITTIMING_T bittiming{};
  // Makes can_open apply the full bittiming record instead of the plain bitrate.
  bool bBittimingSet = false;
  U32 restartMs = kDefaultRestartMs;
  std::atomic<CAN_FRAME_CALLBACK_T*> pRxCallback{nullptr};
  std::atomic<CAN_FRAME_CALLBACK_T*> pTxCallback{nullptr};
};

CanPort g_ports[CAN_MAX_PORTS];

// The cast turns a negative port into a huge number, so one comparison rejects both ends of the
// range; -1 becomes 4294967295.
void checkPort(CAN_PORTS_T canPort) {
  if (static_cast<unsigned>(canPort) >= CAN_MAX_PORTS) {
    std::fprintf(stderr, "Assertion failed: canPort < CAN_MAX_PORTS\n");
    std::abort();
  }
}

void ifName(CAN_PORTS_T canPort, char (&name)[IFNAMSIZ]) {
  std::snprintf(name, sizeof(name), "can%d", static_cast<int>(canPort));
}

bool isOpen(const CanPort& port) { return port.socketHandle.load() >= 0 || port.bVirtualBus.load(); }

// The link kind of an interface ("can", "vcan", ...) from netlink; "" when
// it cannot be read.
std::string linkKind(const char* pcIfName) {
  unsigned index = if_nametoindex(pcIfName);
  if (index == 0) return "";
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return "";
  struct {
    struct nlmsghdr nh;
    struct ifinfomsg ifi;
  } req{};
  req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(struct ifinfomsg));
  req.nh.nlmsg_type = RTM_GETLINK;
  req.nh.nlmsg_flags = NLM_F_REQUEST;
  req.nh.nlmsg_seq = 1;
  req.ifi.ifi_family = AF_UNSPEC;
  // Naming the index asks the kernel for this one interface instead of a dump of the whole list.
  req.ifi.ifi_index = static_cast<int>(index);
  std::string kind;
  // Limits the wait for the reply to one second, so that a missing answer cannot hang can_open;
  // the kind then stays empty.
  struct timeval tv = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  if (send(fd, &req, req.nh.nlmsg_len, 0) == static_cast<ssize_t>(req.nh.nlmsg_len)) {
    // Aligned for the netlink header, since the buffer is read through header pointers below.
    alignas(struct nlmsghdr) char buf[16384];
    ssize_t len = recv(fd, buf, sizeof(buf), 0);
    if (len > 0) {
      int remaining = static_cast<int>(len);
      // The kind sits two levels deep: a link message holds attributes, IFLA_LINKINFO among them
      // holds nested attributes, and IFLA_INFO_KIND there is the text. The OK macros check the
      // remaining length before an entry is read.
      for (struct nlmsghdr* nh = reinterpret_cast<struct nlmsghdr*>(buf); NLMSG_OK(nh, remaining);
           nh = NLMSG_NEXT(nh, remaining)) {
        if (nh->nlmsg_type != RTM_NEWLINK) continue;
        struct ifinfomsg* ifi = static_cast<struct ifinfomsg*>(NLMSG_DATA(nh));
        int attrLen = static_cast<int>(IFLA_PAYLOAD(nh));
        for (struct rtattr* rta = IFLA_RTA(ifi); RTA_OK(rta, attrLen); rta = RTA_NEXT(rta, attrLen)) {
          if (rta->rta_type != IFLA_LINKINFO) continue;
          int infoLen = static_cast<int>(RTA_PAYLOAD(rta));
          for (struct rtattr* info = static_cast<struct rtattr*>(RTA_DATA(rta)); RTA_OK(info, infoLen);
               info = RTA_NEXT(info, infoLen)) {
            if (info->rta_type == IFLA_INFO_KIND) {
              const char* pcKind = static_cast<const char*>(RTA_DATA(info));
              // Bounded by the payload size, so a name without a terminator is not read past its
              // attribute.
              kind.assign(pcKind, strnlen(pcKind, RTA_PAYLOAD(info)));
            }
          }
        }
      }
    }
  }
  close(fd);
  return kind;
}

// An interface without a CAN controller behind it (vcan, vxcan): it refuses
// bit rate, bit timing and restart settings and reports no state.
bool isVirtualInterface(const char* pcIfName) {
  // A kind that could not be read counts as not virtual. can_open can still recognise such an
  // interface later, when it refuses the bit rate or timing with EOPNOTSUPP.
  std::string kind = linkKind(pcIfName);
  return kind == "vcan" || kind == "vxcan";
}

S32 openVirtualBus(CAN_PORTS_T canPort, CanPort& port) {
  if (!vcan_join(&port.vbus, static_cast<unsigned>(canPort), nullptr)) {
    std::printf("Failed opening socket for can%d. %s\n", static_cast<int>(canPort), std::strerror(errno));
    return -1;
  }
  // Set only after the join succeeded, because this flag sends the other functions to vbus.
  port.bVirtualBus = true;
  std::printf("can%d: no CAN in this kernel, on the virtual bus %s\n", static_cast<int>(canPort),
              port.vbus.dir.c_str());
  return 0;
}

// Common exit for a failed step once the socket exists: reports, closes the socket and returns -1.
// pcFormat must take an int and then a string.
S32 failAfterSocket(int fd, const char* pcFormat, CAN_PORTS_T canPort) {
  // Saved first, because printf and close may change errno.
  int err = errno;
  std::printf(pcFormat, static_cast<int>(canPort), std::strerror(err));
  close(fd);
  return -1;
}

// Reads one data frame from the port, skipping error frames.
BOOL readFrame(CanPort& port, CAN_MSG_T* pMsg) {
  for (;;) {
    struct can_frame frame;
    U64 stamp = 0;
    if (port.bVirtualBus.load()) {
      if (!vcan_receive(&port.vbus, &frame)) return FALSE;
      // The virtual bus has no kernel receive stamp, so the uptime at reading stands in. Socket
      // frames carry the kernel's wall-clock time instead, and stamps of the two kinds cannot be
      // compared.
      stamp = get_uptime_microseconds();
    } else {
      int fd = port.socketHandle.load();
      if (fd < 0) return FALSE;
      ssize_t got = read(fd, &frame, sizeof(frame));
      // An empty queue on the non-blocking socket ends here too, which is what stops the loop
      // after skipped frames.
      if (got != static_cast<ssize_t>(sizeof(frame))) return FALSE;
      struct timeval tv;
      // Gives the stamp of the last frame read from this socket, so it has to follow the read. 2 s
      // and 500 us become 2000500; if the call fails, the stamp stays 0.
      if (ioctl(fd, SIOCGSTAMP, &tv) == 0) {
        stamp = static_cast<U64>(tv.tv_sec) * 1000000u + static_cast<U64>(tv.tv_usec);
      }
    }
    if (!can_frame_to_msg(&frame, pMsg)) continue;  // error frame or bad length
    pMsg->timestampMicrosecs = stamp;
    return TRUE;
  }
}

// Stores a setting through apply, with the port closed around it if it was open, and returns the
// result of the reopening. A closed port keeps the value for its next can_open and yields -1. If
// the reopening fails, the port stays closed.
template <typename Apply>
S32 changeSetting(CAN_PORTS_T canPort, Apply apply) {
  checkPort(canPort);
  CanPort& port = g_ports[canPort];
  bool bWasOpen = isOpen(port);
  if (bWasOpen) can_close(canPort);
  apply(port);
  if (!bWasOpen) return -1;
  return can_open(canPort);
}

U64 readStatFile(CAN_PORTS_T canPort, const char* pcName) {
  // The interface's own counters, as the kernel keeps them.
  char path[96];
  std::snprintf(path, sizeof(path), "/sys/class/net/can%d/statistics/%s", static_cast<int>(canPort), pcName);
  FILE* pFile = std::fopen(path, "r");
  if (pFile == nullptr) return 0;
  // Room for the 20 digits of the largest 64-bit value, 18446744073709551615, and a terminator.
  char text[21] = {0};
  size_t got = std::fread(text, 1, 20, pFile);
  std::fclose(pFile);
  text[got] = '\0';
  return std::strtoull(text, nullptr, 10);
}

}  // namespace

void can_msg_to_frame(const CAN_MSG_T* pMsg, struct can_frame* pFrame) {
  std::memset(pFrame, 0, sizeof(*pFrame));
  // Cut to 29 or 11 bits, so that stray high bits cannot pass as flags: a standard id of 0x812
  // becomes 0x012.
  U32 id = pMsg->id & (pMsg->extend ? CAN_EFF_MASK : CAN_SFF_MASK);
  if (pMsg->extend) id |= CAN_EFF_FLAG;
  if (pMsg->request_remote) id |= CAN_RTR_FLAG;
  pFrame->can_id = id;
  // Clamped so that the copy below stays within both 8-byte arrays; can_transmit_message refuses
  // longer messages before they get here.
  U8 len = pMsg->msg_length <= CAN_MAX_DLEN ? pMsg->msg_length : CAN_MAX_DLEN;
  pFrame->len = len;
  std::memcpy(pFrame->data, pMsg->msg_content, len);
}

BOOL can_frame_to_msg(const struct can_frame* pFrame, CAN_MSG_T* pMsg) {
  if ((pFrame->can_id & CAN_ERR_FLAG) != 0) return FALSE;
  // Both refusals come before the memset, so a rejected frame leaves pMsg as it was.
  if (pFrame->len > CAN_MAX_DLEN) return FALSE;
  std::memset(pMsg, 0, sizeof(*pMsg));
  // The 29-bit mask serves standard frames too, as their 11-bit id occupies the lowest bits.
  pMsg->id = pFrame->can_id & CAN_EFF_MASK;
  pMsg->extend = (pFrame->can_id & CAN_EFF_FLAG) ? 1 : 0;
  pMsg->request_remote = (pFrame->can_id & CAN_RTR_FLAG) ? 1 : 0;
  pMsg->msg_length = pFrame->len;
  std::memcpy(pMsg->msg_content, pFrame->data, pFrame->len);
  return TRUE;
}

// Stops, configures and restarts the interface, then prepares the socket, and marks the port open
// as the last step. A failure on the way returns -1 with the port still closed. An open port
// returns 0 untouched, which is why changeSetting has to close it first.
S32 can_open(CAN_PORTS_T canPort) {
  checkPort(canPort);
  CanPort& port = g_ports[canPort];
  if (isOpen(port)) return 0;
  char name[IFNAMSIZ];
  ifName(canPort, name);

  if (host_mode()) {
    // A kernel without CAN: the development machine's virtual bus.
    int probe = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    // EAFNOSUPPORT means that the kernel lacks the CAN protocol family. Other outcomes of the
    // probe go on to the normal path.
    if (probe < 0 && errno == EAFNOSUPPORT) return openVirtualBus(canPort, port);
    if (probe >= 0) close(probe);
  }

  bool bVirtualIf = isVirtualInterface(name);
  if (!bVirtualIf) {
    // The controller accepts a new bit rate or timing only while its interface is down.
    can_do_stop(name);
    // Cleared so that the EOPNOTSUPP tests below cannot see a value left by an earlier call.
    errno = 0;
    if (port.bBittimingSet) {
      struct can_bittiming bt{};
      bt.bitrate = port.bittiming.bitrate;
      bt.sample_point = port.bittiming.sample_point;
      bt.tq = port.bittiming.tq;
      bt.prop_seg = port.bittiming.prop_seg;
      bt.phase_seg1 = port.bittiming.phase_seg1;
      bt.phase_seg2 = port.bittiming.phase_seg2;
      bt.sjw = port.bittiming.sjw;
      bt.brp = port.bittiming.brp;
      if (can_set_bittiming(name, &bt) != 0) {
        if (errno != EOPNOTSUPP) {
          std::printf("Failed to set bit timing for can%d. %s\n", static_cast<int>(canPort), std::strerror(errno));
          return -1;
        }
        bVirtualIf = true;  // refused: nothing to configure
      }
    } else if (can_set_bitrate(name, port.bitrate) != 0) {
      if (errno != EOPNOTSUPP) {
        std::printf("Failed to set bitrate for can%d. %s\n", static_cast<int>(canPort), std::strerror(errno));
        return -1;
      }
      bVirtualIf = true;
    }
    // Cleared again, as the refusal of the previous setting may have left EOPNOTSUPP behind.
    errno = 0;
    // A driver without automatic restart may refuse this setting and the port still opens; other
    // errors end the open.
    if (!bVirtualIf && can_set_restart_ms(name, port.restartMs) != 0 && errno != EOPNOTSUPP) {
      std::printf("Failed to set auto restart time of %dms for can%d. %s\n", static_cast<int>(port.restartMs),
                  static_cast<int>(canPort), std::strerror(errno));
      return -1;
    }
    can_do_start(name);
  }

  int fd = socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
  if (fd < 0) {
    std::printf("Failed opening socket for can%d. %s\n", static_cast<int>(canPort), std::strerror(errno));
    return -1;
  }
  // Asks for a larger receive queue, so that bursts can wait in the kernel until they are read.
  int rcvbuf = kReceiveBuffer;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf)) != 0) {
    return failAfterSocket(fd, "Failed setting receive buffers for can%d. %s\n", canPort);
  }
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof(ifr));
  std::memcpy(ifr.ifr_name, name, sizeof(name));
  ifr.ifr_qlen = kTxQueueLen;
  // A virtual interface may keep its queue length (nothing to configure).
  if (ioctl(fd, SIOCSIFTXQLEN, &ifr) != 0 && !bVirtualIf) {
    return failAfterSocket(fd, "Failed setting txqueuelen for can%d. %s\n", canPort);
  }
  // Rebuilt because the queue length and the interface index share one union in ifreq.
  std::memset(&ifr, 0, sizeof(ifr));
  std::memcpy(ifr.ifr_name, name, sizeof(name));
  if (ioctl(fd, SIOCGIFINDEX, &ifr) != 0) {
    return failAfterSocket(fd, "Failed getting canPort index for can%d. %s\n", canPort);
  }
  struct sockaddr_can addr;
  std::memset(&addr, 0, sizeof(addr));
  addr.can_family = AF_CAN;
  // Binding to the index limits the socket to this interface; index 0 would mean all CAN
  // interfaces.
  addr.can_ifindex = ifr.ifr_ifindex;
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0) {
    return failAfterSocket(fd, "Failed binding can%d. %s\n", canPort);
  }
  // An empty mask asks the kernel for no error frames. can_frame_to_msg rejects them as well.
  can_err_mask_t errMask = 0;
  if (setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errMask, sizeof(errMask)) != 0) {
    return failAfterSocket(fd, "Failed enabling errors on can%d. %s\n", canPort);
  }
  // Non-blocking mode is required: readFrame reads until the queue is empty, and
  // can_receive_message must return at once when nothing waits.
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return failAfterSocket(fd, "Failed setting O_NONBLOCK on can%d. %s\n", canPort);
  }
  // Stored before the handle, so that a thread which sees the port open also sees the right kind
  // of interface.
  port.bVirtualIf = bVirtualIf;
  port.socketHandle = fd;
  return 0;
}

BOOL can_is_open(CAN_PORTS_T canPort) {
  checkPort(canPort);
  return isOpen(g_ports[canPort]) ? TRUE : FALSE;
}

// Closing a closed port is harmless and returns 0. The exchanges clear the open mark as they read
// it, so of two concurrent callers just one releases the socket or leaves the bus.
S32 can_close(CAN_PORTS_T canPort) {
  checkPort(canPort);
  CanPort& port = g_ports[canPort];
  if (port.bVirtualBus.exchange(false)) {
    vcan_leave(&port.vbus);
    return 0;
  }
  int fd = port.socketHandle.exchange(-1);
  if (fd < 0) return 0;
  close(fd);
  char name[IFNAMSIZ];
  ifName(canPort, name);
  // Taken down only if can_open treated it as a real controller; a virtual interface stays up for
  // its other users.
  if (!port.bVirtualIf.exchange(false)) can_do_stop(name);
  return 0;
}

S32 can_bitrate_set(CAN_PORTS_T canPort, U32 bitrate) {
  return changeSetting(canPort, [bitrate](CanPort& port) { port.bitrate = bitrate; });
}

S32 can_bittiming_set(CAN_PORTS_T canPort, CAN_BITTIMING_T* pBT) {
  checkPort(canPort);
  if (pBT == nullptr) return -1;
  // Copied first, so the reopening works from a record of its own and not from the caller's
  // memory.
  CAN_BITTIMING_T bt = *pBT;
  return changeSetting(canPort, [bt](CanPort& port) {
    port.bitrate = bt.bitrate;
    port.bittiming = bt;
    port.bBittimingSet = true;
  });
}

// Milliseconds from bus-off to the automatic restart, applied by can_open; 0 turns it off in
// SocketCAN.
S32 can_auto_restart_ms_set(CAN_PORTS_T canPort, U32 ms) {
  return changeSetting(canPort, [ms](CanPort& port) { port.restartMs = ms; });
}

S32 can_restart(CAN_PORTS_T canPort) {
  checkPort(canPort);
  if (g_ports[canPort].bVirtualBus.load()) return 0;  // a virtual bus never goes bus-off
  char name[IFNAMSIZ];
  ifName(canPort, name);
  return can_do_restart(name);
}

CAN_STATUS_T can_status_get(CAN_PORTS_T canPort) {
  checkPort(canPort);
  CanPort& port = g_ports[canPort];
  if (!isOpen(port)) return CAN_STATUS_STOPPED;
  // There is no controller to ask, so an open virtual port counts as healthy.
  if (port.bVirtualBus.load() || port.bVirtualIf.load()) return CAN_STATUS_ERROR_ACTIVE;
  char name[IFNAMSIZ];
  ifName(canPort, name);
  int state = CAN_STATUS_STOPPED;
  // The range check guards the cast below; a state that is unreadable or outside the enum is
  // reported as stopped.
  if (can_get_state(name, &state) != 0 || state < 0 || state >= CAN_STATUS_MAX) return CAN_STATUS_STOPPED;
  return static_cast<CAN_STATUS_T>(state);
}

S32 can_transmit_message(CAN_PORTS_T canPort, CAN_MSG_T* pmsg) {
  checkPort(canPort);
  CanPort& port = g_ports[canPort];
  // Refused here, because can_msg_to_frame would silently shorten the message.
  if (pmsg == nullptr || pmsg->msg_length > CAN_MAX_DLEN) return -1;
  struct can_frame frame;
  can_msg_to_frame(pmsg, &frame);
  if (port.bVirtualBus.load()) {
    if (!vcan_send(&port.vbus, &frame)) return -1;
  } else {
    int fd = port.socketHandle.load();
    if (fd < 0) return -1;
    // A full transmit queue makes the non-blocking write fail. The frame is then not queued, and a
    // retry is up to the caller.
    if (write(fd, &frame, sizeof(frame)) != static_cast<ssize_t>(sizeof(frame))) return -1;
  }
  // Loaded once into a local, so that clearing the callback from another thread cannot make it
  // null between test and call.
  if (CAN_FRAME_CALLBACK_T* pCallback = port.pTxCallback.load()) pCallback(canPort, pmsg);
  return 0;
}

// Takes one waiting frame without blocking. -1 covers an empty queue, a read error and a closed
// port alike, while a null pMsg stops the program.
S32 can_receive_message(CAN_PORTS_T canPort, CAN_MSG_T* pMsg) {
  checkPort(canPort);
  if (pMsg == nullptr) {
    std::fprintf(stderr, "Assertion failed: pMsg != 0\n");
    std::abort();
  }
  CanPort& port = g_ports[canPort];
  if (!isOpen(port)) return -1;
  if (!readFrame(port, pMsg)) return -1;
  if (CAN_FRAME_CALLBACK_T* pCallback = port.pRxCallback.load()) pCallback(canPort, pMsg);
  return 0;
}

// Waits up to timeoutMs for a frame on any listed port and tells which one it came from. Earlier
// entries win when several have frames. One closed port in the list fails the call at once, and a
// timeout of 0 still collects a frame that is already waiting.
S32 can_receive_message_wait(CAN_PORTS_T* pCanPorts, U32 numCanPorts, CAN_MSG_T* pMsg, CAN_PORTS_T* pFromPort,
                             U32 timeoutMs) {
  if (pCanPorts == nullptr || pMsg == nullptr || pFromPort == nullptr || numCanPorts < 1 ||
      numCanPorts > CAN_MAX_PORTS) {
    std::fprintf(stderr, "Assertion failed: can_receive_message_wait arguments\n");
    std::abort();
  }
  struct pollfd fds[CAN_MAX_PORTS];
  for (U32 i = 0; i < numCanPorts; ++i) {
    checkPort(pCanPorts[i]);
    CanPort& port = g_ports[pCanPorts[i]];
    if (!isOpen(port)) return -1;
    // The descriptors are taken once, for the whole wait.
    fds[i].fd = port.bVirtualBus.load() ? port.vbus.fd.load() : port.socketHandle.load();
    fds[i].events = POLLIN;
    fds[i].revents = 0;
  }
  // Any port first: a frame already waiting is taken without polling.
  for (U32 i = 0; i < numCanPorts; ++i) {
    if (can_receive_message(pCanPorts[i], pMsg) == 0) {
      *pFromPort = pCanPorts[i];
      return 0;
    }
  }
  const U64 start = get_uptime_microseconds();
  for (;;) {
    // Recomputed on each pass, so that wake-ups without a usable frame do not extend the wait:
    // with timeoutMs 100 and 30 ms gone, poll gets 70.
    const S64 elapsed = static_cast<S64>((get_uptime_microseconds() - start) / 1000u);
    if (elapsed >= static_cast<S64>(timeoutMs)) return -1;
    int ready = poll(fds, numCanPorts, static_cast<int>(static_cast<S64>(timeoutMs) - elapsed));
    // A signal is no failure; the loop goes round with the time that is left.
    if (ready < 0 && errno != EINTR) return -1;
    // The ready test skips the scan after a timeout or a signal. A readable port may still yield
    // nothing, for instance when another thread took the frame, and the wait then continues.
    for (U32 i = 0; i < numCanPorts && ready > 0; ++i) {
      if ((fds[i].revents & POLLIN) != 0 && can_receive_message(pCanPorts[i], pMsg) == 0) {
        *pFromPort = pCanPorts[i];
        return 0;
      }
    }
  }
}

// Null removes the callback. Unlike the other calls, the two setters ignore a bad port instead of
// stopping the program.
void can_set_receive_callback(CAN_PORTS_T canPort, CAN_FRAME_CALLBACK_T* pCallback) {
  if (static_cast<unsigned>(canPort) >= CAN_MAX_PORTS) return;
  g_ports[canPort].pRxCallback = pCallback;
}

void can_set_transmit_callback(CAN_PORTS_T canPort, CAN_FRAME_CALLBACK_T* pCallback) {
  if (static_cast<unsigned>(canPort) >= CAN_MAX_PORTS) return;
  g_ports[canPort].pTxCallback = pCallback;
}

S32 can_statistics_get(CAN_PORTS_T canPort, CAN_STATS_T* pCanStats) {
  checkPort(canPort);
  if (pCanStats == nullptr) return -1;
  // Zeroed first, so that counters which cannot be read below stay 0 while the call still
  // succeeds.
  std::memset(pCanStats, 0, sizeof(*pCanStats));
  CanPort& port = g_ports[canPort];
  if (port.bVirtualBus.load()) {
    // A virtual bus counts what this member sent and heard; it has no
    // controller, so the error counters stay 0.
    pCanStats->rx_bytes = port.vbus.rx_bytes;
    pCanStats->rx_packets = port.vbus.rx_frames;
    pCanStats->tx_bytes = port.vbus.tx_bytes;
    pCanStats->tx_packets = port.vbus.tx_frames;
    // The one error counter that the virtual bus member supplies.
    pCanStats->tx_errors = port.vbus.tx_errors;
    return 0;
  }
  // Taken from the interface itself, so these totals are available for a closed port too and do
  // not restart with can_open.
  pCanStats->rx_bytes = readStatFile(canPort, "rx_bytes");
  pCanStats->rx_packets = readStatFile(canPort, "rx_packets");
  pCanStats->rx_errors = readStatFile(canPort, "rx_errors");
  pCanStats->tx_bytes = readStatFile(canPort, "tx_bytes");
  pCanStats->tx_packets = readStatFile(canPort, "tx_packets");
  pCanStats->tx_errors = readStatFile(canPort, "tx_errors");
  pCanStats->collisions = readStatFile(canPort, "collisions");
  char name[IFNAMSIZ];
  ifName(canPort, name);
  struct can_berr_counter bc{};
  // Controller counters are optional: an interface that does not report them leaves these fields
  // at 0.
  if (can_get_berr_counter(name, &bc) == 0) {
    pCanStats->tx_berr_count = bc.txerr;
    pCanStats->rx_berr_count = bc.rxerr;
  }
  struct can_device_stats cds{};
  if (can_get_device_stats(name, &cds) == 0) {
    pCanStats->bus_error_count = cds.bus_error;
    pCanStats->error_warning_count = cds.error_warning;
    pCanStats->error_passive_count = cds.error_passive;
    pCanStats->bus_off_count = cds.bus_off;
    pCanStats->arbitration_lost_count = cds.arbitration_lost;
    pCanStats->bus_restart_count = cds.restarts;
  }
  return 0;
}
