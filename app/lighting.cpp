// Display and key backlights (least form: the backlights keep their levels).
#include "app/lighting.h"

void Lighting_Init_Update(void) {}

void LightingRefresh(void) {}

void LightingForceOff(void) {}
