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

namespace {

// Options of qmt98c changed from the sample's before the stage runs.
struct Options {
    const char* name;
    float a1_of_b;   // A1 as a fraction of B (0: as the sample has it)
    float a2;        // A2 (0: as the sample has it)
    float b;         // B (0: as the sample has it)
};

void change_options(const std::string& tmp, const Options& o) {
    std::vector<float> opt00(4), opt02(5);
    {
        std::ifstream f0(tmp + "/opt00"), f2(tmp + "/opt02");
        for (float& v : opt00) f0 >> v;
        for (float& v : opt02) f2 >> v;
    }
    if (o.b > 0) opt02[3] = o.b;
    if (o.a1_of_b > 0) opt00[0] = o.a1_of_b * opt02[3];
    if (o.a2 > 0) opt00[1] = o.a2;
    std::ofstream f0(tmp + "/opt00"), f2(tmp + "/opt02");
    f0 << " " << opt00[0] << " " << opt00[1] << " " << opt00[2] << " " << opt00[3] << "\r\n";
    f2 << " " << opt02[0] << " " << static_cast<int>(opt02[1]) << " " << static_cast<int>(opt02[2]) << " " << opt02[3]
       << " " << opt02[4] << "\r\n";
}

// The sample's zone through qmt98a and its stand-in pockets, then qmt98c
// (with the options changed), checked against the part.
void run_and_check(const char* sample, const Options* options) {
    kmrtest::TempDir dir("kmr-chain-");
    const std::string zone = dir.file("zone");
    auto run = [&](const std::string& exe, const std::vector<std::string>& args) {
        const auto r = passfix::run_program(exe, args, zone, chaincheck::zone_environment(zone), 300);
        EXPECT_EQ(r.status, 0) << exe << "\n" << r.output;
        EXPECT_FALSE(std::filesystem::exists(zone + "/tmp/erreur.tmp")) << exe << "\n" << r.output;
        return r.status == 0;
    };
    const std::string build = KMR_BUILD_DIR;
    const auto made = passfix::run_program(build + "/tools/samplezone/samplezone", {"sample", sample, "--zone", zone},
                                           dir.path(), {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(run(build + "/chain/levels/qmt98a", {}));
    ASSERT_TRUE(run(build + "/tools/samplezone/samplezone", {"pieces", "--zone", zone}));
    chaincheck::write_pockets(zone);
    if (options) change_options(zone + "/tmp", *options);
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

} // namespace

class PassesOnSample : public ::testing::TestWithParam<const char*> {};

TEST_P(PassesOnSample, StaysClearOfThePartAndLeavesNoBand) { run_and_check(GetParam(), nullptr); }

INSTANTIATE_TEST_SUITE_P(Samples, PassesOnSample, ::testing::Values("boss", "hemisphere", "wall"));

// A step larger than the last step (rest passes, the stock rings going on
// at A1), and loop radii of 0 and of half a millimetre.
class PassesOnSampleWithOptions : public ::testing::TestWithParam<std::pair<const char*, Options>> {};

TEST_P(PassesOnSampleWithOptions, StaysClearOfThePartAndLeavesNoBand) {
    SCOPED_TRACE(GetParam().second.name);
    run_and_check(GetParam().first, &GetParam().second);
}

std::string options_case_name(const ::testing::TestParamInfo<std::pair<const char*, Options>>& info) {
    return std::string(info.param.first) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Samples, PassesOnSampleWithOptions,
                         ::testing::Values(std::make_pair("boss", Options{"A1 half of B", 0.5f, 0, 0}),
                                           std::make_pair("wall", Options{"A1 half of B", 0.5f, 0, 0}),
                                           std::make_pair("hemisphere", Options{"no loops: A2 0.2", 0, 0.2f, 0}),
                                           std::make_pair("boss", Options{"loops of 0.5: A2 and B 0.8", 0, 0.8f,
                                                                          0.8f})),
                         options_case_name);
