// The two layers, the opacity rule and the layer merger.
#include <array>
#include <cstddef>
#include <cstring>

#include "Platforms/K10/lcd_drv.h"
#include "graphics/graphics_assert.h"
#include "graphics/hotarea.h"
#include "graphics/layers.h"
#include "graphics/layers_internal.h"

// Pixels are stored row by row, gScreenWidth to a row. In layer 2, 0xFFFF means see-through. Layer
// 2 rows from gScreenHeight on hold the button overlay, which the merger places at the bottom of
// the screen.
alignas(16) U16 Layer1Buffer[LAYER_SIZE_PIXELS];
alignas(16) U16 Layer2Buffer[LAYER_SIZE_PIXELS];

namespace {

U32 m_overlayHeight = 0;
// Overlay height at the last unflipped merge with dirty rectangles on. A smaller height now means
// that rows were uncovered.
U32 m_prevOverlayHeight = 0;
BOOL m_isFlipped = FALSE;

inline size_t W() { return (size_t)gScreenWidth; }
inline size_t H() { return (size_t)gScreenHeight; }

// The pixel rule for n pixels (n even): layer 2 unless transparent, then
// layer 1. Eight pixels at a time, no branch per pixel.
typedef U16 PIX8 __attribute__((vector_size(16)));
// Comparing two pixel vectors gives signed lanes, all ones for true and 0 for false.
typedef S16 MASK8 __attribute__((vector_size(16)));

// Composes eight pixels. The memcpy loads and stores allow any address, which the overlapping tail
// in composeRow needs.
inline void compose8(U16 *__restrict pOut, const U16 *__restrict pBack, const U16 *__restrict pFront) {
  const PIX8 transparent = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  PIX8 back, front;
  std::memcpy(&back, pBack, sizeof back);
  std::memcpy(&front, pFront, sizeof front);
  const PIX8 mask = (PIX8)(MASK8)(front == transparent);
  // Where the mask is all ones, front ^ front ^ back leaves back. Where it is 0, front stays.
  const PIX8 out = front ^ ((front ^ back) & mask);
  std::memcpy(pOut, &out, sizeof out);
}

// The output must not overlap either layer, and n must be even, because the short tail writes
// pixels in pairs.
inline void composeRow(U16 *__restrict pOut, const U16 *__restrict pBack, const U16 *__restrict pFront,
                       size_t n) {
  size_t i = 0;
#pragma GCC unroll 4
  for (; i + 8 <= n; i += 8) compose8(pOut + i, pBack + i, pFront + i);
  if (i == n) return;
  // For n = 20 the loop writes 0..15 and this block 12..19. Writing 12..15 twice gives the same
  // result, as the inputs are unchanged.
  if (n >= 8) {
    // The last eight pixels once more, overlapping the ones just written,
    // in place of a tail pixel by pixel.
    compose8(pOut + n - 8, pBack + n - 8, pFront + n - 8);
    return;
  }
  // Reached only with n below 8, so i is still 0. Each round handles two pixels in one word, with
  // a separate half of the mask for each.
  for (; i < n; i += 2) {
    U32 back, front;
    std::memcpy(&back, pBack + i, 4);
    std::memcpy(&front, pFront + i, 4);
    U32 mask = 0;
    if ((front & 0xFFFFu) == 0xFFFFu) mask |= 0xFFFFu;
    if ((front >> 16) == 0xFFFFu) mask |= 0xFFFF0000u;
    const U32 out = (back & mask) | (front & ~mask);
    std::memcpy(pOut + i, &out, 4);
  }
}

inline U16 composePixel(U16 back, U16 front) { return front == 0xFFFF ? back : front; }

// The edges are inclusive and must lie on the page. A rectangle outside it stops the program, as
// the writes have no other bounds check.
void outline(U16 *pPage, const GFX_RECT_T &r, U16 colour) {
  GRAPHICS_ASSERT((r.Left >= 0) && (r.Left < gScreenWidth));
  GRAPHICS_ASSERT((r.Top >= 0) && (r.Top < gScreenHeight));
  GRAPHICS_ASSERT((r.Right >= 0) && (r.Right < gScreenWidth));
  GRAPHICS_ASSERT((r.Bottom >= 0) && (r.Bottom < gScreenHeight));
  for (S32 x = r.Left; x <= r.Right; ++x) {
    pPage[(size_t)r.Top * W() + (size_t)x] = colour;
    pPage[(size_t)r.Bottom * W() + (size_t)x] = colour;
  }
  for (S32 y = r.Top; y <= r.Bottom; ++y) {
    pPage[(size_t)y * W() + (size_t)r.Left] = colour;
    pPage[(size_t)y * W() + (size_t)r.Right] = colour;
  }
}

// Copies the off-screen overlay rows of layer 2 over the bottom rows of layer 1. With a height of
// 480 and an overlay of 40, page row 440 takes its front from layer 2 row 480.
void composeOverlay(U16 *pPage) {
  const size_t oh = m_overlayHeight;
  for (size_t i = 0; i < oh; ++i) {
    const size_t row = H() - oh + i;
    composeRow(pPage + row * W(), Layer1Buffer + row * W(), Layer2Buffer + (H() + i) * W(), W());
  }
}

// Moves Left down to even and Right up to odd, which gives composeRow its even count: 5..8 becomes
// 4..9, six pixels.
void widen(GFX_RECT_T &r) {
  if (r.Left & 1) r.Left -= 1;
  if (!(r.Right & 1)) r.Right += 1;
}

bool isEmpty(const GFX_RECT_T &r) { return r.Right < r.Left || r.Bottom < r.Top; }

// Page pixels of the rectangle turned by 180 degrees, from the rectangle's
// layer pixels.
void composeTurned(U16 *pPage, const GFX_RECT_T &r) {
  for (S32 y = r.Top; y <= r.Bottom; ++y) {
    const size_t src = (size_t)y * W();
    // Points at the last pixel of the mirrored row, and x then counts backwards from it. Layer
    // pixel (x, y) lands at (width - 1 - x, height - 1 - y).
    U16 *pOut = pPage + (H() - 1 - (size_t)y) * W() + (W() - 1);
    for (S32 x = r.Left; x <= r.Right; ++x) {
      pOut[-(std::ptrdiff_t)x] = composePixel(Layer1Buffer[src + (size_t)x], Layer2Buffer[src + (size_t)x]);
    }
  }
}

}  // namespace

// 256 rows of 64 entries. The entry at a * 64 + c is a * c / 256 rounded down, so a = 128 and c =
// 31 give 15.
const U8 ALPHABLEND_LOOKUP_TABLE[16384] = {
#define ROW(a)                                                                                     \
  (U8)(((a) * 0) >> 8), (U8)(((a) * 1) >> 8), (U8)(((a) * 2) >> 8), (U8)(((a) * 3) >> 8),          \
      (U8)(((a) * 4) >> 8), (U8)(((a) * 5) >> 8), (U8)(((a) * 6) >> 8), (U8)(((a) * 7) >> 8),      \
      (U8)(((a) * 8) >> 8), (U8)(((a) * 9) >> 8), (U8)(((a) * 10) >> 8), (U8)(((a) * 11) >> 8),    \
      (U8)(((a) * 12) >> 8), (U8)(((a) * 13) >> 8), (U8)(((a) * 14) >> 8), (U8)(((a) * 15) >> 8),  \
      (U8)(((a) * 16) >> 8), (U8)(((a) * 17) >> 8), (U8)(((a) * 18) >> 8), (U8)(((a) * 19) >> 8),  \
      (U8)(((a) * 20) >> 8), (U8)(((a) * 21) >> 8), (U8)(((a) * 22) >> 8), (U8)(((a) * 23) >> 8),  \
      (U8)(((a) * 24) >> 8), (U8)(((a) * 25) >> 8), (U8)(((a) * 26) >> 8), (U8)(((a) * 27) >> 8),  \
      (U8)(((a) * 28) >> 8), (U8)(((a) * 29) >> 8), (U8)(((a) * 30) >> 8), (U8)(((a) * 31) >> 8),  \
      (U8)(((a) * 32) >> 8), (U8)(((a) * 33) >> 8), (U8)(((a) * 34) >> 8), (U8)(((a) * 35) >> 8),  \
      (U8)(((a) * 36) >> 8), (U8)(((a) * 37) >> 8), (U8)(((a) * 38) >> 8), (U8)(((a) * 39) >> 8),  \
      (U8)(((a) * 40) >> 8), (U8)(((a) * 41) >> 8), (U8)(((a) * 42) >> 8), (U8)(((a) * 43) >> 8),  \
      (U8)(((a) * 44) >> 8), (U8)(((a) * 45) >> 8), (U8)(((a) * 46) >> 8), (U8)(((a) * 47) >> 8),  \
      (U8)(((a) * 48) >> 8), (U8)(((a) * 49) >> 8), (U8)(((a) * 50) >> 8), (U8)(((a) * 51) >> 8),  \
      (U8)(((a) * 52) >> 8), (U8)(((a) * 53) >> 8), (U8)(((a) * 54) >> 8), (U8)(((a) * 55) >> 8),  \
      (U8)(((a) * 56) >> 8), (U8)(((a) * 57) >> 8), (U8)(((a) * 58) >> 8), (U8)(((a) * 59) >> 8),  \
      (U8)(((a) * 60) >> 8), (U8)(((a) * 61) >> 8), (U8)(((a) * 62) >> 8), (U8)(((a) * 63) >> 8)
#define ROW4(a) ROW(a), ROW((a) + 1), ROW((a) + 2), ROW((a) + 3)
#define ROW16(a) ROW4(a), ROW4((a) + 4), ROW4((a) + 8), ROW4((a) + 12)
#define ROW64(a) ROW16(a), ROW16((a) + 16), ROW16((a) + 32), ROW16((a) + 48)
    ROW64(0), ROW64(64), ROW64(128), ROW64(192)
#undef ROW64
#undef ROW16
#undef ROW4
#undef ROW
};

