// The event table. Least form until the event manager lands: the table is
// empty, so there is nothing to load or to write.
#include "Port/App/event_manager.h"

void h_EventManager_vReadAllEvents(void) {}

void t_EventManager_vWriteAllEvents(void) {}
