// qmt98c on the sample parts with pockets built straight from the maker's
// level outlines (standing in for the pocket stage), checked like the whole
// chain: the offset-pass stage alone against real part geometry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chain/passes/passes.h"
#include "contour/contour.h"
#include "tests/chain/passes/zone_fixture.h"
#include "tests/tools/chain/chain_checks.h"
#include "tests/tools/chain/stand_in_pockets.h"
#include "tools/samplezone/samplezone.h"

class PassesOnSample : public ::testing::TestWithParam<const char*> {};

// The steps depend on each other: the sample command makes the zone with its zone.env,
// write_pockets needs the level list qmt.lev in the zone's tmp directory, and qmt98c then works on
// the pocket files and leaves qmt.bin for the checks.
TEST_P(PassesOnSample, StaysClearOfThePartAndLeavesNoBand) {
    kmrtest::TempDir dir("kmr-chain-");
    const std::string zone = dir.file("zone");
    // Reads zone.env again at each call, so it works only once the zone exists; the sample command
    // below is therefore run directly, from dir. A crash marker is reported as a failure, but only
    // a non-zero status makes the result false and stops the test.
    auto run = [&](const std::string& exe, const std::vector<std::string>& args) {
        const auto r = passfix::run_program(exe, args, zone, chaincheck::zone_environment(zone), 300);
        EXPECT_EQ(r.status, 0) << exe << "\n" << r.output;
        EXPECT_FALSE(std::filesystem::exists(zone + "/tmp/erreur.tmp")) << exe << "\n" << r.output;
        return r.status == 0;
    };
    const std::string build = KMR_BUILD_DIR;
    const auto made = passfix::run_program(build + "/tools/samplezone/samplezone", {"sample", GetParam(), "--zone", zone},
                                           dir.path(), {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(run(build + "/chain/levels/qmt98a", {}));
    ASSERT_TRUE(run(build + "/tools/samplezone/samplezone", {"pieces", "--zone", zone}));
    chaincheck::write_pockets(zone);
    // Copies the zone as qmt98c will find it, before the assertion on that stage can end the test.
    // The old copy is removed first, because a plain recursive copy fails on files that already
    // exist; each sample thus replaces the one before.
    if (const char* keep = std::getenv("KMR_KEEP_ZONE")) {
        std::filesystem::remove_all(std::string(keep) + ".in");
        std::filesystem::copy(zone, std::string(keep) + ".in", std::filesystem::copy_options::recursive);
    }
    ASSERT_TRUE(run(build + "/chain/passes/qmt98c", {}));
    if (const char* keep = std::getenv("KMR_KEEP_ZONE")) {
        std::filesystem::remove_all(keep);
        std::filesystem::copy(zone, keep, std::filesystem::copy_options::recursive);
    }
    chaincheck::Run result;
    result.zone = zone;
    std::string error;
    ASSERT_TRUE(curvereader::read_curve_file(zone + "/tmp/qmt.bin", result.curves, error)) << error;
    chaincheck::check_tool_paths(result);
    chaincheck::check_picture(result, dir.file("level.png"));
}

INSTANTIATE_TEST_SUITE_P(Samples, PassesOnSample, ::testing::Values("boss", "hemisphere", "wall"));
