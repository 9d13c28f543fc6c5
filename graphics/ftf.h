// The font engine: UTF-8 text in anti-aliased glyphs of the embedded
// TrueType fonts, laid out with kerning and spacing, aligned in a box and
// blended into a layer. Glyphs come from a cache of rendered bitmaps.
#pragma once

#include "graphics/layers.h"

typedef enum : int {
  FONT_INDEX_TTARIAL = 0,
  FONT_INDEX_TTCOURIER = 1,
  FONT_INDEX_TTCOURIERBDNUM = 2,
  FONT_INDEX_END = 3,
} FONT_INDEX_T;

typedef enum : int {
  FTF_RENDER_TYPE_ALPHABLEND = 0,
} FTF_RENDER_TYPE_T;

// One row of the font table.
typedef struct {
  const U8 *pFontData;
  const U32 *pFontDataLength;
  FTF_RENDER_TYPE_T RenderMode;
} FTF_FONT_DATA_T;

// The embedded fonts in index order.
extern const FTF_FONT_DATA_T gpaFreetypeFontData[FONT_INDEX_END];

// Inclusive text box.
typedef struct {
  int Left;
  int Top;
  int Right;
  int Bottom;
} FTF_RECT_T;

// Any other value acts as left.
typedef enum : int {
  HORIZONTAL_ALIGNMENT_LEFT = 0,
  HORIZONTAL_ALIGNMENT_CENTRE = 1,
  HORIZONTAL_ALIGNMENT_RIGHT = 2,
} FTF_HORIZONTAL_ALIGNMENT_T;

// Any value other than top and centre acts as bottom.
typedef enum : int {
  VERTICAL_ALIGNMENT_TOP = 0,
  VERTICAL_ALIGNMENT_CENTRE = 1,
  VERTICAL_ALIGNMENT_BOTTOM = 2,
} FTF_VERTICAL_ALIGNMENT_T;

// One text-drawing request.
typedef struct {
  FTF_RECT_T Rect;
  U32 FontIndex;
  U32 FontHeight;   // pixels
  LAYER_T Layer;
  U16 TextColour;
  FTF_HORIZONTAL_ALIGNMENT_T TextHorizontalAlignment;
  FTF_VERTICAL_ALIGNMENT_T TextVerticalAlignment;
  int CharSpacingAdjust;   // extra pixels between neighbouring glyphs
} FTF_TEXTBOX_T;

// Most glyphs laid out in one line; the rest of a longer line is left out.
constexpr int FTF_MAX_GLYPHS = 200;

// Starts the engine over the font table (0 on success, else the font
// library's error; text draws nothing until a start has succeeded).
S32 FTFInit(const FTF_FONT_DATA_T *paFontData, unsigned NumFonts);

// Draws one line of UTF-8 text into the box; returns the glyphs drawn.
S32 FTFBlitTextBoxExEle(U32 elementId, const FTF_TEXTBOX_T *pTextBox, const char *pText, U32 opacity);
