// Speed of the sweep and of the part sampling.
//
// Sweep: 100,000 moves over a grid of 1,000 x 1,000 cells, as moves per
// second: collcheck's moveTo, the incremental sweep alone, a full sweep of
// every move, and the simple baseline of placing the whole cutter at every
// point.
// Sampling: crepiece over a part base of 10,000 face patches, beside the
// baseline of reading every record of baseface.bas.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "collision/sampling.h"
#include "collision/stock.h"
#include "collision/tool.h"
#include "partbase/partbase.h"
#include "tests/collision/support_zone.h"
#include "tests/partbase/support_partbase_fixture.h"

namespace {

constexpr int kMoves = 100000;
constexpr float kBlock = 595;  // with the margin of 2 cells + 200: 1,000 x 1,000 cells of 1 mm

// A zigzag of passes 2 mm apart over the block with a wobble in z, points
// 0.5 to 3 mm apart.
std::vector<Point3> path() {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> step(0.5f, 3.0f), wobble(-0.3f, 0.3f);
    std::vector<Point3> p;
    float x = 10, y = 10, dir = 1;
    while (static_cast<int>(p.size()) <= kMoves) {
        p.push_back(Point3(x, y, 5 + wobble(random)));
        x += dir * step(random);
        if (x > kBlock - 10 || x < 10) {
            dir = -dir;
            y += 2;
            if (y > kBlock - 10) y = 10;
        }
    }
    return p;
}

struct SweepSetup {
    SimStock stock;
    SimTool tool;
    std::vector<Point3> points = path();
    SweepSetup(float r, float R) {
        (void)stock.setBlock(0, 0, kBlock, kBlock, 1, 0, 0);
        (void)tool.setKmrEndMill(r, R, 0.5f, 0);
        (void)stock.selectTool(&tool);
    }
};

enum Mode { kMoveTo, kIncremental, kFull, kPlaceEveryPoint };

void BM_Sweep(benchmark::State& state) {
    const float r = state.range(1) == 0 ? 0 : 5, R = state.range(1) == 1 ? 0 : 6;
    SweepSetup s(state.range(1) == 2 ? 2 : r, R);
    for (auto _ : state) {
        const std::vector<Point3>& p = s.points;
        s.stock.beginPath(p[0].x, p[0].y, p[0].z);
        for (int k = 1; k <= kMoves; ++k) {
            switch (state.range(0)) {
            case kMoveTo:
                s.stock.moveTo(p[k].x, p[k].y, p[k].z);
                break;
            case kIncremental:
                s.stock.sweepToolIncremental(p[k - 1], p[k]);
                break;
            case kFull:
                s.stock.sweepTool(p[k - 1], p[k]);
                break;
            default:
                s.stock.placeTool(p[k]);
                break;
            }
        }
        benchmark::DoNotOptimize(s.stock.endPath());
    }
    state.counters["moves/s"] = benchmark::Counter(double(kMoves) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cells"] = double(s.stock.nx()) * s.stock.ny();
}
// range(0): the mode above; range(1): 0 flat R6, 1 ball r5, 2 bull-nose r2 R6.
BENCHMARK(BM_Sweep)
    ->ArgsProduct({{kMoveTo, kIncremental, kFull, kPlaceEveryPoint}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A wavy surface of 100 x 100 face patches of 1 mm, 100 entities of 100.
struct SamplingSetup {
    colltest::Zone zone;
    SamplingSetup() {
        std::vector<FixtureEntity> part;
        for (int j = 0; j < 100; ++j) {
            FixtureEntity e;
            for (int i = 0; i < 100; ++i) {
                auto z = [](float x, float y) { return 10 + 3 * std::sin(x / 7) * std::cos(y / 9); };
                float x0 = float(i), x1 = x0 + 1, y0 = float(j), y1 = y0 + 1;
                e.patches.push_back(
                    quad_patch({x0, y0, z(x0, y0)}, {x1, y0, z(x1, y0)}, {x0, y1, z(x0, y1)}, {x1, y1, z(x1, y1)}));
            }
            part.push_back(e);
        }
        build_part_base(part);
    }
};

SamplingSetup& sampling() {
    static SamplingSetup setup;
    return setup;
}

void BM_SamplePartBase(benchmark::State& state) {
    sampling();
    for (auto _ : state) {
        SimStock s;
        (void)s.setBlock(0, 0, 100, 100, 1, kNoMaterial, 0);
        benchmark::DoNotOptimize(crepiece(s, 1));
        bscloseall();
        benchmark::DoNotOptimize(s.heightAt(50, 50));
    }
    state.counters["faces"] = 10000;
}
BENCHMARK(BM_SamplePartBase)->Unit(benchmark::kMillisecond);

void BM_ReadFacesBaseline(benchmark::State& state) {
    sampling();
    for (auto _ : state) {
        int status = 0, count = 0;
        bsopenf(status);
        bscnt(kBaseFace, count);
        float sum = 0;
        for (int k = 1; k <= count; ++k) {
            float x, y, z;
            bsreadf(k, x, y, z, status);
            sum += z;
        }
        bscloseall();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadFacesBaseline)->Unit(benchmark::kMillisecond);

} // namespace
