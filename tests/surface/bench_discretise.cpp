// Discretisation speed: the measure alone (the baseline) against the measure
// with the chord checks, on curved pieces of several kinds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "surface/discretise.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives 82 curves: each of the 40 rounds writes a four-point and a three-point Bézier curve, and
// after them come a full circle of radius 1000 and an arc of radius 12 over 3 radians.
std::string curves() {
    std::ostringstream k;
    k.precision(9);
    for (int i = 0; i < 40; ++i) {
        double a = i * 0.3;
        k << "4 1 6 0\n0 0 0\n" << 30 * std::cos(a) << " " << 30 * std::sin(a) << " 0\n"
          << 60 + 10 * std::sin(a) << " " << 20 * std::cos(a) << " 1\n90 " << i << " 0\n";
        k << "3 1 6 0\n0 0 0\n" << 5 + i << " 12 0\n" << 10 + 2 * i << " 0 0\n";
    }
    k << "1 1 14 0\n0 6.2831853\n1000\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n";
    k << "1 1 14 0\n0 3\n12\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n";
    return k.str();
}

void discretise(benchmark::State& state) {
    // The last argument 0 keeps a CFGPATH that the caller has already set.
    setenv("CFGPATH", "/nonexistent/kmr-bench-cfg", 0);
    kmrtest::TempDir dir;
    std::string file = dir.file("curves.kmr");
    kmrtest::write_file(file, curves());
    set_chord_refinement(state.range(0) != 0);
    // Three floats per point, for the same 200000 points that trtcrv is told it may fill.
    std::vector<float> xyz(3 * 200000);
    int count = 0, status = 0;
    for (auto _ : state) {
        trtcrv(1.0f, file, 200000, xyz.data(), count, 0.01f, status);
        benchmark::DoNotOptimize(xyz.data());
    }
    state.counters["points"] = count;
    // The switch outlasts this run, so it is put back on whichever argument was measured.
    set_chord_refinement(true);
}
BENCHMARK(discretise)->Arg(0)->Arg(1)->ArgName("chord_checks");

} // namespace
