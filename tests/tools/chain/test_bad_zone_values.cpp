// The stages on sample work zones with single values changed to what the
// contour kernel cannot compute with (huge, not finite, or small values whose
// differences vanish): each stage stops with its own message and the crash
// marker, or ends with finite passes, within bounded time and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tests/chain/passes/zone_fixture.h"
#include "tests/tools/chain/stand_in_pockets.h"
#include "tools/curvereader/curvereader.h"

namespace {

const std::string kBuild = KMR_BUILD_DIR;
const std::string kData = std::string(KMR_SOURCE_DIR) + "/tests/tools/chain/data/";

// A sample work zone with the chain run as the main job runs it, up to (not
// including) the named stage.
class EditedZone {
public:
    EditedZone(const std::vector<std::string>& make_args, const std::string& up_to) {
        std::vector<std::string> args{"make"};
        args.insert(args.end(), make_args.begin(), make_args.end());
        args.insert(args.end(), {"--zone", zone()});
        const auto made = passfix::run_program(kBuild + "/tools/samplezone/samplezone", args, dir_.path(),
                                               {"PATH=/usr/bin:/bin"});
        EXPECT_EQ(made.status, 0) << made.output;
        ok_ = made.status == 0 && stage("chain/levels/qmt98a") &&
              stage("tools/samplezone/samplezone", {"pieces", "--zone", zone()}) &&
              (up_to == "qmt98b" || stage("chain/pockets/qmt98b"));
    }
    bool ok() const { return ok_; }
    std::string zone() const { return dir_.file("zone"); }
    std::string tmp(const std::string& name) const { return zone() + "/tmp/" + name; }
    bool marker() const { return std::filesystem::exists(tmp("erreur.tmp")); }

    // The 4 bytes at `offset` of $TMP/name replaced by the real v.
    void set_real(const std::string& name, std::size_t offset, float v) const {
        std::string bytes = kmrtest::read_file(tmp(name));
        ASSERT_GE(bytes.size(), offset + 4) << name;
        std::memcpy(&bytes[offset], &v, 4);
        kmrtest::write_file(tmp(name), bytes);
    }
    // $TMP/name replaced by a file of the test data.
    void replace(const std::string& name, const std::string& data) const {
        kmrtest::write_file(tmp(name), kmrtest::read_file(kData + data));
    }

    // The stage run in the zone, its address space (or, in a sanitizer
    // build, its resident memory) limited to 4 GB.
    passfix::RunResult run(const std::string& program, int timeout_s = 120) const {
        std::vector<std::string> env = chaincheck::zone_environment(zone());
#if defined(__SANITIZE_ADDRESS__)
        env.push_back("ASAN_OPTIONS=hard_rss_limit_mb=4096");
        const std::string limit = "";
#else
        const std::string limit = "ulimit -v 4194304; ";
#endif
        return passfix::run_program("/bin/sh", {"-c", limit + "exec \"$0\"", kBuild + "/" + program}, zone(), env,
                                    timeout_s);
    }

    // Every control point of qmt.bin finite and within the part's reach.
    void expect_finite_passes() const {
        curvereader::CurveFile curves;
        std::string error;
        ASSERT_TRUE(curvereader::read_curve_file(tmp("qmt.bin"), curves, error)) << error;
        for (const auto& region : curves.regions)
            for (const auto& curve : region.curves)
                for (const auto& segment : curve.segments)
                    for (const auto& p : segment.points)
                        ASSERT_TRUE(std::fabs(p.x) < 1e4f && std::fabs(p.y) < 1e4f) << p.x << " " << p.y;
    }
    // After a run of qmt98c: a stop with the crash marker, or finite passes.
    void expect_stop_or_finite_passes(const passfix::RunResult& r) const {
        if (marker()) {
            if (std::filesystem::exists(tmp("qmt.bin"))) {
                curvereader::CurveFile curves;
                std::string error;
                if (curvereader::read_curve_file(tmp("qmt.bin"), curves, error)) expect_finite_passes();
            }
            return;
        }
        EXPECT_EQ(r.status, 0) << r.output;
        expect_finite_passes();
    }

private:
    kmrtest::TempDir dir_{"kmr-badzone-"};
    bool ok_ = false;

