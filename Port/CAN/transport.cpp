// Reassembly of broadcast multi-packet messages and their repackaging into
// single-code records for the diagnostic decoders. Runs on the "EngineCRX"
// task only, one frame at a time.
#include "Port/CAN/transport.h"

#include <cstdio>
#include <cstring>

#include "Platforms/K10/multithread.h"
#include "Port/CAN/j1939_decoders.h"
#include "Port/CAN/transport_internal.h"

// One slot holds one transfer from its announcement until its bytes are decoded, it lapses or it
// is replaced. A source address owns at most one slot, because a new announcement reuses the slot
// its source already has. A slot is free when it is unused and its buffer index is 0, the state
// _vClearSlot restores.
std::array<MultiPacketRX, TP_MAX_SLOTS> astMultiPacketRXQueue{};

// Pattern offset 2 and size 4 mean two leading bytes shared by the whole message, then one 4-byte
// trouble code after another. Groups without a row are still reassembled, then dropped undecoded.
const std::array<RepackagingStruct, 3> astRepackagingStruct = {{
    {65226, 2, 4, vDM1ActiveTroubleCodesTier4},
    {65227, 2, 4, vDM2PreviouslyActiveTroubleCodesTier4},
    {64898, 2, 4, vDecode_DM27_PendingDTCs},
}};

