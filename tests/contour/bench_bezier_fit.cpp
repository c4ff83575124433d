// Fitting passes in windows of 200 points, as the offset-pass stage does: a
// wavy pocket outline sampled every 0.1 to 2 mm, tolerance 0.025. Reports
// points per second.
#include "contour/bezier_fit.h"

#include "support_shapes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void BM_FitWindows(benchmark::State& state) {
    const double spacing = double(state.range(0)) / 10;
    const shapes::Poly p = shapes::subdivide(shapes::wavy_boundary(400, 100), spacing);
    const std::vector<float> z(p.x.size(), 0.0f);
    constexpr int kWindow = 200;
    const float tol = 0.025f;
    nb_set_fit_tol(tol);
    nb_set_mid_tol(tol);
    long segments = 0;
    for (auto _ : state) {
        for (int a = 0; a + 1 < p.n(); a += kWindow - 1) {
            const int n = std::min(kWindow, p.n() - a);
            nb_fit_points(n, p.x.data() + a, p.y.data() + a, z.data() + a);
            int count = 0;
            nb_segment_count(count);
            segments += count;
        }
    }
    state.SetItemsProcessed(state.iterations() * p.n());
    state.counters["segments"] = double(segments) / double(std::max<long>(1, state.iterations()));
}
BENCHMARK(BM_FitWindows)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
