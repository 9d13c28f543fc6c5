// The older drawing interface: current settings in globals and short calls
// that fill in the rest from them.
#include "graphics/gfx_legacy.h"

#include <cmath>

// These settings are read at the moment of each drawing call, so a change affects only later
// calls. Plain forms pass ELEMENTID_INVALID to their Ele form, which adds the settings and hands
// everything to an explicit Ex call. No call here restores a setting it has changed.
U16 gucColor = BLACK;
U16 gucColor2 = LIGHT_GRAY;
// Used by the clear calls and the blanker. On the front layer GfxPen takes a stored 0xFFFF as
// see-through and blends with the layer 1 pixel instead.
U16 guiBackgroundColour = 0xFFFF;
LAYER_T guiLayer = LAYER2;
LINESTYLE_T gucLineStyle = SOLID;
THICKNESS_T gucThickness = NORMAL;
// Until this is changed, the image calls also draw source pixels of 0xFFFF.
ALPHACONTROL_T guiAlphaControl = ALPHA_OVERWRITE;
U8 gucFontColor = 1;
U8 gucLetterSpacing = 0;
U8 gucTextJust = 0;
U8 gucNumJust = 0;
U8 gucNumSpacing = 3;
U8 gucFillPattern = 0;

// Because 0, 1 and 2 are codes here, the RGB565 values 1 and 2, two very dark blues, cannot be
// chosen through this setter.
void vSetColor(U16 ucColor) {
  if (ucColor == 0 || ucColor == 1)
    gucColor = BLACK;
  else if (ucColor == 2)
    gucColor = DARK_GRAY;
  else
    gucColor = ucColor;
}

// Stored as given, without the codes of vSetColor: after vSetColour2(2), shadow_box passes on 2
// itself, while _shadow_box sends it through vSetColor and outlines in DARK_GRAY.
void vSetColour2(U16 colour) { gucColor2 = colour; }

void vSetBackgroundColour(U16 back_colour) { guiBackgroundColour = back_colour; }

// Works on the integer value so that numeric callers are accepted; a negative value fails both
// tests and also ends as LAYER2.
void vSetLayer(LAYER_T layer) {
  const int v = (int)layer;
  if (v == 0)
    guiLayer = LAYER1;
  else if (v == 1 || v == 2)
    guiLayer = layer;
  else
    guiLayer = LAYER2;
}

// The arguments are checked separately, and a rejected one leaves its setting alone. NOCHANGE
// relies on this: _setlinestyle(DOTTED, NOCHANGE) after THICK gives dotted lines three pixels
// thick.
void _setlinestyle(LINESTYLE_T lstyle, THICKNESS_T thickness) {
  if ((int)lstyle >= 0 && (int)lstyle < 2) gucLineStyle = lstyle;
  if (thickness == NORMAL || thickness == THICK || thickness == VERY_THICK) gucThickness = thickness;
}

// An out-of-range value resets the setting to ALPHA_OVERWRITE, unlike _setlinestyle, which keeps
// the old one.
void vAlphaControl(ALPHACONTROL_T uiAlphaControl) {
  guiAlphaControl = ((int)uiAlphaControl >= 0 && (int)uiAlphaControl < 2) ? uiAlphaControl : ALPHA_OVERWRITE;
}

// A value above 2 is ignored and the previous one stays.
void vSetTextColour(U16 colour) {
  if (colour <= 2) gucFontColor = (U8)colour;
}

void _setfillstyle(U8 pattern) {
  if (pattern <= 6) gucFillPattern = pattern;
}

void vSetTextSpacing(U8 spacing) { gucLetterSpacing = spacing; }
// The cast keeps the low eight bits, so 256 is stored as 0 and -1 as 255.
void vSetTextJustify(int just) { gucTextJust = (U8)just; }
void vSetNumJustify(int just) { gucNumJust = (U8)just; }
void vSetNumSpacing(U8 spacing) { gucNumSpacing = spacing; }

