// Boxes, frames, one-pixel lines, outlines, the shadow box, circles, the
// rotated filled ellipse and the thick arc.
#include "graphics/gfx_fill.h"

#include <cmath>
#include <utility>

#include "graphics/gfx_internal.h"

namespace {

// Stores one row from x1 to x2 (either order), clamped onto the virtual
// screen.
void _hline(U16 *pLayer, S32 x1, S32 x2, S32 y, U16 colour) {
  // Clamping moves a line outside the screen onto the nearest edge instead of dropping it: y = -5
  // stores on row 0.
  x1 = GfxClamp(x1, 0, GfxMaxX());
  x2 = GfxClamp(x2, 0, GfxMaxX());
  y = GfxClamp(y, 0, GfxMaxY());
  if (x2 < x1) std::swap(x1, x2);
  U16 *p = pLayer + GfxIndex(x1, y);
  for (S32 x = x1; x <= x2; ++x) *p++ = colour;
}

// Stores a point of the virtual screen; points outside are skipped.
bool PlotClipped(U16 *pLayer, S32 x, S32 y, U16 colour) {
  if (x < 0 || x > GfxMaxX() || y < 0 || y > GfxMaxY()) return false;
  pLayer[GfxIndex(x, y)] = colour;
  return true;
}

// The ellipse's own number routines.
constexpr float kPi = 3.14159274f;

float _fabs(float x) { return x > 0 ? x : -x; }

float _sin(float a) {
  while (a > kPi / 2) a -= 2 * kPi;
  while (a < -kPi / 2) a += 2 * kPi;
  // The loops leave a between -pi/2 and 3pi/2. The part above pi/2 is mirrored with sin a = sin(pi
  // - a), so 120 degrees becomes 60 and the series stays in its good range.
  if (a > kPi / 2) a = kPi - a;
  if (a < -kPi / 2) a = -kPi - a;
  const float a2 = a * a;
  const float a3 = a2 * a;
  const float a5 = a3 * a2;
  const float a7 = a5 * a2;
  return a - a3 / 6 + a5 / 120 - a7 / 5040;
}

// The series is good to about pi/2 only, so angles beyond are folded back
// (cos a = -cos(pi - a)); without the fold an ellipse turned by about 180
// degrees would come out a fifth too narrow.
float _cos(float a) {
  a = _fabs(a);
  while (a > kPi) a -= 2 * kPi;
  // The loop can leave a negative angle, so the sign is dropped again: 270 degrees becomes -90,
  // then 90.
  a = _fabs(a);
  float sign = 1;
  if (a > kPi / 2) {
    a = kPi - a;
    sign = -1;
  }
  const float a2 = a * a;
  const float a4 = a2 * a2;
  const float a6 = a4 * a2;
  return sign * (1 - a2 / 2 + a4 / 24 - a6 / 720);
}

// Zero and negative input give 0, which fillellipseExEle relies on for its outermost row.
// Otherwise halving or doubling finds a start within a factor of two of the root, and five Newton
// steps refine it: 100 starts at 6.25, then goes 11.125, 10.057, 10.0002.
float _sqrt(float b) {
  if (b <= 0) return 0;
  float a = b;
  if (b > 1) {
    while (!(a < 65536.0f && a * a < b)) a /= 2;
  } else {
    while (!(a * a > b)) a *= 2;
  }
  for (int i = 0; i < 5; ++i) a = (b / a + a) / 2;
  return a;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The sum is made in double because
// in float a value just under 0.5 could round up to 1.
S32 up_dn(float v) {
  const double d = v;
  return d >= 0 ? (S32)(d + 0.5) : (S32)(d - 0.5);
}

S32 rounding(float v) {
  const double d = v;
  return d >= 0 ? (S32)(d + 0.5) : (S32)(d - 0.5);
}

// Brings an angle in degrees into [0, 360); an angle that is not a number
// counts as 0 and far angles are reduced at once.
void NormaliseDegrees(float *pAngle) {
  float a = *pAngle;
  if (!std::isfinite(a)) a = 0;
  // Far from zero a float step of 360 can be lost to rounding, and the loops below would not end.
  // fmod keeps the sign, so a negative remainder still goes through the first loop.
  if (std::fabs(a) > 100000.0f) a = std::fmod(a, 360.0f);
  while (a < 0) a += 360;
  while (a >= 360) a -= 360;
  *pAngle = a;
}

}  // namespace

// A negative corner moves to 0 without shortening the box: x = -10 with width 50 fills columns 0
// to 49. The size is then cut so that x + w is at most GfxMaxX(); with a maximum of 479, x = 470
// and width 20 leave w = 9, ending at column 478.
void drawrectangleEle(U32 elementId, S32 top_corner_x, S32 top_corner_y, S32 width, S32 height, U16 color,
                      LAYER_T layer) {
  S32 x = GfxClamp(top_corner_x, 0, GfxMaxX());
  S32 w = GfxClamp(width, 0, GfxMaxX());
  S32 y = GfxClamp(top_corner_y, 0, GfxMaxY());
  S32 h = GfxClamp(height, 0, GfxMaxY());
  if (x + w > GfxMaxX()) w = GfxMaxX() - x;
  if (y + h > GfxMaxY()) h = GfxMaxY() - y;
  GfxMark(elementId, x, y, x + w - 1, y + h - 1);
  U16 *pLayer = LayerGetBuffer(layer);
  for (S32 r = 0; r < h; ++r) {
    U16 *p = pLayer + GfxIndex(x, y + r);
    for (S32 c = 0; c < w; ++c) p[c] = color;
  }
}

void draw_windowEle(U32 elementId, S32 top_corner_x, S32 top_corner_y, S32 width, S32 height, THICKNESS_T thickness,
                    U16 color, LAYER_T layer) {
  drawrectangleEle(elementId, top_corner_x, top_corner_y, width, height, color, layer);
  const S32 t = (S32)thickness;
  // The inside is stored over the solid box, so the order matters. When the two borders together
  // exceed the width or height, this step is skipped and the box stays solid.
  if (width - 2 * t >= 0 && height - 2 * t >= 0) {
    drawrectangleEle(elementId, top_corner_x + t, top_corner_y + t, width - 2 * t, height - 2 * t, 0xFFFF, layer);
  }
}

void draw_line_horizontalEle(U32 elementId, S32 startx, S32 endx, S32 y, U16 color, LAYER_T layer) {
  startx = GfxClamp(startx, 0, GfxMaxX());
  endx = GfxClamp(endx, 0, GfxMaxX());
  y = GfxClamp(y, 0, GfxMaxY());
  if (endx < startx) std::swap(startx, endx);
  GfxMark(elementId, startx, y, endx, y + 1);
  _hline(LayerGetBuffer(layer), startx, endx, y, color);
}

void draw_line_verticalEle(U32 elementId, S32 starty, S32 endy, S32 x, U16 color, LAYER_T layer) {
  starty = GfxClamp(starty, 0, GfxMaxY());
  endy = GfxClamp(endy, 0, GfxMaxY());
  x = GfxClamp(x, 0, GfxMaxX());
  if (endy < starty) std::swap(starty, endy);
  GfxMark(elementId, x, starty, x + 1, endy);
  U16 *pLayer = LayerGetBuffer(layer);
  for (S32 y = starty; y <= endy; ++y) pLayer[GfxIndex(x, y)] = color;
}

namespace {

// Works on a copy, so the caller's rectangle is unchanged. It does not sort the sides: the ExEle
// forms call Corners first, while a rectangle passed in directly that is still reversed after
// clamping fills nothing.
GFX_RECT_T ClampRect(const GFX_RECT_T *pRect) {
  GFX_RECT_T r = *pRect;
  r.Left = GfxClamp(r.Left, 0, GfxMaxX());
  r.Right = GfxClamp(r.Right, 0, GfxMaxX());
  r.Top = GfxClamp(r.Top, 0, GfxMaxY());
  r.Bottom = GfxClamp(r.Bottom, 0, GfxMaxY());
  return r;
}

GFX_RECT_T Corners(S32 x1, S32 y1, S32 x2, S32 y2) {
  GFX_RECT_T r;
  r.Left = x2 < x1 ? x2 : x1;
  r.Right = x2 < x1 ? x1 : x2;
  r.Top = y2 < y1 ? y2 : y1;
  r.Bottom = y2 < y1 ? y1 : y2;
  return r;
}

}  // namespace

void blockclearExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, LAYER_T layer) {
  const GFX_RECT_T r = Corners(x1, y1, x2, y2);
  blockclearRectEle(elementId, &r, rgbColour, layer);
}

