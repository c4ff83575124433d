// qmt98c's stops with a text, as a process: the text in place of the stop's
// usual line, exit status 0, the crash marker left for the next program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/chain/passes/pass_checks.h"

using namespace passfix;

namespace {

// A corridor room 0..w x 0..40 with `rooms` rooms above it, each 30 x 45,
// joined to it by a passage `passage` wide; an island in every room and one
// in the corridor.
std::vector<Loop> comb(int rooms, float passage) {
    const float room = 30, pitch = room + 6, w = pitch * static_cast<float>(rooms) + 10.0f;
    Loop outer{{0, 0}, {w, 0}, {w, 40}};
    for (int k = rooms - 1; k >= 0; --k) {
        const float x0 = 10 + pitch * static_cast<float>(k), mid = x0 + room / 2;
        outer.push_back({mid + passage / 2, 40});
        outer.push_back({mid + passage / 2, 50});
        outer.push_back({x0 + room, 50});
        outer.push_back({x0 + room, 95});
        outer.push_back({x0, 95});
        outer.push_back({x0, 50});
        outer.push_back({mid - passage / 2, 50});
        outer.push_back({mid - passage / 2, 40});
    }
    outer.push_back({0, 40});
    outer.push_back({0, 0});
    std::vector<Loop> region{outer, circle(w / 2, 20, 4, 32, false)};
    for (int k = 0; k < rooms; ++k)
        region.push_back(circle(10 + room / 2 + pitch * static_cast<float>(k), 72.5f, 4, 32, false));
    return region;
}

// A closed pocket w x 0.75 w with A1 40, A2 80, R 40 and B 0.5: loops of
// radius P = 40.125 every L = 0.5 along the spiral's path.
void spiral_zone(Zone& zone, float w) {
    zone.options(40, 80, 3, 0, 40, 0.5f);
    zone.stock(-20, w + 20, -20, w + 20);
    zone.level(1, -10);
    zone.region(1, 1, {rectangle(0, 0, w, 0.75f * w, true)});
    zone.start(1, 1, 1, 20, 20);
    zone.order(1, 1, 1, 3);
    zone.write();
}

void comb_zone(Zone& zone, const std::vector<Loop>& region) {
    zone.options(6, 10, 3, 0, 5, 4);
    zone.stock(-20, 500, -20, 130);
    zone.level(1, -10);
    zone.region(1, 1, region);
    zone.start(1, 1, 1, 20, 20);
    zone.order(1, 1, 1, 3);
    zone.write();
}

void expect_stop(const Zone& zone, const RunResult& r, const std::string& text) {
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_GE(r.output.size(), text.size()) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - text.size()), text) << r.output;
    EXPECT_EQ(r.output.find("Stop - Program terminated."), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp")));
    for (const char* f : {"qmt.dat", "qmt.opt", "qmt.rec", "qmt.pnt"})
        EXPECT_TRUE(std::filesystem::exists(zone.tmp(f))) << f;
}

TEST(PassStopTexts, LoopsOfMoreThan50000PointsStopTheSpiral) {
    // 200 x 150: the path offset by 40.6 is about 440 long, 880 loops of
    // about 90 points each.
    Zone zone;
    spiral_zone(zone, 200);
    expect_stop(zone, run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env()),
                "\n too many point in spiral\n");
    // 150 x 112.5: fewer than 50000, and the loops stay in the pocket.
    Zone smaller;
    spiral_zone(smaller, 150);
    StageRun r = run_stage(smaller);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error;
    EXPECT_FALSE(std::filesystem::exists(smaller.tmp("erreur.tmp")));
    expect_inside_region({rectangle(0, 0, 150, 112.5f, true)}, all_points(all_passes(r.curves)));
}

TEST(PassStopTexts, ATenthPendingRegionFindsNoFile) {
    // Ten rooms off the corridor: as the passes close the passages, ten
    // pieces with islands other than the corridor's are parked; nine files
    // hold them.
    Zone zone;
    comb_zone(zone, comb(10, 10));
    expect_stop(zone, run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env()), "\nunit = 0\n");
}

TEST(PassStopTexts, NinePendingRegionsFitAndEachIsCut) {
    Zone nine;
    const std::vector<Loop> region = comb(9, 10);
    comb_zone(nine, region);
    StageRun r = run_stage(nine);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error;
    EXPECT_FALSE(std::filesystem::exists(nine.tmp("erreur.tmp")));
    int pending = 0;
    for (const auto& reg : r.curves.regions) pending += reg.end_mode == 4;
    EXPECT_GE(pending, 9);
    const std::vector<Loop> passes = all_passes(r.curves);
    expect_inside_region(region, all_points(passes));
    EXPECT_LE(largest_gap(region, passes, 1.0f), 5.0f);
    for (int n = 1; n <= 9; ++n) EXPECT_FALSE(std::filesystem::exists(nine.tmp("diver" + std::to_string(n) + ".tmp")));
}

} // namespace
