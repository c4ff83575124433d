// The drop-cutter's speed on a mesh of about 100,000 triangles over
// 200 x 200 mm (the hemisphere part at scale 2, chord 0.006), sampled at
// 0.5 mm as a work zone's sections are: the bucket grid on one thread and
// on every core, beside the baseline that drops on every triangle (timed on
// one section, as the whole grid would take hours).
#include <benchmark/benchmark.h>

#include <memory>

#include "tools/samplezone/samplezone.h"

namespace sz = samplezone;

namespace {

constexpr double kPitch = 0.5;

const sz::MeshPart& mesh() {
    static std::unique_ptr<sz::MeshPart> m = [] {
        auto part = sz::make_analytic_part("hemisphere", 2.0);
        return std::make_unique<sz::MeshPart>(part->tessellate(0.006));
    }();
    return *m;
}

sz::Cutter cutter(int kind) {
    switch (kind) {
    case 0: return sz::Cutter::flat(5);
    case 1: return sz::Cutter::ball(5);
    default: return sz::Cutter::bull(5, 1.5);
    }
}

// The whole 401 x 401 grid; arg 0 the cutter kind, arg 1 the threads (0:
// every core).
void BM_DropGridBuckets(benchmark::State& state) {
    const auto& m = mesh();
    sz::GridSpec g = sz::grid_over(m.box(), kPitch);
    sz::Cutter c = cutter(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto h = sz::drop_grid(m, c, g, static_cast<int>(state.range(1)));
        benchmark::DoNotOptimize(h.data());
    }
    state.counters["triangles"] = static_cast<double>(m.triangles().size());
    state.SetItemsProcessed(state.iterations() * g.nx * g.ny);
}
BENCHMARK(BM_DropGridBuckets)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One section through the dome's middle, every triangle tried per point.
void BM_DropSectionBruteForce(benchmark::State& state) {
    const auto& m = mesh();
    sz::GridSpec g = sz::grid_over(m.box(), kPitch);
    sz::Cutter c = cutter(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int j = 0; j < g.ny; ++j) benchmark::DoNotOptimize(m.drop_brute_force(c, 100.0, g.y(j)));
    }
    state.SetItemsProcessed(state.iterations() * g.ny);
}
BENCHMARK(BM_DropSectionBruteForce)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same section through the bucket grid on one thread.
void BM_DropSectionBuckets(benchmark::State& state) {
    const auto& m = mesh();
    sz::GridSpec g = sz::grid_over(m.box(), kPitch);
    sz::Cutter c = cutter(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int j = 0; j < g.ny; ++j) benchmark::DoNotOptimize(m.drop(c, 100.0, g.y(j)));
    }
    state.SetItemsProcessed(state.iterations() * g.ny);
}
BENCHMARK(BM_DropSectionBuckets)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Building the bucket grid.
void BM_BucketGridBuild(benchmark::State& state) {
    auto part = sz::make_analytic_part("hemisphere", 2.0);
    auto triangles = part->tessellate(0.006);
    for (auto _ : state) {
        sz::MeshPart m(triangles);
        benchmark::DoNotOptimize(&m);
    }
    state.counters["triangles"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_BucketGridBuild)->Unit(benchmark::kMillisecond);

}  // namespace
