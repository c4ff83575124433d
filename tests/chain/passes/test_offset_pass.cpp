// qmt98c run as a process on hand-made work zones.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/chain/passes/pass_checks.h"

using namespace passfix;

namespace {

void pocket_zone(Zone& z, const std::vector<Loop>& region, int mode) {
    z.options(6, 10, 3, 0, 5, 4);
    z.stock(-20, 120, -20, 120);
    z.level(1, 0);
    z.level(2, -10);
    z.region(2, 1, region);
    z.start(1, 2, 1, 50, 50);
    z.order(2, 1, 1, mode);
    z.write();
}

} // namespace

TEST(OffsetPassStage, ClosedPocketIsCutFromTheSpiralToTheWalls) {
    const std::vector<Loop> region{rectangle(0, 0, 100, 80, true)};
    Zone zone;
    pocket_zone(zone, region, 3);
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    EXPECT_NE(r.result.output.find(" Making toolpath before linkage\n"), std::string::npos) << r.result.output;
    EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp")));
    ASSERT_TRUE(r.read) << r.error << r.result.output;
    ASSERT_EQ(r.curves.regions.size(), 1u);
    const auto& reg = r.curves.regions[0];
    EXPECT_EQ(reg.z, -10);
    EXPECT_EQ(reg.mode_value, 3);
    EXPECT_EQ(reg.end_mode, 3);
    EXPECT_EQ(reg.start.x, 50);
    EXPECT_EQ(reg.start.y, 50);
    // The spiral entry's loops come first, then the pocket's outline.
    ASSERT_GE(reg.curves.size(), 3u);
    EXPECT_EQ(reg.curves[0].d, -1);
    bool outline = false;
    for (const auto& c : reg.curves) {
        EXPECT_TRUE(c.tol == 0.025f || c.tol == 0.01f);
        outline = outline || (c.sub == 1 && c.d == 1 && c.tol == 0.01f);
    }
    EXPECT_TRUE(outline);
    const std::vector<Loop> passes = all_passes(r.curves);
    expect_inside_region(region, all_points(passes));
    // Tool radius 5: no point of the pocket farther than that from a pass.
    EXPECT_LE(largest_gap(region, passes, 1.0f), 5.0f);
    // The inputs are gone, the first region's points stay in qmt.resn.
    for (const char* f : {"qmt.dat", "qmt.opt", "qmt.rec", "qmt.pnt", "qmt.rese", "ch_tmp.tmp"})
        EXPECT_EQ(std::filesystem::exists(zone.tmp(f)), std::string(f) == "ch_tmp.tmp") << f;
    const auto resn = read_segmented_reals(zone.tmp("qmt.resn"));
    ASSERT_GT(resn.size(), 10u);
    EXPECT_EQ(resn[0], (std::vector<float>{99999, 99999, 99999}));
}

TEST(OffsetPassStage, PocketWithIslandsIsCutAroundThem) {
    const std::vector<Loop> cases[] = {
        {rectangle(0, 0, 100, 80, true), rectangle(40, 30, 60, 50, false)},
        {rectangle(0, 0, 120, 80, true), circle(31.3f, 41.1f, 7.7f, 48, false), circle(88.6f, 38.2f, 8.4f, 48, false)},
        // An island too small to be surrounded (narrower than 2 max(R, B)):
        // the passes still keep out of it.
        {rectangle(0, 0, 100, 80, true), circle(18.1f, 38.6f, 2.6f, 24, false)},
    };
    for (const auto& region : cases) {
        SCOPED_TRACE(region.size());
        Zone zone;
        pocket_zone(zone, region, 3);
        StageRun r = run_stage(zone);
        ASSERT_EQ(r.result.status, 0) << r.result.output;
        ASSERT_TRUE(r.read) << r.error << r.result.output;
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp")));
        int island_outlines = 0;
        for (const auto& reg : r.curves.regions)
            for (const auto& c : reg.curves) island_outlines += c.sub == -1;
        const bool small_island = region.size() == 2 && region[1].size() == 25;
        EXPECT_EQ(island_outlines, small_island ? 0 : static_cast<int>(region.size()) - 1) << r.result.output;
        const std::vector<Loop> passes = all_passes(r.curves);
        expect_inside_region(region, all_points(passes));
        if (!small_island) {
            EXPECT_LE(largest_gap(region, passes, 1.0f), 5.0f);
        }
        for (int n = 1; n <= 9; ++n)
            EXPECT_FALSE(std::filesystem::exists(zone.tmp("diver" + std::to_string(n) + ".tmp")));
    }
}

