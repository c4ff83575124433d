// Part sampling: the part base's faces raised into the height grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "collision/sampling.h"
#include "collision/stock.h"
#include "partbase/partbase.h"
#include "stores/frames.h"
#include "tests/collision/support_zone.h"
#include "tests/partbase/support_partbase_fixture.h"

namespace {

using colltest::Zone;

SectionSegment only(const std::vector<SectionSegment>& s) {
    EXPECT_EQ(s.size(), 1u);
    return s.empty() ? SectionSegment{0, 0, 0, 0} : s[0];
}

TEST(Sampling, SegmentsRaiseTheirCellsStepByStep) {
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 10, 10, 1, kNoMaterial, 0), kStockOk);
    setSamplingStep(1);
    // Length 2.5 at step 1: n = 3, so 4 points 0.833 apart, one in each of
    // the cells 0 to 3 (2.5 rounds away from zero); with 3 points cell 2
    // would be left out.
    rasterizeSegmentMax(s, Point3(0, 0, 1), Point3(2.5f, 0, 1));
    for (int x = 0; x <= 3; ++x) EXPECT_FLOAT_EQ(s.heightAt(float(x), 0), 1) << x;
    EXPECT_FLOAT_EQ(s.heightAt(4, 0), kNoMaterial);
    // The length is the segment's own, z included: 5.59 gives 7 points.
    rasterizeSegmentMax(s, Point3(0, 2, 1), Point3(2.5f, 2, 6));
    EXPECT_FLOAT_EQ(s.heightAt(0, 2), 1 + 5.0f / 6);
    const float p1[3] = {5, 5, 2}, p2[3] = {5, 5, 3};
    stockRaiseSegment(s, p1, p2);
    EXPECT_FLOAT_EQ(s.heightAt(5, 5), 3);
}

// The sampling of a segment point by point as the grid's cells take it,
// without any cut: n + 1 points, n = trunc(|q - p| / step) + 1.
void raisePointByPoint(SimStock& grid, const Point3& p, const Point3& q, float step) {
    const long n = static_cast<long>(Point3::distance(p, q) / step) + 1;
    const Point3 d = (q - p) * (1.0f / static_cast<float>(n));
    Point3 at = p;
    for (long k = 0; k <= n; ++k) {
        grid.raiseCell(at.x, at.y, at.z);
        at += d;
    }
}

bool sameCells(const SimStock& a, const SimStock& b) {
    for (int i = 0; i < a.nx(); ++i)
        for (int j = 0; j < a.ny(); ++j)
            if (a.cellAt(i, j).height != b.cellAt(i, j).height) return false;
    return true;
}

TEST(Sampling, SegmentsInsideTheGridAreSampledAsTheyAre) {
    // Segments anywhere over the grid's cells, steep ones and ones along
    // its outer cells included: the cells come out as sampled point by
    // point.
    for (float step : {1.0f, 0.5f, 0.3f}) {
        SimStock cut, plain;
        ASSERT_EQ(cut.setBlock(0, 0, 40, 30, step, kNoMaterial, 0), kStockOk);
        ASSERT_EQ(plain.setBlock(0, 0, 40, 30, step, kNoMaterial, 0), kStockOk);
        setSamplingStep(step);
        const float x0 = cut.originX(), y0 = cut.originY();
        const float x1 = x0 + (cut.nx() - 1) * step, y1 = y0 + (cut.ny() - 1) * step;
        unsigned seed = 7;
        auto next = [&](float lo, float hi) {
            seed = seed * 1103515245u + 12345u;
            return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
        };
        for (int k = 0; k < 400; ++k) {
            const Point3 p(next(x0, x1), next(y0, y1), next(-50, 80));
            const Point3 q = k % 4 == 0 ? Point3(p.x, p.y, next(-500, 500))
                                        : Point3(next(x0, x1), next(y0, y1), next(-50, 80));
            rasterizeSegmentMax(cut, p, q);
            raisePointByPoint(plain, p, q, step);
        }
        for (const auto& [p, q] : {std::pair{Point3(x0, y0, 3), Point3(x1, y0, 4)},
                                   {Point3(x1, y0, 5), Point3(x1, y1, 6)},
                                   {Point3(x0 - 0.4f * step, y0, 2), Point3(x0, y1 + 0.4f * step, 7)}}) {
            rasterizeSegmentMax(cut, p, q);
            raisePointByPoint(plain, p, q, step);
        }
        EXPECT_TRUE(sameCells(cut, plain)) << step;
    }
}

