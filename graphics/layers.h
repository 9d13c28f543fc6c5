// The two drawing layers, the dirty rectangles, the drawing elements and the
// layer merger that brings the layers to the display once per frame.
//
// Pixels are RGB565 U16. Layer 1 is the back layer, layer 2 the front layer;
// 0xFFFF in layer 2 is transparent. Both layers are W columns by 2H rows with
// a row stride of W pixels (W x H = gScreenWidth x gScreenHeight); rows H to
// 2H-1 of layer 2 hold the button bar, shown as the button overlay.
//
// Everything here runs on the main thread and takes no lock.
#pragma once

#include "Platforms/K10/platform_types.h"

// Visible screen size, set once by the display driver (lcd_init).
extern S32 gScreenWidth;
extern S32 gScreenHeight;

// ---------------------------------------------------------------------------
// Pixels and colours

#define MAKERGB565(R, G, B) \
  ((U16)((((U32)(R) << 8) & 0xF800u) | (((U32)(G) << 3) & 0x07E0u) | (((U32)(B) >> 3) & 0x001Fu)))
#define RGB_GET_RED(c) ((U16)(((U32)(c) >> 11) & 0x1Fu))
#define RGB_GET_GREEN(c) ((U16)(((U32)(c) >> 5) & 0x3Fu))
#define RGB_GET_BLUE(c) ((U16)((U32)(c) & 0x1Fu))

constexpr U16 BLACK = 0x0000;
constexpr U16 NAVY = 0x0010;
constexpr U16 DARK_GREEN = 0x0400;
constexpr U16 DARK_CYAN = 0x0410;
constexpr U16 MAROON = 0x8000;
constexpr U16 PURPLE = 0x8010;
constexpr U16 OLIVE = 0x8400;
constexpr U16 LIGHT_GRAY = 0xC618;
constexpr U16 DARK_GRAY = 0x8410;
constexpr U16 BLUE = 0x001F;
constexpr U16 GREEN = 0x07E0;
constexpr U16 CYAN = 0x07FF;
constexpr U16 RED = 0xF800;
constexpr U16 MAGENTA = 0xF81F;
constexpr U16 YELLOW = 0xFFE0;
constexpr U16 WHITE = 0xFFFF;
constexpr U16 DARKER_GRAY = 0x4208;
constexpr U16 MENU_COLOR = 0x02AC;
constexpr U16 MENU_COLOR_REVERSE = YELLOW;
constexpr U16 MENU_GRAY = 0x5B2C;
constexpr U16 MENU_LIGHT_BLUE = 0xC6BB;
constexpr U16 MENU_DARK_BLUE = BLUE;
constexpr U16 BACKLIGHT_BAR = 0x001F;
constexpr U16 KEYLIGHT_BAR = 0x07FF;
constexpr U16 WHITE_TEXT = 0xFFFE;   // the white drawn into layer 2
constexpr U16 ALPHA_COLOR = WHITE;   // transparent in layer 2 and in images

// ---------------------------------------------------------------------------
// Screen size

#define SCREEN_WIDTH gScreenWidth
#define SCREEN_HEIGHT gScreenHeight
constexpr S32 MAX_SCREEN_WIDTH = 800;
constexpr S32 MAX_SCREEN_HEIGHT = 480;
#define MAX_BUTTON_BAR_HEIGHT gScreenHeight
#define VIRTUAL_SCREEN_HEIGHT (2 * gScreenHeight)

// ---------------------------------------------------------------------------
// Layers

// Any value may be passed (values other than LAYER1 select layer 2).
typedef enum : int {
  LAYER1 = 1,
  LAYER2 = 2,
  LAYER_BACK = LAYER1,
  LAYER_FRONT = LAYER2,
} LAYER_T;

constexpr U32 LAYER_SIZE_PIXELS = (U32)MAX_SCREEN_WIDTH * (U32)MAX_SCREEN_HEIGHT * 2u;
static_assert(LAYER_SIZE_PIXELS == 768000u, "layer size");

// The layers, 32-bit aligned so that the merger may read them as words of
// two pixels. Pixel (x, y) is element x + y * W.
extern U16 Layer1Buffer[LAYER_SIZE_PIXELS];
extern U16 Layer2Buffer[LAYER_SIZE_PIXELS];

// Layer 1 for LAYER1, layer 2 for any other value.
U16 *LayerGetBuffer(U16 layer);

// ---------------------------------------------------------------------------
// Rectangles and points

typedef struct _tagGFX_RECT {
  S32 Left;    // all four inclusive
  S32 Top;
  S32 Right;
  S32 Bottom;
} GFX_RECT_T;

typedef struct _tagGFX_POINT {
  S32 X;
  S32 Y;
} GFX_POINT_T;

// TRUE when the two rectangles share at least one pixel.
BOOL GfxRectDoesIntersect(const GFX_RECT_T *pRect1, const GFX_RECT_T *pRect2);
// Grows the first rectangle to cover the second.
void GfxRectUnion(GFX_RECT_T *pRect1, const GFX_RECT_T *pRect2);

// ---------------------------------------------------------------------------
// Opacity and blending

// [a * 64 + c] = (a * c) >> 8 for a = 0..255, c = 0..63.
extern const U8 ALPHABLEND_LOOKUP_TABLE[16384];

