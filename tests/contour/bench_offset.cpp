// Offsetting and union of realistic pockets: a wavy outer boundary of 1000 to
// 10000 points with a few islands. Reports input points per second.
//
// The offset's budgets bound its pockets: the raw offset of one contour holds
// at most 19950 points (two per segment, so at most 9975 segments), and the
// assembled loops of all contours at most 20000 points. A wavy boundary of
// 9000 points with its islands already exceeds the latter (status 3), so the
// offset is measured up to 6000 points and alone on a 9000-point boundary;
// the union takes up to 10000.
#include "contour/offset.h"
#include "contour/union.h"

#include "support_shapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kRadius = 100;

// Boundary of `points` points, and four clockwise circular islands of
// points / 10 points each, well inside it.
shapes::ContourList pocket(int points) {
    shapes::ContourList l;
    l.add(shapes::wavy_boundary(points, kRadius));
    const int island = std::max(points / 10, 40);
    for (int i = 0; i < 4; ++i) {
        const double a = 1.5707963 * i + 0.4;
        l.add(shapes::circle(45 * std::cos(a), 45 * std::sin(a), 12, island, true));
    }
    return l;
}

void BM_OffsetPocket(benchmark::State& state) {
    const shapes::ContourList l = pocket(int(state.range(0)));
    const float d = float(state.range(1)) / 10;
    int m = 0, status = 0;
    std::vector<float> x, y;
    for (auto _ : state) {
        ch_offset_contours(d, l.n(), l.x.data(), l.y.data(), m, x, y, status);
        benchmark::DoNotOptimize(x.data());
    }
    if (status != 0) state.SkipWithError("offset failed");
    state.counters["points/s"] = benchmark::Counter(double(l.n()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["out"] = m;
}
BENCHMARK(BM_OffsetPocket)
    ->Args({1000, 20})->Args({3000, 20})->Args({6000, 20})
    ->Args({3000, 150})
    ->Unit(benchmark::kMillisecond);

void BM_OffsetBoundary(benchmark::State& state) {
    shapes::ContourList l;
    l.add(shapes::wavy_boundary(int(state.range(0)), kRadius));
    int m = 0, status = 0;
    std::vector<float> x, y;
    for (auto _ : state) {
        ch_offset_contours(2, l.n(), l.x.data(), l.y.data(), m, x, y, status);
        benchmark::DoNotOptimize(x.data());
    }
    if (status != 0) state.SkipWithError("offset failed");
    state.counters["points/s"] = benchmark::Counter(double(l.n()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["out"] = m;
}
BENCHMARK(BM_OffsetBoundary)->Arg(9000)->Unit(benchmark::kMillisecond);

// Union of a boundary with islands that cut notches into it and islands
// inside: every contour crosses or lies in the boundary's box.
void BM_MergePocket(benchmark::State& state) {
    const int points = int(state.range(0));
    std::vector<shapes::Poly> polys{shapes::wavy_boundary(points, kRadius)};
    const int island = std::max(points / 10, 40);
    for (int i = 0; i < 6; ++i) {
        const double a = 1.0471976 * i + 0.2;
        const double r = i % 2 ? 50 : kRadius * (1 + 0.15 * std::sin(5 * a) + 0.05 * std::cos(17 * a));
        polys.push_back(shapes::circle(r * std::cos(a), r * std::sin(a), 10, island, true));
    }
    std::vector<float> x, y;
    std::vector<int> ends;
    for (const shapes::Poly& p : polys) {
        x.insert(x.end(), p.x.begin(), p.x.end());
        y.insert(y.end(), p.y.begin(), p.y.end());
        ends.push_back(int(x.size()));
    }
    int k = 0, status = 0;
    std::vector<float> ox, oy;
    for (auto _ : state) {
        ch_merge_contours(int(x.size()), int(ends.size()), x.data(), y.data(), ends.data(), k, ox, oy, 2, status);
        benchmark::DoNotOptimize(ox.data());
    }
    if (status != 0) state.SkipWithError("union failed");
    state.counters["points/s"] = benchmark::Counter(double(x.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["out"] = k;
}
BENCHMARK(BM_MergePocket)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
