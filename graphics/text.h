// The text interface: a current "text" setting and a current "number"
// setting (font, pixel size, horizontal alignment, extra spacing), and text
// drawn anchored at a point or inside a box through the font engine.
#pragma once

#include "graphics/ftf.h"
#include "graphics/gfx_line.h"
#include "graphics/layers.h"

// The font index is taken only when it is 0, 1 or 2; the rest always.
void TextSetFont(FONT_INDEX_T fontIndex, U32 font_size, FTF_HORIZONTAL_ALIGNMENT_T align, U32 spacing);
void NumSetFont(FONT_INDEX_T fontIndex, U32 font_size, FTF_HORIZONTAL_ALIGNMENT_T align, U32 spacing);

// Text anchored at (x, y) in the text / the number setting.
void outtextxyftExEle(U32 elementId, S32 x, S32 y, const char *str, U16 colour, U32 opacity, LAYER_T layer);
void outnumxyftExEle(U32 elementId, S32 x, S32 y, const char *str, U16 colour, U32 opacity, LAYER_T layer);
// Text in a box with the text setting and the given vertical alignment.
void outtextRectExEle(U32 elementId, FTF_RECT_T *pRect, const char *str, FTF_VERTICAL_ALIGNMENT_T eVertAlign,
                      U16 colour, U32 opacity, LAYER_T layer);
// Clears the box to 0xFFFF, frames it when border_thickness is not 0, then
// draws the text at its top.
void DrawTextBoxExEle(U32 elementId, S32 s32left, S32 top, S32 width, S32 height, THICKNESS_T border_thickness,
                      U16 border_colour, U32 font_size, U32 font_type, U16 font_colour, const char *str, U32 opacity,
                      LAYER_T layer);

// Untracked forms.
inline void outtextxyftEx(S32 x, S32 y, const char *str, U16 colour, U32 opacity, LAYER_T layer) {
  outtextxyftExEle(ELEMENTID_INVALID, x, y, str, colour, opacity, layer);
}
inline void outnumxyftEx(S32 x, S32 y, const char *str, U16 colour, U32 opacity, LAYER_T layer) {
  outnumxyftExEle(ELEMENTID_INVALID, x, y, str, colour, opacity, layer);
}
