// Shared helpers of the drawing tests: a fresh 320 x 240 screen (virtual
// screen 320 x 480), the set of painted pixels, and an element's rectangle.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "layers_fixture.h"

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel of the layer's virtual screen that differs from bg.
inline PixelSet Painted(const U16 *pLayer, U16 bg = 0) {
  PixelSet s;
  for (S32 y = 0; y < 2 * gScreenHeight; ++y)
    for (S32 x = 0; x < gScreenWidth; ++x)
      if (pLayer[(size_t)y * (size_t)gScreenWidth + (size_t)x] != bg) s.insert({x, y});
  return s;
}

inline PixelSet Row(S32 y, std::vector<int> xs) {
  PixelSet s;
  for (int x : xs) s.insert({x, y});
  return s;
}

inline PixelSet Box(S32 l, S32 t, S32 r, S32 b) {
  PixelSet s;
  for (S32 y = t; y <= b; ++y)
    for (S32 x = l; x <= r; ++x) s.insert({x, y});
  return s;
}

inline PixelSet Union(PixelSet a, const PixelSet &b) {
  a.insert(b.begin(), b.end());
  return a;
}

inline void FillLayer(U16 *pLayer, U16 colour) {
  for (U32 i = 0; i < LAYER_SIZE_PIXELS; ++i) pLayer[i] = colour;
}

// Ends the frame and returns what the element covered in it.
inline GFX_RECT_T ElementRect(U32 id) {
  ElementFlip();
  GFX_RECT_T r = {-1, -1, -1, -1};
  EXPECT_TRUE(ElementGetPrevRect(id, &r)) << "element " << id << " has no rectangle";
  return r;
}

inline bool ElementHasRect(U32 id) {
  ElementFlip();
  GFX_RECT_T r;
  return ElementGetPrevRect(id, &r) == TRUE;
}

inline GFX_RECT_T Rect(S32 l, S32 t, S32 r, S32 b) { return GFX_RECT_T{l, t, r, b}; }

class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLayers(320, 240); }
  static constexpr S32 W = 320;
  static constexpr S32 H = 240;
  static constexpr U32 kId = 42;
};
