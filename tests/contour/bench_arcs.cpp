// Arc recognition through the scan indexes beside the plain scans (the
// baseline, ch_set_scan_index(false)) on the contours an offset hands it: a
// dense circle, where every circle candidate fits a long stretch, and a wavy
// boundary, where the candidates' circles change along the contour. Args:
// points, shape (0 circle, 1 wavy boundary), indexes (1) or plain scans (0).
#include "contour/arcs.h"
#include "contour/scan_index.h"

#include "support_shapes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_FindArcs(benchmark::State& state) {
    const int points = int(state.range(0));
    const shapes::Poly p = state.range(1) == 0 ? shapes::circle(0, 0, 13, points) : shapes::wavy_boundary(points, 100);
    ch_set_scan_index(state.range(2) != 0);
    int m = 0, status = 0;
    std::vector<float> x, y, r;
    for (auto _ : state) {
        ch_find_arcs(p.n(), p.x.data(), p.y.data(), 0.01f, 500, m, x, y, r, status);
        benchmark::DoNotOptimize(x.data());
    }
    ch_set_scan_index(true);
    if (status != 0) state.SkipWithError("arc recognition failed");
    state.counters["points/s"] = benchmark::Counter(double(p.n()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = m;
}
BENCHMARK(BM_FindArcs)
    ->ArgsProduct({{400, 1600, 6400}, {0}, {1, 0}})
    ->ArgsProduct({{2000, 8000}, {1}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