// Any value other than LAYER1 selects layer 2.
U16 *LayerGetBuffer(U16 layer) { return layer == LAYER1 ? Layer1Buffer : Layer2Buffer; }

// Opacity is a percentage: 0 draws nothing, and 100 or more overwrites without blending.
void LayerPutPixel(U16 layer, S32 x, S32 y, U16 colour, U32 opacity) {
  if (opacity == 0) return;
  // Rows up to twice the screen height are allowed, so that the overlay rows below the visible
  // part can be drawn.
  if (x < 0 || x >= gScreenWidth || y < 0 || y >= 2 * gScreenHeight) return;
  const size_t idx = (size_t)y * W() + (size_t)x;
  U16 *pLayer = LayerGetBuffer(layer);
  if (opacity >= 100) {
    pLayer[idx] = colour;
    return;
  }
  U16 dst = pLayer[idx];
  // A see-through pixel has no colour of its own to blend with, so the layer 1 pixel at the same
  // place is used.
  if (pLayer == Layer2Buffer && dst == 0xFFFF) dst = Layer1Buffer[idx];
  pLayer[idx] = ALPHABLEND_PIXEL(colour, dst, OPACITY_TO_ALPHA(opacity));
}

// Both ends are inclusive and clipped to the row. The pixel rule is that of LayerPutPixel, with
// the alpha and colour components worked out once for the whole span.
void LayerPutSpan(U16 layer, S32 x0, S32 x1, S32 y, U16 colour, U32 opacity) {
  if (opacity == 0 || y < 0 || y >= 2 * gScreenHeight) return;
  if (x0 < 0) x0 = 0;
  if (x1 > gScreenWidth - 1) x1 = gScreenWidth - 1;
  if (x1 < x0) return;
  U16 *pLayer = LayerGetBuffer(layer);
  U16 *pRow = pLayer + (size_t)y * W();
  if (opacity >= 100) {
    for (S32 x = x0; x <= x1; ++x) pRow[x] = colour;
    return;
  }
  const U32 alpha = OPACITY_TO_ALPHA(opacity);
  const U32 r = RGB_GET_RED(colour), g = RGB_GET_GREEN(colour), b = RGB_GET_BLUE(colour);
  const U16 *pBack = Layer1Buffer + (size_t)y * W();
  const bool front = pLayer == Layer2Buffer;
  for (S32 x = x0; x <= x1; ++x) {
    U16 dst = pRow[x];
    if (front && dst == 0xFFFF) dst = pBack[x];
    pRow[x] = ALPHABLEND_COMPONENTS(r, g, b, dst, alpha);
  }
}

// Fills only the visible rows, two pixels per write. The overlay rows below them keep their
// content.
void fill_lcd_screen(U16 color, U16 layer) {
  DirtyRectAdd(0, 0, gScreenWidth - 1, gScreenHeight - 1);
  U16 *pLayer = LayerGetBuffer(layer);
  const U32 word = (U32)color | ((U32)color << 16);
  const size_t words = W() * H() / 2;
  for (size_t i = 0; i < words; ++i) std::memcpy(pLayer + 2 * i, &word, 4);
}

// Passing 0xFFFF for layer 2 makes it fully see-through, so the layer 1 colour shows.
void vLcdBlankerEx(U16 layer1Colour, U16 layer2Colour) {
  fill_lcd_screen(layer1Colour, LAYER1);
  fill_lcd_screen(layer2Colour, LAYER2);
}

// Limited to the screen height, because the merger subtracts it from the height in unsigned
// arithmetic.
void SetButtonOverlayHeight(U32 height) {
  const U32 h = (U32)gScreenHeight;
  m_overlayHeight = height < h ? height : h;
}

U32 GetButtonOverlayHeight(void) { return m_overlayHeight; }

BOOL isLcdFlipped(void) { return m_isFlipped; }

// Affects the next merge and also how HotAreaProcessState reads touch positions.
void vSetLcdFlipped(BOOL isFlipped) { m_isFlipped = isFlipped ? TRUE : FALSE; }

// Redraws only the dirty rectangles, then the overlay. The rest of the page keeps what it held
// before.
void merge_layers_dirtystd(U16 *pPage) {
  const BOOL debug = DirtyRectIsDebugEnabled();
  // In debug mode the page is blanked first, so only the parts redrawn in this pass show up.
  if (debug) std::memset(pPage, 0, W() * H() * sizeof(U16));
  for (DIRTYRECT_T *p = DirtyRectGetFirst(); p != nullptr; p = p->pNext) {
    GFX_RECT_T &r = p->rect;
    if (isEmpty(r)) continue;
    // Widens the rectangle in the list itself, so later readers of the list see the wider one.
    widen(r);
    const size_t n = (size_t)(r.Right - r.Left + 1);
    for (S32 y = r.Top; y <= r.Bottom; ++y) {
      const size_t off = (size_t)y * W() + (size_t)r.Left;
      composeRow(pPage + off, Layer1Buffer + off, Layer2Buffer + off, n);
    }
    if (debug) outline(pPage, r, RED);
  }
  // Comes last, so that overlay rows win over a dirty rectangle reaching into the bottom of the
  // screen.
  composeOverlay(pPage);
}

// The rows above the overlay lie one after another in memory, so they are merged as a single long
// run.
void merge_layers_std(U16 *pPage) {
  const size_t rows = H() - m_overlayHeight;
  composeRow(pPage, Layer1Buffer, Layer2Buffer, rows * W());
  composeOverlay(pPage);
}

void merge_layers_dirtyflip(U16 *pPage) {
  const BOOL debug = DirtyRectIsDebugEnabled();
  if (debug) std::memset(pPage, 0, W() * H() * sizeof(U16));
  for (DIRTYRECT_T *p = DirtyRectGetFirst(); p != nullptr; p = p->pNext) {
    GFX_RECT_T &r = p->rect;
    if (isEmpty(r)) continue;
    widen(r);
    composeTurned(pPage, r);
    if (debug) {
      // Turning swaps opposite edges: on a screen 800 wide, 4..9 becomes 790..795.
      const GFX_RECT_T t{gScreenWidth - 1 - r.Right, gScreenHeight - 1 - r.Bottom, gScreenWidth - 1 - r.Left,
                         gScreenHeight - 1 - r.Top};
      outline(pPage, t, RED);
    }
  }
}

void merge_layers_flipped(U16 *pPage) {
  composeTurned(pPage, GFX_RECT_T{0, 0, gScreenWidth - 1, gScreenHeight - 1});
}

// Picks one of four mergers by flip state and dirty tracking. A null page skips the drawing, but
// the overlay height and the dirty list are still brought up to date.
void merge_layers_compose(U16 *pPage) {
  const BOOL enabled = DirtyRectIsEnabled();
  if (!m_isFlipped) {
    if (enabled) {
      // A shrinking overlay uncovers rows that nothing else may have marked. With a height of 480,
      // going from 100 to 40 adds rows 379 to 439, and the overlay itself redraws 440 on.
      if (m_overlayHeight < m_prevOverlayHeight) {
        DirtyRectAdd(0, gScreenHeight - (S32)m_prevOverlayHeight - 1, gScreenWidth - 1,
                     gScreenHeight - (S32)m_overlayHeight - 1);
      }
      m_prevOverlayHeight = m_overlayHeight;
      DirtyRectFixup();
      if (pPage != nullptr) merge_layers_dirtystd(pPage);
    } else if (pPage != nullptr) {
      merge_layers_std(pPage);
    }
  } else {
    if (enabled) {
      DirtyRectFixup();
      if (pPage != nullptr) merge_layers_dirtyflip(pPage);
    } else if (pPage != nullptr) {
      merge_layers_flipped(pPage);
    }
  }
  // Drawn after the merge, which would otherwise paint over the outlines.
  if (pPage != nullptr && HotAreaIsDebugEnabled()) HotAreaDrawDebugPage(pPage);
}

void flip_buffers(void) {
  DirtyRectFlip();
  ElementFlip();
  lcd_swap();
}

// Composition has to finish first: it reads the dirty list and fills the page before flip_buffers
// flips the list and swaps the display.
void merge_layers(void) {
  merge_layers_compose(lcd_buffer());
  flip_buffers();
}

// Leaves the pixels of both layers as they are.
void LayersResetForTest(void) {
  DirtyRectResetForTest();
  ElementResetForTest();
  m_overlayHeight = 0;
  m_prevOverlayHeight = 0;
  m_isFlipped = FALSE;
}
