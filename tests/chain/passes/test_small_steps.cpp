// qmt98c with small loop radii (P at most 0.5, below 0.2, and 0) and with a
// step B larger than the last step A1, on hand-made regions: the passes
// stay in the region and cover it within the tool radius, and carry the
// loop kinds, island outlines and rest passes these settings call for.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/chain/passes/pass_checks.h"

using namespace passfix;

namespace {

// opt00's A1 and A2, opt02's tool radius R and step B (A3 3, A4 0).
struct Settings {
    float a1, a2, r, b;
};

struct Case {
    const char* name;
    Settings s;
    std::vector<Loop> region;
    int mode;
    std::set<int> d;          // the 'd' values of the curves written
    bool rest;                // rest passes among them
    float stock[4] = {-20, 120, -20, 120};
};

StageRun run_case(const Case& c, Zone& zone) {
    zone.options(c.s.a1, c.s.a2, 3, 0, c.s.r, c.s.b);
    zone.stock(c.stock[0], c.stock[1], c.stock[2], c.stock[3]);
    zone.level(1, -5);
    zone.region(1, 1, c.region);
    zone.start(1, 1, 1, c.region[0][0].x + 1, c.region[0][0].y + 1);
    zone.order(1, 1, 1, c.mode);
    zone.write();
    return run_stage(zone);
}

void check(const Case& c) {
    SCOPED_TRACE(c.name);
    Zone zone;
    StageRun r = run_case(c, zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error << r.result.output;
    EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp")));
    std::set<int> d;
    int rest = 0, island_outlines = 0;
    for (const auto& reg : r.curves.regions)
        for (const auto& curve : reg.curves) {
            d.insert(curve.d);
            rest += curve.rest;
            island_outlines += curve.sub == -1;
        }
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(rest > 0, c.rest) << rest << " rest passes";
    EXPECT_EQ(island_outlines, static_cast<int>(c.region.size()) - 1);
    const std::vector<Loop> passes = all_passes(r.curves);
    ASSERT_FALSE(passes.empty());
    expect_inside_region(c.region, all_points(passes));
    // No point of the region farther than the tool radius from a pass.
    EXPECT_LE(largest_gap(c.region, passes, 0.25f), c.s.r);
}

TEST(SmallLoops, SpiralsAndIslandLoopsOfLoopRadiiAtMostHalfAMillimetre) {
    const Case cases[] = {
        // R 0.3, B 0.2: P = 0.3 + 0.05 = 0.35; the spiral's loops are -1,
        // those around the island -2.
        {"P 0.35", {0.3f, 10, 0.3f, 0.2f}, {rectangle(0, 0, 12, 9, true), rectangle(5, 4, 7, 5.5f, false)}, 3,
         {-2, -1, 1}, false},
        // A2 0.2: J = 0.2, L = 0.1, P = 0.125: every loop -2, the island's
        // passes smoothed and restarted near the last pass.
        {"P 0.125", {2, 0.2f, 2, 0.2f}, {rectangle(0, 0, 30, 24, true), rectangle(12, 10, 17, 14, false)}, 3,
         {-2, 1}, false},
        // A pocket narrower than 4 R: the spiral steps by a fifth.
        {"P 0.125, narrow", {2, 0.2f, 2, 0.2f}, {rectangle(0, 0, 30, 7, true)}, 3, {-2, 1}, false},
        // B 3: min(B / 2, 1) = 1 is above 0.125, so P = 0: no loops at all.
        {"P 0", {2, 0.2f, 2, 3}, {rectangle(0, 0, 40, 30, true), rectangle(15, 12, 22, 18, false)}, 3, {-2, 1},
         false},
        // Two rooms joined by a neck 5 wide: the spiral's offset by
        // min(B, R) = 3 would cut it, so the offsets by 2 and then 1 are tried.
        {"P 0, a neck",
         {3, 0.2f, 3, 3},
         {Loop{{0, 0}, {30, 0}, {30, 12.5f}, {35, 12.5f}, {35, 0}, {65, 0}, {65, 30}, {35, 30}, {35, 17.5f},
               {30, 17.5f}, {30, 30}, {0, 30}, {0, 0}}},
         3,
         {-2, 1},
         false},
        {"P 0, stock rings", {2, 0.2f, 2, 3}, {rectangle(0, 0, 40, 30, true), rectangle(15, 12, 22, 18, false)}, 1,
         {-2, 1}, false, {0, 40, 0, 30}},
    };
    for (const Case& c : cases) check(c);
}

TEST(LargeStep, PocketsWithAStepLargerThanTheLastStep) {
    const Case cases[] = {
        // A1 3 caps R at 3; P = 3.75.
        {"pocket", {3, 10, 5, 4}, {rectangle(0, 0, 60, 50, true), rectangle(22, 18, 38, 32, false)}, 3, {-1, 1},
         false},
        // A triangle's sharp corners leave material between passes 5 apart
        // that a tool of 3 does not reach: rest passes clean it.
        {"sharp corners", {3, 10, 5, 5}, {Loop{{0, 0}, {100, 0}, {20, 60}, {0, 0}}}, 3, {-1, 1}, true},
    };
    for (const Case& c : cases) check(c);
}

TEST(LargeStep, StockRingsWithAStepLargerThanTheLastStep) {
    const Case cases[] = {
        {"stock rings", {3, 10, 5, 4}, {rectangle(0, 0, 60, 50, true), rectangle(22, 18, 38, 32, false)}, 1,
         {-1, 1}, false, {0, 60, 0, 50}},
        // Stock narrower than 2 A1: the offset by A1 vanishes, the ring
        // itself is written again as a rest pass.
        {"narrow stock", {3, 10, 5, 4}, {rectangle(0, 0, 100, 5, true)}, 1, {1}, true, {0, 100, 0, 5}},
        // Stock 7 wide: the first ring at B is empty, the rings go on at A1.
        {"stock rings at A1", {3, 10, 5, 4}, {rectangle(0, 0, 100, 7, true)}, 1, {1}, false, {0, 100, 0, 7}},
        {"stock rings at A1 later", {3, 10, 5, 4}, {rectangle(0, 0, 100, 22, true)}, 1, {1}, false, {0, 100, 0, 22}},
    };
    for (const Case& c : cases) check(c);
}

} // namespace
