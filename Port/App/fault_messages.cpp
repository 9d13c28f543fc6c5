// The fault list. Least form until the fault list lands: the list is empty,
// so there is nothing to load, store or clear.
#include "Port/App/fault_messages.h"

void t_FaultMessage_vReadFaults(void) {}

void t_FaultMessage_vStoreFaults(void) {}

void t_FaultMessage_vClearAllFaults(void) {}
