// Chaining the sections of a disk with a hole and of a wavy pocket outline,
// at steps that give about 2 000 to 100 000 section end points. Reports
// section end points per second.
#include "contour/chaining.h"

#include "support_sections.h"
#include "support_shapes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

void run(benchmark::State& state, const std::vector<shapes::Poly>& loops, double h) {
    const sections::Sections s = sections::cut(loops, -1000 + 0.37 * h, -1000 + 0.61 * h, h);
    std::vector<float> cx, cy;
    int nc = 0;
    for (auto _ : state) {
        ch_chain_sections(s.ax.data(), s.ay.data(), s.bx.data(), s.by.data(), s.na(), s.nb(), 0.01f, 0,
                          float(h), cx, cy, nc);
        benchmark::DoNotOptimize(cx.data());
    }
    state.SetItemsProcessed(state.iterations() * (s.na() + s.nb()));
}

void BM_ChainPlateWithHole(benchmark::State& state) {
    const double h = 1.0 / double(state.range(0));
    run(state, {shapes::circle(0, 0, 100, 2000), shapes::circle(20, 10, 30, 600, true)}, h);
}
BENCHMARK(BM_ChainPlateWithHole)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_ChainWavyPocket(benchmark::State& state) {
    const double h = 1.0 / double(state.range(0));
    run(state, {shapes::wavy_boundary(4000, 100)}, h);
}
BENCHMARK(BM_ChainWavyPocket)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace
