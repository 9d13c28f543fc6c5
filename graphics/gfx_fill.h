// Area primitives: solid and blended boxes, window frames, one-pixel lines,
// outline rectangles, the shadow box, circles, the rotated filled ellipse and
// the thick arc. Coordinates outside the virtual screen (W x 2H) are clamped
// onto its edges, except for the circle outline and the arc, which skip the
// points outside.
#pragma once

#include "graphics/gfx_line.h"
#include "graphics/layers.h"

// Solid box from a corner and a size; never reaches column W-1 or row 2H-1.
void drawrectangleEle(U32 elementId, S32 top_corner_x, S32 top_corner_y, S32 width, S32 height, U16 color,
                      LAYER_T layer);
// Solid frame of the given thickness with a transparent (0xFFFF) inside.
void draw_windowEle(U32 elementId, S32 top_corner_x, S32 top_corner_y, S32 width, S32 height, THICKNESS_T thickness,
                    U16 color, LAYER_T layer);
// One-pixel lines, stored plainly (their dirty box is one row / column larger).
void draw_line_horizontalEle(U32 elementId, S32 startx, S32 endx, S32 y, U16 color, LAYER_T layer);
void draw_line_verticalEle(U32 elementId, S32 starty, S32 endy, S32 x, U16 color, LAYER_T layer);

// Solid box between two corners (any order), stored plainly.
void blockclearExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer);
void blockclearRectEle(U32 elementId, const GFX_RECT_T *pRect, U16 rgbColour, LAYER_T layer);
// Box between two corners (any order) with opacity; opacity 0 records nothing.
void blockfillExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, U32 opacity, LAYER_T layer);
void blockfillRectEle(U32 elementId, const GFX_RECT_T *pRect, U16 rgbColour, U32 opacity, LAYER_T layer);

// Outline of four lines.
void rectangleExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, THICKNESS_T thickness, LINESTYLE_T style,
                    U16 rgbColour, U32 opacity, LAYER_T layer);
// Box two pixels smaller than the corners with a two-pixel shadow along its
// right and bottom sides.
void shadow_boxExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, U16 rgbShadowColour,
                     LAYER_T layer);

void circleExEle(U32 elementId, S32 x0, S32 y0, U32 radius, U16 rgbColour, LAYER_T layer);
void fillcircleExEle(U32 elementId, S32 x, S32 y, U32 radius, U16 rgbColour, LAYER_T layer);
// theta in degrees; a positive theta turns the ellipse counter-clockwise on
// the screen. A radius of 0 draws nothing.
void fillellipseExEle(U32 elementId, S32 x, S32 y, S32 theta, U32 xradius, U32 yradius, U16 rgbColour,
                      LAYER_T layer);
// Arc of ucLineWidth rings from start_angle to end_angle, in degrees
// counter-clockwise from 3 o'clock.
void gfDrawArcExEle(U32 elementId, S32 xc, S32 yc, U32 radius, float start_angle, float end_angle, U32 ucLineWidth,
                    U16 rgbColour, LAYER_T layer);

// Untracked forms.
inline void blockfillEx(S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, U32 opacity, LAYER_T layer) {
  blockfillExEle(ELEMENTID_INVALID, x1, y1, x2, y2, rgbColour, opacity, layer);
}
inline void blockfillRect(const GFX_RECT_T *pRect, U16 rgbColour, U32 opacity, LAYER_T layer) {
  blockfillRectEle(ELEMENTID_INVALID, pRect, rgbColour, opacity, layer);
}
inline void drawrectangle(S32 top_corner_x, S32 top_corner_y, S32 width, S32 height, U16 color, LAYER_T layer) {
  drawrectangleEle(ELEMENTID_INVALID, top_corner_x, top_corner_y, width, height, color, layer);
}
inline void rectangleEx(S32 x1, S32 y1, S32 x2, S32 y2, THICKNESS_T thickness, LINESTYLE_T style, U16 rgbColour,
                        U32 opacity, LAYER_T layer) {
  rectangleExEle(ELEMENTID_INVALID, x1, y1, x2, y2, thickness, style, rgbColour, opacity, layer);
}
inline void circleEx(S32 x, S32 y, U32 radius, U16 rgbColour, LAYER_T layer) {
  circleExEle(ELEMENTID_INVALID, x, y, radius, rgbColour, layer);
}
inline void fillcircleEx(S32 x, S32 y, U32 radius, U16 rgbColour, LAYER_T layer) {
  fillcircleExEle(ELEMENTID_INVALID, x, y, radius, rgbColour, layer);
}
inline void gfDrawArcEx(S32 xc, S32 yc, U32 radius, float start_angle, float end_angle, U32 ucLineWidth,
                        U16 rgbColour, LAYER_T layer) {
  gfDrawArcExEle(ELEMENTID_INVALID, xc, yc, radius, start_angle, end_angle, ucLineWidth, rgbColour, layer);
}