TEST(Sampling, SegmentsReachingFarOutOfTheGridAreCutToIt) {
    // Each case on a fresh grid: the far end would take up to 2^28 points;
    // cut to the grid the segment raises what its part over the grid raises.
    struct Case {
        const char* what;
        Point3 p, q;
    };
    const Case cases[] = {
        {"far below", Point3(5, 5, 4), Point3(5, 5, -1.37e16f)},
        {"far above", Point3(5, 5, 4), Point3(5, 5, 1.0e16f)},
        {"up to a height of no material", Point3(5, 5, 4), Point3(5, 5, 95000)},
        {"far below, leaning", Point3(5, 5, 4), Point3(6, 5.5f, -1.4e19f)},
        {"far along x", Point3(5, 5, 4), Point3(1.0e7f, 5, 4)},
        {"far along -y", Point3(5, 5, 4), Point3(5, -3.0e9f, 4)},
        {"from far to far across the grid", Point3(-1.0e12f, 5, 4), Point3(1.0e12f, 5, 4)},
        {"wholly outside", Point3(1.0e6f, 1.0e6f, 4), Point3(2.0e6f, -1.0e7f, 4)},
        {"not finite", Point3(5, 5, 4), Point3(5, 5, std::nanf(""))},
        {"infinite", Point3(5, 5, 4), Point3(INFINITY, 5, 4)},
    };
    setSamplingStep(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimStock s;
        ASSERT_EQ(s.setBlock(0, 0, 10, 10, 1, kNoMaterial, 0), kStockOk);
        rasterizeSegmentMax(s, c.p, c.q);
        const int i5 = static_cast<int>(5 - s.originX()), j5 = static_cast<int>(5 - s.originY());
        for (int i = 0; i < s.nx(); ++i)
            for (int j = 0; j < s.ny(); ++j) {
                float want = kNoMaterial;
                const std::string what = c.what;
                if ((what == "far below" || what == "far below, leaning") && i == i5 && j == j5) want = 4;
                if ((what == "far above" || what == "up to a height of no material") && i == i5 && j == j5)
                    want = 90000;
                if (what == "far along x" && i >= i5 && j == j5) want = 4;
                if (what == "far along -y" && j <= j5 && i == i5) want = 4;
                if (what == "from far to far across the grid" && j == j5) want = 4;
                // The points are advanced by repeated addition: 90000 is
                // reached within a few units.
                ASSERT_NEAR(s.cellAt(i, j).height, want, std::fabs(want) * 1e-4f) << i << " " << j;
            }
    }
}

TEST(Sampling, GridPatchSections) {
    GridPatch quad;
    quad.nu = 2;
    quad.nv = 2;
    quad.points = {{0, 0, 0}, {4, 0, 4}, {0, 2, 0}, {4, 2, 4}};
    std::vector<SectionSegment> out;
    sectionGridPatch(quad, 1, true, out);  // x = 1: from (y 0, z 1) to (y 2, z 1)
    SectionSegment s = only(out);
    EXPECT_NEAR(std::fmin(s.w1, s.w2), 0, 1e-5);
    EXPECT_NEAR(std::fmax(s.w1, s.w2), 2, 1e-5);
    EXPECT_NEAR(s.z1, 1, 1e-5);
    EXPECT_NEAR(s.z2, 1, 1e-5);
    out.clear();
    sectionGridPatch(quad, 1, false, out);  // y = 1: from (x 0, z 0) to (x 4, z 4)
    s = only(out);
    EXPECT_NEAR(s.w1 + s.w2, 4, 1e-5);
    EXPECT_NEAR(s.z1 + s.z2, 4, 1e-5);
    out.clear();
    sectionGridPatch(quad, 5, true, out);  // beyond the patch
    EXPECT_TRUE(out.empty());
    // A section through a corner counts it beyond the section.
    out.clear();
    sectionGridPatch(quad, 0, true, out);
    EXPECT_TRUE(out.empty());
}

