/*
 * Builds J1939 frames as queue records and sends them from a task of their own. Senders call the
 * vSend functions, which compose the identifier, copy the payload and push the record to the queue
 * of the chosen bus. Each bus task creates its queue and then pops and sends until its row is told
 * to quit. Until that queue exists, frames for the bus are dropped without notice. The engine bus
 * uses CAN port 1 and the KOVA bus port 2.
 */
#include "Port/CAN/can_transmit.h"

#include <cstring>

#include "Platforms/K10/can_drv.h"
#include "Platforms/K10/multithread.h"
#include "Port/CAN/can_port.h"
#include "Port/COMPAT/can_glue.h"
#include "Port/System/task.h"

// A negative handle means no queue yet; queueRecord and the task entries both test for it.
std::atomic<q_handle> QueueENGBusCanTransmit{-1};
std::atomic<q_handle> QueueKOVABusCanTransmit{-1};

namespace {
std::atomic<taskSettings*> s_pEngTxRow{nullptr};
std::atomic<taskSettings*> s_pKovaTxRow{nullptr};

void queueRecord(const CAN_MSG_OBJ& record, CAN_BUS_SEL eBusSelect) {
  // A queue that its task has not created takes nothing.
  auto push = [&record](const std::atomic<q_handle>& queue) {
    // Loaded once, so the handle tested is the handle pushed to.
    q_handle handle = queue.load();
    if (handle >= 0) q_push_block(handle, &record);
  };
  switch (eBusSelect) {
    case ENGINE_BUS:
      push(QueueENGBusCanTransmit);
      break;
    case KOVA_BUS:
      push(QueueKOVABusCanTransmit);
      break;
    // The engine queue is served first, and since a push to a full queue blocks, a full engine
    // queue also holds back the KOVA copy.
    case BOTH_BUS:
      push(QueueENGBusCanTransmit);
      push(QueueKOVABusCanTransmit);
      break;
    default:
      break;
  }
}

// Shared body of the two send functions. u8Length must not exceed 8, the size of the record's data
// array; the callers pass 8 and 3.
void sendFrame(U32 u32PGN, U8 u3Priority, U8 u8SourceAddress, const U8* pau8Data, CAN_BUS_SEL eBusSelect,
               U8 u8Length) {
  CAN_MSG_OBJ record;
  // Clearing first gives defined bytes everywhere: a 3-byte frame has zeros in data bytes 3 to 7,
  // and a null payload goes out as zeros at full length.
  std::memset(&record, 0, sizeof(record));
  record.mode_id = H_CANTRANSMIT_u32Identifier(u32PGN, u3Priority, u8SourceAddress);
  record.mask = CANTRANSMIT_MASK;
  if (pau8Data != nullptr) std::memcpy(record.data, pau8Data, u8Length);
  record.dlc = u8Length;
  record.msgobj = 0;
  queueRecord(record, eBusSelect);
}

// Pops and sends until the row is told to quit (looked at between records).
void runTransmit(taskSettings* row, const std::atomic<q_handle>& queue, CAN_PORTS_T port) {
  while (row->quit.load() == task_RUN) {
    CAN_MSG_OBJ record;
    std::memset(&record, 0, sizeof(record));
    // The handle is loaded again for each pop, and the pop blocks, so a quit request takes effect
    // only after the next record or a failed pop.
    if (q_pop_block(queue.load(), &record) != 0) break;
    if (port == CAN_PORT1) {
      T_ENGCANTRANSMIT_vSendRecord(&record);
    } else {
      // TRUE selects the 29-bit identifier format, which mode_id is built for.
      CANSend(port, record.mode_id, TRUE, record.data, record.dlc);
    }
  }
}
}  // namespace

// Example: priority 6, group 0xFEEE and source 0x21 give 0x18000000 | 0x00FEEE00 | 0x21 =
// 0x18FEEE21. The masks keep an oversized priority or group out of the neighbouring fields.
U32 H_CANTRANSMIT_u32Identifier(U32 u32PGN, U8 u3Priority, U8 u8SourceAddress) {
  return ((static_cast<U32>(u3Priority) & 7u) << 26) | ((u32PGN & 0x3FFFFu) << 8) | u8SourceAddress;
}

