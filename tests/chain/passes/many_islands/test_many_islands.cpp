// qmt98c on a pocket with more islands than a region's first table held,
// run as a process (a program of its own: it takes the longest).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/chain/passes/pass_checks.h"

using namespace passfix;


TEST(OffsetPassStage, ManyIslandsFitTheGrowingTables) {
    // 120 islands: more than a region's 100 contours.
    Loop outer;
    const int sides = 1500;
    for (int i = 0; i <= sides; ++i) {
        const double a = 2 * M_PI * (i % sides) / sides;
        outer.push_back({static_cast<float>(170 + 168 * std::cos(a)), static_cast<float>(170 + 168 * std::sin(a))});
    }
    std::vector<Loop> region{outer};
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 10; ++j) region.push_back(circle(60.3f + 20.1f * i, 80.1f + 20.3f * j, 5.6f, 24, false));
    Zone zone;
    zone.options(6, 10, 3, 0, 5, 4);
    zone.stock(0, 340, 0, 340);
    zone.level(2, -10);
    zone.region(2, 1, region);
    zone.order(2, 1, 1, 3);
    zone.write();
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error << r.result.output.substr(0, 2000);
    EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp")));
    int island_outlines = 0;
    for (const auto& reg : r.curves.regions)
        for (const auto& c : reg.curves) island_outlines += c.sub == -1;
    // Islands the spiral entry's ring reaches join its outline; all others
    // are surrounded and written.
    EXPECT_GE(island_outlines, 100);
    expect_inside_region(region, all_points(all_passes(r.curves)));
}

