// Helpers shared by the drawing primitives: clamping, layer addressing and a
// pen that writes one pixel by the opacity rule with the colour split once.
#pragma once

#include <cstddef>

#include "graphics/layers.h"

inline S32 GfxClamp(S32 v, S32 lo, S32 hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline S32 GfxMin(S32 a, S32 b) { return a < b ? a : b; }
inline S32 GfxMax(S32 a, S32 b) { return a > b ? a : b; }

// Last column and last row of the virtual screen.
inline S32 GfxMaxX(void) { return gScreenWidth - 1; }
inline S32 GfxMaxY(void) { return 2 * gScreenHeight - 1; }

inline size_t GfxIndex(S32 x, S32 y) { return (size_t)y * (size_t)gScreenWidth + (size_t)x; }

// Marks a box dirty and adds it to the element.
inline void GfxMark(U32 elementId, S32 left, S32 top, S32 right, S32 bottom) {
  DirtyRectAdd(left, top, right, bottom);
  ElementUpdate(elementId, left, top, right, bottom);
}

// Writes pixels of one layer in one colour by the opacity rule (opacity 0
// is the caller's to skip).
struct GfxPen {
  U16 *pLayer;
  const U16 *pBack;
  bool front;
  bool store;
  U16 colour;
  U32 alpha;
  U32 red;
  U32 green;
  U32 blue;

  void Put(size_t idx) const {
    if (store) {
      pLayer[idx] = colour;
      return;
    }
    U16 dst = pLayer[idx];
    if (front && dst == 0xFFFF) dst = pBack[idx];
    pLayer[idx] = ALPHABLEND_COMPONENTS(red, green, blue, dst, alpha);
  }
  void Put(S32 x, S32 y) const { Put(GfxIndex(x, y)); }
};

inline GfxPen GfxPenMake(U16 colour, U32 opacity, U16 layer) {
  GfxPen pen;
  pen.pLayer = LayerGetBuffer(layer);
  pen.pBack = Layer1Buffer;
  pen.front = pen.pLayer != Layer1Buffer;
  pen.store = opacity >= 100;
  pen.colour = colour;
  pen.alpha = pen.store ? 255u : (U32)(U8)OPACITY_TO_ALPHA(opacity);
  pen.red = RGB_GET_RED(colour);
  pen.green = RGB_GET_GREEN(colour);
  pen.blue = RGB_GET_BLUE(colour);
  return pen;
}
