// The layer merger beside memcpy of the same pixel bytes, in the same run:
//   Full      a whole-screen merge (one dirty rectangle of the whole screen)
//   Std       the whole-screen compose without dirty rectangles
//   Elements  a few small element rectangles (six gauge values)
//   Scattered N scattered small rectangles merged (DirtyRectFixup) and
//             composed
// After the run a table gives each merge's mean time over its memcpy's mean
// time ("ratio") and the ratio of the fastest iterations of each ("best",
// less sensitive to a loaded machine).
// Goal: a full-screen merge takes at most twice the memcpy of W x H x 2 bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/layers.h"
#include "graphics/layers_internal.h"

namespace {

struct Screen {
  S32 w, h;
};
const Screen kScreens[] = {{320, 240}, {800, 480}};

void Setup(S32 w, S32 h) {
  gScreenWidth = w;
  gScreenHeight = h;
  LayersResetForTest();
  // A busy picture: layer 1 a gradient, layer 2 every other run transparent.
  for (size_t i = 0; i < (size_t)w * (size_t)(2 * h); ++i) {
    Layer1Buffer[i] = (U16)(i * 7);
    Layer2Buffer[i] = ((i / 3) % 2 == 0) ? 0xFFFF : (U16)(i * 13);
  }
}

std::vector<U16> &Page() {
  static std::vector<U16> page((size_t)MAX_SCREEN_WIDTH * MAX_SCREEN_HEIGHT);
  return page;
}

// Frees all three lists so the next iteration starts from the same state.
void EmptyLists() {
  DirtyRectFlip();
  DirtyRectFlip();
  DirtyRectFlip();
}

// Times the merge step and, right after it in the same iteration, memcpy of
// the same number of pixel bytes (repeated so that one timing is not too
// short), so both see the same machine load. The iteration time reported is
// the merge's; the counters hold both and their ratio.
template <typename MergeFn, typename CleanFn>
void RunPair(benchmark::State &state, size_t bytes, MergeFn merge, CleanFn clean) {
  using Clock = std::chrono::steady_clock;
  static std::vector<U16> src((size_t)MAX_SCREEN_WIDTH * MAX_SCREEN_HEIGHT, 0x1234);
  static std::vector<U16> dst((size_t)MAX_SCREEN_WIDTH * MAX_SCREEN_HEIGHT);
  const int repeat = (int)std::max<size_t>(1, 65536 / std::max<size_t>(bytes, 1));
  double mergeNs = 0, copyNs = 0;
  double mergeMin = 1e300, copyMin = 1e300;   // the least disturbed iterations
  for (auto _ : state) {
    const auto t0 = Clock::now();
    merge();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    for (int k = 0; k < repeat; ++k) {
      std::memcpy(dst.data(), src.data(), bytes);
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    clean();
    const double m = std::chrono::duration<double, std::nano>(t1 - t0).count();
    const double c = std::chrono::duration<double, std::nano>(t2 - t1).count() / repeat;
    mergeNs += m;
    copyNs += c;
    mergeMin = std::min(mergeMin, m);
    copyMin = std::min(copyMin, c);
    state.SetIterationTime(m * 1e-9);
  }
  const double n = (double)state.iterations();
  state.counters["merge_us"] = mergeNs / n / 1000.0;
  state.counters["memcpy_us"] = copyNs / n / 1000.0;
  state.counters["ratio"] = copyNs > 0 ? mergeNs / copyNs : 0.0;
  state.counters["ratio_best"] = copyMin > 0 ? mergeMin / copyMin : 0.0;
  state.counters["bytes"] = (double)bytes;
}

void BM_Full(benchmark::State &state) {
  const Screen s = kScreens[state.range(0)];
  Setup(s.w, s.h);
  RunPair(
      state, (size_t)s.w * (size_t)s.h * 2,
      [&] {
        DirtyRectAdd(0, 0, s.w - 1, s.h - 1);
        merge_layers_compose(Page().data());
      },
      [] {
        DirtyRectFlip();
        EmptyLists();
      });
}

void BM_Std(benchmark::State &state) {
  const Screen s = kScreens[state.range(0)];
  Setup(s.w, s.h);
  DirtyRectEnable(FALSE);
  RunPair(
      state, (size_t)s.w * (size_t)s.h * 2, [&] { merge_layers_compose(Page().data()); }, [] {});
  DirtyRectEnable(TRUE);
}

// Six gauge values: 60 x 24 boxes.
std::vector<GFX_RECT_T> ElementRects(const Screen &s) {
  std::vector<GFX_RECT_T> v;
  for (S32 i = 0; i < 6; ++i) {
    const S32 l = 11 + (i % 3) * (s.w / 3), t = 21 + (i / 3) * (s.h / 2);
    v.push_back({l, t, l + 59, t + 23});
  }
  return v;
}

// Bytes the merger composes for the rectangles (after widening to words).
size_t ComposedBytes(const std::vector<GFX_RECT_T> &rects) {
  size_t n = 0;
  for (const GFX_RECT_T &r : rects) {
    const S32 l = r.Left & ~1, rr = r.Right | 1;
    n += (size_t)(rr - l + 1) * (size_t)(r.Bottom - r.Top + 1) * 2;
  }
  return n;
}

void BM_Elements(benchmark::State &state) {
  const Screen s = kScreens[state.range(0)];
  Setup(s.w, s.h);
  const auto rects = ElementRects(s);
  RunPair(
      state, ComposedBytes(rects),
      [&] {
        for (const GFX_RECT_T &r : rects) DirtyRectAddFromRect(&r);
        merge_layers_compose(Page().data());
      },
      [] {
        DirtyRectFlip();
        EmptyLists();
      });
}

std::vector<GFX_RECT_T> Scattered(const Screen &s, int n) {
  std::mt19937 rng(1234u + (U32)n);
  std::vector<GFX_RECT_T> v;
  for (int i = 0; i < n; ++i) {
    const S32 l = std::uniform_int_distribution<S32>(0, s.w - 1)(rng);
    const S32 t = std::uniform_int_distribution<S32>(0, s.h - 1)(rng);
    const S32 w = std::uniform_int_distribution<S32>(1, 16)(rng);
    const S32 h = std::uniform_int_distribution<S32>(1, 12)(rng);
    v.push_back({l, t, std::min(s.w - 1, l + w - 1), std::min(s.h - 1, t + h - 1)});
  }
  return v;
}

// The rectangles the merger composes for a scattered set: the list after
// DirtyRectFixup.
std::vector<GFX_RECT_T> FixedUp(const Screen &s, const std::vector<GFX_RECT_T> &added) {
  Setup(s.w, s.h);
  for (const GFX_RECT_T &r : added) DirtyRectAddFromRect(&r);
  DirtyRectFixup();
  std::vector<GFX_RECT_T> v;
  for (DIRTYRECT_T *p = DirtyRectGetFirst(); p != nullptr; p = p->pNext) v.push_back(p->rect);
  EmptyLists();
  return v;
}

// Adding the rectangles is outside the timing: Fixup and compose are timed.
void BM_Scattered(benchmark::State &state) {
  const Screen s = kScreens[state.range(0)];
  const auto rects = Scattered(s, (int)state.range(1));
  const auto fixed = FixedUp(s, rects);
  Setup(s.w, s.h);
  for (const GFX_RECT_T &r : rects) DirtyRectAddFromRect(&r);
  RunPair(
      state, ComposedBytes(fixed), [&] { merge_layers_compose(Page().data()); },
      [&] {
        DirtyRectFlip();
        EmptyLists();
        for (const GFX_RECT_T &r : rects) DirtyRectAddFromRect(&r);
      });
  state.counters["rects_after_fixup"] = (double)fixed.size();
}

void ScreenArgs(benchmark::internal::Benchmark *b) {
  b->ArgName("screen")->Arg(0)->Arg(1)->UseManualTime();
}

void ScatteredArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"screen", "rects"})->UseManualTime();
  for (int screen = 0; screen < 2; ++screen)
    for (int n : {10, 100, 1000, 5000}) b->Args({screen, n});
}