namespace {

TPCLOCKFUNC_T s_pfClock = get_uptime_milliseconds;
TPRECORDOBSERVER_T s_pfObserver = nullptr;

void _vClearSlot(U16 u16Slot) { astMultiPacketRXQueue[u16Slot] = MultiPacketRX{}; }

// A transfer that has gone 750 ms without a packet has lapsed.
void _vLapseStaleSlots(U32 u32Now) {
  for (U16 i = 0; i < TP_MAX_SLOTS; ++i) {
    const MultiPacketRX& slot = astMultiPacketRXQueue[i];
    // The unsigned difference stays right when the millisecond counter wraps: last packet at
    // 0xFFFFFF00 and now 0x00000100 gives 512 ms. A gap of exactly TP_TIMEOUT_MS is still
    // accepted.
    if ((slot.bSlotUsed || slot.u16BufferIndex != 0) && u32Now - slot.u32LastPacketMs > TP_TIMEOUT_MS) {
      std::printf("TP: transfer of source %u timed out\n", static_cast<unsigned>(slot.stTPDTInfo.u8SourceAddress));
      _vClearSlot(i);
    }
  }
}

// The slot in use with this source address, lowest-numbered first.
U16 _FindSlot(U8 u8SourceAddress) {
  // Data packets carry a sequence number but no parameter group, so the source address is the only
  // key that ties them to their announcement.
  for (U16 i = 0; i < TP_MAX_SLOTS; ++i) {
    if (astMultiPacketRXQueue[i].bSlotUsed && astMultiPacketRXQueue[i].stTPDTInfo.u8SourceAddress == u8SourceAddress) {
      return i;
    }
  }
  return TP_NO_SLOT;
}

// The slot for a new announcement: the source's own unfinished transfer,
// which the new one replaces, or else the first free slot.
U16 _FindNextAvailableSlot(U8 u8SourceAddress) {
  U16 u16Own = _FindSlot(u8SourceAddress);
  if (u16Own != TP_NO_SLOT) {
    _vClearSlot(u16Own);
    return u16Own;
  }
  for (U16 i = 0; i < TP_MAX_SLOTS; ++i) {
    if (!astMultiPacketRXQueue[i].bSlotUsed && astMultiPacketRXQueue[i].u16BufferIndex == 0) return i;
  }
  return TP_NO_SLOT;
}

U16 u16FindRepackagingViaQueueSlot(U16 u16QueueSlot) {
  for (U16 i = 0; i < astRepackagingStruct.size(); ++i) {
    if (astRepackagingStruct[i].u24PacketedPGN == astMultiPacketRXQueue[u16QueueSlot].stTPCMInfo.u24PacketedPGN) {
      return i;
    }
  }
  return TP_NO_SLOT;
}

void _vDecodeRecord(CANDECODEFUNCTION_T pfDecode, tag_CanReceive* pRecord) {
  if (s_pfObserver != nullptr) s_pfObserver(pRecord);
  pfDecode(pRecord);
}

// Sends the decoder one 8-byte record per trouble code. With offset 2 and size 4, a 14-byte
// message yields three records: bytes 0 to 5 first, then bytes 6 to 9 and 10 to 13, each copied
// over record bytes 2 to 5. Every path out clears the slot.
void vRepackageMessage(U16 u16QueueSlot, U16 u16PatternOffset, U16 u16PatternSize) {
  MultiPacketRX& slot = astMultiPacketRXQueue[u16QueueSlot];
  const U16 u16Row = u16FindRepackagingViaQueueSlot(u16QueueSlot);
  const U16 u16Total = slot.stTPCMInfo.u16TotalMessageSize;
  // The pattern must fit the 8 data bytes and the message must hold a whole number of patterns: 14
  // bytes pass, as (14 - 2) % 4 is 0, while 12 bytes leave 2 over and the whole message is dropped
  // before any decoding. The size tests come before the subtraction, so it cannot go negative.
  if (u16Row == TP_NO_SLOT || u16PatternSize == 0 || u16PatternOffset + u16PatternSize > 8 ||
      u16Total < u16PatternOffset + u16PatternSize || u16Total > TP_BUFFER_SIZE ||
      (u16Total - u16PatternOffset) % u16PatternSize != 0) {
    _vClearSlot(u16QueueSlot);
    return;
  }
  CANDECODEFUNCTION_T pfDecode = astRepackagingStruct[u16Row].ptrCanDecodeFunction;
  if (pfDecode == nullptr) {
    std::printf("Invalid ptrCanDecodeFunction\n");
    _vClearSlot(u16QueueSlot);
    return;
  }

  tag_CanReceive record{};
  record.u18Identifier = slot.stTPCMInfo.u24PacketedPGN & 0x3FFFFu;
  record.u3Priority = 6;
  record.u8SourceAddress = slot.stTPDTInfo.u8SourceAddress;
  record.u4DataLength = u16Total;
  // Bytes the pattern does not cover, 6 and 7 for the present rows, stay 0xFF, which J1939 reads
  // as not available.
  std::memset(record.au8Data, 0xFF, sizeof(record.au8Data));
  std::memcpy(record.au8Data, slot.au8Buffer, u16PatternOffset + u16PatternSize);
  _vDecodeRecord(pfDecode, &record);
  for (U16 u16Pos = static_cast<U16>(u16PatternOffset + u16PatternSize); u16Pos + u16PatternSize <= u16Total;
       u16Pos = static_cast<U16>(u16Pos + u16PatternSize)) {
    // Only the pattern bytes are overwritten, so the leading bytes of the message, such as the DM1
    // lamp bytes, go out again with every code.
    std::memcpy(&record.au8Data[u16PatternOffset], &slot.au8Buffer[u16Pos], u16PatternSize);
    _vDecodeRecord(pfDecode, &record);
  }
  _vClearSlot(u16QueueSlot);
}

void vProcessQueue() {
  for (U16 i = 0; i < TP_MAX_SLOTS; ++i) {
    MultiPacketRX& slot = astMultiPacketRXQueue[i];
    // The test for 0 skips empty slots, whose index and total size are both 0 and would otherwise
    // count as complete.
    if (slot.u16BufferIndex == 0 || slot.u16BufferIndex != slot.stTPCMInfo.u16TotalMessageSize) continue;
    U16 u16Row = u16FindRepackagingViaQueueSlot(i);
    if (u16Row != TP_NO_SLOT) {
      vRepackageMessage(i, astRepackagingStruct[u16Row].u16PatternOffset, astRepackagingStruct[u16Row].u16PatternSize);
    }
    _vClearSlot(i);
  }
}

void vAddToRxQueue(tag_CanReceive* pMsg) {
  const U8* d = pMsg->au8Data;
  const U16 u16Slot = _FindSlot(pMsg->u8SourceAddress);
  if (u16Slot == TP_NO_SLOT) return;
  MultiPacketRX& slot = astMultiPacketRXQueue[u16Slot];

  const U8 u8Sequence = d[0];
  // Packets must arrive in order, starting at 1. A repeated packet is ignored and the transfer
  // goes on; after a lost one, later numbers do not match either, and since the time stamp is not
  // renewed the slot lapses. The cast keeps the sum in 8 bits for the comparison.
  if (u8Sequence != static_cast<U8>(slot.stTPDTInfo.u8SequenceNumber + 1)) {
    std::printf("unexpected sequence number\n");
    return;
  }
  slot.stTPDTInfo.u8SequenceNumber = u8Sequence;
  slot.u32LastPacketMs = s_pfClock();

  // Never more than the 7 bytes of the packet, nor more than the message
  // still lacks, nor past the buffer.
  U16 u16Remaining = static_cast<U16>(slot.stTPCMInfo.u16TotalMessageSize - slot.u16BufferIndex);
  U16 u16Take = u16Remaining < 7 ? u16Remaining : 7;
  if (slot.u16BufferIndex + u16Take > TP_BUFFER_SIZE) u16Take = static_cast<U16>(TP_BUFFER_SIZE - slot.u16BufferIndex);
  std::memcpy(&slot.au8Buffer[slot.u16BufferIndex], &d[1], u16Take);
  slot.u16BufferIndex = static_cast<U16>(slot.u16BufferIndex + u16Take);

  if (slot.u16BufferIndex == slot.stTPCMInfo.u16TotalMessageSize) {
    // The decoders run inside this call, and the slot is cleared when it returns, so its contents
    // must not be used afterwards.
    vProcessQueue();
  } else if (u8Sequence >= slot.stTPCMInfo.u16TotalNumberOfPackets) {
    // The announced last packet came and the message is still short: its
    // count and size disagree, so the transfer cannot finish.
    std::printf("TP: packets of source %u end before the announced size\n", static_cast<unsigned>(pMsg->u8SourceAddress));
    _vClearSlot(u16Slot);
  }
}

}  // namespace

