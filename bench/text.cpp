// Text drawing with a warm glyph cache, in strings per second at sizes 11, 25
// and 65, beside only blending the same glyph bitmaps (rendered once with
// FreeType) into the same layer in the same iteration. The counters hold both
// rates and their ratio ("ratio": what layout, cache look-ups and clipping
// cost on top of the blending itself).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstring>
#include <vector>

#include "assets/fonts.h"
#include "graphics/ftf.h"
#include "graphics/layers.h"
#include "graphics/text.h"

namespace {

const char kText[] = "Engine 1500 rpm";

struct Glyph {
  int left, top, w, h;
  std::vector<U8> cov;
};

// The string's glyph bitmaps placed at a baseline, rendered with FreeType.
std::vector<Glyph> RenderGlyphs(U32 size, int x, int y) {
  FT_Library lib;
  FT_Face face;
  FT_Init_FreeType(&lib);
  FT_New_Memory_Face(lib, TTFONT_ARIAL, (FT_Long)TTFONT_ARIAL_SIZE, 0, &face);
  FT_Set_Pixel_Sizes(face, 0, size);
  const int baseline = y + (int)(face->size->metrics.ascender >> 6);
  std::vector<Glyph> out;
  int pen = x;
  for (const char *p = kText; *p; ++p) {
    FT_Load_Char(face, (FT_ULong)(unsigned char)*p, FT_LOAD_RENDER);
    const FT_GlyphSlot s = face->glyph;
    Glyph g{pen + s->bitmap_left, baseline - s->bitmap_top, (int)s->bitmap.width, (int)s->bitmap.rows, {}};
    for (int r = 0; r < g.h; ++r)
      for (int c = 0; c < g.w; ++c) g.cov.push_back(s->bitmap.buffer[r * s->bitmap.pitch + c]);
    out.push_back(std::move(g));
    pen += (int)((s->advance.x + 32) >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

// Blends the coverage in a colour, as the font engine does, clipped to the
// screen once per glyph and walked with pointers.
void BlendGlyphs(const std::vector<Glyph> &glyphs, U16 colour, U16 *pLayer) {
  const U32 r = RGB_GET_RED(colour), g = RGB_GET_GREEN(colour), b = RGB_GET_BLUE(colour);
  for (const Glyph &gl : glyphs) {
    const int c0 = gl.left < 0 ? -gl.left : 0;
    const int c1 = gl.left + gl.w > gScreenWidth ? gScreenWidth - gl.left : gl.w;
    const int r0 = gl.top < 0 ? -gl.top : 0;
    const int r1 = gl.top + gl.h > gScreenHeight ? gScreenHeight - gl.top : gl.h;
    for (int row = r0; row < r1; ++row) {
      const U8 *pCov = gl.cov.data() + (size_t)row * (size_t)gl.w;
      U16 *pPx = pLayer + (size_t)(gl.top + row) * (size_t)gScreenWidth + (size_t)gl.left;
      for (int col = c0; col < c1; ++col) {
        const U32 a = pCov[col];
        if (a == 0) continue;
        pPx[col] = a == 255 ? colour : ALPHABLEND_COMPONENTS(r, g, b, pPx[col], a);
      }
    }
  }
}

void BM_Text(benchmark::State &state) {
  gScreenWidth = 800;
  gScreenHeight = 480;
  DirtyRectInit();
  FTFInit(gpaFreetypeFontData, 3);
  const U32 size = (U32)state.range(0);
  TextSetFont(FONT_INDEX_TTARIAL, size, HORIZONTAL_ALIGNMENT_LEFT, 0);
  const std::vector<Glyph> glyphs = RenderGlyphs(size, 10, 20);
  // Warm the cache.
  outtextxyftExEle(ELEMENTID_INVALID, 10, 20, kText, WHITE_TEXT, 100, LAYER1);
  double textNs = 0, blendNs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    outtextxyftExEle(ELEMENTID_INVALID, 10, 20, kText, WHITE_TEXT, 100, LAYER1);
    const auto t1 = std::chrono::steady_clock::now();
    BlendGlyphs(glyphs, WHITE_TEXT, Layer2Buffer);
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Layer1Buffer[0]);
    benchmark::DoNotOptimize(Layer2Buffer[0]);
    const double t = std::chrono::duration<double, std::nano>(t1 - t0).count();
    textNs += t;
    blendNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    state.SetIterationTime(t * 1e-9);
    // Keep the dirty-rectangle pool from running dry.
    DirtyRectFlip();
  }
  const double n = (double)state.iterations();
  state.counters["strings_per_s"] = textNs > 0 ? n / (textNs * 1e-9) : 0;
  state.counters["blend_only_per_s"] = blendNs > 0 ? n / (blendNs * 1e-9) : 0;
  state.counters["ratio"] = blendNs > 0 ? textNs / blendNs : 0;
}
BENCHMARK(BM_Text)->Arg(11)->Arg(25)->Arg(65)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
