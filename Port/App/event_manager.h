// The event table: its load at start-up and its save (the files and the
// evaluation are built in Port/App/event_manager.cpp).
#pragma once

// Start-up load of the event table; called after the stored settings passed
// their check.
void h_EventManager_vReadAllEvents(void);
// Writes the event table and its checksum file; called by the save task.
void t_EventManager_vWriteAllEvents(void);