// Opacity percentage 1..99 -> alpha 2..252.
#define OPACITY_TO_ALPHA(opacity) ((U32)(opacity) * 255u / 100u)

// Blends source components (red 5 bits, green 6 bits, blue 5 bits) over a
// destination pixel with alpha a (0..255).
inline U16 ALPHABLEND_COMPONENTS(U32 srcRed, U32 srcGreen, U32 srcBlue, U16 dst, U32 alpha) {
  const U32 inv = (255u - alpha) * 64u;
  const U32 a = alpha * 64u;
  const U32 r = (U32)ALPHABLEND_LOOKUP_TABLE[a + srcRed] + ALPHABLEND_LOOKUP_TABLE[inv + RGB_GET_RED(dst)];
  const U32 g = (U32)ALPHABLEND_LOOKUP_TABLE[a + srcGreen] + ALPHABLEND_LOOKUP_TABLE[inv + RGB_GET_GREEN(dst)];
  const U32 b = (U32)ALPHABLEND_LOOKUP_TABLE[a + srcBlue] + ALPHABLEND_LOOKUP_TABLE[inv + RGB_GET_BLUE(dst)];
  return (U16)(((r & 0x1Fu) << 11) | ((g & 0x3Fu) << 5) | (b & 0x1Fu));
}

// Blends a source pixel over a destination pixel with alpha a (0..255).
inline U16 ALPHABLEND_PIXEL(U16 src, U16 dst, U32 alpha) {
  return ALPHABLEND_COMPONENTS(RGB_GET_RED(src), RGB_GET_GREEN(src), RGB_GET_BLUE(src), dst, alpha);
}

// Writes one pixel of a layer by the opacity rule: 0 changes nothing, 100 or
// more stores, 1..99 blends; on layer 2 a transparent destination is first
// replaced by the layer-1 pixel beneath. (x, y) must lie within the virtual
// screen (x 0..W-1, y 0..2H-1); points outside are skipped.
void LayerPutPixel(U16 layer, S32 x, S32 y, U16 colour, U32 opacity);
// The same for the pixels x0..x1 (inclusive) of row y; clipped to the row.
void LayerPutSpan(U16 layer, S32 x0, S32 x1, S32 y, U16 colour, U32 opacity);

// ---------------------------------------------------------------------------
// Layers and merger

// Fills rows 0..H-1 of layer 1 and of layer 2 (fill_lcd_screen each).
void vLcdBlankerEx(U16 layer1Colour, U16 layer2Colour);
// Marks (0, 0, W-1, H-1) dirty, then fills rows 0..H-1 of one layer.
void fill_lcd_screen(U16 color, U16 layer);

// Button overlay: the top rows of layer 2's off-screen area shown at the
// bottom of the screen. The height is capped at H.
void SetButtonOverlayHeight(U32 height);
U32 GetButtonOverlayHeight(void);

BOOL isLcdFlipped(void);
void vSetLcdFlipped(BOOL isFlipped);

// Composes the frame into the display driver's next page, ends the frame for
// dirty rectangles and elements, and shows the page (waits for the vertical
// sync).
void merge_layers(void);

// ---------------------------------------------------------------------------
// Elements

constexpr U32 ELEMENTID_STATIC_BEGIN = 0;
constexpr U32 ELEMENTID_STATIC_END = 9999;
constexpr U32 ELEMENTID_INVALID = 0xFFFFFFFFu;
constexpr U32 NUM_ELEMENTS = 2000;
constexpr U32 ELE_HASH_SIZE = 1000;
#define ELEHASH(id) ((U32)(id) % ELE_HASH_SIZE)

typedef struct _tagDRAWELEMENT {
  U32 id;
  GFX_RECT_T prev;   // last frame in which the element was drawn
  GFX_RECT_T cur;    // union of this frame's drawing
  struct _tagDRAWELEMENT *pNext;
} DRAWELEMENT_T;

U32 ElementGetNewId(void);
void ElementResetAll(void);
void ElementUpdate(U32 id, S32 left, S32 top, S32 right, S32 bottom);
void ElementUpdateFromRect(U32 id, const GFX_RECT_T *pRect);
void ElementFillPrevRect(U32 id, U16 rgbColour, U16 layer);
BOOL ElementGetPrevRect(U32 id, GFX_RECT_T *pRetRect);
void ElementFlip(void);

// ---------------------------------------------------------------------------
// Dirty rectangles

constexpr U32 NUM_DIRTY_RECTS = 18000;
constexpr U32 NUM_DIRTY_LISTS = 3;

typedef struct _tagDIRTYRECT {
  GFX_RECT_T rect;
  struct _tagDIRTYRECT *pNext;
} DIRTYRECT_T;

void DirtyRectInit(void);
void DirtyRectAdd(S32 left, S32 top, S32 right, S32 bottom);
void DirtyRectAddFromRect(const GFX_RECT_T *pRect);
void DirtyRectFixup(void);
DIRTYRECT_T *DirtyRectGetFirst(void);
void DirtyRectFlip(void);
void DirtyRectEnable(BOOL isEnabled);
BOOL DirtyRectIsEnabled(void);
void DirtyRectDebugEnable(BOOL isEnabled);
BOOL DirtyRectIsDebugEnabled(void);
