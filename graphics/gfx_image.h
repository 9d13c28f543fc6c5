// Images: BITMAPA records of RGB565 pixels and their blitters. 0xFFFF in an
// image is the transparent colour.
#pragma once

#include <cstddef>

#include "graphics/layers.h"

// ALPHA_INVARIANT skips source pixels of 0xFFFF, ALPHA_OVERWRITE draws them.
typedef enum : int {
  ALPHA_INVARIANT = 0,
  ALPHA_OVERWRITE = 1,
} ALPHACONTROL_T;

// The image record: nb_layer (0 for every drawable image), three zero bytes,
// width, height, then width x height pixels row by row from the top. BITMAPA
// is the head that every record starts with; each image has a record type of
// its own, BITMAPA_IMAGE<width, height>, whose pixels follow the head. A
// record converts to a pointer to its head, which is what the blitters and the
// screens pass around.
typedef struct _tagBITMAPA {
  U8 nb_layer;
  U8 reserved[3];
  U32 x;   // width in pixels
  U32 y;   // height in pixels
} BITMAPA;

template <U32 W, U32 H>
struct BITMAPA_IMAGE : BITMAPA {
  U16 bitmap[W * H];
};

// The pixels of a record start right after its head.
constexpr size_t BITMAPA_PIXELS_OFFSET = 12;
static_assert(sizeof(BITMAPA) == BITMAPA_PIXELS_OFFSET, "image record head");
static_assert(sizeof(BITMAPA_IMAGE<3, 1>) == 20, "image records are rounded up to 4 bytes");
static_assert(sizeof(BITMAPA_IMAGE<64, 38>) == BITMAPA_PIXELS_OFFSET + 64 * 38 * 2, "pixels follow the head");

// Whole image with its top-left corner at (destLeftX, destTopY).
void outimageExEle(U32 elementId, S32 destLeftX, S32 destTopY, const void *pSrcBitmap, U32 opacity,
                   ALPHACONTROL_T alphaControl, LAYER_T layer);
// The source rectangle (srcLeftX, srcTopY)..(srcRightX, srcBottomY) of an
// image, inclusive.
void outimageareaEle(U32 elementId, S32 destLeftX, S32 destTopY, const void *pSrcBitmap, S32 srcLeftX, S32 srcTopY,
                     S32 srcRightX, S32 srcBottomY, U32 opacity, ALPHACONTROL_T alphaControl, LAYER_T layer);
// Image turned by AngleDeg about its point pBitmapOrigin, which lands on
// pLayerOrigin; the covered box is written to pLayerRect when not null.
void outimagerotateExEle(U32 elementId, const GFX_POINT_T *pBitmapOrigin, const void *pBitmap, S32 AngleDeg,
                         const GFX_POINT_T *pLayerOrigin, GFX_RECT_T *pLayerRect, ALPHACONTROL_T alphaControl,
                         const LAYER_T layer);

// Untracked form.
inline void outimageEx(S32 destLeftX, S32 destTopY, const void *pSrcBitmap, U32 opacity,
                       ALPHACONTROL_T alphaControl, LAYER_T layer) {
  outimageExEle(ELEMENTID_INVALID, destLeftX, destTopY, pSrcBitmap, opacity, alphaControl, layer);
}
