// The main job on the bundled samples: every stage as a process, then the
// tool paths checked against the sample part's own geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "chain/passes/passes.h"
#include "tests/chain/passes/zone_fixture.h"
#include "tools/curvereader/curvereader.h"
#include "tools/curvereader/zone_outlines.h"
#include "tests/tools/chain/chain_checks.h"
#include "tools/samplezone/samplezone.h"

using curvereader::XY;
using passfix::Loop;

namespace {

std::string source_path(const std::string& relative) { return std::string(KMR_SOURCE_DIR) + "/" + relative; }

struct ChainRun {
    passfix::RunResult job;
    std::string zone;
    curvereader::CurveFile curves;
    std::string error;
    bool read = false;
};

ChainRun run_main_job(const kmrtest::TempDir& dir, const std::vector<std::string>& args, const std::string& build) {
    ChainRun r;
    r.zone = dir.file("zone");
    std::vector<std::string> all{source_path("tools/main-job"), build};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--zone");
    all.push_back(r.zone);
    r.job = passfix::run_program("/bin/bash", all, dir.path(), {"PATH=/usr/bin:/bin", "TMPDIR=" + dir.path()}, 600);
    r.read = curvereader::read_curve_file(r.zone + "/tmp/qmt.bin", r.curves, r.error);
    return r;
}

} // namespace

class Chain : public ::testing::TestWithParam<const char*> {};

TEST_P(Chain, SampleRunsEndToEndWithinTheGeometry) {
    kmrtest::TempDir dir("kmr-chain-");
    const ChainRun run = run_main_job(dir, {"--sample", GetParam()}, KMR_BUILD_DIR);
    ASSERT_EQ(run.job.status, 0) << run.job.output;
    EXPECT_FALSE(std::filesystem::exists(run.zone + "/tmp/erreur.tmp"));
    // Every stage's console output stays visible, and the summary follows.
    for (const char* text : {"== qmt98a", "== samplezone pieces", "== qmt98b", "== qmt98c",
                             " Making toolpath before linkage", "levels: ", "box of the passes: ",
                             "PNG picture: "})
        EXPECT_NE(run.job.output.find(text), std::string::npos) << text << "\n" << run.job.output;
    EXPECT_EQ(run.job.output.find("No text in file"), std::string::npos) << run.job.output;
    ASSERT_TRUE(run.read) << run.error;
    chaincheck::check_tool_paths({run.zone, run.curves});
    EXPECT_TRUE(std::filesystem::exists(run.zone + "/passes.svg"));
    EXPECT_TRUE(std::filesystem::exists(run.zone + "/outil1.res"));
}

INSTANTIATE_TEST_SUITE_P(Samples, Chain, ::testing::Values("boss", "hemisphere", "wall"));

TEST(ChainPicture, PassPixelsLieOutsideThePartAtTheirLevel) {
    kmrtest::TempDir dir("kmr-chain-");
    const ChainRun run = run_main_job(dir, {"--sample", "boss"}, KMR_BUILD_DIR);
    ASSERT_EQ(run.job.status, 0) << run.job.output;
    ASSERT_TRUE(run.read) << run.error;
    chaincheck::check_picture({run.zone, run.curves}, dir.file("level.png"));
}

TEST(MainJob, StopsAtTheFirstStageThatFails) {
    // A build directory whose qmt98b fails in two ways: a failure status, and
    // a normal status with the crash marker left behind.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"#!/bin/sh\necho 'pocket stage broke'\nexit 3\n", "qmt98b failed with exit status 3"},
        {"#!/bin/sh\necho ' qmt98b' > \"$KMRTMPDIR/erreur.tmp\"\necho ' Calculation error'\nexit 0\n",
         "qmt98b stopped without finishing"},
    };
    for (const Case& c : cases) {
        kmrtest::TempDir dir("kmr-chain-");
        const std::string build = dir.file("build");
        for (const char* exe : {"chain/levels/qmt98a", "chain/passes/qmt98c", "tools/samplezone/samplezone",
                                "tools/curvereader/curvereader"}) {
            std::filesystem::create_directories(std::filesystem::path(build + "/" + exe).parent_path());
            std::filesystem::create_symlink(std::string(KMR_BUILD_DIR) + "/" + exe, build + "/" + exe);
        }
        std::filesystem::create_directories(build + "/chain/pockets");
        kmrtest::write_file(build + "/chain/pockets/qmt98b", c.script);
        std::filesystem::permissions(build + "/chain/pockets/qmt98b", std::filesystem::perms::owner_all);
        const ChainRun run = run_main_job(dir, {}, build);
        EXPECT_EQ(run.job.status, 1) << run.job.output;
        EXPECT_NE(run.job.output.find(c.message), std::string::npos) << run.job.output;
        // The stage's own console output, and nothing after it.
        EXPECT_NE(run.job.output.find("== qmt98b"), std::string::npos);
        EXPECT_EQ(run.job.output.find("== qmt98c"), std::string::npos) << run.job.output;
        EXPECT_FALSE(std::filesystem::exists(run.zone + "/tmp/qmt.bin"));
    }
}

TEST(MainJob, TakesAPartFromAnStlFileAndATool) {
    kmrtest::TempDir dir("kmr-chain-");
    const std::string stl = dir.file("boss.stl");
    const auto made = passfix::run_program(std::string(KMR_BUILD_DIR) + "/tools/samplezone/samplezone",
                                           {"stl", "--part", "boss", "--chord", "0.05", "--out", stl}, dir.path(),
                                           {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(made.status, 0) << made.output;
    const ChainRun run =
        run_main_job(dir, {"--part", stl, "--tool", "flat", "--radius", "5", "--step", "3"}, KMR_BUILD_DIR);
    ASSERT_EQ(run.job.status, 0) << run.job.output;
    EXPECT_NE(run.job.output.find("== samplezone make --part " + stl + " --tool flat --radius 5"), std::string::npos)
        << run.job.output;
    ASSERT_TRUE(run.read) << run.error;
    EXPECT_FALSE(run.curves.regions.empty());
    EXPECT_FALSE(std::filesystem::exists(run.zone + "/tmp/erreur.tmp"));
    // A part file that does not exist: a message and a failure status.
    const ChainRun missing = run_main_job(dir, {"--part", dir.file("none.stl")}, KMR_BUILD_DIR);
    EXPECT_EQ(missing.job.status, 1);
    EXPECT_NE(missing.job.output.find("main-job: no part file"), std::string::npos) << missing.job.output;
}
