// The font engine over FreeType with its cache manager: faces opened from
// memory, a character-map cache and a cache of small rendered bitmaps.
#include "graphics/ftf.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cstdint>

#include "graphics/ftf_internal.h"
#include "graphics/gfx_internal.h"

namespace {

// One laid-out glyph.
typedef struct {
  FT_UInt Index;   // glyph index
  int XPos;        // pen position from the start of the line
  FTC_SBit SBit;   // cached bitmap
  FTC_Node Node;   // cache reference, released after drawing
} GLYPH_INFO_T;

constexpr FT_ULong CACHE_BUDGET_BYTES = 0x100000;
constexpr FT_UInt CACHE_MAX_SIZES = 64;

// Only the pointer is kept and a row is read when its face is first needed, so the table and the
// font bytes must outlive the engine's use of them.
const FTF_FONT_DATA_T *m_paFontData = nullptr;
unsigned m_numFonts = 0;
FT_Library m_library = nullptr;
FTC_Manager m_manager = nullptr;
FTC_CMapCache m_cmapCache = nullptr;
FTC_SBitCache m_sbitCache = nullptr;
bool m_initialised = false;

// Face n of the table is known to the caches by the identifier n + 1 (an
// identifier of 0 would be a null pointer).
FTC_FaceID FaceId(U32 index) { return reinterpret_cast<FTC_FaceID>(static_cast<uintptr_t>(index) + 1u); }

// Called by the cache manager when it needs a face that is not open. Identifier 0 would wrap to
// the largest value here and fail the range check.
FT_Error FTCFaceRequester(FTC_FaceID face_id, FT_Library library, FT_Pointer req_data, FT_Face *aface) {
  (void)req_data;
  const uintptr_t n = reinterpret_cast<uintptr_t>(face_id) - 1u;
  if (m_paFontData == nullptr || n >= m_numFonts) return FT_Err_Invalid_Argument;
  const FTF_FONT_DATA_T &row = m_paFontData[n];
  if (row.pFontData == nullptr || row.pFontDataLength == nullptr) return FT_Err_Invalid_Argument;
  return FT_New_Memory_Face(library, row.pFontData, (FT_Long)*row.pFontDataLength, 0, aface);
}

void Shutdown(void) {
  m_initialised = false;
  // The manager goes before the library it was built on and destroys both caches with it, so their
  // pointers are only cleared.
  if (m_manager != nullptr) FTC_Manager_Done(m_manager);
  m_manager = nullptr;
  m_cmapCache = nullptr;
  m_sbitCache = nullptr;
  if (m_library != nullptr) FT_Done_FreeType(m_library);
  m_library = nullptr;
}

// The UTF-8 decoder's own position in the string in progress.
const unsigned char *m_utf8Pos = nullptr;
bool m_utf8InProgress = false;

// Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms, and
// leads above 0xF4 lie beyond U+10FFFF.
bool CanStartSequence(unsigned char b) { return b < 0x80 || (b >= 0xC2 && b <= 0xF4); }

struct ChangedArea {
  S32 Left, Top, Right, Bottom;
};

void BlitSBitmap(const FTC_SBitRec *pSBit, S32 penX, S32 baseline, const FTF_TEXTBOX_T *pBox, U32 opacity,
                 ChangedArea *pArea) {
  const S32 left = penX + pSBit->left;
  const S32 top = baseline - pSBit->top;
  const S32 right = left + (S32)pSBit->width - 1;
  const S32 bottom = top + (S32)pSBit->height - 1;
  pArea->Left = GfxMin(pArea->Left, left);
  pArea->Top = GfxMin(pArea->Top, top);
  pArea->Right = GfxMax(pArea->Right, right);
  pArea->Bottom = GfxMax(pArea->Bottom, bottom);
  if (pSBit->buffer == nullptr) return;

  U16 *pLayer = LayerGetBuffer(pBox->Layer);
  const bool front = pLayer != Layer1Buffer;
  const U16 colour = pBox->TextColour;
  const U32 red = RGB_GET_RED(colour), green = RGB_GET_GREEN(colour), blue = RGB_GET_BLUE(colour);
  // A 16-bit fraction scales coverage without a division per pixel: opacity 60 gives 39321, and
  // full coverage 255 becomes 255 * 39321 >> 16 = 152. From 100 up, coverage is used unscaled.
  const U32 f = opacity >= 100 ? 0 : opacity * 65536u / 100u;
  for (S32 row = 0; row < (S32)pSBit->height; ++row) {
    const S32 y = top + row;
    // Rows run downwards, so the first one below the screen or box ends the glyph, while rows
    // above are only skipped; columns work the same way.
    if (y > GfxMaxY() || y > pBox->Rect.Bottom) break;
    if (y < 0 || y < pBox->Rect.Top) continue;
    const U8 *pCov = pSBit->buffer + (ptrdiff_t)row * pSBit->pitch;
    const size_t rowIndex = GfxIndex(0, y);
    for (S32 col = 0; col < (S32)pSBit->width; ++col) {
      const S32 x = left + col;
      if (x > right || x > GfxMaxX() || x > pBox->Rect.Right) break;
      if (x < 0 || x < pBox->Rect.Left) continue;
      const U32 c = pCov[col];
      const U32 alpha = opacity >= 100 ? c : (U32)(U8)((c * f) >> 16);
      if (alpha == 0) continue;
      const size_t idx = rowIndex + (size_t)x;
      if (alpha == 255) {
        pLayer[idx] = colour;
        continue;
      }
      U16 dst = pLayer[idx];
      // 0xFFFF in a front layer means transparent, so the edge blends with the layer 1 pixel seen
      // through it; blending with the key itself would leave a pale fringe.
      if (front && dst == 0xFFFF) dst = Layer1Buffer[idx];
      pLayer[idx] = ALPHABLEND_COMPONENTS(red, green, blue, dst, alpha);
    }
  }
}

}  // namespace

