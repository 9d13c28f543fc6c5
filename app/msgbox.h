// Message boxes drawn by the main loop.
#pragma once

#include "Platforms/K10/platform_types.h"

// Draws the interactive box, the info box and the pop-up box; once per
// main-loop pass before the layers are merged.
void h_msgbox_Draw(void);
void h_msgbox_SetGenericInfoBox(const char* pcString, U8 u8FontHeight, U16 u16BackgroundColor,
                                U32 u32Timeout_ms);
void h_msgbox_vSetPopUpBox(const char* pcTitle, const char* pcBody, U8 u8FontHeight, U16 u16BackgroundColor,
                           U32 u32IgnoreTime);
