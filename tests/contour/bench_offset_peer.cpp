// The offset and the union beside a peer polygon library (a classic integer
// polygon clipper with its offsetter), on the same pockets: a wavy boundary
// of n points with four islands of n / 10 points, mm as 32-bit floats for
// the kernel, micrometre integers for the peer, round joins at an arc
// tolerance of 0.01 d. Each row reports both times and the ratio
// kernel / peer. Skipped when the peer library was not found at configure
// time (package libpolyclipping-dev).
#include "contour/offset.h"
#include "contour/union.h"

#include "support_shapes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#ifdef KMR_HAVE_PEER_CLIPPER
#include <polyclipping/clipper.hpp>
#endif

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadius = 100;
constexpr double kMicrometres = 1000;

shapes::ContourList pocket(int points) {
    shapes::ContourList l;
    l.add(shapes::wavy_boundary(points, kRadius));
    const int island = std::max(points / 10, 40);
    for (int i = 0; i < 4; ++i) {
        const double a = kPi / 2 * i + 0.4;
        l.add(shapes::circle(45 * std::cos(a), 45 * std::sin(a), 12, island, true));
    }
    return l;
}

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The kernel's passes of l by d: the first only, or all down to nothing.
// status: the first pass's status (a pocket beyond the offset's budgets
// stops at once with status 3).
int kernel_passes(const shapes::ContourList& l, float d, bool all, int& first_status) {
    std::vector<float> x = l.x, y = l.y, xo, yo;
    int passes = 0;
    while (!x.empty()) {
        int m = 0, status = 0;
        ch_offset_contours(d, int(x.size()), x.data(), y.data(), m, xo, yo, status);
        if (passes == 0) first_status = status;
        ++passes;
        if (!all || status != 0 || m == 0) break;
        x.assign(xo.begin(), xo.begin() + m);
        y.assign(yo.begin(), yo.begin() + m);
    }
    return passes;
}

#ifdef KMR_HAVE_PEER_CLIPPER
ClipperLib::Paths peer_paths(const shapes::ContourList& l) {
    ClipperLib::Paths paths;
    for (const shapes::Poly& p : shapes::split(l.x, l.y)) {
        ClipperLib::Path path;
        for (int i = 0; i + 1 < p.n(); ++i)
            path.push_back({ClipperLib::cInt(std::llround(p.x[i] * kMicrometres)),
                            ClipperLib::cInt(std::llround(p.y[i] * kMicrometres))});
        paths.push_back(path);
    }
    return paths;
}

int peer_passes(const ClipperLib::Paths& start, double d, bool all) {
    ClipperLib::Paths cur = start, next;
    int passes = 0;
    while (!cur.empty()) {
        ClipperLib::ClipperOffset co(2, 0.01 * d * kMicrometres);
        co.AddPaths(cur, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        co.Execute(next, -d * kMicrometres);
        ++passes;
        if (!all) break;
        cur.swap(next);
    }
    return passes;
}
#endif

// Args: points, d x 10, all passes (1) or the first (0).
void BM_OffsetBesidePeer(benchmark::State& state) {
#ifndef KMR_HAVE_PEER_CLIPPER
    state.SkipWithError("peer polygon library not found (libpolyclipping-dev): no comparison");
    for (auto _ : state) {
    }
#else
    const shapes::ContourList l = pocket(int(state.range(0)));
    const float d = float(state.range(1)) / 10;
    const bool all = state.range(2) != 0;
    const ClipperLib::Paths paths = peer_paths(l);
    double kernel = 0, peer = 0;
    int kp = 0, pp = 0, status = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        kp = kernel_passes(l, d, all, status);
        kernel += seconds_since(t0);
        t0 = Clock::now();
        pp = peer_passes(paths, d, all);
        peer += seconds_since(t0);
    }
    const double n = double(state.iterations());
    state.counters["kernel_ms"] = 1e3 * kernel / n;
    state.counters["peer_ms"] = 1e3 * peer / n;
    state.counters["ratio"] = peer > 0 ? kernel / peer : 0;
    state.counters["kernel_passes"] = kp;
    state.counters["peer_passes"] = pp;
    state.counters["kernel_status"] = status;
#endif
}
BENCHMARK(BM_OffsetBesidePeer)
    ->ArgsProduct({{500, 1000, 2000, 4000, 6000, 8000, 9000, 9900}, {10, 30}, {0}})
    ->ArgsProduct({{500, 2000}, {10, 30}, {1}})
    ->Unit(benchmark::kMillisecond);

// The union of k overlapping counter-clockwise circles of n points each.
void BM_UnionBesidePeer(benchmark::State& state) {
#ifndef KMR_HAVE_PEER_CLIPPER
    state.SkipWithError("peer polygon library not found (libpolyclipping-dev): no comparison");
    for (auto _ : state) {
    }
#else
    const int n = int(state.range(0)), k = 8;
    std::vector<float> x, y;
    std::vector<int> ends;
    shapes::ContourList l;
    for (int c = 0; c < k; ++c) {
        const shapes::Poly p = shapes::circle(30 * std::cos(2 * kPi * c / k), 30 * std::sin(2 * kPi * c / k), 20, n);
        x.insert(x.end(), p.x.begin(), p.x.end());
        y.insert(y.end(), p.y.begin(), p.y.end());
        ends.push_back(int(x.size()));
        l.add(p);
    }
    const ClipperLib::Paths paths = peer_paths(l);
    double kernel = 0, peer = 0;
    std::vector<float> xo, yo;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        int m = 0, status = 0;
        ch_merge_contours(int(x.size()), k, x.data(), y.data(), ends.data(), m, xo, yo, kMergeUnion, status);
        kernel += seconds_since(t0);
        t0 = Clock::now();
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        peer += seconds_since(t0);
    }
    const double iters = double(state.iterations());
    state.counters["kernel_ms"] = 1e3 * kernel / iters;
    state.counters["peer_ms"] = 1e3 * peer / iters;
    state.counters["ratio"] = peer > 0 ? kernel / peer : 0;
#endif
}
BENCHMARK(BM_UnionBesidePeer)->Arg(250)->Arg(1000)->Arg(2500)->Unit(benchmark::kMillisecond);

} // namespace