TEST(OffsetPassStage, RegionModesAndSkippedRecords) {
    Zone zone;
    zone.options(6, 10, 3, 0, 5, 4); // R 5, B 4: P = 6, 3 P + A4 = 18
    zone.stock(-20, 120, -20, 120);
    zone.level(1, 0);
    zone.level(2, -10);
    zone.level(3, -20);
    const std::vector<Loop> stock{rectangle(-20, -20, 120, 120, true), rectangle(10, 10, 90, 90, false)};
    zone.region(1, 1, stock);
    zone.region(2, 1, {rectangle(0, 0, 60, 60, true)});
    zone.region(2, 2, {rectangle(70, 0, 80, 100, true)});   // 10 wide: below 3 P + A4, no spiral
    zone.region(3, 1, {rectangle(-20, -9.9f, 120, 120, true)}); // 2 R + 0.1 inside the stock box
    zone.start(1, 1, 1, -20, -20);
    zone.start(2, 2, 1, 30, 30);
    zone.start(3, 2, 1, 30.5f, 30.5f);
    zone.start(200, 2, 1, 31, 31); // the last entry of a (level, pocket) wins, up to the table's end
    zone.order(1, 1, 1, 1);
    zone.order(2, 1, 3, 2);
    zone.order(2, 2, 4, 3);
    zone.order(999, 1, 5, 3);
    zone.order(3, 1, 6, 1);
    zone.write();
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error << r.result.output;
    ASSERT_EQ(r.curves.regions.size(), 4u);
    struct Expect {
        float z;
        int mode_value, end_mode;
        float bx;
    } expect[] = {{0, 1, 1, -20}, {-10, 3, 2, 31}, {-10, 3, 3, 99999}, {-20, 3, 3, 99999}};
    for (int k = 0; k < 4; ++k) {
        const auto& reg = r.curves.regions[k];
        EXPECT_EQ(reg.z, expect[k].z) << k;
        EXPECT_EQ(reg.mode_value, expect[k].mode_value) << k;
        EXPECT_EQ(reg.end_mode, expect[k].end_mode) << k;
        EXPECT_EQ(reg.start.x, expect[k].bx) << k;
        EXPECT_FALSE(reg.curves.empty()) << k;
    }
    // The stock region: its outline is the first pass, the passes keep to the
    // stock box and clear the island.
    const auto& top = r.curves.regions[0];
    EXPECT_EQ(top.curves[0].d, 1);
    EXPECT_EQ(top.curves[0].sub, 0);
    curvereader::CurveFile only_top;
    only_top.regions.push_back(top);
    const std::vector<Loop> passes = all_passes(only_top);
    expect_inside_region(stock, all_points(passes));
    EXPECT_LE(largest_gap(stock, passes, 2.0f), 5.0f);
    // The progress bar reached its end over the five records.
    EXPECT_NE(r.result.output.find("******************************"), std::string::npos);
}

TEST(OffsetPassStage, WithoutTheStockRegionOpenRegionsArePockets) {
    // No level-1 region matches the stock box within R + 0.5: the stock is
    // not found, and every mode-1 region is cut as a closed pocket.
    Zone zone;
    zone.options(6, 10, 3, 0, 5, 4);
    zone.stock(-20, 120, -20, 120);
    zone.level(1, 0);
    zone.level(2, -10);
    zone.region(1, 1, {rectangle(-14, -20, 120, 120, true)});
    zone.region(2, 1, {rectangle(-20, -20, 120, 120, true)});
    zone.order(1, 1, 1, 1);
    zone.order(2, 1, 2, 1);
    zone.write();
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error;
    ASSERT_EQ(r.curves.regions.size(), 2u);
    for (const auto& reg : r.curves.regions) {
        EXPECT_EQ(reg.mode_value, 3);
        EXPECT_EQ(reg.end_mode, 3);
        // A pocket begins with its spiral entry's loops.
        ASSERT_FALSE(reg.curves.empty());
        EXPECT_EQ(reg.curves[0].d, -1);
    }
}

TEST(OffsetPassStage, TraceModeKeepsTheInputsAndRemovesTheCurveFile) {
    for (bool trace : {false, true}) {
        SCOPED_TRACE(trace);
        Zone zone;
        zone.options(6, 10, 3, 0, 5, 4);
        zone.stock(-20, 120, -20, 120);
        zone.level(2, -10);
        zone.region(2, 1, {rectangle(0, 0, 60, 60, true)});
        zone.region(2, 2, {rectangle(100, 0, 160, 60, true)});
        zone.order(2, 1, 1, 3);
        zone.order(2, 2, 2, 3);
        zone.write();
        if (trace) kmrtest::write_file(zone.dir() + "/plov.qz", "");
        StageRun r = run_stage(zone);
        ASSERT_EQ(r.result.status, 0) << r.result.output;
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp")));
        EXPECT_EQ(std::filesystem::exists(zone.tmp("qmt.bin")), !trace);
        EXPECT_EQ(std::filesystem::exists(zone.tmp("qmt.opt")), trace);
        EXPECT_EQ(std::filesystem::exists(zone.tmp("qmt.rec")), trace);
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("qmt.rese")));
        // qmt.resn: both regions in trace mode, the first one only otherwise.
        const auto resn = read_segmented_reals(zone.tmp("qmt.resn"));
        float xmax = 0;
        for (const auto& rec : resn)
            if (rec[0] < 90000) xmax = std::max(xmax, rec[0]);
        EXPECT_EQ(xmax > 100, trace) << xmax;
    }
}

