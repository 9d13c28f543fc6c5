// Image blitters: whole image, part of an image, turned image.
#include "graphics/gfx_image.h"

#include <cmath>
#include <cstring>

#include "graphics/gfx_internal.h"

namespace {

// pPixels points into the caller's image record and owns nothing, so the view is valid only as
// long as that record.
struct ImageView {
  U32 width;
  U32 height;
  const U16 *pPixels;
};

// The head of an image record; false for no image, an image that is not
// drawable (nb_layer not 0) or one without pixels.
bool ReadImage(const void *pBitmap, ImageView *pView) {
  if (pBitmap == nullptr) return false;
  BITMAPA head;
  // Copied out, so the head can be read whatever the alignment of pBitmap.
  std::memcpy(&head, pBitmap, sizeof head);
  if (head.nb_layer != 0 || head.x == 0 || head.y == 0) return false;
  // With sides of at most 32767, the last row and column fit S32 and the pixel count stays below
  // 2^30.
  if (head.x > 0x7FFFu || head.y > 0x7FFFu) return false;
  pView->width = head.x;
  pView->height = head.y;
  pView->pPixels = reinterpret_cast<const U16 *>(static_cast<const U8 *>(pBitmap) + BITMAPA_PIXELS_OFFSET);
  return true;
}

S64 Clamp64(S64 v, S64 lo, S64 hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void outimageExEle(U32 elementId, S32 destLeftX, S32 destTopY, const void *pSrcBitmap, U32 opacity,
                   ALPHACONTROL_T alphaControl, LAYER_T layer) {
  ImageView img;
  if (!ReadImage(pSrcBitmap, &img)) return;
  // The source corners are inclusive, hence the - 1.
  outimageareaEle(elementId, destLeftX, destTopY, pSrcBitmap, 0, 0, (S32)img.width - 1, (S32)img.height - 1, opacity,
                  alphaControl, layer);
}

void outimageareaEle(U32 elementId, S32 destLeftX, S32 destTopY, const void *pSrcBitmap, S32 srcLeftX, S32 srcTopY,
                     S32 srcRightX, S32 srcBottomY, U32 opacity, ALPHACONTROL_T alphaControl, LAYER_T layer) {
  ImageView img;
  if (!ReadImage(pSrcBitmap, &img)) return;
  const S32 lastCol = (S32)img.width - 1, lastRow = (S32)img.height - 1;
  srcLeftX = GfxClamp(srcLeftX, 0, lastCol);
  srcRightX = GfxClamp(srcRightX, 0, lastCol);
  srcTopY = GfxClamp(srcTopY, 0, lastRow);
  srcBottomY = GfxClamp(srcBottomY, 0, lastRow);
  // Columns cut off at the left are skipped in the source too: destLeftX = -10 with srcLeftX = 5
  // starts at source column 15 and screen column 0. The top works the same way.
  if (destLeftX < 0) {
    srcLeftX = (S32)Clamp64((S64)srcLeftX - destLeftX, 0, lastCol);
    destLeftX = 0;
  }
  if (destTopY < 0) {
    srcTopY = (S32)Clamp64((S64)srcTopY - destTopY, 0, lastRow);
    destTopY = 0;
  }
  // Must follow the shift above, so that the far edge stays put: source columns 5 to 40 drawn at
  // -10 end at column 25, as do columns 15 to 40 drawn at 0.
  const S32 right = (S32)Clamp64((S64)destLeftX + (srcRightX - srcLeftX), 0, GfxMaxX());
  const S32 bottom = (S32)Clamp64((S64)destTopY + (srcBottomY - srcTopY), 0, GfxMaxY());
  GfxMark(elementId, destLeftX, destTopY, right, bottom);
  if (opacity == 0 || destLeftX > GfxMaxX() || destTopY > GfxMaxY()) return;

  U16 *pLayer = LayerGetBuffer(layer);
  const bool front = pLayer != Layer1Buffer;
  const bool invariant = alphaControl == ALPHA_INVARIANT;
  const U32 alpha = (U32)(U8)OPACITY_TO_ALPHA(opacity);
  const S32 n = right - destLeftX + 1;
  if (n <= 0) return;   // an empty source area (or one moved past its end)
  for (S32 j = destTopY; j <= bottom; ++j) {
    const U16 *pSrc = img.pPixels + (size_t)(srcTopY + (j - destTopY)) * img.width + (size_t)srcLeftX;
    U16 *pDst = pLayer + GfxIndex(destLeftX, j);
    const U16 *pBack = Layer1Buffer + GfxIndex(destLeftX, j);
    if (opacity >= 100) {
      if (invariant) {
        for (S32 k = 0; k < n; ++k)
          if (pSrc[k] != 0xFFFF) pDst[k] = pSrc[k];
      } else {
        // The plain copy also carries 0xFFFF pixels over, so they replace what the layer held;
        // with ALPHA_INVARIANT they are skipped.
        std::memcpy(pDst, pSrc, (size_t)n * sizeof(U16));
      }
    } else if (!front) {
      for (S32 k = 0; k < n; ++k) {
        if (invariant && pSrc[k] == 0xFFFF) continue;
        pDst[k] = ALPHABLEND_PIXEL(pSrc[k], pDst[k], alpha);
      }
    } else {
      for (S32 k = 0; k < n; ++k) {
        const U16 s = pSrc[k];
        if (s == 0xFFFF) {
          // Stored unblended, because a mix with another colour would no longer be the transparent
          // value.
          if (!invariant) pDst[k] = 0xFFFF;
          continue;
        }
        U16 d = pDst[k];
        // A transparent target shows the back layer, so the blend takes its colour from the same
        // position in Layer1Buffer.
        if (d == 0xFFFF) d = pBack[k];
        pDst[k] = ALPHABLEND_PIXEL(s, d, alpha);
      }
    }
  }
}

void outimagerotateExEle(U32 elementId, const GFX_POINT_T *pBitmapOrigin, const void *pBitmap, S32 AngleDeg,
                         const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect, ALPHACONTROL_T alphaControl,
                         const LAYER_T layer) {
  ImageView img;
  if (!ReadImage(pBitmap, &img) || pBitmapOrigin == nullptr || pLayerOrigin == nullptr) return;
  AngleDeg %= 360;
  // % keeps the sign in C++, so -90 is brought to 270 here.
  if (AngleDeg < 0) AngleDeg += 360;
  const float angle = (float)AngleDeg * 0.017453292f;
  // Sine and cosine are held in 16.16 fixed point, where 65536 is 1. The corners are turned
  // forward to find the box that the turned image can cover.
  const S32 c = (S32)(std::cos((double)angle) * 65536.0);
  const S32 s = (S32)(std::sin((double)angle) * 65536.0);
  const S64 bx = pBitmapOrigin->X, by = pBitmapOrigin->Y;
  const S64 lx = pLayerOrigin->X, ly = pLayerOrigin->Y;
  const S64 cornerX[4] = {0, (S64)img.width - 1, (S64)img.width - 1, 0};
  const S64 cornerY[4] = {0, 0, (S64)img.height - 1, (S64)img.height - 1};
  S64 minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const S64 dx = cornerX[i] - bx, dy = cornerY[i] - by;
    const S64 mx = (lx << 16) + dx * c - dy * s;
    const S64 my = (ly << 16) + dy * c + dx * s;
    if (i == 0 || mx < minX) minX = mx;
    if (i == 0 || mx > maxX) maxX = mx;
    if (i == 0 || my < minY) minY = my;
    if (i == 0 || my > maxY) maxY = my;
  }
  auto toPixel = [](S64 v) { return (S32)Clamp64(v >> 16, -0x3FFFFFFF, 0x3FFFFFFF); };
  GFX_RECT_T box;
  box.Left = GfxMax(toPixel(minX), 0);
  box.Top = GfxMax(toPixel(minY), 0);
  box.Right = GfxMin(toPixel(maxX), GfxMaxX());
  box.Bottom = GfxMin(toPixel(maxY), GfxMaxY());
  U16 *pLayer = LayerGetBuffer(layer);
  const bool invariant = alphaControl == ALPHA_INVARIANT;
  for (S32 r = box.Bottom; r >= box.Top; --r) {
    // Each box pixel is mapped back to its source pixel, the reverse of the corner turn, so the
    // result has no holes. At 90 degrees the pixel one row below the layer origin reads about one
    // column right of the bitmap origin, so positive angles turn clockwise.
    S64 sx = (bx << 16) + ((S64)box.Left - lx) * c + ((S64)r - ly) * s;
    S64 sy = (by << 16) - ((S64)box.Left - lx) * s + ((S64)r - ly) * c;
    U16 *pDst = pLayer + GfxIndex(0, r);
    // One column to the right changes the source position by c and -s, which saves multiplying for
    // each pixel.
    for (S32 x = box.Left; x <= box.Right; ++x, sx += c, sy -= s) {
      const S64 ix = sx >> 16, iy = sy >> 16;
      // The box is larger than a slanted image, so its corners fall outside the source and leave
      // the layer as it was. The shift rounds down, so a position of -0.5 becomes -1 and is
      // rejected.
      if (ix < 0 || iy < 0 || ix >= (S64)img.width || iy >= (S64)img.height) continue;
      const U16 px = img.pPixels[(size_t)iy * img.width + (size_t)ix];
      if (invariant && px == 0xFFFF) continue;
      pDst[x] = px;
    }
  }
  DirtyRectAddFromRect(&box);
  ElementUpdateFromRect(elementId, &box);
  // Hands back the box after clipping to the screen. The early return at the top leaves
  // *pLayerRect untouched.
  if (pLayerRect != nullptr) *pLayerRect = box;
}
