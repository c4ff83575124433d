// Arc recognition through the scan indexes beside the plain scans (the
// baseline, ch_set_scan_index(false)) on the contours an offset hands it: a
// dense circle, where every circle candidate fits a long stretch, a wavy
// boundary, where the candidates' circles change along the contour, and the
// contours of the first pass over the offset benchmark's pocket (a wavy
// outline with four round islands), each recognised in turn. Args: points,
// shape (0 circle, 1 wavy boundary, 2 pocket pass), indexes (1) or plain
// scans (0).
#include "contour/arcs.h"
#include "contour/scan_index.h"

#include "support_shapes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// The contours of the first pass at d = 1 over the pocket of `points`
// outline points.
std::vector<shapes::Poly> pocket_pass(int points) {
    shapes::ContourList l;
    l.add(shapes::wavy_boundary(points, 100));
    const int island = std::max(points / 10, 40);
    for (int i = 0; i < 4; ++i) {
        const double a = kPi / 2 * i + 0.4;
        l.add(shapes::circle(45 * std::cos(a), 45 * std::sin(a), 12, island, true));
    }
    const shapes::Offset o = shapes::offset(l, 1);
    return shapes::split(o.x, o.y);
}

void BM_FindArcs(benchmark::State& state) {
    const int points = int(state.range(0));
    std::vector<shapes::Poly> polys;
    if (state.range(1) == 2)
        polys = pocket_pass(points);
    else
        polys.push_back(state.range(1) == 0 ? shapes::circle(0, 0, 13, points) : shapes::wavy_boundary(points, 100));
    ch_set_scan_index(state.range(2) != 0);
    int m = 0, status = 0, records = 0, failed = 0;
    std::vector<float> x, y, r;
    for (auto _ : state) {
        records = 0;
        for (const shapes::Poly& p : polys) {
            ch_find_arcs(p.n(), p.x.data(), p.y.data(), 0.01f, 500, m, x, y, r, status);
            benchmark::DoNotOptimize(x.data());
            records += m;
            failed += status != 0;
        }
    }
    ch_set_scan_index(true);
    if (failed != 0) state.SkipWithError("arc recognition failed");
    int total = 0;
    for (const shapes::Poly& p : polys) total += p.n();
    state.counters["points/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = records;
}
BENCHMARK(BM_FindArcs)
    ->ArgsProduct({{400, 1600, 6400}, {0}, {1, 0}})
    ->ArgsProduct({{2000, 8000}, {1}, {1, 0}})
    ->ArgsProduct({{500, 2000, 8000}, {2}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
