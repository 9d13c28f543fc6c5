// Float vertices (move, scale, rotate, convexity test) and the anti-aliased
// polygon fill, outline and line. The polygon routines share a span table
// and colour statics: main thread only.
#pragma once

#include "graphics/layers.h"

typedef struct _tagVERTEX {
  float x;
  float y;
} VERTEX_T;

// 16.16 fixed point.
typedef S32 fixed;
constexpr fixed ONE_FIXED = 65536;

// Source and destination may be the same array.
void VertexTranslate(S32 x, S32 y, S32 count, const VERTEX_T *pSource, VERTEX_T *pDestination);
void VertexScale(float scaleX, float scaleY, S32 count, const VERTEX_T *pSource, VERTEX_T *pDestination);
// Rotation about the point (x, y); a positive angle turns clockwise on the
// screen.
void VertexRotateRad(S32 x, S32 y, float angle, S32 count, const VERTEX_T *pSource, VERTEX_T *pDestination);
BOOL VertexIsValidConvexShape(U32 numberOfPoints, VERTEX_T *pVertex);
// Fills the bounding box of the vertices widened by 2.
void VertexFillEle(U32 elementId, S32 vertexCount, VERTEX_T *pVertexArray, U16 rgbColour, U32 opacity,
                   LAYER_T layer);

// Filled convex polygon with a one-pixel anti-aliased fringe.
void PolyFillAAEle(U32 elementId, S32 vertexCount, VERTEX_T *pVertexArray, U16 rgbColour, U32 opacity,
                   LAYER_T layer);
// Anti-aliased closed outline.
void PolyStrokeAAEle(U32 elementId, S32 vertexCount, VERTEX_T *pVertexArray, U16 rgbColour, U32 opacity,
                     LAYER_T layer);
// Anti-aliased line between integer points.
void LineAAEle(U32 elementId, S32 x0, S32 y0, S32 x1, S32 y1, U16 rgbColour, U32 opacity, LAYER_T layer);

// Untracked fill and the rotation in degrees.
inline void PolyFillAA(S32 vertexCount, VERTEX_T *pVertexArray, U16 rgbColour, U32 opacity, LAYER_T layer) {
  PolyFillAAEle(ELEMENTID_INVALID, vertexCount, pVertexArray, rgbColour, opacity, layer);
}
inline void VertexRotateDeg(S32 x, S32 y, float angleDeg, S32 count, const VERTEX_T *pSource,
                            VERTEX_T *pDestination) {
  VertexRotateRad(x, y, angleDeg * 0.017453292f, count, pSource, pDestination);
}