// Decodes one character and advances the caller's pointer. Returns 0 for a character, or for the
// end with codepoint 0 and a null pointer; 1 for a malformed sequence, with '?' and the pointer
// moved past it; 2 when the pointer is not where the last call left it. That position is static,
// so finish a string, or reset with a null first argument, before starting another.
S32 iUTF8toCodepoint(const unsigned char **pucUTF8String, unsigned long *pulCodepoint) {
  if (pucUTF8String == nullptr) {
    m_utf8Pos = nullptr;
    m_utf8InProgress = false;
    if (pulCodepoint != nullptr) *pulCodepoint = 0;
    return 0;
  }
  unsigned long dummy = 0;
  if (pulCodepoint == nullptr) pulCodepoint = &dummy;
  if (m_utf8InProgress && *pucUTF8String != m_utf8Pos) {
    m_utf8Pos = nullptr;
    m_utf8InProgress = false;
    *pulCodepoint = 0;
    *pucUTF8String = nullptr;
    return 2;
  }
  const unsigned char *p = *pucUTF8String;
  if (p == nullptr || *p == 0) {
    // The end of the string.
    *pulCodepoint = 0;
    *pucUTF8String = nullptr;
    m_utf8Pos = nullptr;
    m_utf8InProgress = false;
    return 0;
  }
  const unsigned char lead = p[0];
  unsigned len = 0;
  unsigned long cp = 0;
  if (lead < 0x80) {
    len = 1;
    cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    cp = lead & 0x07u;
  }
  unsigned consumed = 0;
  bool ok = len != 0;
  if (!ok) consumed = 1;
  for (unsigned k = 1; ok && k < len; ++k) {
    const unsigned char b = p[k];
    if (b == 0) {
      // The string ends inside the sequence: the terminating NUL stays.
      ok = false;
      consumed = k;
    } else if (b < 0x80 || b > 0xBF) {
      ok = false;
      consumed = k + 1;
    } else {
      // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 130 and then 8364,
      // which is U+20AC.
      cp = (cp << 6) | (b & 0x3Fu);
    }
  }
  if (ok) {
    *pulCodepoint = cp;
    *pucUTF8String = p + len;
    m_utf8Pos = p + len;
    m_utf8InProgress = true;
    return 0;
  }
  // Stray continuation bytes are skipped here, so a run of them gives a single '?'.
  const unsigned char *q = p + consumed;
  while (*q != 0 && !CanStartSequence(*q)) ++q;
  *pulCodepoint = '?';
  *pucUTF8String = q;
  m_utf8Pos = q;
  m_utf8InProgress = true;
  return 1;
}

// Can be called again, as it first tears down the old state. Returns 0 or the FreeType error;
// after a failure m_initialised stays false, so drawing does nothing. Faces are opened on first
// use, so bad font data does not show up here.
S32 FTFInit(const FTF_FONT_DATA_T *paFontData, unsigned NumFonts) {
  Shutdown();
  m_paFontData = paFontData;
  m_numFonts = NumFonts;
  FT_Error err = FT_Init_FreeType(&m_library);
  if (err != 0) {
    m_library = nullptr;
    return (S32)err;
  }
  // Every face stays open and the sizes in use stay set up: the only limit
  // is the byte budget of the cached bitmaps.
  const FT_UInt maxFaces = NumFonts > 0 ? (FT_UInt)NumFonts : 1u;
  err = FTC_Manager_New(m_library, maxFaces, CACHE_MAX_SIZES, CACHE_BUDGET_BYTES, FTCFaceRequester, nullptr,
                        &m_manager);
  if (err != 0) {
    m_manager = nullptr;
    return (S32)err;
  }
  err = FTC_CMapCache_New(m_manager, &m_cmapCache);
  if (err != 0) return (S32)err;
  err = FTC_SBitCache_New(m_manager, &m_sbitCache);
  if (err != 0) return (S32)err;
  m_initialised = true;
  return 0;
}

