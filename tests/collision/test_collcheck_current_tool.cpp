// collcheck on the current tool: a tool number of 0 or below (or one that
// does not convert) takes the current tool's parameters; the tool number
// they hold names the frame, the tool path and the result file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "stores/toolparams.h"
#include "stores/units.h"
#include "tests/collision/support_zone.h"
#include "tests/partbase/support_partbase_fixture.h"

namespace {

using colltest::PathRecord;
using colltest::Zone;

constexpr int kPoint = -1003;
const std::string kCollisionAtSix =
    "\n\a\n *** COLLISION DETECTED ***\n ***   tool position : 6 \n ***\n";

// The plate 100 x 60 x 10 with the boss 30..70 x 20..40 up to 25; tool 7's
// view frame and tool path in the zone; as the current tool a flat end mill
// of radius `radius` that calls itself tool 7.
struct CurrentToolZone {
    Zone zone;
    explicit CurrentToolZone(float radius) {
        build_part_base(plate_with_boss());
        zone.writeTool(7, 0, 5);                 // outil7.par (radius 5) and outil7.mul
        std::vector<float> p = colltest::toolParameters(7, 0, radius);
        std::vector<char> texts(140 * 80, ' ');
        wrpar(0, p.data(), texts.data(), 80);    // the current tool, in the zone's temporary directory
        zone.writeToolpath(7, {{10, 10, 15, kPoint},
                               {20, 10, 15, kPoint},
                               {30, 10, 15, kPoint},
                               {40, 10, 15, kPoint},
                               {40, 30, 15, kPoint},  // into the boss
                               {50, 30, 15, kPoint}});
    }
};

TEST(CollcheckCurrentTool, ToolNumbersOfZeroAndBelowTakeTheCurrentTool) {
    CurrentToolZone z(2.5f);
    ASSERT_TRUE(std::filesystem::exists(z.zone.dir() + "/tmp/outil.par"));
    for (const char* arg : {"0", "-3", "abc"}) {
        std::filesystem::remove(z.zone.file("outil7.col"));
        colltest::RunResult r = colltest::runCollcheck(z.zone, {arg});
        EXPECT_EQ(r.status, 0) << arg;
        // The current tool's radius, not that of outil7.par (and with it
        // the chord of 0.1: 2.5 - 2 is not greater than 0.5).
        EXPECT_NE(r.out.find("*** toolpath  : " + z.zone.file("outil7.res") + " (5 cuts)\n"
                             "*** cutter    : FLATEND(R=2.5mm)\n"
                             "*** collcheck tool=7 offset=2.0mm step=1.0mm chord=0.1mm\n"),
                  std::string::npos)
            << arg << "\n" << r.out;
        ASSERT_GE(r.out.size(), kCollisionAtSix.size()) << arg;
        EXPECT_EQ(r.out.substr(r.out.size() - kCollisionAtSix.size()), kCollisionAtSix) << arg;
        EXPECT_EQ(kmrtest::read_file(z.zone.file("outil7.col")), "6 : COLLIDING TOOL POSITION\r\n") << arg;
    }
}

TEST(CollcheckCurrentTool, TheCurrentToolsRadiusDecidesTheVerdict) {
    // Along y = 10, 10 mm beside the boss: the current tool of radius 2.5
    // (0.5 after the offset of 2) passes, one of radius 14 (12) reaches
    // into the boss. Tool 7's own radius of 5 would pass both times.
    for (float radius : {2.5f, 14.0f}) {
        CurrentToolZone z(radius);
        z.zone.writeToolpath(7, {{10, 10, 15, kPoint}, {90, 10, 15, kPoint}});
        colltest::RunResult r = colltest::runCollcheck(z.zone, {"0"});
        bool collides = r.out.find(" *** COLLISION DETECTED ***") != std::string::npos;
        EXPECT_EQ(collides, radius > 13.0f) << radius << "\n" << r.out;
        EXPECT_EQ(std::filesystem::exists(z.zone.file("outil7.col")), collides) << radius;
    }
}

TEST(CollcheckCurrentTool, TheCurrentToolIsTakenInInternalUnits) {
    // With a gap of 10 in the zone, the current tool's parameter 10 grows by
    // it: its cutter of radius 2.5 grows by 10 - 2 and reaches the boss 10
    // beside the path. Tool 7's own file, with the same values, is taken as
    // stored: its cutter passes.
    CurrentToolZone z(2.5f);
    z.zone.writeTool(7, 0, 2.5f);
    z.zone.writeToolpath(7, {{10, 10, 15, kPoint}, {90, 10, 15, kPoint}});
    gap_set(10.0f);
    for (const char* arg : {"7", "0"}) {
        std::filesystem::remove(z.zone.file("outil7.col"));
        colltest::RunResult r = colltest::runCollcheck(z.zone, {arg});
        const bool collides = r.out.find(" *** COLLISION DETECTED ***") != std::string::npos;
        EXPECT_EQ(collides, std::string(arg) == "0") << arg << "\n" << r.out;
        EXPECT_EQ(std::filesystem::exists(z.zone.file("outil7.col")), collides) << arg;
    }
}

} // namespace