TEST(Sampling, PointGroupSections) {
    struct Case {
        const char* name;
        std::vector<Point3> rows;
        int segments;
    };
    const Point3 head2(2, 0, 0), head3(3, 0, 0), head4(4, 0, 0), end(0, 0, 0);
    const Case cases[] = {
        {"one edge crosses: no segment", {head2, {0, 0, 1}, {2, 0, 1}, end}, 0},
        {"two crossings", {head3, {0, 0, 1}, {2, 1, 1}, {0, 2, 3}, end}, 1},
        {"three crossings", {head4, {0, 0, 1}, {2, 1, 1}, {0, 2, 1}, {2, 3, 1}, end}, 0},
        {"a separator point breaks the edges", {head3, {0, 0, 1}, {99999, 99999, 99999}, {0, 2, 1}, end}, 0},
        {"two groups of two crossings",
         {head3, {0, 0, 1}, {2, 1, 1}, {0, 2, 1}, head3, {0, 5, 1}, {2, 6, 1}, {0, 7, 1}, end},
         2},
        {"a group folding back at the section pairs those crossings off",
         {Point3(5, 0, 0), {0, 0, 1}, {2, 0, 1}, {0, 0.0005f, 1}, {2, 3, 1}, {0, 4, 1}, end},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point3> rows = c.rows;
        std::vector<SectionSegment> out;
        sectionPointGroups(rows, 1, true, out);
        EXPECT_EQ(static_cast<int>(out.size()), c.segments);
    }
    // Two crossings 0.001 apart make their segment (the pairing off applies
    // to three or more).
    std::vector<Point3> close{head3, {0, 0, 1}, {2, 0.001f, 1}, {0, 0.002f, 1}, end};
    std::vector<SectionSegment> out;
    sectionPointGroups(close, 1, true, out);
    EXPECT_EQ(out.size(), 1u);
}

TEST(Sampling, PlaneCrossingMovesPointsOffTheSection) {
    float u1 = 1.0005f, u2 = 3, w = 0, z = 0;
    EXPECT_FALSE(intersectSegmentPlane(u1, 0, 0, u2, 1, 1, 1, w, z));
    EXPECT_FLOAT_EQ(u1, 1.001f);  // moved in the table itself
    float a = 0, b = 2;
    ASSERT_TRUE(intersectSegmentPlane(a, 0, 0, b, 4, 8, 1, w, z));
    EXPECT_FLOAT_EQ(w, 2);
    EXPECT_FLOAT_EQ(z, 4);
    float c = 0.99995f, d = 1.00005f;
    EXPECT_FALSE(intersectSegmentPlane(c, 0, 0, d, 1, 1, 1, w, z));
}

// A plate 0..40 x 0..30, top at 10, and a square boss 15..25 x 10..20 up
// to 18 whose top is a point-group patch (its outline as one group); a
// ridge drawn by an entity's display polyline, and entities left out.
std::vector<FixtureEntity> plateAndBoss() {
    FixtureEntity top;
    top.patches = {quad_patch({0, 0, 10}, {40, 0, 10}, {0, 30, 10}, {40, 30, 10})};
    FixtureEntity boss;
    FixturePatch outline;
    outline.kind = 2;
    outline.groups = {{{15, 10, 18}, {25, 10, 18}, {25, 20, 18}, {15, 20, 18}, {15, 10, 18}}};
    boss.patches = {outline};
    FixtureEntity skippedType = top;  // type 2, flag 2, kind 3: left out
    skippedType.type = 2;
    skippedType.patches = {quad_patch({0, 0, 50}, {40, 0, 50}, {0, 30, 50}, {40, 30, 50})};
    FixtureEntity skippedFlag = skippedType;
    skippedFlag.type = 1;
    skippedFlag.flag = 2;
    FixtureEntity skippedKind = skippedType;
    skippedKind.type = 1;
    skippedKind.kind = 3;
    FixtureEntity visuOnly;  // display polylines without faces: not sampled
    visuOnly.outlines = {{{0, 0, 60}, {40, 30, 60}}};
    FixtureEntity ridge;  // display polyline of an entity with faces
    ridge.outlines = {{{30, 25, 12}, {38, 25, 12}}};
    ridge.patches = {quad_patch({30, 24, 11}, {38, 24, 11}, {30, 24.5f, 11}, {38, 24.5f, 11})};
    return {top, boss, skippedType, skippedFlag, skippedKind, visuOnly, ridge};
}

// Inside the rectangle by more than d (d < 0: outside by more than -d).
bool within(float x, float y, float x0, float y0, float x1, float y1, float d) {
    return x > x0 + d && x < x1 - d && y > y0 + d && y < y1 - d;
}

TEST(Sampling, CrepieceTakesTheFacesOfTheTakenEntities) {
    Zone zone;
    build_part_base(plateAndBoss());
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 40, 30, 1, kNoMaterial, 0), kStockOk);
    testing::internal::CaptureStdout();
    const std::string unread = crepiece(s, 1);
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(unread, "");
    EXPECT_EQ(shown.rfind("\r 10-20-30-40-50-60-70-80-90-100%\n\n", 0), 0u) << shown;
    // Cells more than a cell inside a face hold its height; cells farther
    // than a cell from every face hold none. (A cell on a face's border may
    // take its samples from either side.)
    for (int x = -5; x <= 45; ++x)
        for (int y = -5; y <= 35; ++y) {
            float fx = float(x), fy = float(y), h = s.heightAt(fx, fy);
            if (y == 25 && x >= 30 && x <= 38) {
                ASSERT_FLOAT_EQ(h, 12) << x << "," << y;
            } else if (within(fx, fy, 29, 23, 39, 26, -1.5f)) {
                // about the ridge and its strip: 10 to 12
                ASSERT_GE(h, 10) << x << "," << y;
            } else if (within(fx, fy, 15, 10, 25, 20, 1)) {
                ASSERT_FLOAT_EQ(h, 18) << x << "," << y;
            } else if (within(fx, fy, 0, 0, 40, 30, 1) && !within(fx, fy, 15, 10, 25, 20, -1)) {
                ASSERT_FLOAT_EQ(h, 10) << x << "," << y;
            } else if (!within(fx, fy, 0, 0, 40, 30, -1)) {
                ASSERT_FLOAT_EQ(h, kNoMaterial) << x << "," << y;
            }
        }
}