void FTFDoneForTest(void) {
  Shutdown();
  m_paFontData = nullptr;
  m_numFonts = 0;
}

// Lays the line out first and draws second, because centre and right alignment need the full
// width. Returns the number of glyphs laid out, or 0 when nothing can be drawn.
S32 FTFBlitTextBoxExEle(U32 elementId, const FTF_TEXTBOX_T *pTextBox, const char *pText, U32 opacity) {
  if (opacity == 0 || pTextBox == nullptr || pText == nullptr) return 0;
  if (!m_initialised || pTextBox->FontIndex >= m_numFonts) return 0;

  FTC_ScalerRec scaler;
  scaler.face_id = FaceId(pTextBox->FontIndex);
  scaler.width = 0;
  scaler.height = pTextBox->FontHeight;
  scaler.pixel = 1;
  scaler.x_res = 0;
  scaler.y_res = 0;
  FT_Size size = nullptr;
  if (FTC_Manager_LookupSize(m_manager, &scaler, &size) != 0 || size == nullptr) return 0;
  const FT_Face face = size->face;
  const bool useKerning = (face->face_flags & FT_FACE_FLAG_KERNING) != 0;

  GLYPH_INFO_T glyphs[FTF_MAX_GLYPHS];
  int count = 0;
  int pen = 0;
  FT_UInt previous = 0;
  iUTF8toCodepoint(nullptr, nullptr);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(pText);
  while (p != nullptr && count < FTF_MAX_GLYPHS) {
    unsigned long cp = 0;
    // A malformed sequence ends the text here, so the decoder's '?' is not drawn.
    if (iUTF8toCodepoint(&p, &cp) != 0 || cp == 0) break;
    GLYPH_INFO_T &g = glyphs[count];
    g.Index = FTC_CMapCache_Lookup(m_cmapCache, scaler.face_id, 0, (FT_UInt32)cp);
    // previous is 0 before the first glyph, so neither kerning nor spacing shifts the start of the
    // line.
    if (previous != 0) {
      if (useKerning && g.Index != 0) {
        FT_Vector delta;
        if (FT_Get_Kerning(face, previous, g.Index, FT_KERNING_DEFAULT, &delta) == 0) pen += (int)(delta.x >> 6);
      }
      pen += pTextBox->CharSpacingAdjust;
    }
    g.XPos = pen;
    g.SBit = nullptr;
    g.Node = nullptr;
    // Asking for the node pins the bitmap in the cache; otherwise a later look-up in this loop
    // could evict it before it is drawn.
    if (FTC_SBitCache_LookupScaler(m_sbitCache, &scaler, FT_LOAD_RENDER, g.Index, &g.SBit, &g.Node) == 0 &&
        g.SBit != nullptr) {
      pen += g.SBit->xadvance;
      previous = g.Index;
      ++count;
    } else if (g.Node != nullptr) {
      FTC_Node_Unref(g.Node, m_manager);
    }
  }
  // The loop may stop mid-string, and a position left behind would make the next string's first
  // call return 2.
  iUTF8toCodepoint(nullptr, nullptr);
  const int width = pen;

  const FTF_RECT_T &box = pTextBox->Rect;
  int offset;
  switch (pTextBox->TextHorizontalAlignment) {
    case HORIZONTAL_ALIGNMENT_CENTRE: offset = box.Left + (box.Right - box.Left) / 2 - width / 2; break;
    case HORIZONTAL_ALIGNMENT_RIGHT: offset = box.Right - width; break;
    default: offset = box.Left; break;
  }
  const int asc = (int)(size->metrics.ascender >> 6);
  // FreeType's descender is negative below the baseline and in 1/64 pixel, so -320 gives a depth
  // of 5.
  const int desc = (int)(-size->metrics.descender >> 6);
  int baseline;
  switch (pTextBox->TextVerticalAlignment) {
    case VERTICAL_ALIGNMENT_TOP: baseline = box.Top + asc; break;
    // Centres the ascent alone, with descenders hanging below: top 0, bottom 40 and ascent 20 put
    // the baseline at 30.
    case VERTICAL_ALIGNMENT_CENTRE: baseline = box.Bottom - ((box.Bottom - box.Top - asc) >> 1); break;
    default: baseline = box.Bottom - desc; break;
  }

  ChangedArea area = {gScreenWidth, gScreenHeight, 0, 0};
  for (int i = 0; i < count; ++i) {
    BlitSBitmap(glyphs[i].SBit, offset + glyphs[i].XPos, baseline, pTextBox, opacity, &area);
    if (glyphs[i].Node != nullptr) FTC_Node_Unref(glyphs[i].Node, m_manager);
  }
  if (count > 0) {
    const GFX_RECT_T r = {area.Left, area.Top, area.Right, area.Bottom};
    DirtyRectAddFromRect(&r);
    ElementUpdateFromRect(elementId, &r);
  }
  return count;
}
