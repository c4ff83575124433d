// The roughing chain's stages timed as processes: on the bundled samples and
// on a part made from an STL mesh of about 100,000 triangles (200 x 200 mm,
// 1 mm pitch, 30 levels). qmt98c also runs on pockets traced from the
// maker's outlines, so that its time is measured on real pockets whatever
// the pocket stage gives. The baseline is the start of a process that does
// nothing, once per stage.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/chain/passes/zone_fixture.h"
#include "tests/tools/chain/stand_in_pockets.h"

namespace {

const std::string kBuild = KMR_BUILD_DIR;

double seconds_of(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& env, bool& ok) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = passfix::run_program(exe, args, cwd, env, 3600);
    ok = ok && r.status == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Makes the zone (a sample by name, or the mesh), runs every stage and
// reports each stage's seconds as counters.
void run_chain(benchmark::State& state, const std::vector<std::string>& make_args) {
    for (auto _ : state) {
        kmrtest::TempDir dir("kmr-bench-");
        const std::string zone = dir.file("zone");
        const std::string samplezone = kBuild + "/tools/samplezone/samplezone";
        bool ok = true;
        std::vector<std::string> args = make_args;
        args.push_back("--zone");
        args.push_back(zone);
        const double make = seconds_of(samplezone, args, dir.path(), {"PATH=/usr/bin:/bin"}, ok);
        const auto env = chaincheck::zone_environment(zone);
        const double a = seconds_of(kBuild + "/chain/levels/qmt98a", {}, zone, env, ok);
        const double pieces = seconds_of(samplezone, {"pieces", "--zone", zone}, zone, env, ok);
        std::filesystem::copy(zone + "/tmp", dir.file("after-pieces"), std::filesystem::copy_options::recursive);
        const double b = seconds_of(kBuild + "/chain/pockets/qmt98b", {}, zone, env, ok);
        const double c = seconds_of(kBuild + "/chain/passes/qmt98c", {}, zone, env, ok);
        // qmt98c again, on the traced pockets.
        std::filesystem::remove_all(zone + "/tmp");
        std::filesystem::copy(dir.file("after-pieces"), zone + "/tmp", std::filesystem::copy_options::recursive);
        chaincheck::write_pockets(zone);
        const double c2 = seconds_of(kBuild + "/chain/passes/qmt98c", {}, zone, env, ok);
        double baseline = 0;
        for (int k = 0; k < 4; ++k) baseline += seconds_of("/bin/true", {}, zone, env, ok);
        if (!ok) state.SkipWithError("a stage failed");
        state.counters["s_make"] = make;
        state.counters["s_qmt98a"] = a;
        state.counters["s_pieces"] = pieces;
        state.counters["s_qmt98b"] = b;
        state.counters["s_qmt98c"] = c;
        state.counters["s_qmt98c_traced"] = c2;
        state.counters["s_chain"] = a + pieces + b + c;
        state.counters["s_baseline_starts"] = baseline;
    }
}

void BM_ChainSample(benchmark::State& state, const char* name) { run_chain(state, {"sample", name}); }

void BM_ChainMesh(benchmark::State& state) {
    const std::string mesh = kBuild + "/samples/hemisphere200.stl";
    if (!std::filesystem::exists(mesh)) {
        state.SkipWithError("no samples/hemisphere200.stl: build the samplezone_samples target");
        for (auto _ : state) {
        }
        return;
    }
    // 200 x 200 mm, 1 mm pitch; the hemisphere of scale 2 rises 60 mm over
    // its plate: a step of 2 mm gives 30 levels.
    run_chain(state, {"make", "--part", mesh, "--tool", "flat", "--radius", "5", "--pitch", "1", "--step", "2"});
}

} // namespace

BENCHMARK_CAPTURE(BM_ChainSample, boss, "boss")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ChainSample, hemisphere, "hemisphere")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ChainSample, wall, "wall")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ChainMesh)->Unit(benchmark::kSecond)->Iterations(1);
