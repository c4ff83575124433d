// Speed of the work-zone store: one lock cycle per operation, records found
// by walking their heads.
#include <benchmark/benchmark.h>

#include <string>

#include "stores/recfile.h"
#include "stores/zoneinfo.h"
#include "tests/stores/support_files.h"

namespace {

// A zone.inf of n text records, the wanted one last.
void fill_zone(const TempDir& dir, int n) {
    set_zone_dir(dir.path().c_str());
    for (int i = 0; i < n - 1; ++i) {
        int rec = 0;
        zone_put_pj(rec, "some project text");
    }
    int rec = 0;
    zone_puts(rec, 31, "     0.250   gap");
}

void BM_ZoneGetLastRecord(benchmark::State& state) {
    TempDir dir;
    fill_zone(dir, static_cast<int>(state.range(0)));
    char field[60];
    for (auto _ : state) {
        int rec = 0;
        zone_getf(rec, 31, field, 60);
        benchmark::DoNotOptimize(rec);
    }
    reset_zone_dir();
    fbcloseall();
}
BENCHMARK(BM_ZoneGetLastRecord)->Arg(10)->Arg(100)->Arg(1000);

void BM_ZoneAppend(benchmark::State& state) {
    TempDir dir;
    set_zone_dir(dir.path().c_str());
    for (auto _ : state) {
        int rec = 0;
        zone_put_cn(rec, 7);
        benchmark::DoNotOptimize(rec);
    }
    reset_zone_dir();
    fbcloseall();
}
BENCHMARK(BM_ZoneAppend)->Iterations(500);

} // namespace