TEST(Sampling, PartPointsComeIntoTheComputationFrame) {
    Zone zone;
    build_part_base({plateAndBoss()[0]});
    // CALCUL: forward moves by (5, 0, 2), so a CAD point p stands at
    // p - (5, 0, 2) in it.
    float m[32] = {};
    for (int i = 0; i < 4; ++i) m[5 * i] = m[16 + 5 * i] = 1;
    m[12] = 5;
    m[14] = 2;
    m[16 + 12] = -5;
    m[16 + 14] = -2;
    ASSERT_EQ(frame_set(kFrameCalcul, m), 0);
    SimStock s;
    ASSERT_EQ(s.setBlock(-5, 0, 35, 30, 1, kNoMaterial, 0), kStockOk);
    testing::internal::CaptureStdout();
    const std::string unread = crepiece(s, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unread, "");
    EXPECT_FLOAT_EQ(s.heightAt(-3, 10), 8);
    EXPECT_FLOAT_EQ(s.heightAt(33, 10), 8);
    EXPECT_FLOAT_EQ(s.heightAt(37, 10), kNoMaterial);
}

TEST(Sampling, PatchesTheFileCannotHoldEndTheirEntitysWalk) {
    Zone zone;
    FixtureEntity e;
    FixturePatch good = quad_patch({0, 0, 5}, {10, 0, 5}, {0, 10, 5}, {10, 10, 5});
    FixturePatch oversized = good;  // claims 300 x 300 points over 4 records
    oversized.nu = 300;
    oversized.nv = 300;
    FixturePatch later = quad_patch({20, 0, 7}, {30, 0, 7}, {20, 10, 7}, {30, 10, 7});
    e.patches = {good, oversized, later};
    FixtureEntity other;
    other.patches = {quad_patch({0, 20, 3}, {10, 20, 3}, {0, 30, 3}, {10, 30, 3})};
    build_part_base({e, other});
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 40, 30, 1, kNoMaterial, 0), kStockOk);
    testing::internal::CaptureStdout();
    const std::string unread = crepiece(s, 1);
    testing::internal::GetCapturedStdout();
    // The part base is not whole, and says which file.
    EXPECT_EQ(unread, zone.file("baseface.bas"));
    EXPECT_FLOAT_EQ(s.heightAt(5, 5), 5);
    EXPECT_FLOAT_EQ(s.heightAt(25, 5), kNoMaterial);  // after the broken patch
    EXPECT_FLOAT_EQ(s.heightAt(5, 25), 3);            // the next entity is sampled
}

TEST(Sampling, MissingPartBaseLeavesTheGridEmpty) {
    Zone zone;
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 0, 0, 1, kNoMaterial, 0), kStockOk);
    testing::internal::CaptureStdout();
    const std::string unread = crepiece(s, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unread, "");  // nothing to read is no failure
    for (int i = 0; i < s.nx(); i += 37)
        for (int j = 0; j < s.ny(); j += 41) ASSERT_FLOAT_EQ(s.cellAt(i, j).height, kNoMaterial);
}

} // namespace
