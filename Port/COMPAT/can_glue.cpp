/*
 * Passes CAN frames between the driver side and the task code. A received frame is split into
 * J1939 header fields and pushed as one record onto the queue held in channelMap, so a task must
 * register its queue before frames can reach it. Sending goes through an atomic function pointer
 * that may still be null. One mutex guards the registration and another the queueing, so a
 * receiver waiting on a full queue does not hold up registration.
 */
#include "Port/COMPAT/can_glue.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "Platforms/K10/multithread.h"
#include "Port/CAN/can_types.h"

std::atomic<CANSENDFUNC_T> canSend{nullptr};
std::atomic<CANRECEIVEFUNC_T> canReceive{&CanReceive};

map channelMap = {{0}, -1, 0};

namespace {
std::mutex can_send_lock;     // around channel registration
std::mutex can_receive_lock;  // around CanReceive

// Not-available filler for the bytes a short frame does not carry.
constexpr U8 kNotAvailable = 0xFF;
}  // namespace

void q_setReceive(const char* who, int channel, q_handle handle) {
  if (who == nullptr || channel > 0) return;
  std::lock_guard<std::mutex> guard(can_send_lock);
  if (channelMap.ready != 0) return;  // the first registration stays
  channelMap.handle = handle;
  size_t len = 0;
  // Copies at most 31 characters and stops at the first unprintable one, leaving room for the
  // terminator.
  while (len < CAN_CHANNEL_WHO_LEN - 1 && who[len] != '\0' && std::isprint(static_cast<unsigned char>(who[len]))) {
    channelMap.who[len] = who[len];
    ++len;
  }
  channelMap.who[len] = '\0';
  channelMap.ready = 1;
}

BOOL q_getReceive(int channel, map* pOut) {
  if (channel != 0 || pOut == nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(can_send_lock);
  *pOut = channelMap;
  return TRUE;
}

int CanReceive(int port, CAN_MSG_T* msg) {
  if (msg == nullptr || port != CAN_PORT1) return 0;
  q_handle handle;
  {
    // The handle is copied and this lock released before the push, which may wait without limit.
    std::lock_guard<std::mutex> guard(can_send_lock);
    if (channelMap.ready == 0) return 0;  // nobody listens yet: dropped
    handle = channelMap.handle;
  }
  std::lock_guard<std::mutex> guard(can_receive_lock);
  tag_CanReceive record;
  std::memset(&record, 0, sizeof(record));
  // Example: id 0x18FEF100 gives identifier 0xFEF1, priority 6 and source address 0.
  record.u18Identifier = (msg->id >> 8) & 0x3FFFFu;
  record.u3Priority = (msg->id >> 26) & 0x7u;
  record.u8SourceAddress = msg->id & 0xFFu;
  record.u1RemoteTransmitRequest = (msg->id >> 30) & 0x1u;
  U8 len = msg->msg_length <= sizeof(record.au8Data) ? msg->msg_length : sizeof(record.au8Data);
  record.u4DataLength = len;
  // A short frame's missing bytes read as not available, never as bytes of
  // an earlier frame.
  std::memset(record.au8Data, kNotAvailable, sizeof(record.au8Data));
  std::memcpy(record.au8Data, msg->msg_content, len);
  q_push_block(handle, &record);
  return 0;
}

BOOL CanSend(CAN_PORTS_T port, U32 id, BOOL extended, U8* data, U32 datalen) {
  // Loaded once, so the pointer tested is also the pointer called.
  CANSENDFUNC_T pSend = canSend.load();
  if (pSend == nullptr) {
    dbgprintf(" pointer to canSend invalid");
    return FALSE;
  }
  return pSend(port, id, extended, data, datalen);
}
