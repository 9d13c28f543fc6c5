// Vertex operations, the anti-aliased polygon fill and outline, and the
// anti-aliased line.
#include "graphics/gfx_polygon.h"

#include <cmath>
#include <utility>

#include "graphics/gfx_fill.h"
#include "graphics/gfx_internal.h"

namespace {

typedef struct {
  float x;
  float y;
} VECTOR_T;

typedef struct {
  S16 x0;
  S16 x1;
} PAIR_T;

constexpr S32 EDGE_ROWS = 2 * MAX_SCREEN_HEIGHT;
constexpr S16 SPAN_EMPTY_X0 = 10000;
constexpr S16 SPAN_EMPTY_X1 = -1;

// Leftmost and rightmost edge crossing of each row of the polygon being drawn.
PAIR_T edgearray[EDGE_ROWS];

// Colour parts of the anti-aliasing colour.
S16 s_blue;
S16 s_green;
S16 s_red;

constexpr float kTwoPi = 6.2831855f;

void SetAAColour(U16 colour) {
  s_red = (S16)RGB_GET_RED(colour);
  s_green = (S16)RGB_GET_GREEN(colour);
  s_blue = (S16)RGB_GET_BLUE(colour);
}

// Rows the polygon routines may touch: the virtual screen and the span table.
S32 LastRow(void) { return GfxMin(GfxMaxY(), EDGE_ROWS - 1); }

S32 BlendPart(S32 s, S32 d, S64 w) { return s - (S32)(((65536 - w) * (S64)(s - d)) >> 16); }

// Blends the anti-aliasing colour over a pixel at 16.16 weight w.
void draw_pixelDFilled(U16 *pLayer, S32 x, S32 y, S64 w) {
  if (x < 0 || x > GfxMaxX() || y < 0 || y > GfxMaxY()) return;
  const size_t idx = GfxIndex(x, y);
  U16 dst = pLayer[idx];
  if (pLayer != Layer1Buffer && dst == 0xFFFF) dst = Layer1Buffer[idx];
  const S32 r = BlendPart(s_red, RGB_GET_RED(dst), w);
  const S32 g = BlendPart(s_green, RGB_GET_GREEN(dst), w);
  const S32 b = BlendPart(s_blue, RGB_GET_BLUE(dst), w);
  pLayer[idx] = (U16)(((U32)r << 11) | ((U32)g << 5) | (U32)b);
}

void draw_pixelDStroked(U16 *pLayer, S32 x, S32 y, S64 w) { draw_pixelDFilled(pLayer, x, y, w); }

// Float pixel coordinate to 16.16, kept within the range 16.16 can hold.
fixed ToFixed(float v) {
  const float f = v * 65536.0f;
  if (!(f > -2147483520.0f)) return -2147483520;   // also NaN
  if (f > 2147483520.0f) return 2147483520;
  return (fixed)f;
}

S64 FixAbs(S64 v) { return v < 0 ? -v : v; }

void ExtendSpan(S32 row, S32 col) {
  if (row < 0 || row > LastRow()) return;
  const S16 c = (S16)GfxClamp(col, -32768, 32767);
  PAIR_T &p = edgearray[row];
  if (c < p.x0) p.x0 = c;
  if (c > p.x1) p.x1 = c;
}

// Swaps the axes of a steep line (more rows than columns) so that x is its
// major axis, then its ends so that it runs from the lower x; true if steep.
template <typename T>
inline bool OrderAlongMajor(T &x0, T &y0, T &x1, T &y1) {
  const bool steep = FixAbs((S64)y1 - y0) > FixAbs((S64)x1 - x0);
  if (steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  return steep;
}

// Walks an edge in 16.16 steps along its major axis, from its lower end:
// step(steep, p, i, f) gets the major coordinate p, the minor pixel i and the
// fraction f of the minor coordinate (steep edges have the axes swapped).
template <typename Step>
inline void WalkEdge(fixed x0, fixed y0, fixed x1, fixed y1, Step step) {
  const bool steep = OrderAlongMajor(x0, y0, x1, y1);
  const S64 major = (S64)x1 - (S64)x0;
  const S64 g = major == 0 ? 0 : (((S64)y1 - (S64)y0) * 65536) / major;
  S64 m = y0;
  for (S32 p = x0 >> 16; p <= (x1 >> 16); ++p) {
    step(steep, p, (S32)(m >> 16), (S64)(m & 0xFFFF));
    m += g;
  }
}

// One edge of the filled polygon: a fringe pixel either side and the span.
void alineFy(U16 *pLayer, fixed x0, fixed y0, fixed x1, fixed y1) {
  WalkEdge(x0, y0, x1, y1, [pLayer](bool steep, S32 p, S32 i, S64 f) {
    if (steep) {
      if (p >= 0 && p <= LastRow()) {
        draw_pixelDFilled(pLayer, i - 1, p, 65536 - f);
        ExtendSpan(p, i);
        draw_pixelDFilled(pLayer, i + 1, p, f);
      }
    } else {
      if (i >= 0 && i <= LastRow()) {
        draw_pixelDFilled(pLayer, p, i - 1, 65536 - f);
        ExtendSpan(i, p);
        draw_pixelDFilled(pLayer, p, i + 1, f);
      }
    }
  });
}

// One edge of the outline: three pixels across per step.
void alineF(U16 *pLayer, fixed x0, fixed y0, fixed x1, fixed y1) {
  WalkEdge(x0, y0, x1, y1, [pLayer](bool steep, S32 p, S32 i, S64 f) {
    if (steep) {
      draw_pixelDStroked(pLayer, i - 1, p, 65536 - f);
      draw_pixelDStroked(pLayer, i, p, 65536);
      draw_pixelDStroked(pLayer, i + 1, p, f);
    } else {
      draw_pixelDStroked(pLayer, p, i - 1, 65536 - f);
      draw_pixelDStroked(pLayer, p, i, 65536);
      draw_pixelDStroked(pLayer, p, i + 1, f);
    }
  });
}

// Draws every edge of the closed polygon, the last vertex back to the first.
void EachEdge(U16 *pLayer, S32 vertexCount, const VERTEX_T *pV, void (*pEdge)(U16 *, fixed, fixed, fixed, fixed)) {
  for (S32 i = 1; i < vertexCount; ++i) {
    pEdge(pLayer, ToFixed(pV[i - 1].x), ToFixed(pV[i - 1].y), ToFixed(pV[i].x), ToFixed(pV[i].y));
  }
  pEdge(pLayer, ToFixed(pV[vertexCount - 1].x), ToFixed(pV[vertexCount - 1].y), ToFixed(pV[0].x), ToFixed(pV[0].y));
}

struct PolyBox {
  S32 minX, minY, maxX, maxY;
};

PolyBox BoundingBox(S32 n, const VERTEX_T *pV) {
  PolyBox b = {10000, 10000, -10000, -10000};
  for (S32 i = 0; i < n; ++i) {
    const S32 x = (S32)GfxClamp((S32)std::fmax(std::fmin(pV[i].x, 1e6f), -1e6f), -1000000, 1000000);
    const S32 y = (S32)GfxClamp((S32)std::fmax(std::fmin(pV[i].y, 1e6f), -1e6f), -1000000, 1000000);
    b.minX = GfxMin(b.minX, x);
    b.maxX = GfxMax(b.maxX, x);
    b.minY = GfxMin(b.minY, y);
    b.maxY = GfxMax(b.maxY, y);
  }
  b.minX = GfxClamp(b.minX, 0, GfxMaxX());
  b.maxX = GfxClamp(b.maxX, 0, GfxMaxX());
  b.minY = GfxClamp(b.minY, 0, LastRow());
  b.maxY = GfxClamp(b.maxY, 0, LastRow());
  return b;
}

}  // namespace

void VertexTranslate(S32 x, S32 y, S32 count, const VERTEX_T *pSource, VERTEX_T *pDestination) {
  if (pSource == nullptr || pDestination == nullptr) return;
  for (S32 i = 0; i < count; ++i) {
    pDestination[i].x = pSource[i].x + (float)x;
    pDestination[i].y = pSource[i].y + (float)y;
  }
}

void VertexScale(float scaleX, float scaleY, S32 count, const VERTEX_T *pSource, VERTEX_T *pDestination) {
  if (pSource == nullptr || pDestination == nullptr) return;
  for (S32 i = 0; i < count; ++i) {
    pDestination[i].x = pSource[i].x * scaleX;
    pDestination[i].y = pSource[i].y * scaleY;
  }
}

void VertexRotateRad(S32 x, S32 y, float angle, S32 count, const VERTEX_T *pSource, VERTEX_T *pDestination) {
  if (pSource == nullptr || pDestination == nullptr) return;
  VertexTranslate(-x, -y, count, pSource, pDestination);
  if (!std::isfinite(angle)) angle = 0;
  // Far angles are reduced at once: stepping by 2 pi would take for ever.
  if (std::fabs(angle) > 1000.0f) angle = std::fmod(angle, kTwoPi);
  while (angle < 0) angle += kTwoPi;
  while (angle > kTwoPi) angle -= kTwoPi;
  const float a = kTwoPi - angle;
  const float ca = (float)std::cos((double)a);
  const float sa = (float)std::sin((double)a);
  for (S32 i = 0; i < count; ++i) {
    const float vx = pDestination[i].x, vy = pDestination[i].y;
    pDestination[i].x = vx * ca + vy * sa;
    pDestination[i].y = vy * ca - vx * sa;
  }
  VertexTranslate(x, y, count, pDestination, pDestination);
}

BOOL VertexIsValidConvexShape(U32 numberOfPoints, VERTEX_T *pVertex) {
  if (numberOfPoints < 3) return TRUE;
  if (pVertex == nullptr) return FALSE;
  float sum = 0;
  for (U32 i = 0; i < numberOfPoints; ++i) {
    const VERTEX_T &p0 = pVertex[i];
    const VERTEX_T &p1 = pVertex[(i + 1) % numberOfPoints];
    const VERTEX_T &p2 = pVertex[(i + 2) % numberOfPoints];
    VECTOR_T v1 = {p1.x - p0.x, p1.y - p0.y};
    VECTOR_T v2 = {p2.x - p1.x, p2.y - p1.y};
    const float l1 = (float)std::sqrt((double)(v1.x * v1.x + v1.y * v1.y));
    const float l2 = (float)std::sqrt((double)(v2.x * v2.x + v2.y * v2.y));
    v1.x /= l1;
    v1.y /= l1;
    v2.x /= l2;
    v2.y /= l2;
    const float angle = (float)std::acos((double)(v1.x * v2.x + v1.y * v2.y));
    sum += angle * 360.0f / kTwoPi;
  }
  // A zero-length edge gives no direction (not a number): never convex.
  return sum <= 360.0f ? TRUE : FALSE;
}

void VertexFillEle(U32 elementId, S32 vertexCount, VERTEX_T *pVertexArray, U16 rgbColour, U32 opacity,
                   LAYER_T layer) {
  if (pVertexArray == nullptr) return;
  float minX = 10000, minY = 10000, maxX = -10000, maxY = -10000;
  for (S32 i = 0; i < vertexCount; ++i) {
    minX = std::fmin(minX, pVertexArray[i].x);
    maxX = std::fmax(maxX, pVertexArray[i].x);
    minY = std::fmin(minY, pVertexArray[i].y);
    maxY = std::fmax(maxY, pVertexArray[i].y);
  }
  if (minX > 0 && minY > 0 && maxX > 0 && maxY > 0 && maxX < 1e6f && maxY < 1e6f) {
    blockfillExEle(elementId, (S32)minX - 2, (S32)minY - 2, (S32)maxX + 2, (S32)maxY + 2, rgbColour, opacity,
                   layer);
  }
}

void PolyFillAAEle(U32 elementId, S32 vertexCount, VERTEX_T *pVertexArray, U16 rgbColour, U32 opacity,
                   LAYER_T layer) {
  if (pVertexArray == nullptr || vertexCount <= 0) return;
  const PolyBox b = BoundingBox(vertexCount, pVertexArray);
  GfxMark(elementId, b.minX - 2, b.minY - 2, b.maxX + 4, b.maxY + 4);
  if (opacity == 0) return;
  for (S32 y = b.minY; y <= b.maxY; ++y) {
    edgearray[y].x0 = SPAN_EMPTY_X0;
    edgearray[y].x1 = SPAN_EMPTY_X1;
  }
  U16 *pLayer = LayerGetBuffer(layer);
  SetAAColour(rgbColour);
  EachEdge(pLayer, vertexCount, pVertexArray, alineFy);
  const S64 w = (S64)((float)opacity / 100.0f * 65536.0f);
  for (S32 y = b.minY; y <= b.maxY; ++y) {
    const PAIR_T &span = edgearray[y];
    if (span.x0 == SPAN_EMPTY_X0 || span.x1 == SPAN_EMPTY_X1) continue;
    const S32 x0 = GfxClamp(span.x0, 0, GfxMaxX());
    const S32 x1 = GfxClamp(span.x1, 0, GfxMaxX());
    if (opacity >= 100) {
      U16 *p = pLayer + GfxIndex(0, y);
      for (S32 x = x0; x <= x1; ++x) p[x] = rgbColour;
    } else {
      for (S32 x = x0; x <= x1; ++x) draw_pixelDFilled(pLayer, x, y, w);
    }
  }
}

void PolyStrokeAAEle(U32 elementId, S32 vertexCount, VERTEX_T *pVertexArray, U16 rgbColour, U32 opacity,
                     LAYER_T layer) {
  if (pVertexArray == nullptr || vertexCount <= 0) return;
  const PolyBox b = BoundingBox(vertexCount, pVertexArray);
  GfxMark(elementId, b.minX - 2, b.minY - 2, b.maxX + 4, b.maxY + 4);
  if (opacity == 0) return;
  U16 *pLayer = LayerGetBuffer(layer);
  SetAAColour(rgbColour);
  EachEdge(pLayer, vertexCount, pVertexArray, alineF);
}

void LineAAEle(U32 elementId, S32 x0, S32 y0, S32 x1, S32 y1, U16 rgbColour, U32 opacity, LAYER_T layer) {
  x0 = GfxClamp(x0, 0, GfxMaxX());
  x1 = GfxClamp(x1, 0, GfxMaxX());
  y0 = GfxClamp(y0, 0, GfxMaxY());
  y1 = GfxClamp(y1, 0, GfxMaxY());
  GfxMark(elementId, GfxMin(x0, x1) - 1, GfxMin(y0, y1) - 1, GfxMax(x0, x1) + 2, GfxMax(y0, y1) + 2);
  if (opacity == 0) return;
  U16 *pLayer = LayerGetBuffer(layer);
  SetAAColour(rgbColour);
  const bool steep = OrderAlongMajor(x0, y0, x1, y1);
  // (major, minor) to the layer's (x, y).
  auto put = [&](S32 major, S32 minor, S64 w) {
    if (steep)
      draw_pixelDStroked(pLayer, minor, major, w);
    else
      draw_pixelDStroked(pLayer, major, minor, w);
  };
  const S32 dmajor = x1 - x0;
  const S64 g = dmajor == 0 ? 0 : ((S64)(y1 - y0) * 65536) / dmajor;
  const S32 dir = y1 >= y0 ? 1 : -1;
  put(x0, y0, 32768);
  put(x0, y0 + dir, 0);
  S64 m = ((S64)y0 << 16) + g;
  for (S32 p = x0 + 1; p < x1; ++p) {
    const S32 i = (S32)(m >> 16);
    const S64 f = m & 0xFFFF;
    put(p, i - 1, 65536 - f);
    put(p, i, 65536);
    put(p, i + 1, f);
    m += g;
  }
  if (x1 != x0 || y1 != y0) {
    put(x1, y1, 65536);
    put(x1, y1 - dir, 32768);
    put(x1, y1 + dir, 0);
  }
}