void blockclearRectEle(U32 elementId, const GFX_RECT_T *pRect, U16 rgbColour, LAYER_T layer) {
  if (pRect == nullptr) return;
  const GFX_RECT_T r = ClampRect(pRect);
  U16 *pLayer = LayerGetBuffer(layer);
  for (S32 y = r.Top; y <= r.Bottom; ++y) {
    U16 *p = pLayer + GfxIndex(r.Left, y);
    for (S32 x = r.Left; x <= r.Right; ++x) *p++ = rgbColour;
  }
  DirtyRectAddFromRect(&r);
  ElementUpdateFromRect(elementId, &r);
}

void blockfillExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, U32 opacity, LAYER_T layer) {
  const GFX_RECT_T r = Corners(x1, y1, x2, y2);
  blockfillRectEle(elementId, &r, rgbColour, opacity, layer);
}

void blockfillRectEle(U32 elementId, const GFX_RECT_T *pRect, U16 rgbColour, U32 opacity, LAYER_T layer) {
  if (pRect == nullptr) return;
  const GFX_RECT_T r = ClampRect(pRect);
  // Must come before the two recording calls, or an invisible box would still be reported as
  // changed.
  if (opacity == 0) return;
  DirtyRectAddFromRect(&r);
  ElementUpdateFromRect(elementId, &r);
  for (S32 y = r.Top; y <= r.Bottom; ++y) LayerPutSpan(layer, r.Left, r.Right, y, rgbColour, opacity);
}

void rectangleExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, THICKNESS_T thickness, LINESTYLE_T style,
                    U16 rgbColour, U32 opacity, LAYER_T layer) {
  hlineExEle(elementId, x1, y1, x2, thickness, style, rgbColour, opacity, layer);
  // The sides start one row inside the top and bottom lines, so one-pixel lines with partial
  // opacity do not blend the corners twice.
  vlineExEle(elementId, x1, y1 + 1, y2 - 1, thickness, style, rgbColour, opacity, layer);
  hlineExEle(elementId, x1, y2, x2, thickness, style, rgbColour, opacity, layer);
  vlineExEle(elementId, x2, y1 + 1, y2 - 1, thickness, style, rgbColour, opacity, layer);
}

void shadow_boxExEle(U32 elementId, S32 x1, S32 y1, S32 x2, S32 y2, U16 rgbColour, U16 rgbShadowColour,
                     LAYER_T layer) {
  // For corners (10,10) and (50,30) the shadow takes rows 29 and 30 from column 12, and columns 49
  // and 50 from row 12. The box itself then fills (10,10) to (48,28).
  hlineExEle(elementId, x1 + 2, y2 - 1, x2 - 1, NORMAL, SOLID, rgbShadowColour, 100, layer);
  hlineExEle(elementId, x1 + 2, y2, x2, NORMAL, SOLID, rgbShadowColour, 100, layer);
  vlineExEle(elementId, x2, y1 + 2, y2, NORMAL, SOLID, rgbShadowColour, 100, layer);
  vlineExEle(elementId, x2 - 1, y1 + 2, y2 - 1, NORMAL, SOLID, rgbShadowColour, 100, layer);
  blockfillExEle(elementId, x1, y1, x2 - 2, y2 - 2, rgbColour, 100, layer);
  rectangleExEle(elementId, x1, y1, x2 - 2, y2 - 2, NORMAL, SOLID, rgbColour, 100, layer);
}

void circleExEle(U32 elementId, S32 x0, S32 y0, U32 radius, U16 rgbColour, LAYER_T layer) {
  x0 = GfxClamp(x0, 0, GfxMaxX());
  y0 = GfxClamp(y0, 0, GfxMaxY());
  const S32 r = (S32)radius;
  GfxMark(elementId, x0 - r, y0 - r, x0 + r, y0 + r);
  U16 *pLayer = LayerGetBuffer(layer);
  // The loop advances x before it plots, so the four points on the axes are stored here. With
  // radius 0 the loop does not run and only the centre is stored.
  PlotClipped(pLayer, x0, y0 + r, rgbColour);
  PlotClipped(pLayer, x0, y0 - r, rgbColour);
  PlotClipped(pLayer, x0 + r, y0, rgbColour);
  PlotClipped(pLayer, x0 - r, y0, rgbColour);
  // Midpoint stepping over one eighth of the circle, mirrored eight ways. The sign of f tells
  // whether y must step inward, and the ddF values update f without multiplying. Radius 3 starts
  // with f = -2 and plots (1,3), then f = 1 lowers y and it plots (2,2).
  S32 f = 1 - r, ddF_x = 1, ddF_y = -2 * r, x = 0, y = r;
  while (x < y) {
    if (f >= 0) {
      y -= 1;
      ddF_y += 2;
      f += ddF_y;
    }
    x += 1;
    ddF_x += 2;
    f += ddF_x;
    PlotClipped(pLayer, x0 + x, y0 + y, rgbColour);
    PlotClipped(pLayer, x0 - x, y0 + y, rgbColour);
    PlotClipped(pLayer, x0 + x, y0 - y, rgbColour);
    PlotClipped(pLayer, x0 - x, y0 - y, rgbColour);
    PlotClipped(pLayer, x0 + y, y0 + x, rgbColour);
    PlotClipped(pLayer, x0 - y, y0 + x, rgbColour);
    PlotClipped(pLayer, x0 + y, y0 - x, rgbColour);
    PlotClipped(pLayer, x0 - y, y0 - x, rgbColour);
  }
}

