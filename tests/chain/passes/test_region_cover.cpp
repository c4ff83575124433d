// qmt98c on hand-made pockets whose passes must reach every part of the
// floor: regions taken back from the pending-region files, pieces split off
// without islands, pockets beside separate islands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/chain/passes/pass_checks.h"

using namespace passfix;

namespace {

// The distance from p to the nearest pass.
float nearest_pass(const std::vector<Loop>& passes, XY p) {
    float best = 1e30f;
    for (const Loop& l : passes) best = std::min(best, distance_to(l, p));
    return best;
}

void expect_no_pending_files(const Zone& zone) {
    for (int n = 1; n <= 9; ++n)
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("diver" + std::to_string(n) + ".tmp"))) << n;
}

} // namespace

TEST(RegionCover, RegionTakenBackHasItsFirstPassWritten) {
    // Three islands: the passes split between them, the pieces holding the
    // islands not approached first are parked and come back as regions of
    // their own. No spiral entry ran over those, so their first pass must be
    // written like every other.
    const std::vector<Loop> region{rectangle(0, 0, 140, 100, true), rectangle(65, 23, 75, 77, false),
                                   rectangle(25, 45, 35, 55, false), rectangle(105, 45, 115, 55, false)};
    Zone zone;
    zone.options(5, 10, 2.5f, 0, 5, 3);
    zone.stock(-20, 160, -20, 120);
    zone.level(1, 0);
    zone.level(2, -10);
    zone.region(2, 1, region);
    zone.start(1, 2, 1, 70, 10);
    zone.order(2, 1, 1, 3);
    zone.write();
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error << r.result.output;
    EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp")));
    int taken_back = 0;
    for (const auto& reg : r.curves.regions) taken_back += reg.end_mode == 4;
    EXPECT_GE(taken_back, 1);
    const std::vector<Loop> passes = all_passes(r.curves);
    expect_inside_region(region, all_points(passes));
    EXPECT_LE(largest_gap(region, passes, 1.0f), 5.0f);
    expect_no_pending_files(zone);
}

TEST(RegionCover, PieceWithoutIslandIsCutToItsMiddle) {
    // A bay behind a neck: the passes close the neck and the bay comes off
    // as a piece without islands. It is narrower than two steps, so it is
    // finished with the last step A1, pass after pass until nothing is
    // left: its middle line lies within the tool radius of a pass.
    const Loop outer{{0, 0}, {60, 0}, {60, 17}, {75, 17}, {75, 12.4f}, {105, 12.4f}, {105, 27.6f},
                     {75, 27.6f}, {75, 23}, {60, 23}, {60, 40}, {0, 40}, {0, 0}};
    const std::vector<Loop> region{outer, rectangle(25, 15, 35, 25, false)};
    Zone zone;
    zone.options(1, 10, 3, 0, 1, 3); // A1 = R = 1, B = 3
    zone.stock(-20, 125, -20, 60);
    zone.level(2, -10);
    zone.region(2, 1, region);
    zone.start(1, 2, 1, 10, 10);
    zone.order(2, 1, 1, 3);
    zone.write();
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error << r.result.output;
    const std::vector<Loop> passes = all_passes(r.curves);
    expect_inside_region(region, all_points(passes));
    float worst = 0;
    for (float x = 82; x <= 98; x += 0.5f) worst = std::max(worst, nearest_pass(passes, {x, 20}));
    EXPECT_LE(worst, 1.0f + kPassSlack);
    expect_no_pending_files(zone);
}
