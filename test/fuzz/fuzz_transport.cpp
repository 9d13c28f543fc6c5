// Arbitrary sequences of transport announcements, data packets and clock
// steps: no slot ever holds more than its buffer or its announced size, at
// most ten slots are taken, and every record handed to a diagnostic decoder
// carries one code with the message's lamp bytes in the bounds of a
// reassembled message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Port/App/fault_messages.h"
#include "Port/CAN/transport.h"
#include "Port/CAN/transport_internal.h"

namespace {

U32 g_now = 0;
U32 Clock() { return g_now; }

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_transport: %s\n", what);
    std::abort();
  }
}

void Observe(const tag_CanReceive* pRecord) {
  check(pRecord->u4DataLength >= TP_MIN_MESSAGE_SIZE && pRecord->u4DataLength <= TP_BUFFER_SIZE,
        "a record from a message of impossible size");
  check((pRecord->u4DataLength - 2) % 4 == 0, "a record from a message that is no whole number of codes");
  check(pRecord->au8Data[6] == 0xFF && pRecord->au8Data[7] == 0xFF, "a record with more than one code");
}

void CheckSlots() {
  int used = 0;
  for (const MultiPacketRX& slot : astMultiPacketRXQueue) {
    check(slot.u16BufferIndex <= TP_BUFFER_SIZE, "a slot holds more than its buffer");
    check(slot.u16BufferIndex <= slot.stTPCMInfo.u16TotalMessageSize, "a slot holds more than was announced");
    check(slot.stTPCMInfo.u16TotalMessageSize <= TP_BUFFER_SIZE, "an announcement larger than the buffer was taken");
    if (slot.bSlotUsed) {
      ++used;
      check(slot.stTPDTInfo.u8SequenceNumber <= slot.stTPCMInfo.u16TotalNumberOfPackets,
            "a packet past the announced count was taken");
    } else {
      check(slot.u16BufferIndex == 0, "a free slot holds data");
    }
  }
  check(used <= TP_MAX_SLOTS, "more than ten slots");
}

constexpr size_t kStepBytes = 10;  // kind, source, eight data bytes

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  H_TRANSPORT_vSetClock(Clock);
  H_TRANSPORT_vSetRecordObserver(Observe);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  H_TRANSPORT_vResetSlots();
  g_now = 0;
  for (size_t off = 0; off + kStepBytes <= size; off += kStepBytes) {
    const uint8_t* s = data + off;
    tag_CanReceive record;
    std::memset(&record, 0, sizeof(record));
    record.u8SourceAddress = static_cast<U8>(s[1] % 4);  // few sources, so that transfers meet
    record.u4DataLength = 8;
    std::memcpy(record.au8Data, s + 2, 8);
    switch (s[0] % 4) {
      case 0:
        record.u18Identifier = 0xECFF;
        vDecodeTPCM(&record);
        break;
      case 1:
      case 2:
        record.u18Identifier = 0xEBFF;
        vDecodeTPDT(&record);
        break;
      default:
        g_now += static_cast<U32>(s[2]) * 8u;  // up to about two seconds
        break;
    }
    CheckSlots();
  }
  t_FaultMessage_vClearAllFaults();
  return 0;
}
