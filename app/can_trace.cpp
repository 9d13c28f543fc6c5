// Least form of the CAN trace until its file writer lands: the trace never
// starts, so no frame is recorded.
#include "app/can_trace.h"

void LOG_CAN_message(CAN_MSG_T* canMsg, int rx, int canPort) {
  (void)canMsg;
  (void)rx;
  (void)canPort;
}

BOOL isCANLoggingDisabled(void) { return TRUE; }
