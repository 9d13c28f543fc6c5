// The signal event hook: SIGUSR1 and SIGUSR2 of the signal thread are passed
// to the one registered callback.
#pragma once

typedef enum
{
    EVENTID_EVENT1 = 0,
    EVENTID_EVENT2 = 1,
    EVENTID_MAX_EVENTS = 2,
} EVENTID_T;

typedef void (*event_callback)(EVENTID_T eventId);

// Stores the callback (null removes it).
void event_register(event_callback pCallback);
// Calls the stored callback with eventId when eventId is below
// EVENTID_MAX_EVENTS and a callback is stored; otherwise does nothing.
void event_trigger(EVENTID_T eventId);
