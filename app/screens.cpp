// Screen set-up and the default screen (least form: no screens yet).
#include "app/screens.h"

void ScreensInit(void) {}

void vDefaultScreenGoto(void) {}
