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

// Paths are built from the source folder compiled in, so the tests do not depend on the folder
// they are started from.
std::string source_path(const std::string& relative) { return std::string(KMR_SOURCE_DIR) + "/" + relative; }

// What one main job leaves behind. The job's status and the reading of its curve file are
// independent: a failed job may still have left readable curves, so a test checks job.status and
// read separately before it uses curves.
struct ChainRun {
    passfix::RunResult job;
    std::string zone;
    curvereader::CurveFile curves;
    std::string error;
    bool read = false;
};

// The caller's arguments go between the build directory and --zone. The zone is always "zone"
// inside dir, so a second call with the same dir is handed the same zone path.
ChainRun run_main_job(const kmrtest::TempDir& dir, const std::vector<std::string>& args, const std::string& build) {
    ChainRun r;
    r.zone = dir.file("zone");
    std::vector<std::string> all{source_path("tools/main-job"), build};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--zone");
    all.push_back(r.zone);
    r.job = passfix::run_program("/bin/bash", all, dir.path(), {"PATH=/usr/bin:/bin", "TMPDIR=" + dir.path()}, 600);
    // Read whatever the job's status was: the collision test expects status 1 and readable curves
    // from the same run.
    r.read = curvereader::read_curve_file(r.zone + "/tmp/qmt.bin", r.curves, r.error);
    return r;
}

// A build directory of links to this build's programs, but for one
// program replaced by a script.
void build_with(const std::string& build, const std::string& replaced, const std::string& script) {
    // The replaced program must be spelled exactly as in this list. The loop then creates its
    // folder but no link, which leaves the place free for the script.
    for (const char* exe : {"chain/levels/qmt98a", "chain/pockets/qmt98b", "chain/passes/qmt98c",
                            "tools/samplezone/samplezone", "tools/curvereader/curvereader", "collision/collcheck"}) {
        std::filesystem::create_directories(std::filesystem::path(build + "/" + exe).parent_path());
        // Without this test the script would be written to a path that is a link, and a write that
        // follows it would land on the real program of this build.
        if (exe != replaced) std::filesystem::create_symlink(std::string(KMR_BUILD_DIR) + "/" + exe, build + "/" + exe);
    }
    kmrtest::write_file(build + "/" + replaced, script);
    // The script is started like the program it replaces, so its owner needs the execute
    // permission.
    std::filesystem::permissions(build + "/" + replaced, std::filesystem::perms::owner_all);
}

} // namespace

// The parameter is the name of a bundled sample, handed to the main job after --sample.
class Chain : public ::testing::TestWithParam<const char*> {};

