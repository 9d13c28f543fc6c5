// Anti-aliased gauge needles: a four-point needle turned a little further
// every iteration and filled into layer 2, in polygons per second, at full
// and at partial opacity, on both screens.
#include <benchmark/benchmark.h>

#include "graphics/gfx_polygon.h"
#include "graphics/layers.h"

namespace {

void BM_Needle(benchmark::State &state) {
  gScreenWidth = (S32)state.range(0);
  gScreenHeight = (S32)state.range(1);
  const U32 opacity = (U32)state.range(2);
  DirtyRectInit();
  const S32 cx = gScreenWidth / 2, cy = gScreenHeight / 2;
  const float len = (float)gScreenHeight * 0.4f;
  const VERTEX_T needle[4] = {{(float)cx - 12, (float)cy - 3}, {(float)cx + len, (float)cy - 0.5f},
                              {(float)cx + len, (float)cy + 0.5f}, {(float)cx - 12, (float)cy + 3}};
  VERTEX_T turned[4];
  float angle = 0;
  for (auto _ : state) {
    VertexRotateDeg(cx, cy, angle, 4, needle, turned);
    PolyFillAAEle(ELEMENTID_INVALID, 4, turned, RED, opacity, LAYER2);
    benchmark::DoNotOptimize(Layer2Buffer[0]);
    angle += 1.7f;
    if (angle >= 360) angle -= 360;
    DirtyRectFlip();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["needles_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Needle)->Args({320, 240, 100})->Args({320, 240, 60})->Args({800, 480, 100});

}  // namespace

BENCHMARK_MAIN();
