// The fault list: its load at start-up, its store and its reset (the list
// itself is built in Port/App/fault_messages.cpp).
#pragma once

// Start-up load of the stored faults; called after the stored settings
// passed their check.
void t_FaultMessage_vReadFaults(void);
// Writes the fault list; called by the save task.
void t_FaultMessage_vStoreFaults(void);
// Frees every slot of the list.
void t_FaultMessage_vClearAllFaults(void);
