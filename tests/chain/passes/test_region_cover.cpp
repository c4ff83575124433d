// qmt98c on hand-made pockets whose passes must reach every part of the
// floor: regions taken back from the pending-region files, pieces split off
// without islands, pockets beside separate islands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "tests/chain/passes/pass_checks.h"

using namespace passfix;

namespace {

// The largest distance to the passes from a point of the level line at y
// from x0 to x1 (sampled every 0.5).
float farthest_on_line(const std::vector<Loop>& passes, float x0, float x1, float y) {
    float worst = 0;
    for (float x = x0; x <= x1; x += 0.5f) {
        float best = 1e30f;
        for (const Loop& l : passes) best = std::min(best, distance_to(l, {x, y}));
        worst = std::max(worst, best);
    }
    return worst;
}

void expect_no_pending_files(const Zone& zone) {
    for (int n = 1; n <= 9; ++n)
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("diver" + std::to_string(n) + ".tmp"))) << n;
}

// A stock region alone at level 1 (A1 4, A3 3, A4 0; opt00's A2, opt02's
// R and B given), its first point the start: every pass point lies in it.
void expect_stock_passes_inside(const std::vector<Loop>& region, float a2, float r, float b,
                                const std::array<float, 4>& stock) {
    Zone zone;
    zone.options(4, a2, 3, 0, r, b);
    zone.stock(stock[0], stock[1], stock[2], stock[3]);
    zone.level(1, 0);
    zone.region(1, 1, region);
    zone.start(1, 1, 1, region[0][0].x, region[0][0].y);
    zone.order(1, 1, 1, 1);
    zone.write();
    StageRun run = run_stage(zone);
    ASSERT_EQ(run.result.status, 0) << run.result.output;
    ASSERT_TRUE(run.read) << run.error << run.result.output;
    ASSERT_EQ(run.curves.regions.size(), 1u);
    EXPECT_EQ(run.curves.regions[0].mode_value, 1);
    expect_inside_region(region, all_points(all_passes(run.curves)));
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
    write_pocket_zone(zone, region, 70, 10);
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
    write_pocket_zone(zone, region, 10, 10);
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error << r.result.output;
    const std::vector<Loop> passes = all_passes(r.curves);
    expect_inside_region(region, all_points(passes));
    EXPECT_LE(farthest_on_line(passes, 82, 98, 20), 1.0f + kPassSlack);
    expect_no_pending_files(zone);
}

TEST(RegionCover, PocketIsCutBesideAnIslandAtItsWall) {
    // A pocket written with an island near its wall: outside it, crossing
    // the wall, touching it from inside, and inside it but within reach of
    // the spiral entry's ring. Whatever the mode, the pocket is cut to its
    // middle and no pass runs into the island.
    const Loop pocket = rectangle(0, 0, 60, 40, true);
    for (float x0 : {70.0f, 62.0f, 55.0f, 50.0f, 45.0f}) {
        for (int mode : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "island from x " << x0 << ", mode " << mode);
            const Loop island = rectangle(x0, 10, x0 + 10, 30, false);
            Zone zone;
            zone.options(6, 10, 3, 0, 5, 4);
            zone.stock(-20, 100, -20, 60);
            zone.level(2, -10);
            zone.region(2, 1, {pocket, island});
            zone.start(1, 2, 1, 30, 20);
            zone.order(2, 1, 1, mode);
            zone.write();
            StageRun r = run_stage(zone);
            ASSERT_EQ(r.result.status, 0) << r.result.output;
            ASSERT_TRUE(r.read) << r.error << r.result.output;
            const std::vector<Loop> passes = all_passes(r.curves);
            expect_inside_region({pocket, island}, all_points(passes));
            EXPECT_LE(largest_gap({pocket, island}, passes, 1.0f), 5.0f);
            expect_no_pending_files(zone);
        }
    }
}

TEST(RegionCover, StockRingsKeepOutOfABiteInADeeperOutline) {
    // The level-2 region reaches the stock box on every side, so it is cut
    // with the stock's rings, but the part takes a bite out of its outline
    // there: no pass may cross into the bite, and the region is still cut
    // everywhere else.
    const Loop stock = rectangle(-20, -20, 120, 120, true);
    const Loop bitten{{-20, -20}, {40, -20}, {40, 10}, {60, 10}, {60, -20}, {120, -20},
                      {120, 120}, {-20, 120}, {-20, -20}};
    Zone zone;
    zone.options(6, 10, 3, 0, 5, 4);
    zone.stock(-20, 120, -20, 120);
    zone.level(1, 0);
    zone.level(2, -10);
    zone.region(1, 1, {stock});
    zone.region(2, 1, {bitten});
    zone.start(1, 1, 1, -20, -20);
    zone.order(1, 1, 1, 1);
    zone.order(2, 1, 1, 1);
    zone.write();
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error << r.result.output;
    ASSERT_EQ(r.curves.regions.size(), 2u);
    EXPECT_EQ(r.curves.regions[1].mode_value, 1);
    curvereader::CurveFile deeper;
    deeper.regions.push_back(r.curves.regions[1]);
    const std::vector<Loop> passes = all_passes(deeper);
    expect_inside_region({bitten}, all_points(passes));
    // Where the passes part round the bite they leave a cusp a little
    // farther than R from them (B is below A1: no rest pass follows).
    EXPECT_LE(largest_gap({bitten}, passes, 1.0f), 5.5f);
}