// Boxes.
void blockfill(S32 x1, S32 y1, S32 x2, S32 y2) { blockfillEle(ELEMENTID_INVALID, x1, y1, x2, y2); }
void blockfillEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2) {
  blockfillExEle(elementId, x1, y1, x2, y2, gucColor, 100, guiLayer);
}
void blockclear(S32 x1, S32 y1, S32 x2, S32 y2) { blockclearEle(ELEMENTID_INVALID, x1, y1, x2, y2); }
// Paints in guiBackgroundColour, not gucColor. The _blockclear and blockclear2 forms without a
// colour argument all end here.
void blockclearEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2) {
  blockclearExEle(elementId, x1, y1, x2, y2, guiBackgroundColour, guiLayer);
}
void _blockclear(S32 x1, S32 y1, S32 x2, S32 y2) { blockclearEle(ELEMENTID_INVALID, x1, y1, x2, y2); }
void _blockclearEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2) { blockclearEle(elementId, x1, y1, x2, y2); }
void blockclear2(S32 x1, S32 y1, S32 x2, S32 y2) { blockclearEle(ELEMENTID_INVALID, x1, y1, x2, y2); }
void blockclear2Ele(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2) { blockclearEle(elementId, x1, y1, x2, y2); }
// The Ex clears take colour and layer from the caller, so they neither read nor change the current
// settings.
void _blockclearEx(S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer) {
  blockclearExEle(ELEMENTID_INVALID, x1, y1, x2, y2, rgbColour, layer);
}
void _blockclearExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer) {
  blockclearExEle(elementId, x1, y1, x2, y2, rgbColour, layer);
}
void blockclear2Ex(S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer) {
  blockclearExEle(ELEMENTID_INVALID, x1, y1, x2, y2, rgbColour, layer);
}
void blockclear2ExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer) {
  blockclearExEle(elementId, x1, y1, x2, y2, rgbColour, layer);
}

// Lines.
void line(S32 x1, S32 y1, S32 x2, S32 y2) { lineEle(ELEMENTID_INVALID, x1, y1, x2, y2); }
void lineEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2) {
  lineExEle(elementId, x1, y1, x2, y2, gucThickness, gucLineStyle, gucColor, 100, guiLayer);
}
void hline(S32 x1, S32 y, S32 x2) { hlineEle(ELEMENTID_INVALID, x1, y, x2); }
void hlineEle(U32 elementId, S32 x1, S32 y, S32 x2) {
  hlineExEle(elementId, x1, y, x2, gucThickness, gucLineStyle, gucColor, 100, guiLayer);
}
void vline(S32 x, S32 y1, S32 y2) { vlineEle(ELEMENTID_INVALID, x, y1, y2); }
void vlineEle(U32 elementId, S32 x, S32 y1, S32 y2) {
  vlineExEle(elementId, x, y1, y2, gucThickness, gucLineStyle, gucColor, 100, guiLayer);
}
void rectangle(S32 x1, S32 y1, S32 x2, S32 y2) { rectangleEle(ELEMENTID_INVALID, x1, y1, x2, y2); }
void rectangleEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2) {
  rectangleExEle(elementId, x1, y1, x2, y2, gucThickness, gucLineStyle, gucColor, 100, guiLayer);
}

// Round shapes.
void circle(S32 x, S32 y, U32 radius) { circleEle(ELEMENTID_INVALID, x, y, radius); }
// Only colour and layer are handed on; the current thickness and line style have no effect on
// circles.
void circleEle(U32 elementId, S32 x, S32 y, U32 radius) { circleExEle(elementId, x, y, radius, gucColor, guiLayer); }
void fillcircle(S32 x, S32 y, U32 radius) { fillcircleEle(ELEMENTID_INVALID, x, y, radius); }
void fillcircleEle(U32 elementId, S32 x, S32 y, U32 radius) {
  fillcircleExEle(elementId, x, y, radius, gucColor, guiLayer);
}
void fillellipse(S32 x, S32 y, S32 theta, U32 xradius, U32 yradius) {
  fillellipseEle(ELEMENTID_INVALID, x, y, theta, xradius, yradius);
}
void fillellipseEle(U32 elementId, S32 x, S32 y, S32 theta, U32 xradius, U32 yradius) {
  fillellipseExEle(elementId, x, y, theta, xradius, yradius, gucColor, guiLayer);
}
void gfDrawArc(S32 xc, S32 yc, U32 radius, float start_angle, float end_angle, U8 ucLineWidth) {
  gfDrawArcEle(ELEMENTID_INVALID, xc, yc, radius, start_angle, end_angle, ucLineWidth);
}
// The width comes from ucLineWidth, not from gucThickness.
void gfDrawArcEle(U32 elementId, S32 xc, S32 yc, U32 radius, float start_angle, float end_angle, U8 ucLineWidth) {
  gfDrawArcExEle(elementId, xc, yc, radius, start_angle, end_angle, ucLineWidth, gucColor, guiLayer);
}

// Shadow boxes.
void shadow_box(S32 x1, S32 y1, S32 x2, S32 y2) { shadow_boxEle(ELEMENTID_INVALID, x1, y1, x2, y2); }
// The box colour goes first and the shadow colour second, so gucColor2 precedes gucColor.
void shadow_boxEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2) {
  shadow_boxExEle(elementId, x1, y1, x2, y2, gucColor2, gucColor, guiLayer);
}

