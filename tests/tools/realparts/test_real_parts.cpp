// The roughing chain on real parts: meshes exported by openscad from the
// examples of its Debian package (tools/setup/make-real-parts), each run
// through the main job as processes for a flat, a ball and a bull-nose
// cutter, and every run checked against the part's mesh with the maker's
// exact drop-cutter and with collcheck (tests/tools/realparts/zone_checks.h).
//
// Each run of the table is marked passing or not yet. A run not yet passing
// still runs and prints its figures, then skips its assertions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/realparts/zone_checks.h"

namespace {

enum class Mark { Passing, NotYet };

struct RealRun {
    const char* part;  // tests/tools/realparts/parts/<part>.scad
    const char* tool;  // flat, ball or bull
    double radius, corner, step;
    Mark mark;
};

// pitch 1 for every run.
const RealRun kRuns[] = {
    {"letterblock", "flat", 2, 0, 4, Mark::Passing},
    {"letterblock", "ball", 2, 0, 4, Mark::Passing},
    {"letterblock", "bull", 4, 1, 4, Mark::Passing},
    {"letterblock", "flat", 4, 0, 4, Mark::Passing},
    {"cup005", "flat", 4, 0, 3, Mark::Passing},
    {"cup005", "ball", 3, 0, 3, Mark::Passing},
    {"cup005", "bull", 5, 1.5, 3, Mark::Passing},
    {"cone002", "flat", 6, 0, 4, Mark::Passing},
    {"cone002", "ball", 5, 0, 4, Mark::Passing},
    {"cone002", "bull", 6, 2, 4, Mark::Passing},
    {"surface010", "flat", 5, 0, 3, Mark::Passing},
    {"surface010", "ball", 4, 0, 3, Mark::Passing},
    {"surface010", "bull", 5, 2, 3, Mark::Passing},
    {"dice006", "flat", 4, 0, 3, Mark::Passing},
    {"dice006", "ball", 3, 0, 3, Mark::Passing},
    {"dice006", "bull", 4, 1, 3, Mark::Passing},
    {"cross003", "flat", 5, 0, 5, Mark::Passing},
    {"cross003", "ball", 4, 0, 5, Mark::Passing},
    {"cross003", "bull", 6, 1.5, 5, Mark::Passing},
};

std::string number(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%g", v);
    return s;
}

std::string run_name(const ::testing::TestParamInfo<RealRun>& info) {
    const RealRun& r = info.param;
    std::string name = std::string(r.part) + "_" + r.tool + "_R" + number(r.radius);
    if (std::string(r.tool) == "bull") name += "_r" + number(r.corner);
    name += "_s" + number(r.step);
    for (char& c : name)
        if (c == '.') c = 'p';
    return name;
}

// The environment of the chain's processes: a plain PATH, the test's own
// temporary folder, and the sanitizers' options of the test run.
std::vector<std::string> child_environment(const std::string& tmp) {
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "TMPDIR=" + tmp};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "HOME", "KMR_TEST_INPUTS", "XDG_CACHE_HOME"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

// The folder of the meshes, made (and openscad installed) when needed;
// empty with the reason when openscad cannot be had.
std::string real_parts(std::string& reason) {
    const std::string script = std::string(KMR_SOURCE_DIR) + "/tools/setup/make-real-parts";
    kmrtest::TempDir dir("kmr-real-parts-");
    const kmrtest::StreamsResult made = kmrtest::run_program_streams(script, {}, dir.path(),
                                                                     child_environment(dir.path()), 600);
    std::string folder = made.out;
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    if (made.status == 0 && !folder.empty()) return folder;
    reason = "status " + std::to_string(made.status) + ": " + made.err;
    return "";
}

void PrintTo(const RealRun& r, std::ostream* os) { *os << run_name({r, 0}); }

class RealPart : public ::testing::TestWithParam<RealRun> {};

TEST_P(RealPart, ToolPathsClearThePartCoverTheLevelsAndStayInTheStock) {
    const RealRun& r = GetParam();
    std::string reason;
    const std::string meshes = real_parts(reason);
    if (meshes.empty() && reason.rfind("status 2:", 0) == 0)
        GTEST_SKIP() << "no package source for openscad is reachable, the real parts cannot be made: " << reason;
    ASSERT_FALSE(meshes.empty()) << reason;

    kmrtest::TempDir dir("kmr-real-part-");
    const std::string zone = dir.file("zone");
    std::vector<std::string> args{std::string(KMR_SOURCE_DIR) + "/tools/main-job", KMR_BUILD_DIR,
                                  "--part", meshes + "/" + r.part + ".stl", "--tool", r.tool,
                                  "--radius", number(r.radius)};
    if (std::string(r.tool) == "bull") {
        args.push_back("--corner");
        args.push_back(number(r.corner));
    }
    for (const std::string& a : {std::string("--pitch"), std::string("1"), std::string("--step"), number(r.step),
                                 std::string("--zone"), zone})
        args.push_back(a);
    const kmrtest::RunResult job = kmrtest::run_program("/bin/bash", args, dir.path(), child_environment(dir.path()), 600);

    zonecheck::Options options;
    options.build = KMR_BUILD_DIR;
    zonecheck::Figures figures;
    std::string error;
    if (!zonecheck::check_zone(zone, options, figures, error)) {
        if (r.mark == Mark::NotYet)
            GTEST_SKIP() << "not yet passing: the run cannot be checked (" << error << ")\n" << job.output;
        FAIL() << error << "\n" << job.output;
    }
    const std::vector<std::string> lines = zonecheck::figure_lines(figures, options);
    std::string all;
    for (const std::string& line : lines) all += "  " + line + "\n";
    const std::size_t stop = job.output.find("main-job: ");
    const std::string job_end = stop == std::string::npos ? "" : job.output.substr(stop, 300);
    std::cout << "figures of " << run_name({r, 0}) << " (main job status " << job.status << ")\n" << all << job_end;

    const bool all_ok = job.status == 0 && figures.clearance_ok() && figures.coverage_ok() && figures.levels_ok() &&
                        figures.stock_ok(options) && figures.collision_ok();
    if (r.mark == Mark::NotYet) {
        if (all_ok) std::cout << "  this run passes every check now: mark it passing\n";
        GTEST_SKIP() << "not yet passing: the figures above are printed, the assertions skipped";
    }
    EXPECT_EQ(job.status, 0) << job.output;
    EXPECT_TRUE(figures.clearance_ok()) << lines[1];
    EXPECT_TRUE(figures.coverage_ok()) << lines[2];
    EXPECT_TRUE(figures.levels_ok()) << lines[3];
    EXPECT_TRUE(figures.stock_ok(options)) << lines[4];
    EXPECT_TRUE(figures.collision_ok()) << lines[5];
}

INSTANTIATE_TEST_SUITE_P(Runs, RealPart, ::testing::ValuesIn(kRuns), run_name);

// The checks themselves, on a bundled sample the chain runs cleanly: every
// check holds; the same zone read with a wider tool, a narrower tool, a
// smaller stock box and one more level gives a gouge, an uncut area, an
// excursion and a lost level.
void rewrite(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = kmrtest::read_file(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    text.replace(at, from.size(), to);
    kmrtest::write_file(path, text);
}

TEST(ZoneChecks, FindEachFaultPutIntoACleanRun) {
    kmrtest::TempDir dir("kmr-zone-checks-");
    const std::string zone = dir.file("zone");
    const kmrtest::RunResult job = kmrtest::run_program(
        "/bin/bash", {std::string(KMR_SOURCE_DIR) + "/tools/main-job", KMR_BUILD_DIR, "--sample", "hemisphere", "--zone", zone},
        dir.path(), child_environment(dir.path()), 600);
    ASSERT_EQ(job.status, 0) << job.output;
    zonecheck::Options options;
    options.build = KMR_BUILD_DIR;
    auto check = [&](zonecheck::Figures& f) {
        std::string error;
        ASSERT_TRUE(zonecheck::check_zone(zone, options, f, error)) << error;
    };
    zonecheck::Figures clean;
    check(clean);
    EXPECT_TRUE(clean.clearance_ok() && clean.coverage_ok() && clean.levels_ok() && clean.stock_ok(options) &&
                clean.collision_ok())
        << ::testing::PrintToString(zonecheck::figure_lines(clean, options));
    EXPECT_GT(clean.points, 1000);
    EXPECT_EQ(clean.stage_times.size(), 7u);

    // The passes of a ball of radius 6 read as those of a ball of radius 7:
    // about 1 mm into the hemisphere.
    rewrite(zone + "/samplezone.cfg", "radius 6", "radius 7");
    zonecheck::Figures wide;
    check(wide);
    EXPECT_FALSE(wide.clearance_ok());
    EXPECT_LT(wide.worst_clearance, -0.5);
    EXPECT_NEAR(wide.deepest, 1.0, 0.1);
    // Radius 1: bands between the passes are left.
    rewrite(zone + "/samplezone.cfg", "radius 7", "radius 1");
    zonecheck::Figures narrow;
    check(narrow);
    EXPECT_TRUE(narrow.clearance_ok());
    EXPECT_FALSE(narrow.coverage_ok());
    EXPECT_GT(narrow.largest_uncut, 1.0);
    rewrite(zone + "/samplezone.cfg", "radius 1", "radius 6");

    // A stock box 3 mm smaller at its upper x end, and a level between two
    // of the chain's that has no passes.
    const std::string dim = kmrtest::read_file(zone + "/tmp/qmt.dim");
    std::ifstream in(zone + "/tmp/qmt.dim");
    double x0, x1, y0, y1;
    ASSERT_TRUE(in >> x0 >> x1 >> y0 >> y1);
    kmrtest::write_file(zone + "/tmp/qmt.dim", number(x0) + " " + number(x1 - 3) + "\n" + number(y0) + " " +
                                                   number(y1) + "\n");
    kmrtest::write_file(zone + "/tmp/qmt.lev", kmrtest::read_file(zone + "/tmp/qmt.lev") + " 99 20.25\n");
    zonecheck::Figures moved;
    check(moved);
    EXPECT_FALSE(moved.stock_ok(options));
    EXPECT_NEAR(moved.worst_excursion, 3.0, 0.05);
    ASSERT_EQ(moved.lost_levels.size(), 1u);
    EXPECT_NEAR(moved.lost_levels[0], 20.25, 1e-6);
    kmrtest::write_file(zone + "/tmp/qmt.dim", dim);
}

} // namespace
