// Shared fixture of the layer tests: a screen size, fresh layers and module
// state for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/layers.h"
#include "graphics/layers_internal.h"

struct ScreenSize {
  S32 w;
  S32 h;
};

inline void ResetLayers(S32 w, S32 h) {
  gScreenWidth = w;
  gScreenHeight = h;
  std::memset(Layer1Buffer, 0, sizeof Layer1Buffer);
  std::memset(Layer2Buffer, 0, sizeof Layer2Buffer);
  LayersResetForTest();
}

// Layer pixel (x, y).
inline U16 &L1(S32 x, S32 y) { return Layer1Buffer[(size_t)y * (size_t)gScreenWidth + (size_t)x]; }
inline U16 &L2(S32 x, S32 y) { return Layer2Buffer[(size_t)y * (size_t)gScreenWidth + (size_t)x]; }

// The rectangles of the current dirty list, head first.
inline std::vector<GFX_RECT_T> CurrentDirty() {
  std::vector<GFX_RECT_T> v;
  for (DIRTYRECT_T *p = DirtyRectGetFirst(); p != nullptr; p = p->pNext) v.push_back(p->rect);
  return v;
}

inline bool operator==(const GFX_RECT_T &a, const GFX_RECT_T &b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

inline void PrintTo(const GFX_RECT_T &r, std::ostream *os) {
  *os << "(" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << ")";
}

class LayersTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLayers(320, 240); }
};