TEST(OffsetPassStage, PendingRegionsOfAnEarlierRunAreDropped) {
    Zone zone;
    zone.options(6, 10, 3, 0, 5, 4);
    zone.stock(-20, 120, -20, 120);
    zone.level(2, -10);
    zone.region(2, 1, {rectangle(0, 0, 60, 60, true)});
    zone.order(2, 1, 1, 3);
    zone.write();
    // Another job's parked region, far away from this part.
    std::vector<std::string> recs{reals({99999, 99999})};
    for (const XY& p : rectangle(500, 500, 600, 600, true)) recs.push_back(reals({p.x, p.y}));
    recs.push_back(reals({99999, 99999}));
    kmrtest::write_file(zone.tmp("diver3.tmp"), segmented(recs));
    StageRun r = run_stage(zone);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    ASSERT_TRUE(r.read) << r.error;
    ASSERT_EQ(r.curves.regions.size(), 1u);
    EXPECT_EQ(r.curves.regions[0].end_mode, 3);
    const auto s = curvereader::summarize(r.curves);
    EXPECT_LE(s.xmax, 60.01f);
    EXPECT_FALSE(std::filesystem::exists(zone.tmp("diver3.tmp")));
}

TEST(OffsetPassStage, PiecesWithOtherIslandsComeBackAsRegions) {
    // Two rooms joined by a corridor, an island in each. With a wide corridor
    // the passes split where it closes, and the room without the nearest
    // island is parked; with a narrow one the spiral entry's offset already
    // splits the pocket, and the second room is parked too. Either way it
    // comes back as a region of mode 4 and is cut.
    for (float half : {15.0f, 5.0f}) {
        SCOPED_TRACE(half);
        const Loop outer{{0, 0},           {60, 0},    {60, 30 - half}, {90, 30 - half}, {90, 0},
                         {150, 0},         {150, 60},  {90, 60},        {90, 30 + half}, {60, 30 + half},
                         {60, 60},         {0, 60},    {0, 0}};
        const std::vector<Loop> region{outer, circle(31.3f, 29.7f, 6.1f, 40, false),
                                       circle(118.2f, 30.4f, 6.3f, 40, false)};
        Zone zone;
        zone.options(6, 10, 3, 0, 5, 4);
        zone.stock(-20, 170, -20, 80);
        write_pocket_zone(zone, region, 75, 30);
        StageRun r = run_stage(zone);
        ASSERT_EQ(r.result.status, 0) << r.result.output;
        ASSERT_TRUE(r.read) << r.error << r.result.output;
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp")));
        int ended_with_4 = 0;
        for (const auto& reg : r.curves.regions) ended_with_4 += reg.end_mode == 4;
        EXPECT_GE(ended_with_4, 1);
        const std::vector<Loop> passes = all_passes(r.curves);
        expect_inside_region(region, all_points(passes));
        EXPECT_LE(largest_gap(region, passes, 1.0f), 5.0f);
        for (int n = 1; n <= 9; ++n)
            EXPECT_FALSE(std::filesystem::exists(zone.tmp("diver" + std::to_string(n) + ".tmp")));
    }
}

TEST(OffsetPassStage, FailuresLeaveTheCrashMarker) {
    // qmt.bin on a full device: the curve file's fatal path, status -1.
    {
        Zone zone;
        pocket_zone(zone, {rectangle(0, 0, 100, 80, true)}, 3);
        std::filesystem::create_symlink("/dev/full", zone.tmp("qmt.bin"));
        const RunResult r = run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env());
        EXPECT_EQ(r.status, 255) << r.output;
        EXPECT_NE(r.output.find("*** Cannot write file "), std::string::npos) << r.output;
        EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp")));
        EXPECT_TRUE(std::filesystem::exists(zone.tmp("qmt.opt"))); // nothing deleted
    }
    // A crash marker of an earlier program: the stage does not run.
    {
        Zone zone;
        pocket_zone(zone, {rectangle(0, 0, 100, 80, true)}, 3);
        kmrtest::write_file(zone.tmp("erreur.tmp"), " qmt98b\r\n");
        const RunResult r = run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env());
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("A previous error has been detected"), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("qmt.bin")));
        EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp")));
    }
    // A region index pointing past qmt.rec: the runtime's error, status 1.
    {
        Zone zone;
        pocket_zone(zone, {rectangle(0, 0, 100, 80, true)}, 3);
        kmrtest::write_file(zone.tmp("qmt.dat"), segmented({ints({2, 1, 1, 400})}));
        const RunResult r = run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env());
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp")));
    }
}
