// Least forms of functions whose owners have not landed them yet, one each.
// Whoever lands the real function deletes its least form here in the same
// commit.
#include "app/pending_stubs.h"

void h_USB_vManagerInit(void) {}
