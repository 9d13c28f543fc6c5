// Lines: horizontal, vertical and general (Bresenham), one, three or five
// pixels thick, solid or dotted, with opacity, into either layer. Each call
// records its box as a dirty rectangle and adds it to the element.
#pragma once

#include "graphics/layers.h"

// Pixels across a line: NOCHANGE and NORMAL one, THICK three, VERY_THICK
// five. Any other value draws one pixel.
typedef enum : int {
  NOCHANGE = 0,
  NORMAL = 1,
  THICK = 3,
  VERY_THICK = 4,
} THICKNESS_T;

// DOTTED skips every pixel whose coordinate along the line is odd, in layer
// coordinates.
typedef enum : int {
  SOLID = 0,
  DOTTED = 1,
} LINESTYLE_T;

void hlineExEle(U32 elementId, S32 x1, S32 y, S32 x2, THICKNESS_T thickness, LINESTYLE_T style, U16 rgbColour,
                U32 opacity, LAYER_T layer);
void vlineExEle(U32 elementId, S32 x, S32 y1, S32 y2, THICKNESS_T thickness, LINESTYLE_T style, U16 rgbColour,
                U32 opacity, LAYER_T layer);
void lineExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, THICKNESS_T thickness, LINESTYLE_T style,
               U16 rgbColour, U32 opacity, LAYER_T layer);

// Untracked forms.
inline void hlineEx(S32 x1, S32 y, S32 x2, THICKNESS_T thickness, LINESTYLE_T style, U16 rgbColour, U32 opacity,
                    LAYER_T layer) {
  hlineExEle(ELEMENTID_INVALID, x1, y, x2, thickness, style, rgbColour, opacity, layer);
}
inline void vlineEx(S32 x, S32 y1, S32 y2, THICKNESS_T thickness, LINESTYLE_T style, U16 rgbColour, U32 opacity,
                    LAYER_T layer) {
  vlineExEle(ELEMENTID_INVALID, x, y1, y2, thickness, style, rgbColour, opacity, layer);
}
