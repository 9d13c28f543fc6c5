// A reference text renderer made with FreeType directly from the same font
// bytes (FT_New_Memory_Face, FT_Set_Pixel_Sizes, FT_Load_Char with
// FT_LOAD_RENDER, kerning) and the panel's placement rule: glyphs laid out
// with kerning and extra spacing, the line aligned in its box, each glyph's
// coverage blended into copies of the layers.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/fonts.h"
#include "gfx_fixture.h"
#include "graphics/ftf.h"
#include "graphics/ftf_internal.h"

// Copies both layers when constructed, so create it before the engine draws; otherwise the
// engine's own output becomes part of the reference.
struct RefLayers {
  std::vector<U16> l1, l2;
  RefLayers() : l1(Layer1Buffer, Layer1Buffer + LAYER_SIZE_PIXELS), l2(Layer2Buffer, Layer2Buffer + LAYER_SIZE_PIXELS) {}
};

// Code points of a well-formed UTF-8 string.
inline std::vector<unsigned long> RefDecode(const char *s) {
  // The lead byte gives the length, and each following byte adds six bits: C3 A9 gives 3, then (3
  // << 6) | 0x29 = 0xE9. Nothing is validated, so a cut sequence would be read past the
  // terminator.
  std::vector<unsigned long> out;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  while (*p) {
    unsigned long cp;
    int n;
    if (*p < 0x80) {
      cp = *p;
      n = 1;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      n = 2;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      n = 3;
    } else {
      cp = *p & 0x07;
      n = 4;
    }
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    p += n;
    out.push_back(cp);
  }
  return out;
}

// Owns the FreeType library and one face per font. The array order is what FontIndex selects, so
// it must match the engine's font table. The faces read the embedded bytes in place.
class RefFonts {
 public:
  RefFonts() {
    EXPECT_EQ(FT_Init_FreeType(&lib_), 0);
    const U8 *data[3] = {TTFONT_ARIAL, TTFONT_COURIER, TTFONT_COURBDNUM};
    const U32 size[3] = {TTFONT_ARIAL_SIZE, TTFONT_COURIER_SIZE, TTFONT_COURBDNUM_SIZE};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FT_New_Memory_Face(lib_, data[i], (FT_Long)size[i], 0, &face_[i]), 0);
  }
  ~RefFonts() {
    // Faces go before the library, because FT_Done_FreeType also destroys the faces still open.
    for (FT_Face f : face_) FT_Done_Face(f);
    FT_Done_FreeType(lib_);
  }
  FT_Face Face(U32 i) { return face_[i]; }

  // Draws like the font engine; returns the glyph count and the union of the
  // glyph boxes.
  int Draw(RefLayers &ref, const FTF_TEXTBOX_T &box, const char *text, U32 opacity, GFX_RECT_T *pChanged = nullptr,
           size_t maxGlyphs = 200) {
    FT_Face face = face_[box.FontIndex];
    // Width 0 means "same as the height". The size is set on each call because the faces are
    // shared between draws.
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, box.FontHeight), 0);
    struct G {
      int x;
      int left, top, w, h, pitch;
      std::vector<U8> cov;
    };
    std::vector<G> glyphs;
    int pen = 0;
    FT_UInt prev = 0;
    for (unsigned long cp : RefDecode(text)) {
      if (glyphs.size() == maxGlyphs) break;
      const FT_UInt gi = FT_Get_Char_Index(face, cp);
      // prev is 0 for the first glyph and after a character the font lacks; then neither kerning
      // nor extra spacing is added.
      if (prev != 0) {
        if (FT_HAS_KERNING(face) && gi != 0) {
          FT_Vector k;
          FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k);
          pen += (int)(k.x >> 6);
        }
        pen += box.CharSpacingAdjust;
      }
      EXPECT_EQ(FT_Load_Char(face, cp, FT_LOAD_RENDER), 0);
      // The next FT_Load_Char overwrites this slot, so the coverage is copied out, packed without
      // the row padding that pitch may include.
      const FT_GlyphSlot s = face->glyph;
      G g{pen, s->bitmap_left, s->bitmap_top, (int)s->bitmap.width, (int)s->bitmap.rows, s->bitmap.pitch, {}};
      for (int r = 0; r < g.h; ++r)
        for (int c = 0; c < g.w; ++c) g.cov.push_back(s->bitmap.buffer[r * g.pitch + c]);
      glyphs.push_back(g);
      // Advances are in 1/64 pixel and round to nearest: 608 (9.5 pixels) gives 10, 607 gives 9.
      pen += (int)((s->advance.x + 32) >> 6);
      prev = gi;
    }
    // The sum of advances, not the inked width; alignment works on this value.
    const int width = pen;
    const FTF_RECT_T &b = box.Rect;
    int offset = b.Left;
    // For a box from 10 to 110 and a width of 31, the line starts at 10 + 50 - 15 = 45.
    if (box.TextHorizontalAlignment == HORIZONTAL_ALIGNMENT_CENTRE) offset = b.Left + (b.Right - b.Left) / 2 - width / 2;
    if (box.TextHorizontalAlignment == HORIZONTAL_ALIGNMENT_RIGHT) offset = b.Right - width;
    const int asc = (int)(face->size->metrics.ascender >> 6);
    const int desc = (int)(-face->size->metrics.descender >> 6);
    int baseline = b.Bottom - desc;
    if (box.TextVerticalAlignment == VERTICAL_ALIGNMENT_TOP) baseline = b.Top + asc;
    // Only the ascent is centred, the descent is ignored: box 0 to 40 with ascent 20 puts the
    // baseline at 40 - 10 = 30.
    if (box.TextVerticalAlignment == VERTICAL_ALIGNMENT_CENTRE) baseline = b.Bottom - ((b.Bottom - b.Top - asc) >> 1);
    // Starts inside out so that the first glyph sets the edges; with no glyphs it stays that way.
    // The union is not clipped to the box or the screen.
    GFX_RECT_T changed = {gScreenWidth, gScreenHeight, 0, 0};
    std::vector<U16> &dst = box.Layer == LAYER1 ? ref.l1 : ref.l2;
    // Opacity as a 16-bit fraction: 50 gives 32768, which turns coverage 200 into 100. From 100 up
    // the coverage is used unscaled.
    const U32 f = opacity * 65536u / 100u;
    for (const G &g : glyphs) {
      const int left = offset + g.x + g.left, top = baseline - g.top;
      changed.Left = std::min(changed.Left, left);
      changed.Top = std::min(changed.Top, top);
      changed.Right = std::max(changed.Right, left + g.w - 1);
      changed.Bottom = std::max(changed.Bottom, top + g.h - 1);
      for (int r = 0; r < g.h; ++r)
        for (int c = 0; c < g.w; ++c) {
          const int x = left + c, y = top + r;
          // Rows run to twice the screen height, the same range LayerDiff compares.
          if (x < 0 || y < 0 || x >= gScreenWidth || y >= 2 * gScreenHeight) continue;
          // The right and bottom edges belong to the box.
          if (x < b.Left || x > b.Right || y < b.Top || y > b.Bottom) continue;
          const U32 cov = g.cov[(size_t)(r * g.w + c)];
          const U32 a = opacity >= 100 ? cov : ((cov * f) >> 16) & 0xFF;
          if (a == 0) continue;
          const size_t i = (size_t)y * (size_t)gScreenWidth + (size_t)x;
          if (a == 255) {
            dst[i] = box.TextColour;
            continue;
          }
          U16 d = dst[i];
          // 0xFFFF on the upper layer counts as see-through, so a glyph edge there blends with the
          // layer 1 pixel below, though the result is stored in layer 2.
          if (box.Layer != LAYER1 && d == 0xFFFF) d = ref.l1[i];
          dst[i] = ALPHABLEND_COMPONENTS(RGB_GET_RED(box.TextColour), RGB_GET_GREEN(box.TextColour),
                                         RGB_GET_BLUE(box.TextColour), d, a);
        }
    }
    if (pChanged != nullptr) *pChanged = changed;
    return (int)glyphs.size();
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_[3] = {};
};