    bool stage(const std::string& program, const std::vector<std::string>& args = {}) {
        const auto r = passfix::run_program(kBuild + "/" + program, args, zone(), chaincheck::zone_environment(zone()));
        EXPECT_EQ(r.status, 0) << program << "\n" << r.output;
        EXPECT_FALSE(marker()) << program << "\n" << r.output;
        return r.status == 0 && !marker();
    }
};

const std::vector<std::string> kBoss{"--part", "boss", "--tool", "flat", "--radius", "5", "--pitch", "4", "--step", "4"};
const std::vector<std::string> kHemisphere{"--part", "hemisphere", "--tool", "ball", "--radius", "6",
                                           "--pitch", "4", "--step", "5"};
const std::vector<std::string> kWall{"--part", "wall", "--tool", "bull", "--radius", "4", "--corner", "1",
                                     "--pitch", "2", "--step", "4", "--residual"};

} // namespace

TEST(BadZoneValues, QmtRecWithACoordinateOutOfReachStopsTheOffsetPassStage) {
    // qmt.rec holds (x, y) records of 8 bytes: record 100's y and record 5's.
    // The stage stops as it reads the region's points; whatever stops it, no
    // pass out of reach is left.
    struct Case {
        std::size_t offset;
        float value;
        bool stops;
    } cases[] = {{796, 1e20f, true}, {36, std::nanf(""), true}, {36, -HUGE_VALF, true}, {796, 20000.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " = " + std::to_string(c.value));
        EditedZone z(kBoss, "qmt98c");
        ASSERT_TRUE(z.ok());
        z.set_real("qmt.rec", c.offset, c.value);
        const auto r = z.run("chain/passes/qmt98c");
        EXPECT_EQ(r.status, 0) << r.output;
        if (c.stops) {
            EXPECT_NE(r.output.find(" holds no point the passes can reach"), std::string::npos) << r.output;
            EXPECT_TRUE(z.marker()) << r.output;
        }
        z.expect_stop_or_finite_passes(r);
    }
}

TEST(BadZoneValues, PiecesWithACoordinateOutOfReachStopTheBullNoseRebuild) {
    // kmrcon.res holds (x, y, z, 0) records of 16 bytes: record 700's y.
    EditedZone z(kBoss, "qmt98b");
    ASSERT_TRUE(z.ok());
    z.set_real("kmrcon.res", 11188, 1e20f);
    const auto r = z.run("chain/pockets/qmt98b");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("bug_qmt98b_2"), std::string::npos) << r.output;
    EXPECT_TRUE(z.marker()) << r.output;
}

TEST(BadZoneValues, AFarPointOfAnOuterContourEndsThePocketStageInBoundedMemory) {
    // Record 1513's y = 1e9: the splice re-samples the outer contour's
    // segments out to that point.
    EditedZone z(kHemisphere, "qmt98b");
    ASSERT_TRUE(z.ok());
    z.set_real("kmrcon.res", 24196, 1e9f);
    const auto r = z.run("chain/pockets/qmt98b", 60);
    ASSERT_EQ(r.status, 0) << r.output;
    if (z.marker()) return; // a stop of the stage with its message
    const auto passes = z.run("chain/passes/qmt98c");
    z.expect_stop_or_finite_passes(passes);
}

TEST(BadZoneValues, PiecesWithVanishingDifferencesGiveFinitePasses) {
    // Every coordinate below 100 in size, some of them below 1e-38, so that
    // the bull-nose rebuild offsets contours lying along a line.
    EditedZone z(kWall, "qmt98b");
    ASSERT_TRUE(z.ok());
    z.replace("kmrcon.tab", "wall_pieces_small_coords/kmrcon.tab");
    z.replace("kmrcon.res", "wall_pieces_small_coords/kmrcon.res");
    const auto r = z.run("chain/pockets/qmt98b");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_FALSE(z.marker()) << r.output;
    const auto passes = z.run("chain/passes/qmt98c");
    EXPECT_EQ(passes.output.find("runtime error:"), std::string::npos) << passes.output;
    z.expect_stop_or_finite_passes(passes);
}

TEST(BadZoneValues, ARegionWithVanishingDifferencesWritesNoPassOutOfReach) {
    // Nine points, the region's offset a contour lying along a line; the
    // file ends before the records that qmt.dat announces.
    EditedZone z(kWall, "qmt98c");
    ASSERT_TRUE(z.ok());
    z.replace("qmt.rec", "wall_region_small_coords/qmt.rec");
    const auto r = z.run("chain/passes/qmt98c");
    EXPECT_EQ(r.output.find("runtime error:"), std::string::npos) << r.output;
    z.expect_stop_or_finite_passes(r);
}