TEST(RegionCover, APocketTooNarrowOrTooSmallForTheSpiralIsCutFromItsOutline) {
    // Closed pockets that the tool's axis can enter but the spiral's loops
    // do not fit (a flat end mill R 4, A2 = 8: loops of P = 4.6, a ring 7
    // in from the outline, 3 P = 13.8): strokes 5 wide of a letter sunk
    // into a block, and a dimple 10 across. Each still gets its outline and
    // offset passes, every point of it within R of one.
    const std::vector<std::pair<const char*, Loop>> pockets{
        {"strokes", {{10, 10}, {15, 10}, {15, 45}, {45, 45}, {45, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}}},
        {"dimple", circle(30, 30, 5, 24, true)},
    };
    for (const auto& [what, outline] : pockets) {
        SCOPED_TRACE(what);
        const std::vector<Loop> region{outline};
        Zone zone;
        zone.options(4, 8, 2, 0, 4, 2.4f);
        zone.stock(0, 60, 0, 60);
        zone.level(1, 0);
        write_pocket_zone(zone, region, outline[0].x, outline[0].y);
        StageRun r = run_stage(zone);
        ASSERT_EQ(r.result.status, 0) << r.result.output;
        ASSERT_TRUE(r.read) << r.error << r.result.output;
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp")));
        const std::vector<Loop> passes = all_passes(r.curves);
        ASSERT_FALSE(passes.empty());
        expect_inside_region(region, all_points(passes));
        EXPECT_LE(largest_gap(region, passes, 0.5f), 4.0f);
    }
}

TEST(RegionCover, LoopsRoundAnIslandNearTheStockEdgeStayInTheRegion) {
    // The stock region's island comes close to the stock's edge on four
    // sides (a round boss in a square stock): the loops rolled round it may
    // not leave the region, and so not the stock box.
    for (float radius : {46.0f, 50.0f}) {
        SCOPED_TRACE(radius);
        const Loop stock = rectangle(-56, -56, 56, 56, true);
        expect_stock_passes_inside({stock, circle(0, 0, radius, 96, false)}, 12, 6, 3.6f, // R = A1 = 4, P = 4.9
                                   {-60, 60, -60, 60});
    }
}

TEST(RegionCover, CorridorTheSpiralsRingMissesIsCutToItsMiddle) {
    // A room with a corridor 6.5 wide leading off it (a flat end mill R 2):
    // the spiral's ring (3.5 in from the outline) and the region inside it
    // (4 in) fit in the room only, and the corridor is wider than the tool.
    // Its middle line lies within R of a pass.
    const Loop outer{{0, 0}, {30, 0}, {30, 10}, {80, 10}, {80, 16.5f}, {30, 16.5f}, {30, 30}, {0, 30}, {0, 0}};
    const std::vector<Loop> region{outer};
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        Zone zone;
        zone.options(2, 4, 1, 0, 2, 1.2f);
        zone.stock(-10, 90, -10, 40);
        zone.level(2, -10);
        zone.region(2, 1, region);
        zone.start(1, 2, 1, 15, 15);
        zone.order(2, 1, 1, mode);
        zone.write();
        StageRun r = run_stage(zone);
        ASSERT_EQ(r.result.status, 0) << r.result.output;
        ASSERT_TRUE(r.read) << r.error << r.result.output;
        const std::vector<Loop> passes = all_passes(r.curves);
        expect_inside_region(region, all_points(passes));
        EXPECT_LE(farthest_on_line(passes, 35, 75, 13.25f), 2.0f + kPassSlack);
        EXPECT_LE(largest_gap(region, passes, 0.5f), 2.0f + kPassSlack);
    }
}

TEST(RegionCover, PocketTooSmallForTheLoopsIsCutToItsCorners) {
    // A closed pocket 10 wide, below the 3 P + A4 = 18 the spiral's loops
    // need: no spiral, but its outline is a pass and its offset passes
    // follow, so that even its corners lie within R of a pass.
    const std::vector<Loop> region{rectangle(70, 0, 80, 100, true)};
    Zone zone;
    zone.options(6, 10, 3, 0, 5, 4);
    zone.stock(-20, 120, -20, 120);
    write_pocket_zone(zone, region, 75, 50);
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error << r.result.output;
    ASSERT_EQ(r.curves.regions.size(), 1u);
    const auto& curves = r.curves.regions[0].curves;
    ASSERT_FALSE(curves.empty());
    EXPECT_EQ(curves[0].sub, 1); // the pocket's outline comes first
    EXPECT_EQ(curves[0].d, 1);
    const std::vector<Loop> passes = all_passes(r.curves);
    expect_inside_region(region, all_points(passes));
    EXPECT_LE(largest_gap(region, passes, 0.5f), 5.0f);
}

TEST(RegionCover, PassesRoundAnIslandNearARoundOutlineStayInTheRegion) {
    // A round region with an island 0.7 from its outline, half-way between
    // the axes: the surroundings cut round the island reach beyond the
    // outline but stay inside the outline's box. The passes that go on from
    // the last pass united with them may not follow them out of the region
    // (through the wall, were the outline a part's).
    for (float angle : {0.0f, 0.785398f}) {
        SCOPED_TRACE(angle);
        const float at = 50 - 8.97f - 0.7f;
        const Loop outline = circle(0, 0, 50, 192, true);
        expect_stock_passes_inside({outline, circle(at * std::cos(angle), at * std::sin(angle), 8.97f, 96, false)},
                                   20, 4, 2.4f, {-50, 50, -50, 50}); // R = A1 = 4, B = 2.4
    }
}
