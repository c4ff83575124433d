// Cost of the verifying allocators' bookkeeping next to the plain heap, and
// of an arena reservation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "services/alloc.h"

namespace {

void BM_HeapPair(benchmark::State& state) {
    for (auto _ : state) {
        void* p = std::malloc(64);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_HeapPair);

void BM_WmallocWfreePair(benchmark::State& state) {
    for (auto _ : state) {
        void* p = Wmalloc(64);
        benchmark::DoNotOptimize(p);
        (void)Wfree(p);
    }
}
BENCHMARK(BM_WmallocWfreePair);

// Many live blocks: the table of live blocks at its working size.
void BM_WmallocWithLiveBlocks(benchmark::State& state) {
    std::vector<void*> live(static_cast<std::size_t>(state.range(0)));
    for (void*& p : live) p = Wmalloc(32);
    for (auto _ : state) {
        void* p = Wmalloc(64);
        benchmark::DoNotOptimize(p);
        (void)Wfree(p);
    }
    for (void* p : live) (void)Wfree(p);
}
BENCHMARK(BM_WmallocWithLiveBlocks)->Arg(1000)->Arg(100000);

void BM_ArenaReserve(benchmark::State& state) {
    memory_budget_set(64u << 20);
    Arena* a = dyn_create(65536);
    for (auto _ : state) {
        if (a->used > (1 << 19)) a->used = 0;
        benchmark::DoNotOptimize(dyn_reserve(a, 12));
    }
    dyn_free(a);
}
BENCHMARK(BM_ArenaReserve);

} // namespace
