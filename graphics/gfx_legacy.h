// The older drawing interface: current drawing settings in globals and short
// drawing calls that take only coordinates and fill in the rest from them,
// each in a plain form and an Ele form with an element identifier. All draw
// at opacity 100. Main thread only; set what you need before drawing.
#pragma once

#include "graphics/gfx_fill.h"
#include "graphics/gfx_image.h"
#include "graphics/gfx_line.h"
#include "graphics/gfx_polygon.h"
#include "graphics/layers.h"
#include "graphics/text.h"

extern U16 gucColor;               // BLACK at start
extern U16 gucColor2;              // LIGHT_GRAY
extern U16 guiBackgroundColour;    // 0xFFFF
extern LAYER_T guiLayer;           // LAYER2
extern LINESTYLE_T gucLineStyle;   // SOLID
extern THICKNESS_T gucThickness;   // NORMAL
extern ALPHACONTROL_T guiAlphaControl;   // ALPHA_OVERWRITE
// Kept for callers; text output uses the text interface's settings.
extern U8 gucFontColor;
extern U8 gucLetterSpacing;
extern U8 gucTextJust;
extern U8 gucNumJust;
extern U8 gucNumSpacing;
extern U8 gucFillPattern;

// Setters.
void vSetColor(U16 ucColor);   // 0 and 1 black, 2 DARK_GRAY, else RGB565
void vSetColour2(U16 colour);
void vSetBackgroundColour(U16 back_colour);
void vSetLayer(LAYER_T layer);   // 0 layer 1, 1 and 2 as given, above 2 layer 2
void _setlinestyle(LINESTYLE_T lstyle, THICKNESS_T thickness);
void vAlphaControl(ALPHACONTROL_T uiAlphaControl);
void vSetTextColour(U16 colour);
void _setfillstyle(U8 pattern);
void vSetTextSpacing(U8 spacing);
void vSetTextJustify(int just);
void vSetNumJustify(int just);
void vSetNumSpacing(U8 spacing);

// Boxes.
void blockfill(S32 x1, S32 y1, S32 x2, S32 y2);
void blockfillEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2);
void blockclear(S32 x1, S32 y1, S32 x2, S32 y2);
void blockclearEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2);
void _blockclear(S32 x1, S32 y1, S32 x2, S32 y2);
void _blockclearEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2);
void blockclear2(S32 x1, S32 y1, S32 x2, S32 y2);
void blockclear2Ele(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2);
void _blockclearEx(S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer);
void _blockclearExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer);
void blockclear2Ex(S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer);
void blockclear2ExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer);

// Lines and outlines in the current thickness, style, colour and layer.
void line(S32 x1, S32 y1, S32 x2, S32 y2);
void lineEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2);
void hline(S32 x1, S32 y, S32 x2);
void hlineEle(U32 elementId, S32 x1, S32 y, S32 x2);
void vline(S32 x, S32 y1, S32 y2);
void vlineEle(U32 elementId, S32 x, S32 y1, S32 y2);
void rectangle(S32 x1, S32 y1, S32 x2, S32 y2);
void rectangleEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2);

// Round shapes in the current colour and layer.
void circle(S32 x, S32 y, U32 radius);
void circleEle(U32 elementId, S32 x, S32 y, U32 radius);
void fillcircle(S32 x, S32 y, U32 radius);
void fillcircleEle(U32 elementId, S32 x, S32 y, U32 radius);
void fillellipse(S32 x, S32 y, S32 theta, U32 xradius, U32 yradius);
void fillellipseEle(U32 elementId, S32 x, S32 y, S32 theta, U32 xradius, U32 yradius);
void gfDrawArc(S32 xc, S32 yc, U32 radius, float start_angle, float end_angle, U8 ucLineWidth);
void gfDrawArcEle(U32 elementId, S32 xc, S32 yc, U32 radius, float start_angle, float end_angle, U8 ucLineWidth);

// Shadow boxes: box in gucColor2, shadow in gucColor.
void shadow_box(S32 x1, S32 y1, S32 x2, S32 y2);
void shadow_boxEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2);
// The same built from the older calls; leaves guiLayer at LAYER2 and the
// colour at gucColor2.
void _shadow_box(S32 x1, S32 y1, S32 x2, S32 y2);

// Images with the current alpha control.
void outimage(S32 x, S32 y, const void *image);
void outimageEle(U32 elementId, S32 x, S32 y, const void *image);
void drawPicture(const void *image, S32 x, S32 y, LAYER_T layer);
void drawPictureEle(U32 elementId, const void *image, S32 x, S32 y, LAYER_T layer);
void outimagerotate(const GFX_POINT_T *pBitmapOrigin, const void *image, S32 AngleDeg,
                    const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect);
void outimagerotateEle(U32 elementId, const GFX_POINT_T *pBitmapOrigin, const void *image, S32 AngleDeg,
                       const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect);
void drawPictureRotate(S32 AngleDeg, const void *image, const GFX_POINT_T *pBitmapOrigin, LAYER_T layer,
                       const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect);
void drawPictureRotateEle(U32 elementId, S32 AngleDeg, const void *image, const GFX_POINT_T *pBitmapOrigin,
                          LAYER_T layer, const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect);

// Layer 1 in guiBackgroundColour, layer 2 transparent.
void vLcdBlanker(void);
// Another name of merge_layers.
void vLcdScreenDumper(void);

// atan2 with both 0 giving 0 and b 0 giving +-pi/2 by the sign of a.
float _atan2(float a, float b);
// 10 to the power by repeated multiplication.
float _pow10(int power);