// The payload is copied into the record before the call returns, so the caller may reuse its
// buffer at once. Unless it is null, pau8Data must point to 8 readable bytes.
void H_CANTRANSMIT_vSend(U32 u32PGN, U8 u3Priority, U8 u8SourceAddress, const U8* pau8Data, CAN_BUS_SEL eBusSelect,
                         TickType_t Timeout) {
  (void)Timeout;
  sendFrame(u32PGN, u3Priority, u8SourceAddress, pau8Data, eBusSelect, 8);
}

// Same path as the 8-byte form, but only 3 bytes are read from pau8Data.
void H_CANTRANSMIT_vSend3Bytes(U32 u32PGN, U8 u3Priority, U8 u8SourceAddress, const U8* pau8Data,
                               CAN_BUS_SEL eBusSelect, TickType_t Timeout) {
  (void)Timeout;
  sendFrame(u32PGN, u3Priority, u8SourceAddress, pau8Data, eBusSelect, 3);
}

void H_CANTRANSMIT_vRepeatMessage(tag_CanReceive* pMsg, CAN_BUS_SEL eBusSelect, TickType_t Timeout) {
  (void)pMsg;
  (void)eBusSelect;
  (void)Timeout;
}

void H_CANTRANSMIT_vRepeatMessage3Bytes(tag_CanReceive* pMsg, CAN_BUS_SEL eBusSelect, TickType_t Timeout) {
  (void)pMsg;
  (void)eBusSelect;
  (void)Timeout;
}

void T_ENGCANTRANSMIT_vSendRecord(const CAN_MSG_OBJ* pRecord) {
  // The local copy supplies a writable payload, since pRecord itself is const.
  CAN_MSG_OBJ record = *pRecord;
  // A frame the driver refuses is lost; nothing is retried.
  CanSend(CAN_PORT1, record.mode_id, TRUE, record.data, record.dlc);
}

void* T_ENGCANTRANSMIT_xInit(void* pvRow) {
  taskSettings* row = static_cast<taskSettings*>(pvRow);
  s_pEngTxRow = row;
  // An existing queue is kept, so entering the task again does not lose its waiting records or
  // leave senders with an old handle.
  if (QueueENGBusCanTransmit.load() < 0) {
    QueueENGBusCanTransmit = q_create(sizeof(CAN_MSG_OBJ), ENGBUS_TX_QUEUE_SLOTS);
  }
  dbgprintf(TASK_WALL_AT, "T_ENGCANTRANSMIT_xInit");
  // Waiting only after the queue exists means that threads released by this barrier can queue
  // frames straight away.
  pthread_barrier_wait(&pThreadsWall);
  dbgprintf(TASK_WALL_THROUGH, "T_ENGCANTRANSMIT_xInit");
  runTransmit(row, QueueENGBusCanTransmit, CAN_PORT1);
  return nullptr;
}

void* T_KOVACANTRANSMIT_xInit(void* pvRow) {
  taskSettings* row = static_cast<taskSettings*>(pvRow);
  s_pKovaTxRow = row;
  if (QueueKOVABusCanTransmit.load() < 0) {
    QueueKOVABusCanTransmit = q_create(sizeof(CAN_MSG_OBJ), ENGBUS_TX_QUEUE_SLOTS);
  }
  // This entry goes to its loop without waiting at the barrier.
  runTransmit(row, QueueKOVABusCanTransmit, CAN_PORT2);
  return nullptr;
}

void T_ENGCANTRANSMIT_vClearCanTransmitQue(void) {}
void T_ENGCANTRANSMIT_vClearCANTXBufferFullCount(void) {}
U16 T_ENGCANTRANSMIT_u16FetchENGCANTXBufferFull(void) { return 0; }
void T_KOVACANTRANSMIT_vClearCanTransmitQue(void) {}
U16 T_KOVACANTRANSMIT_u16FetchCANTXBufferFull(void) { return 0; }
void T_KOVACANTRANSMIT_vClearCANTXBufferFullCount(void) {}

// The bus-off helpers use the same ports as the transmit tasks: port 1 for the engine bus, port 2
// for KOVA.
void H_CAN_vReEnableENGBus(void) { can_restart(CAN_PORT1); }
void H_CAN_vReEnableKOVABus(void) { can_restart(CAN_PORT2); }
BOOL H_CAN_bEngBusOffError(void) { return can_status_get(CAN_PORT1) == CAN_STATUS_BUS_OFF ? TRUE : FALSE; }
BOOL H_CAN_bKOVABusOffError(void) { return can_status_get(CAN_PORT2) == CAN_STATUS_BUS_OFF ? TRUE : FALSE; }
