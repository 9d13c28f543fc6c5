// Frames from the bus, as raw 16-byte socket frames, through the driver's
// conversion, the receive callback and the parameter-group dispatcher.
#include <linux/can.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Platforms/K10/can_drv.h"
#include "Port/CAN/can_receive.h"
#include "Port/COMPAT/can_glue.h"
#include "Port/COMPAT/rtos.h"

namespace {
q_handle g_queue = -1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The dispatcher announces each new parameter group on standard output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
  q_init();
  g_queue = q_create(sizeof(tag_CanReceive), 16);
  q_setReceive("fuzz_can_frame", 0, g_queue);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t off = 0; off + sizeof(struct can_frame) <= size; off += sizeof(struct can_frame)) {
    struct can_frame frame;
    std::memcpy(&frame, data + off, sizeof(frame));
    CAN_MSG_T msg;
    if (!can_frame_to_msg(&frame, &msg)) continue;
    // The receive callback takes the port's record as the driver fills it,
    // and also a record whose length is out of range.
    if (off == 0 && size % 2 == 1) msg.msg_length = data[size - 1];
    CanReceive(CAN_PORT1, &msg);
    tag_CanReceive record;
    while (q_count(g_queue) > 0) {
      q_pop_block(g_queue, &record);
      h_canreveice_vProcessMessage(ENGINE_BUS, &record);
    }
  }
  return 0;
}
