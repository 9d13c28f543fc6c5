// The signal event hook.
#include "Platforms/K10/event_drv.h"

#include <atomic>

namespace {

// Atomic because registration and triggering may happen on different threads.
std::atomic<event_callback> m_pEventCallback{nullptr};

}  // namespace

void event_register(event_callback pCallback)
{
    m_pEventCallback.store(pCallback);
}

void event_trigger(EVENTID_T eventId)
{
    // Loads the pointer once, so the null check and the call see the same callback.
    event_callback pCallback = m_pEventCallback.load();
    if (static_cast<int>(eventId) >= 0 && eventId < EVENTID_MAX_EVENTS && pCallback != nullptr) {
        pCallback(eventId);
    }
}
