// The soft-key button bar (least form: no keys read yet).
#include "app/button_bar.h"

void ButtonBarInit(void) {}

U8 ButtonBarGetCurrentKeypadCode(void) { return 0; }