// For (10, 10, 50, 30) the box covers 10..48 by 10..28. The shadow is rows 29 and 30 from x 12 and
// columns 49 and 50 from y 12, drawn on whichever layer is current on entry.
void _shadow_box(S32 x1, S32 y1, S32 x2, S32 y2) {
  // The shadow offsets assume solid lines one pixel wide; a thicker setting would spread into the
  // neighbouring rows and columns. The style stays set after return.
  _setlinestyle(SOLID, NORMAL);
  hline(x1 + 2, y2 - 1, x2 - 1);
  hline(x1 + 2, y2, x2);
  vline(x2, y1 + 2, y2);
  vline(x2 - 1, y1 + 2, y2 - 1);
  // Must follow the shadow lines, which read gucColor as they are drawn. From here on the colour
  // serves only the outline, since blockclear fills with guiBackgroundColour.
  vSetColor(gucColor2);
  // The box area is cleared on both layers, layer 2 last, so that the outline lands there.
  vSetLayer(LAYER1);
  blockclear(x1, y1, x2 - 2, y2 - 2);
  vSetLayer(LAYER2);
  blockclear(x1, y1, x2 - 2, y2 - 2);
  // Drawn after the clears because it shares their corners and would otherwise be wiped out.
  rectangle(x1, y1, x2 - 2, y2 - 2);
}

// Images.
void outimage(S32 x, S32 y, const void *image) { outimageEle(ELEMENTID_INVALID, x, y, image); }
void outimageEle(U32 elementId, S32 x, S32 y, const void *image) {
  outimageExEle(elementId, x, y, image, 100, guiAlphaControl, guiLayer);
}
void drawPicture(const void *image, S32 x, S32 y, LAYER_T layer) {
  drawPictureEle(ELEMENTID_INVALID, image, x, y, layer);
}
// The layer argument replaces guiLayer, but transparency still follows guiAlphaControl.
void drawPictureEle(U32 elementId, const void *image, S32 x, S32 y, LAYER_T layer) {
  outimageExEle(elementId, x, y, image, 100, guiAlphaControl, layer);
}
void outimagerotate(const GFX_POINT_T *pBitmapOrigin, const void *image, S32 AngleDeg,
                    const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect) {
  outimagerotateEle(ELEMENTID_INVALID, pBitmapOrigin, image, AngleDeg, pLayerOrigin, pLayerRect);
}
void outimagerotateEle(U32 elementId, const GFX_POINT_T *pBitmapOrigin, const void *image, S32 AngleDeg,
                       const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect) {
  outimagerotateExEle(elementId, pBitmapOrigin, image, AngleDeg, pLayerOrigin, pLayerRect, guiAlphaControl, guiLayer);
}
void drawPictureRotate(S32 AngleDeg, const void *image, const GFX_POINT_T *pBitmapOrigin, LAYER_T layer,
                       const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect) {
  drawPictureRotateEle(ELEMENTID_INVALID, AngleDeg, image, pBitmapOrigin, layer, pLayerOrigin, pLayerRect);
}
// Same drawing as outimagerotateEle with the layer given by the caller; note the different
// argument order, angle before image and image before its origin.
void drawPictureRotateEle(U32 elementId, S32 AngleDeg, const void *image, const GFX_POINT_T *pBitmapOrigin,
                          LAYER_T layer, const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect) {
  outimagerotateExEle(elementId, pBitmapOrigin, image, AngleDeg, pLayerOrigin, pLayerRect, guiAlphaControl, layer);
}

void vLcdBlanker(void) { vLcdBlankerEx(guiBackgroundColour, 0xFFFF); }

void vLcdScreenDumper(void) { merge_layers(); }

float _atan2(float a, float b) {
  // A b of -0.0 compares equal to 0 and goes to the cases below, so _atan2(0, -0.0f) gives 0 where
  // std::atan2 would give pi.
  if (b != 0) return (float)std::atan2((double)a, (double)b);
  if (a == 0) return 0;
  return a > 0 ? 1.5707964f : -1.5707964f;
}

// Takes one multiplication per unit of power: 3 gives 1000, 0 gives 1. From 39 up the float
// overflows to infinity.
float _pow10(int power) {
  float v = 1;
  if (power >= 0) {
    for (int i = 0; i < power; ++i) v *= 10;
  } else {
    // 0.1f is not exact, so rounding builds up with each step and -2 gives only about 0.01.
    for (int i = power; i < 0; ++i) v *= 0.1f;
  }
  return v;
}