void fillcircleExEle(U32 elementId, S32 x, S32 y, U32 radius, U16 rgbColour, LAYER_T layer) {
  const S32 r = (S32)radius;
  GfxMark(elementId, x - r, y - r, x + r, y + r);
  if (r <= 0) return;
  U16 *pLayer = LayerGetBuffer(layer);
  // X and Y count half pixels. d holds X*X + Y*Y - 4*r*r - 2*r and is kept current by adding or
  // taking away X and Y around each step; when it reaches 0 or more, Y steps inward. Radius 2
  // gives half-widths 2, 1 and 0 for rows 0, 1 and 2 from the centre.
  S32 X = 0, Y = 2 * r, d = -2 * r;
  while (X <= Y) {
    if ((X & 1) == 0) {
      const S32 dx = X / 2, dy = Y / 2;
      _hline(pLayer, x - dx, x + dx, y + dy, rgbColour);
      _hline(pLayer, x - dx, x + dx, y - dy, rgbColour);
      _hline(pLayer, x - dy, x + dy, y + dx, rgbColour);
      _hline(pLayer, x - dy, x + dy, y - dx, rgbColour);
    }
    d += X;
    X += 1;
    d += X;
    if (d >= 0) {
      d -= Y;
      Y -= 1;
      d -= Y;
    }
  }
}

void fillellipseExEle(U32 elementId, S32 x, S32 y, S32 theta, U32 xradius, U32 yradius, U16 rgbColour,
                      LAYER_T layer) {
  if (xradius > (U32)GfxMaxX()) xradius = (U32)GfxMaxX();
  if (yradius > (U32)GfxMaxY()) yradius = (U32)GfxMaxY();
  // A radius of 0 is no ellipse (and would divide by zero below).
  if (xradius == 0 || yradius == 0) return;
  const U32 a = xradius, b = yradius;
  theta %= 360;   // whole turns change nothing
  const float t = ((float)theta * kPi + (float)theta * kPi) / 360.0f;
  const float ct = _cos(t), st = _sin(t);
  const float a2 = (float)(a * a), b2 = (float)(b * b);
  // Each row yy is solved as a quadratic in x, with k1, k2 and k3 as the parts that do not depend
  // on the row. At theta 0 with radii 10 and 5, k2 is 0, and row 3 gives x = -8 and 8. ymax is
  // half the height of the turned shape.
  const float k1 = ct * ct / a2 + st * st / b2;
  const float k2 = ct * st * (1.0f / a2 - 1.0f / b2);
  const float k3 = 1.0f / (float)(a * b);
  const float ymax = _sqrt(b2 * ct * ct + a2 * st * st);
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  U16 *pLayer = LayerGetBuffer(layer);
  S32 minX = GfxMaxX(), maxX = 0, minY = GfxMaxY(), maxY = 0;
  auto span = [&](S32 row, S32 x1, S32 x2) {
    _hline(pLayer, x1, x2, row, rgbColour);
    minX = GfxMin(minX, GfxMin(x1, x2));
    maxX = GfxMax(maxX, GfxMax(x1, x2));
    minY = GfxMin(minY, row);
    maxY = GfxMax(maxY, row);
  };
  // Rounding ymax up can start one row just outside the ellipse. The root's argument is then
  // negative, _sqrt returns 0 and the row shrinks to a point.
  for (float yy = (float)up_dn(ymax); yy >= 0; yy -= 1) {
    const float q = _sqrt(k1 - yy * yy * k3 * k3);
    const float xl = (yy * k2 - q) / k1;
    const float xr = (yy * k2 + q) / k1;
    span(up_dn((float)y + yy), up_dn((float)x + xl), up_dn((float)x + xr));
    // The ellipse is symmetric about its centre, so the opposite row uses the same ends negated
    // and swapped.
    span(up_dn((float)y - yy), up_dn((float)x - xr), up_dn((float)x - xl));
  }
  GfxMark(elementId, minX, minY, maxX, maxY);
}

