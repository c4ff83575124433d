// qmt98b as a process on the largest bundled sample and on a zone made
// from an STL mesh of about 100,000 triangles with about 30 levels. Each
// iteration restores the zone's $TMP as qmt98a and the maker left it and
// runs the seven steps; the counter s_per_level is the run's time divided
// by the number of levels. Baseline: the same process started on a zone
// whose crash marker makes it stop at once (start-up and end only).
//
// A third zone, built by hand in the stage's own convention (the side to
// machine on the left), has 30 levels of a 240 x 160 stock with twelve
// bosses growing level by level: every level keeps its pockets there.
//
// The zones are made once per run under $TMPDIR (or /tmp) by samplezone
// and qmt98a from the build tree; when one of them fails the benchmark is
// skipped with the reason.
#include "tests/chain/pockets/test_step7_zone.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// The build tree: $KMR_BUILD_DIR when set, else the one the benchmark was
// configured in, else the working directory.
#ifndef KMR_BUILD_DIR
#define KMR_BUILD_DIR "."
#endif
std::string build_dir() {
    const char* env = std::getenv("KMR_BUILD_DIR");
    return env && *env ? env : KMR_BUILD_DIR;
}
const std::string kBuild = build_dir();

std::string program(const std::string& rel) { return kBuild + "/" + rel; }

int shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return rc == -1 ? -1 : (rc >> 8) & 0xff;
}

std::string base_dir() {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/kmr-bench-pockets2";
}

int count_levels(const fs::path& lev) {
    std::ifstream in(lev);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \r") != std::string::npos) ++n;
    return n;
}

struct Zone {
    std::string dir;
    std::string error;
    int levels = 0;
};

// Makes a zone with `make_args`, runs qmt98a and the maker's pieces, and
// keeps a copy of $TMP in <dir>/tmp.saved.
Zone prepare(const std::string& name, const std::string& make_args) {
    Zone z;
    z.dir = base_dir() + "/" + name;
    fs::remove_all(z.dir);
    fs::create_directories(base_dir());
    const std::string log = " > " + z.dir + ".log 2>&1";
    if (shell(program("tools/samplezone/samplezone") + " " + make_args + " --zone " + z.dir + log) != 0) {
        z.error = "samplezone failed for " + name;
        return z;
    }
    if (shell("cd " + z.dir + " && . ./zone.env && " + program("chain/levels/qmt98a") + log) != 0 ||
        shell(program("tools/samplezone/samplezone") + " pieces --zone " + z.dir + log) != 0) {
        z.error = "qmt98a or samplezone pieces failed for " + name + " (see " + z.dir + ".log)";
        return z;
    }
    z.levels = count_levels(z.dir + "/tmp/qmt.lev");
    fs::copy(z.dir + "/tmp", z.dir + "/tmp.saved", fs::copy_options::recursive);
    return z;
}

const Zone& zone(const std::string& name, const std::string& make_args) {
    static std::map<std::string, Zone> zones;
    auto it = zones.find(name);
    if (it == zones.end()) it = zones.emplace(name, prepare(name, make_args)).first;
    return it->second;
}

void restore(const Zone& z) {
    fs::remove_all(z.dir + "/tmp");
    fs::copy(z.dir + "/tmp.saved", z.dir + "/tmp", fs::copy_options::recursive);
}

void run_stage(benchmark::State& state, const Zone& z, bool baseline) {
    if (!z.error.empty()) {
        state.SkipWithError(z.error.c_str());
        return;
    }
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        restore(z);
        if (baseline) std::ofstream(z.dir + "/tmp/erreur.tmp") << " previous\n";
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = shell("cd " + z.dir + " && . ./zone.env && " + program("chain/pockets/qmt98b") +
                             " > " + z.dir + ".qmt98b.log 2>&1");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError("qmt98b failed");
            return;
        }
    }
    state.counters["levels"] = z.levels;
    if (z.levels > 0 && state.iterations() > 0)
        state.counters["s_per_level"] = seconds / double(state.iterations()) / z.levels;
}

// The largest bundled sample: the hemisphere with a ball end (most levels).
const char* const kSample = "sample hemisphere";
// Hemisphere mesh: chord 0.003 gives about 100,000 triangles; a step of
// 1.03 over its 36 mm gives about 30 levels.
const char* const kMeshZone = "make --part MESH --tool bull --radius 4 --corner 1 --pitch 1 --step 1.03";

std::string mesh_args() {
    const std::string stl = base_dir() + "/hemisphere.stl";
    if (!fs::exists(stl)) {
        fs::create_directories(base_dir());
        (void)shell(program("tools/samplezone/samplezone") + " stl --part hemisphere --chord 0.003 --out " + stl +
                    " > /dev/null 2>&1");
    }
    std::string args = kMeshZone;
    args.replace(args.find("MESH"), 4, stl);
    return args;
}

// The hand-built zone: its inputs are written afresh before each run.
struct HandZone {
    steptest::StepZone zone;
    int levels = 30;
    HandZone() { write(); }
    void write() {
        zone.write("opt00", " 0.0 2.5 0.0 0.0\r\n");
        zone.write("opt01", " 1.0 0.01 2 0\r\n");
        zone.write("opt02", " 5.0 0 0 3.0 0.0\r\n");
        std::string lev;
        std::vector<float> z;
        std::vector<std::vector<steptest::Loop>> outlines;
        for (int k = 1; k <= levels; ++k) {
            z.push_back(40.0f - float(k));
            lev += " " + std::to_string(k) + " " + std::to_string(z.back()) + "\r\n";
            std::vector<steptest::Loop> loops = {steptest::rectangle(0, 0, 240, 160, true)};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 3; ++j)
                    loops.push_back(steptest::circle(30.0f + 60.0f * i, 30.0f + 50.0f * j, 8.0f + 0.4f * k, false));
            outlines.push_back(loops);
        }
        zone.write("qmt.lev", lev);
        steptest::write_pieces(zone, outlines, z);
        steptest::write_sections(zone, 240, 160);
    }
};

void BM_HandBuilt(benchmark::State& state) {
    static HandZone hz;
    const std::string env = "env -i PATH=/usr/bin:/bin KMRTMPDIR=" + hz.zone.tmp("") + " KMRHOME=" + hz.zone.path() +
                            " ENVPATH=" + hz.zone.path() + "/cfg";
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        hz.write();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = shell("cd " + hz.zone.path() + " && " + env + " " + program("chain/pockets/qmt98b") + " > " +
                             hz.zone.path() + "/run.out 2>&1");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError("qmt98b failed");
            return;
        }
    }
    state.counters["levels"] = hz.levels;
    if (state.iterations() > 0) state.counters["s_per_level"] = seconds / double(state.iterations()) / hz.levels;
}

void BM_SampleBaseline(benchmark::State& state) { run_stage(state, zone("sample", kSample), true); }
void BM_Sample(benchmark::State& state) { run_stage(state, zone("sample", kSample), false); }
void BM_MeshBaseline(benchmark::State& state) { run_stage(state, zone("mesh", mesh_args()), true); }
void BM_Mesh(benchmark::State& state) { run_stage(state, zone("mesh", mesh_args()), false); }

} // namespace

BENCHMARK(BM_SampleBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HandBuilt)->Unit(benchmark::kMillisecond)->Iterations(3);
