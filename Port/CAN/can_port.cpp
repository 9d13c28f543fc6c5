#include "Port/CAN/can_port.h"

#include <cstdio>
#include <cstring>

#include "Platforms/K10/multithread.h"
#include "Port/COMPAT/can_glue.h"
#include "Port/System/task.h"
#include "app/can_trace.h"

namespace {
constexpr U32 kEngineBusBitrate = 250000;
constexpr U32 kMaxFrameBytes = 8;
constexpr U32 kRxPollMs = 10;

// print_msg_dbg's copy of the first frame seen since the last drain.
CAN_MSG_T s_firstFrameDbg;
bool s_bFirstFrameDbgTaken = false;
}  // namespace

void CANInit(void) {
  can_bitrate_set(CAN_PORT1, kEngineBusBitrate);  // port still closed: -1 expected
  can_open(CAN_PORT1);
  canSend = &CANSend;
}

void CANDeInit(void) {}

void CANProcessRx(void) {
  CAN_MSG_T msg;
  while (can_receive_message(CAN_PORT1, &msg) == 0) {
    CANRECEIVEFUNC_T pReceive = canReceive.load();
    if (pReceive == nullptr) continue;  // nobody to hand it to: dropped unlogged
    LOG_CAN_message(&msg, 1, CAN_PORT1);
    pReceive(0, &msg);
  }
  s_bFirstFrameDbgTaken = false;
}

BOOL CANSend(CAN_PORTS_T canPort, U32 id, BOOL bExtended, U8* pData, U32 dataLen) {
  if (dataLen > kMaxFrameBytes) return FALSE;
  if (pData == nullptr && dataLen > 0) return FALSE;
  if (static_cast<unsigned>(canPort) >= CAN_MAX_PORTS) return FALSE;
  CAN_MSG_T msg;
  std::memset(&msg, 0, sizeof(msg));
  msg.extend = bExtended ? 1 : 0;
  msg.request_remote = 0;
  msg.id = id;
  msg.msg_length = static_cast<U8>(dataLen);
  if (dataLen > 0) std::memcpy(msg.msg_content, pData, dataLen);
  LOG_CAN_message(&msg, 0, canPort);
  return can_transmit_message(canPort, &msg) == 0 ? TRUE : FALSE;
}

void print_msg_dbg(int port, CAN_MSG_T* m) {
  (void)port;
  if (m == nullptr) return;
  // The frame record as 24 bytes of "%02X " groups, the way it sits in memory.
  U8 raw[24] = {0};
  std::memcpy(raw, &m->id, 4);
  raw[4] = m->extend;
  raw[5] = m->request_remote;
  raw[6] = m->msg_length;
  std::memcpy(raw + 7, m->msg_content, 8);
  std::memcpy(raw + 16, &m->timestampMicrosecs, 8);
  char text[24 * 3 + 1];
  for (size_t i = 0; i < sizeof(raw); ++i) std::snprintf(text + i * 3, 4, "%02X ", raw[i]);
  (void)text;
  if (!s_bFirstFrameDbgTaken) {
    s_firstFrameDbg = *m;
    s_bFirstFrameDbgTaken = true;
  }
}

void CANDecodeRxStd(CAN_MSG_T* m) { (void)m; }
void CANDecodeRxExt(CAN_MSG_T* m) { (void)m; }

// The "CAN RX" service thread: drains CAN port 1 every 10 ms.
void* vCANRX(void* p) {
  (void)p;
  dbgprintf(TASK_WALL_AT_SPECIAL, "vCANRX");
  pthread_barrier_wait(&pThreadsWallSpecial);
  dbgprintf(TASK_WALL_THROUGH_SPECIAL, "vCANRX");
  for (;;) {
    CANProcessRx();
    ThreadSleepCurrent(kRxPollMs);
  }
  return nullptr;
}