TEST_P(Chain, SampleRunsEndToEndWithinTheGeometry) {
    kmrtest::TempDir dir("kmr-chain-");
    const ChainRun run = run_main_job(dir, {"--sample", GetParam()}, KMR_BUILD_DIR);
    ASSERT_EQ(run.job.status, 0) << run.job.output;
    EXPECT_FALSE(std::filesystem::exists(run.zone + "/tmp/erreur.tmp"));
    // Every stage's console output stays visible, and the summary follows.
    for (const char* text : {"== qmt98a", "== samplezone pieces", "== qmt98b", "== qmt98c",
                             " Making toolpath before linkage", "levels: ", "box of the passes: ",
                             "PNG picture: ", "sheet of levels: ", "-- qmt98a: ", "-- qmt98c: ",
                             "collcheck: NO COLLISION (offset 0.5, step 0.25, chord 0.1"})
        EXPECT_NE(run.job.output.find(text), std::string::npos) << text << "\n" << run.job.output;
    EXPECT_EQ(run.job.output.find("No text in file"), std::string::npos) << run.job.output;
    ASSERT_TRUE(run.read) << run.error;
    chaincheck::check_tool_paths({run.zone, run.curves});
    EXPECT_TRUE(std::filesystem::exists(run.zone + "/passes.svg"));
    EXPECT_TRUE(std::filesystem::exists(run.zone + "/outil1.res"));
    // Every stage's time, in the order run.
    std::ifstream times(run.zone + "/stage-times");
    std::vector<std::string> stages;
    std::string stage;
    double seconds = -1;
    // An entry that does not parse ends the loop, so the list stays short and the comparison below
    // reports it.
    while (times >> stage >> seconds) {
        stages.push_back(stage);
        EXPECT_GE(seconds, 0.0) << stage;
    }
    // samplezone appears twice because the job runs it first to make the zone and again for the
    // pieces, after qmt98a and before qmt98b.
    EXPECT_EQ(stages, (std::vector<std::string>{"samplezone", "qmt98a", "samplezone-pieces", "qmt98b", "qmt98c",
                                                "curvereader", "collcheck"}));
    // The sheet of levels: one panel a level, highest first, with its
    // heading, its sections and passes, and the legend.
    const std::string sheet = kmrtest::read_file(run.zone + "/levels.svg");
    // Heights are compared as exact floats, so the text in data-z has to carry enough digits to
    // read back as the same value.
    std::set<float> zs;
    for (const auto& r : run.curves.regions) zs.insert(r.z);
    std::size_t at = 0, panels = 0;
    float last = 1e30f;
    while ((at = sheet.find("<g id=\"level-", at)) != std::string::npos) {
        // The 8 is the length of the attribute's name, equals sign and opening quote; strtof then
        // stops at the closing quote.
        const std::size_t z_at = sheet.find("data-z=\"", at) + 8;
        const float z = std::strtof(sheet.c_str() + z_at, nullptr);
        // Strictly lower each time means highest first and no height twice. Together with the
        // membership test and the final count, this pairs panels and levels one to one. The start
        // value of 1e30 lets the first panel through.
        EXPECT_LT(z, last);
        last = z;
        EXPECT_EQ(zs.count(z), 1u) << z;
        ++panels;
        // Steps past the heading just found; otherwise the next search would find it again and the
        // loop would not end.
        ++at;
    }
    EXPECT_EQ(panels, zs.size());
    for (const char* text : {"passes of the level, at the height of the tool's corner centre",
                             "the part's section at the level's height", "level 1 of "})
        EXPECT_NE(sheet.find(text), std::string::npos) << text;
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
        build_with(build, "chain/pockets/qmt98b", c.script);
        const ChainRun run = run_main_job(dir, {}, build);
        // The job gives its own status of 1 in both cases, whether the stage exited with 3 or with
        // 0 and a marker.
        EXPECT_EQ(run.job.status, 1) << run.job.output;
        EXPECT_NE(run.job.output.find(c.message), std::string::npos) << run.job.output;
        // The stage's own console output, and nothing after it.
        EXPECT_NE(run.job.output.find("== qmt98b"), std::string::npos);
        // The heading of the next stage is missing only if the job stopped before starting it,
        // which the error message alone would not prove.
        EXPECT_EQ(run.job.output.find("== qmt98c"), std::string::npos) << run.job.output;
        EXPECT_FALSE(std::filesystem::exists(run.zone + "/tmp/qmt.bin"));
    }
}

// The script prints a collision but exits with 0, so the job can only fail here by reading the
// printed verdict. The 17 must travel from the script's output into both the summary and the final
// message.
TEST(MainJob, ACollisionThatCollcheckFindsFailsTheJob) {
    kmrtest::TempDir dir("kmr-chain-");
    const std::string build = dir.file("build");
    build_with(build, "collision/collcheck",
               "#!/bin/sh\necho \" *** COLLISION DETECTED ***\"\necho \" ***   tool position : 17 \"\nexit 0\n");
    const ChainRun run = run_main_job(dir, {}, build);
    EXPECT_EQ(run.job.status, 1) << run.job.output;
    EXPECT_NE(run.job.output.find("collcheck: COLLISION at tool position 17 (offset 0.5"), std::string::npos)
        << run.job.output;
    EXPECT_NE(run.job.output.find("main-job: collcheck gives COLLISION at tool position 17 on the tool path"),
              std::string::npos)
        << run.job.output;
    // The tool path and its pictures are there to look at.
    EXPECT_TRUE(run.read) << run.error;
    EXPECT_TRUE(std::filesystem::exists(run.zone + "/levels.svg"));
}

TEST(MainJob, TakesAPartFromAnStlFileAndATool) {
    kmrtest::TempDir dir("kmr-chain-");
    // The STL file is written by samplezone from its own boss, so the test needs no mesh kept
    // beside it.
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
    // Only the presence of curves is checked here, not their geometry.
    EXPECT_FALSE(run.curves.regions.empty());
    EXPECT_FALSE(std::filesystem::exists(run.zone + "/tmp/erreur.tmp"));
    // A part file that does not exist: a message and a failure status.
    const ChainRun missing = run_main_job(dir, {"--part", dir.file("none.stl")}, KMR_BUILD_DIR);
    EXPECT_EQ(missing.job.status, 1);
    EXPECT_NE(missing.job.output.find("main-job: no part file"), std::string::npos) << missing.job.output;
}