void vDecodeTPCM(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  const U8* d = pMsg->au8Data;
  const U8 u8Control = d[0];
  // Size and group arrive low byte first: 0x0E, 0x00 is 14 bytes, and 0xCA, 0xFE, 0x00 in bytes 5
  // to 7 is group 65226.
  const U16 u16Size = static_cast<U16>(d[1] | (d[2] << 8));
  const U8 u8Packets = d[3];
  const U32 u32PGN = static_cast<U32>(d[5]) | (static_cast<U32>(d[6]) << 8) | (static_cast<U32>(d[7]) << 16);

  if (u16Size < TP_MIN_MESSAGE_SIZE || u16Size > TP_MAX_MESSAGE_SIZE || u8Packets < 2) {
    std::printf("Invalid TPCM contents\n");
    return;
  }
  if (u8Control != TP_CONTROL_BAM) return;
  // Refused before a slot is looked up, so a transfer already running from the same source is left
  // untouched.
  if (u16Size > TP_BUFFER_SIZE) {
    std::printf("Invalid TPCM contents: %u bytes do not fit the buffer\n", static_cast<unsigned>(u16Size));
    return;
  }

  const U32 u32Now = s_pfClock();
  // Lapsed transfers are cleared first so that their slots can be taken by this announcement.
  _vLapseStaleSlots(u32Now);
  const U16 u16Slot = _FindNextAvailableSlot(pMsg->u8SourceAddress);
  if (u16Slot == TP_NO_SLOT) {
    std::printf("No index available\n");
    return;
  }
  MultiPacketRX& slot = astMultiPacketRXQueue[u16Slot];
  slot.bSlotUsed = TRUE;
  slot.stTPCMInfo.u8ControlByte = u8Control;
  slot.stTPCMInfo.u16TotalMessageSize = u16Size;
  slot.stTPCMInfo.u16TotalNumberOfPackets = u8Packets;
  slot.stTPCMInfo.u24PacketedPGN = u32PGN;
  slot.stTPDTInfo.u8SourceAddress = pMsg->u8SourceAddress;
  // Starting from 0 makes packet 1 the first one vAddToRxQueue accepts.
  slot.stTPDTInfo.u8SequenceNumber = 0;
  slot.u32LastPacketMs = u32Now;
}

void vDecodeTPDT(struct tag_CanReceive* pMsg) {
  if (pMsg == nullptr) return;
  // Without this, a packet arriving after the timeout would still be appended to its old transfer.
  _vLapseStaleSlots(s_pfClock());
  vAddToRxQueue(pMsg);
}

void H_TRANSPORT_vResetSlots(void) {
  // Drops unfinished transfers without decoding them; the clock and the observer stay as set.
  for (U16 i = 0; i < TP_MAX_SLOTS; ++i) _vClearSlot(i);
}

// A null pointer restores the system uptime clock, so s_pfClock can be called without a check.
void H_TRANSPORT_vSetClock(TPCLOCKFUNC_T pfClock) { s_pfClock = pfClock != nullptr ? pfClock : get_uptime_milliseconds; }

// The observer is called with each repackaged record just before its decoder; null turns it off.
void H_TRANSPORT_vSetRecordObserver(TPRECORDOBSERVER_T pfObserver) { s_pfObserver = pfObserver; }
