// Declarations of functions the start-up calls whose owners have not landed
// them yet; their least forms are in app/pending_stubs.cpp. Whoever lands
// the real function deletes its declaration here and its least form there
// in the same commit (and includes the real header where it is called).
#pragma once

#include "Platforms/K10/platform_types.h"

// USB stick manager: the mutex and five free slots.
void h_USB_vManagerInit(void);
