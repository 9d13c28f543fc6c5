// Least forms of the fault-list operations that the decoders call, until the
// fault list provides them; its own definitions take their place.
#include "Port/CAN/fault_calls.h"

__attribute__((weak)) void t_FaultMessage_vUpdateExternalFault(U8, U32, U8, U8, U16, U8, BOOL, BOOL) {}
__attribute__((weak)) void t_FaultMessages_vRequestDM2Message(void) {}
__attribute__((weak)) void h_DM27_AddMessage(U8, U32, U8, U8) {}
__attribute__((weak)) void h_DM32_AddMessage(U8, U32, U8, U16, U16, U8) {}
