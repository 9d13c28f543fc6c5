// Cost of one database fetch and one update, alone and with eight threads
// on the one table lock, against the floor of a plain mutex-guarded copy of
// the same four bytes.
#include <benchmark/benchmark.h>

#include <mutex>

#include "Port/System/database.h"

namespace {

// Each thread works on its own entries; the lock is shared all the same.
DBINDEX EntryOf(int thread, int k)
{
    return static_cast<DBINDEX>(TRANS_1_CURRENT_uA + ((thread * 4 + k) % 32));
}

void BM_LockedCopyFloor(benchmark::State& state)
{
    static std::mutex m;
    static U32 store[64];
    U32 out = 0;
    U32 n = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> g(m);
            store[state.thread_index() % 64] = n++;
        }
        {
            std::lock_guard<std::mutex> g(m);
            out = store[state.thread_index() % 64];
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LockedCopyFloor)->Threads(1)->Threads(8)->UseRealTime();

void BM_FetchU32(benchmark::State& state)
{
    const DBINDEX idx = EntryOf(static_cast<int>(state.thread_index()), 0);
    H_DATABASE_vUpdateU32(idx, 1234, NORMAL_PRIORITY, 255);
    U32 out = 0;
    for (auto _ : state) {
        BOOL ok = H_DATABASE_bFetchU32(idx, &out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetchU32)->Threads(1)->Threads(8)->UseRealTime();

void BM_FetchFloat(benchmark::State& state)
{
    const DBINDEX idx = EntryOf(static_cast<int>(state.thread_index()), 1);
    H_DATABASE_vUpdateFloat(idx, 1.5f, NORMAL_PRIORITY, 255);
    float out = 0;
    for (auto _ : state) {
        BOOL ok = H_DATABASE_bFetchFloat(idx, &out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetchFloat)->Threads(1)->Threads(8)->UseRealTime();

// A live value changed on every call (dirty bit, no save request).
void BM_UpdateLive(benchmark::State& state)
{
    const DBINDEX idx = EntryOf(static_cast<int>(state.thread_index()), 2);
    U32 n = 0;
    for (auto _ : state) {
        H_DATABASE_vUpdateU32(idx, n++, NORMAL_PRIORITY, 5);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateLive)->Threads(1)->Threads(8)->UseRealTime();

// A persisted setting changed on every call: also raises the save request.
void BM_UpdatePersisted(benchmark::State& state)
{
    const DBINDEX idx = static_cast<DBINDEX>(NV_SERVICE_TIMER_1_INTERVAL + 2 * state.thread_index());
    U32 n = 0;
    for (auto _ : state) {
        H_DATABASE_vUpdateU32(idx, n++, NORMAL_PRIORITY, 255);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdatePersisted)->Threads(1)->Threads(8)->UseRealTime();

// A write refused by a held entry: the cheapest path through the rule.
void BM_UpdateRefused(benchmark::State& state)
{
    const DBINDEX idx = EntryOf(static_cast<int>(state.thread_index()), 3);
    H_DATABASE_vUpdateU32(idx, 1, OVERRIDE_PRIORITY, 255);
    for (auto _ : state) {
        H_DATABASE_vUpdateU32(idx, 2, NORMAL_PRIORITY, 5);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateRefused)->Threads(1)->Threads(8)->UseRealTime();

// The time-to-live pass over all 1201 entries, once a second in the program.
void BM_TTLPass(benchmark::State& state)
{
    for (auto _ : state) {
        H_DATABASE_vTTLPass();
    }
    state.SetItemsProcessed(state.iterations() * DBMAXITEMS);
}
BENCHMARK(BM_TTLPass);

}  // namespace

BENCHMARK_MAIN();
