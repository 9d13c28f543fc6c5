// Display and key backlights from their settings.
#pragma once

void Lighting_Init_Update(void);
void LightingRefresh(void);
void LightingForceOff(void);
