// Message boxes (least form: nothing is shown yet).
#include "app/msgbox.h"

// The draw step and both setters return at once and keep no state; the casts to void only mark the
// parameters as unused, so the strings are not read.
void h_msgbox_Draw(void) {}

void h_msgbox_SetGenericInfoBox(const char* pcString, U8 u8FontHeight, U16 u16BackgroundColor, U32 u32Timeout_ms)
{
    (void)pcString;
    (void)u8FontHeight;
    (void)u16BackgroundColor;
    (void)u32Timeout_ms;
}

void h_msgbox_vSetPopUpBox(const char* pcTitle, const char* pcBody, U8 u8FontHeight, U16 u16BackgroundColor,
                           U32 u32IgnoreTime)
{
    (void)pcTitle;
    (void)pcBody;
    (void)u8FontHeight;
    (void)u16BackgroundColor;
    (void)u32IgnoreTime;
}