// Pixels of the layers that differ from the reference (at most a few listed).
inline std::string LayerDiff(const RefLayers &ref) {
  // An empty result means both layers match.
  std::string out;
  int n = 0;
  for (S32 y = 0; y < 2 * gScreenHeight; ++y)
    for (S32 x = 0; x < gScreenWidth; ++x) {
      const size_t i = (size_t)y * (size_t)gScreenWidth + (size_t)x;
      for (int l = 0; l < 2; ++l) {
        const U16 got = l == 0 ? Layer1Buffer[i] : Layer2Buffer[i];
        const U16 want = l == 0 ? ref.l1[i] : ref.l2[i];
        // n++ runs only on a mismatch, so n counts them all while the first eight are listed. A
        // position wrong in both layers counts twice.
        if (got != want && n++ < 8)
          out += "layer " + std::to_string(l + 1) + " (" + std::to_string(x) + "," + std::to_string(y) +
                 "): " + std::to_string(got) + " want " + std::to_string(want) + "\n";
      }
    }
  if (n > 8) out += std::to_string(n) + " pixels differ\n";
  return out;
}

// Takes edges, not sizes: 10 to 20 spans 11 pixels under the inclusive clip in Draw.
inline FTF_TEXTBOX_T TextBox(int l, int t, int r, int b, U32 font, U32 height, LAYER_T layer, U16 colour,
                             FTF_HORIZONTAL_ALIGNMENT_T h = HORIZONTAL_ALIGNMENT_LEFT,
                             FTF_VERTICAL_ALIGNMENT_T v = VERTICAL_ALIGNMENT_TOP, int spacing = 0) {
  FTF_TEXTBOX_T box;
  box.Rect = FTF_RECT_T{l, t, r, b};
  box.FontIndex = font;
  box.FontHeight = height;
  box.Layer = layer;
  box.TextColour = colour;
  box.TextHorizontalAlignment = h;
  box.TextVerticalAlignment = v;
  box.CharSpacingAdjust = spacing;
  return box;
}

class FontTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // The count of 3 matches the three faces in RefFonts; a test does not run if the engine fails
    // to start.
    ASSERT_EQ(FTFInit(gpaFreetypeFontData, 3), 0);
  }
  RefFonts ref_;
};
