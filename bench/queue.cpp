// Push and pop of one engine-bus record through a blocking queue, against
// the floor of copying the same bytes twice.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Port/COMPAT/rtos.h"

namespace {

struct Record
{
    unsigned char bytes[20];
};

void BM_CopyFloor(benchmark::State& state)
{
    Record in{};
    Record slot{};
    Record out{};
    for (auto _ : state) {
        memcpy(&slot, &in, sizeof(in));
        benchmark::ClobberMemory();
        memcpy(&out, &slot, sizeof(out));
        benchmark::DoNotOptimize(out);
        in.bytes[0]++;
    }
}
BENCHMARK(BM_CopyFloor);

void BM_QueuePushPop(benchmark::State& state)
{
    static q_handle h = -1;
    if (h < 0) {
        q_init();
        h = q_create(sizeof(Record), 10);
    }
    Record in{};
    Record out{};
    for (auto _ : state) {
        q_push_block(h, &in);
        q_pop_block(h, &out);
        benchmark::DoNotOptimize(out);
        in.bytes[0]++;
    }
}
BENCHMARK(BM_QueuePushPop);

}  // namespace

BENCHMARK_MAIN();
