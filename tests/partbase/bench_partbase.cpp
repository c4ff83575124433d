// Reading the part base: the box of a part of many faces, and the typed
// record walk underneath it.
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "partbase/direct.h"
#include "partbase/partbase.h"
#include "stores/frames.h"
#include "stores/seqrec.h"
#include "tests/partbase/support_partbase_fixture.h"
#include "tests/stores/support_files.h"

namespace {

// A grid of square faces, each with its outline and a 2 x 2 patch.
std::vector<FixtureEntity> tiles(int n) {
    std::vector<FixtureEntity> part;
    for (int i = 0; i < n; ++i) {
        // Tiles fill rows of 100 at a pitch of 5 with sides of 4, so neighbours stay 1 apart. Tile
        // 250 starts at x = 250, y = 10, z = 5.
        float x = static_cast<float>(i % 100) * 5;
        float y = static_cast<float>(i / 100) * 5;
        float z = static_cast<float>(i % 7);
        FixtureEntity e;
        e.value = z;
        // The fifth point repeats the first, which closes the outline.
        e.outlines = {{{x, y, z}, {x + 4, y, z}, {x + 4, y + 4, z}, {x, y + 4, z}, {x, y, z}}};
        e.patches = {quad_patch({x, y, z}, {x + 4, y, z}, {x, y + 4, z}, {x + 4, y + 4, z})};
        part.push_back(e);
    }
    return part;
}

void BM_PartBox(benchmark::State& state) {
    TempDir dir;
    // The zone variable must be set before build_part_base runs, since the base is written into
    // the directory it names.
    setenv("KMRZONE", dir.path().c_str(), 1);
    build_part_base(tiles(static_cast<int>(state.range(0))));
    int calc = 3;
    int status = 0;
    frame_define_f(calc, "CAD", status);
    float box[6];
    for (auto _ : state) {
        // The build leaves the files closed, so the first pass also pays for opening them.
        bsbox(2, box);
        benchmark::DoNotOptimize(box);
    }
    // Items are faces, so the rates for 1000 and 10000 faces compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    bscloseall();
    fbcloseall();
}
BENCHMARK(BM_PartBox)->Arg(1000)->Arg(10000);

void BM_DirectRecordWalk(benchmark::State& state) {
    TempDir dir;
    int handle = 0;
    int status = 0;
    fbopend(handle, dir.file("walk.bas"), kFbCreate, "12R", status);
    const float rec[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    int n = static_cast<int>(state.range(0));
    // Records go in from 1 upwards, so no gap has to be filled with defaults. This part is not
    // timed.
    for (int r = 1; r <= n; ++r) {
        fbwrite(handle, r, status);
        fbputnr(12, rec);
    }
    float got[12];
    for (auto _ : state) {
        for (int r = 1; r <= n; ++r) {
            fbread(handle, r, status);
            fbgetnr(12, got);
        }
        benchmark::DoNotOptimize(got);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fbcloseall();
}
BENCHMARK(BM_DirectRecordWalk)->Arg(100000);

} // namespace