void gfDrawArcExEle(U32 elementId, S32 xc, S32 yc, U32 radius, float start_angle, float end_angle, U32 ucLineWidth,
                    U16 rgbColour, LAYER_T layer) {
  if (radius > (U32)GfxMaxX()) radius = (U32)GfxMaxX();
  // Rings run inward from radius, so this keeps the innermost one at radius 1 or more.
  if (radius < ucLineWidth) radius = ucLineWidth;
  NormaliseDegrees(&start_angle);
  NormaliseDegrees(&end_angle);
  // Screen rows grow downward, so counter-clockwise angles are mirrored and the two ends change
  // places. An arc from 0 to 90 becomes s = 270 and e = 360; the % 8 below folds 360 back to
  // octant 0.
  const float s = 360 - end_angle;
  const float e = 360 - start_angle;
  const int so = (int)(s / 45) % 8;
  const int eo = (int)(e / 45) % 8;
  int mode[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Modes: 1 draws from the start onward, 2 the whole octant, 3 up to the end, 4 between both
  // ends, 5 all but the gap between them. Mode 5 is for an arc that goes nearly all the way round:
  // 40 to 30 degrees gives s = 330 and e = 320, both in octant 7, with e below s.
  if (so != eo) {
    mode[so] = 1;
    mode[eo] = 3;
    for (int o = (so + 1) % 8; o != eo; o = (o + 1) % 8) mode[o] = 2;
  } else if (e < s) {
    for (int o = 0; o < 8; ++o) mode[o] = 2;
    mode[so] = 5;
  } else {
    mode[so] = 4;
  }
  GFX_RECT_T area = {GfxMaxX(), GfxMaxY(), 0, 0};
  U16 *pLayer = LayerGetBuffer(layer);
  constexpr float DEGRAD = 0.0174532925f;
  // The point's test value against the ring's start and end values.
  auto plot = [&](int octant, S32 px, S32 py, S32 t, S32 ts, S32 te) {
    if (px < 0 || px > GfxMaxX() || py < 0 || py > GfxMaxY()) return;
    bool draw = false;
    switch (mode[octant]) {
      case 1: draw = t >= ts; break;
      case 2: draw = true; break;
      case 3: draw = t <= te; break;
      case 4: draw = ts <= t && t <= te; break;
      case 5: draw = t <= te || t >= ts; break;
      default: break;
    }
    if (!draw) return;
    pLayer[GfxIndex(px, py)] = rgbColour;
    area.Left = GfxMin(area.Left, px);
    area.Top = GfxMin(area.Top, py);
    area.Right = GfxMax(area.Right, px);
    area.Bottom = GfxMax(area.Bottom, py);
  };
  for (U32 i = 0; i < ucLineWidth; ++i) {
    const S32 r = (S32)(radius - i);
    const float rf = (float)r;
    // The ends are worked out anew for each ring, since the same angle falls on different pixels
    // at each radius.
    const S32 xs = rounding((float)xc + rf * (float)std::cos((double)(s * DEGRAD)));
    const S32 xe = rounding((float)xc + rf * (float)std::cos((double)(e * DEGRAD)));
    const S32 ys = rounding((float)yc + rf * (float)std::sin((double)(s * DEGRAD)));
    const S32 ye = rounding((float)yc + rf * (float)std::sin((double)(e * DEGRAD)));
    S32 X = 0, Y = 2 * r, sum = -2 * r;
    while (X <= Y) {
      // Odd X values are plotted too, unlike in fillcircleExEle: dx repeats, but dy may have
      // changed in between.
      const S32 dx = X / 2, dy = Y / 2;
      // Octants are numbered clockwise on the screen from 3 o'clock. The test value is the
      // coordinate offset by dx, negated where it falls as the angle grows, so in each octant a
      // larger t means a larger angle and the modes can use the same comparisons.
      plot(0, xc + dy, yc + dx, yc + dx, ys, ye);
      plot(1, xc + dx, yc + dy, -(xc + dx), -xs, -xe);
      plot(2, xc - dx, yc + dy, -(xc - dx), -xs, -xe);
      plot(3, xc - dy, yc + dx, -(yc + dx), -ys, -ye);
      plot(4, xc - dy, yc - dx, -(yc - dx), -ys, -ye);
      plot(5, xc - dx, yc - dy, xc - dx, xs, xe);
      plot(6, xc + dx, yc - dy, xc + dx, xs, xe);
      plot(7, xc + dy, yc - dx, yc - dx, ys, ye);
      sum += X;
      X += 1;
      sum += X;
      if (sum > 0) {
        sum -= Y;
        Y -= 1;
        sum -= Y;
      }
    }
  }
  DirtyRectAddFromRect(&area);
  ElementUpdateFromRect(elementId, &area);
}
