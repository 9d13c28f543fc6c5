// Horizontal, vertical and general lines.
#include "graphics/gfx_line.h"

#include <utility>

#include "graphics/gfx_internal.h"

namespace {

// Pixels on each side of the centre.
S32 HalfWidth(THICKNESS_T thickness) {
  // The enum values are not widths: VERY_THICK is 4, yet 2 pixels either side of the centre make
  // 5.
  if (thickness == THICK) return 1;
  if (thickness == VERY_THICK) return 2;
  return 0;
}

// The ends of a straight line in order, each within 0..max.
void OrderAndClamp(S32 *pFrom, S32 *pTo, S32 max) {
  // Ordering first keeps from <= to after clamping. A line wholly outside is not dropped: with max
  // 479, 700..900 becomes the single pixel 479.
  if (*pTo < *pFrom) std::swap(*pFrom, *pTo);
  *pFrom = GfxClamp(*pFrom, 0, max);
  *pTo = GfxClamp(*pTo, 0, max);
}

S32 Abs(S32 v) { return v < 0 ? -v : v; }

}  // namespace

void hlineExEle(U32 elementId, S32 x1, S32 y, S32 x2, THICKNESS_T thickness, LINESTYLE_T style, U16 rgbColour,
                U32 opacity, LAYER_T layer) {
  OrderAndClamp(&x1, &x2, GfxMaxX());
  const S32 t = HalfWidth(thickness);
  // Moves the centre inward so that all 2t + 1 rows fit: THICK at y 0 is drawn on rows 0..2.
  y = GfxClamp(y, t, GfxMaxY() - t);
  GfxMark(elementId, x1, y - t, x2, y + t);
  if (opacity == 0) return;
  if (style != DOTTED) {
    for (S32 d = -t; d <= t; ++d) LayerPutSpan(layer, x1, x2, y + d, rgbColour, opacity);
    return;
  }
  const GfxPen pen = GfxPenMake(rgbColour, opacity, layer);
  // Rounds an odd start up, so x1 = 5 draws 6, 8, 10; dots of separate lines therefore stay in
  // step.
  for (S32 x = x1 + (x1 & 1); x <= x2; x += 2) {
    for (S32 d = -t; d <= t; ++d) pen.Put(x, y + d);
  }
}

void vlineExEle(U32 elementId, S32 x, S32 y1, S32 y2, THICKNESS_T thickness, LINESTYLE_T style, U16 rgbColour,
                U32 opacity, LAYER_T layer) {
  OrderAndClamp(&y1, &y2, GfxMaxY());
  const S32 t = HalfWidth(thickness);
  x = GfxClamp(x, t, GfxMaxX() - t);
  GfxMark(elementId, x - t, y1, x + t, y2);
  if (opacity == 0) return;
  const GfxPen pen = GfxPenMake(rgbColour, opacity, layer);
  const bool dotted = style == DOTTED;
  for (S32 y = y1; y <= y2; ++y) {
    if (dotted && (y & 1)) continue;
    const size_t row = GfxIndex(0, y);
    for (S32 d = -t; d <= t; ++d) pen.Put(row + (size_t)(x + d));
  }
}

void lineExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, THICKNESS_T thickness, LINESTYLE_T style,
               U16 rgbColour, U32 opacity, LAYER_T layer) {
  const S32 t = HalfWidth(thickness);
  // Each end is clamped on its own, so a line reaching off the screen changes slope rather than
  // being cut.
  x1 = GfxClamp(x1, t, GfxMaxX() - t);
  x2 = GfxClamp(x2, t, GfxMaxX() - t);
  y1 = GfxClamp(y1, t, GfxMaxY() - t);
  y2 = GfxClamp(y2, t, GfxMaxY() - t);
  GfxMark(elementId, GfxMin(x1, x2) - t, GfxMin(y1, y2) - t, GfxMax(x1, x2) + t, GfxMax(y1, y2) + t);
  if (opacity == 0) return;
  if (x1 == x2 && y1 == y2) {
    LayerGetBuffer(layer)[GfxIndex(x1, y1)] = rgbColour;
    return;
  }
  const GfxPen pen = GfxPenMake(rgbColour, opacity, layer);
  const bool dotted = style == DOTTED;
  // Bresenham along the major axis a, the minor axis b (a is y when steep).
  const bool steep = !(Abs(y2 - y1) < Abs(x2 - x1));
  S32 a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
  S32 a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
  // The loop counts a upwards; b may still run either way, by bstep.
  if (a2 < a1) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  const S32 da = a2 - a1;
  const S32 bstep = b2 - b1 > 0 ? 1 : -1;
  const S32 adb = Abs(b2 - b1);
  S32 b = b1;
  // From (0, 0) to (4, 2), e starts at -4 and gains 4 per step, giving b = 0, 1, 1, 2, 2. Since
  // adb never exceeds da, one step of b at a time is enough.
  S32 e = -da;
  for (S32 a = a1; a <= a2; ++a) {
    if (!(dotted && (a & 1))) {
      // Thickness spreads along the minor axis, so no pixel is blended twice.
      for (S32 d = -t; d <= t; ++d) {
        if (steep)
          pen.Put(b + d, a);
        else
          pen.Put(a, b + d);
      }
    }
    e += 2 * adb;
    if (e >= 0) {
      b += bstep;
      e -= 2 * da;
    }
  }
}
