// qmt98c run as a process on hand-made work zones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/chain/passes/zone_fixture.h"

using namespace passfix;

namespace {

// Slack of a pass point against its region: the simplification (0.03) and
// fitting (0.025) tolerances, and the flattening of the drawn curves.
constexpr float kPassSlack = 0.08f;

struct StageRun {
    RunResult result;
    curvereader::CurveFile curves;
    std::string error;
    bool read = false;
};

StageRun run_stage(const Zone& zone) {
    StageRun r;
    if (const char* keep = std::getenv("KMR_KEEP_ZONE")) {
        std::filesystem::remove_all(keep);
        std::filesystem::copy(zone.dir(), keep, std::filesystem::copy_options::recursive);
    }
    r.result = run_program(build_path("chain/passes/qmt98c"), {}, zone.dir(), zone.env());
    r.read = curvereader::read_curve_file(zone.tmp("qmt.bin"), r.curves, r.error);
    if (const char* keep = std::getenv("KMR_KEEP_QMT_BIN")) std::filesystem::copy_file(zone.tmp("qmt.bin"), keep, std::filesystem::copy_options::overwrite_existing);
    return r;
}

std::vector<Loop> all_passes(const curvereader::CurveFile& f) {
    std::vector<Loop> passes;
    for (const auto& region : f.regions)
        for (const auto& c : region.curves) passes.push_back(curvereader::curve_polyline(c, 0.01f));
    return passes;
}

std::vector<XY> all_points(const std::vector<Loop>& passes) {
    std::vector<XY> pts;
    for (const Loop& p : passes) pts.insert(pts.end(), p.begin(), p.end());
    return pts;
}

// The largest distance from a point of the region to the passes, sampled on
// a grid of the given step.
float largest_gap(const std::vector<Loop>& region, const std::vector<Loop>& passes, float step) {
    const Loop& outer = region[0];
    float xmin = 1e30f, xmax = -1e30f, ymin = 1e30f, ymax = -1e30f;
    for (const XY& p : outer) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    float worst = 0;
    for (float x = xmin + step / 2; x < xmax; x += step)
        for (float y = ymin + step / 2; y < ymax; y += step) {
            XY q{x, y};
            if (!inside(outer, q)) continue;
            bool in_island = false;
            for (std::size_t k = 1; k < region.size(); ++k) in_island = in_island || inside(region[k], q);
            if (in_island) continue;
            float best = 1e30f;
            for (const Loop& p : passes) best = std::min(best, distance_to(p, q));
            worst = std::max(worst, best);
        }
    return worst;
}

// Every pass point inside the outer contour and outside the islands, within
// the slack.
void expect_inside_region(const std::vector<Loop>& region, const std::vector<XY>& passes) {
    int outside = 0;
    for (const XY& p : passes) {
        const bool in_outer = inside(region[0], p) || distance_to(region[0], p) <= kPassSlack;
        bool in_island = false;
        for (std::size_t k = 1; k < region.size(); ++k)
            in_island = in_island || (inside(region[k], p) && distance_to(region[k], p) > kPassSlack);
        if (!in_outer || in_island) ++outside;
    }
    EXPECT_EQ(outside, 0) << "of " << passes.size() << " points";
}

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
        EXPECT_EQ(island_outlines, static_cast<int>(region.size()) - 1) << r.result.output;
        const std::vector<Loop> passes = all_passes(r.curves);
        expect_inside_region(region, all_points(passes));
        EXPECT_LE(largest_gap(region, passes, 1.0f), 5.0f);
        for (int n = 1; n <= 9; ++n)
            EXPECT_FALSE(std::filesystem::exists(zone.tmp("diver" + std::to_string(n) + ".tmp")));
    }
}