BENCHMARK(BM_Full)->Apply(ScreenArgs);
BENCHMARK(BM_Std)->Apply(ScreenArgs);
BENCHMARK(BM_Elements)->Apply(ScreenArgs);
BENCHMARK(BM_Scattered)->Apply(ScatteredArgs);

// Keeps the console output and collects each run's ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Row {
    std::string name;
    double merge, copy, ratio, best;
  };
  std::vector<Row> rows;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.error_occurred) continue;
      auto get = [&](const char *k) {
        const auto it = r.counters.find(k);
        return it == r.counters.end() ? 0.0 : (double)it->second;
      };
      rows.push_back({r.benchmark_name(), get("merge_us"), get("memcpy_us"), get("ratio"), get("ratio_best")});
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nmerge / memcpy of the same pixel bytes (screen:0 = 320x240, screen:1 = 800x480)\n");
  std::printf("  %-44s %10s %10s %8s %8s\n", "", "merge us", "memcpy us", "ratio", "best");
  for (const auto &row : reporter.rows) {
    const bool full = row.name.rfind("BM_Full", 0) == 0 || row.name.rfind("BM_Std", 0) == 0;
    std::printf("  %-44s %10.2f %10.2f %8.2f %8.2f%s\n", row.name.c_str(), row.merge, row.copy, row.ratio, row.best,
                full ? (row.best <= 2.0 ? "  goal (best) <= 2: met" : "  goal (best) <= 2: MISSED") : "");
  }
  benchmark::Shutdown();
  return 0;
}
