// The stage's routines called in-process: option derivation, pass output and
// fitting, pending-region files, the spiral's helpers and the small-contour
// filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "chain/passes/passes.h"
#include "platform/recio.h"
#include "stores/curvefile.h"
#include "tests/chain/passes/zone_fixture.h"

using namespace passfix;

namespace {

PointList to_list(const std::vector<Loop>& loops, bool leading_separator = false) {
    PointList l;
    if (leading_separator) l.add_separator();
    for (const Loop& c : loops) {
        for (const XY& p : c) l.add(p.x, p.y);
        l.add_separator();
    }
    return l;
}

// A temporary $TMP for the routines that write there, and a curve file.
class StageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KMRTMPDIR", zone_.tmp("").c_str(), 1);
        setenv("KMRZONE", (zone_.dir() + "/zone").c_str(), 1);
        setenv("KMRHOME", zone_.dir().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KMRTMPDIR");
        unsetenv("KMRZONE");
        unsetenv("KMRHOME");
    }
    // Runs `body` with a curve file open as the sink, and reads it back.
    template <class F>
    curvereader::CurveFile with_curve_file(F body) {
        const std::string path = zone_.tmp("qmt.bin");
        PassSink sink;
        nurbsbin_open(path, 1, sink.curve);
        int status = 0;
        (void)status;
        sink.point_unit = kUnitPoints;
        rt::OpenOptions opts;
        opts.status = rt::Status::Replace;
        opts.form = rt::Form::Unformatted;
        (void)rt::open(kUnitPoints, zone_.tmp("points"), opts);
        nurbsbin_write(sink.curve, 'n', 0, 3);
        nurbsbin_write(sink.curve, 'b', 0, 0);
        body(sink);
        nurbsbin_write(sink.curve, 'e', 0, 3);
        nurbsbin_close(sink.curve);
        (void)rt::close(kUnitPoints);
        curvereader::CurveFile f;
        std::string error;
        EXPECT_TRUE(curvereader::read_curve_file(path, f, error)) << error;
        return f;
    }
    Zone zone_;
};

} // namespace

TEST(PassOptions, DerivationInItsOrder) {
    struct Case {
        float a2, a3, r, b;
        float j, l, p, s;
    } cases[] = {
        {20, 3, 5, 1, 10, 1, 5.25f, 2.5f},  // L from B, S capped at R / 2
        {4, 3, 5, 1, 4, 1, 2.25f, 2.5f},    // J from A2
        {20, 1, 5, 1, 10, 1, 5.25f, 1},     // S from A3
        {20, 3, 1, 1.8f, 2, 1, 1.25f, 0.5f}, // S floored at 0.5
        {0.5f, 3, 5, 4, 0.5f, 0.25f, 0, 2.5f}, // P = 0.3125 below min(B / 2, 1): no loops
    };
    for (const Case& c : cases) {
        PassOptions o;
        o.a2 = c.a2;
        o.a3 = c.a3;
        o.r = c.r;
        o.b = c.b;
        derive_options(o);
        EXPECT_FLOAT_EQ(o.j, c.j);
        EXPECT_FLOAT_EQ(o.l, c.l);
        EXPECT_FLOAT_EQ(o.p, c.p);
        EXPECT_FLOAT_EQ(o.s, c.s);
    }
}

TEST_F(StageFiles, PassOutputLeavesTheLastPassInTheScratchFile) {
    const PointList first = to_list({rectangle(0, 0, 10, 10, true)});
    const PointList second = to_list({rectangle(2, 2, 8, 8, true)});
    const auto f = with_curve_file([&](const PassSink& sink) {
        for (const PointList* pass : {&first, &second}) {
            curve_open(sink, false, 0, 1, 0.025f);
            pass_output(1, *pass, -5, sink, 0, 0.025f, 1, 0);
            curve_close(sink, 0.025f);
        }
    });
    ASSERT_EQ(f.regions.size(), 1u);
    ASSERT_EQ(f.regions[0].curves.size(), 2u);
    // ch_tmp.tmp: (99999, 99999), the pass's points, (99999, 99999).
    const auto last = read_segmented_reals(zone_.tmp("ch_tmp.tmp"));
    ASSERT_EQ(last.size(), second.x.size() + 2);
    EXPECT_EQ(last[0], (std::vector<float>{99999, 99999}));
    for (int i = 0; i < second.n(); ++i) EXPECT_EQ(last[i + 1], (std::vector<float>{second.x[i], second.y[i]}));
    // The point file: (99999, 99999, z) around every piece, z on every point.
    const auto points = read_segmented_reals(zone_.tmp("points"));
    ASSERT_EQ(points.size(), 2 * (first.x.size() + 2));
    EXPECT_EQ(points[0], (std::vector<float>{99999, 99999, -5}));
    EXPECT_EQ(points[1], (std::vector<float>{0, 0, -5}));
    // Backwards: the scratch file holds the points last to first.
    with_curve_file([&](const PassSink& sink) {
        curve_open(sink, false, 0, 1, 0.025f);
        pass_output(-1, second, -5, sink, 0, 0.025f, 1, 0);
        curve_close(sink, 0.025f);
    });
    const auto back = read_segmented_reals(zone_.tmp("ch_tmp.tmp"));
    ASSERT_EQ(back.size(), second.x.size() + 2);
    EXPECT_EQ(back[2], (std::vector<float>{second.x[second.n() - 2], second.y[second.n() - 2]}));
}

TEST_F(StageFiles, PassOutputSplitsCurvesOnlyAtInnerSeparators) {
    // Two contours: the separator between them lies well inside the pass, so
    // the pass becomes two curves; a separator among the first four points
    // keeps one curve.
    const PointList two = to_list({rectangle(0, 0, 10, 10, true), rectangle(20, 0, 30, 10, true)});
    PointList early;
    early.add(0, 0);
    early.add(5, 0);
    early.add_separator();
    for (const XY& p : rectangle(20, 0, 30, 10, true)) early.add(p.x, p.y);
    for (const XY& p : rectangle(40, 0, 50, 10, true)) early.add(p.x, p.y);
    early.add_separator();
    struct Case {
        const PointList* pass;
        float radius;
        std::size_t curves;
    } cases[] = {{&two, 0, 2}, {&early, 0, 1}, {&two, 1.0f, 2}};
    for (const Case& c : cases) {
        const auto f = with_curve_file([&](const PassSink& sink) {
            curve_open(sink, false, 0, 1, 0.025f);
            pass_output(1, *c.pass, 0, sink, c.radius, 0.025f, 1, 0);
            curve_close(sink, 0.025f);
        });
        ASSERT_EQ(f.regions.size(), 1u);
        EXPECT_EQ(f.regions[0].curves.size(), c.curves);
        for (const auto& curve : f.regions[0].curves) {
            EXPECT_EQ(curve.d, 1);
            EXPECT_EQ(curve.tol, 0.025f);
            EXPECT_FALSE(curve.segments.empty());
        }
    }
}

TEST_F(StageFiles, FittedCurvesStayWithinTheirTolerance) {
    // A circle of 450 distinct points in one run: fitted in windows of 200,
    // 200 and 52 points that share their joining points.
    Loop ring = circle(0, 0, 20, 449, true);
    PointList pass = to_list({ring});
    // A repeated point gives one window point.
    pass.x.insert(pass.x.begin() + 10, pass.x[9]);
    pass.y.insert(pass.y.begin() + 10, pass.y[9]);
    const auto f = with_curve_file([&](const PassSink& sink) {
        curve_open(sink, false, 0, 1, 0.025f);
        pass_output(1, pass, 0, sink, 0, 0.025f, 1, 0);
        curve_close(sink, 0.025f);
    });
    ASSERT_EQ(f.regions[0].curves.size(), 1u);
    const auto& curve = f.regions[0].curves[0];
    const Loop fitted = curvereader::curve_polyline(curve, 0.001f);
    ASSERT_GT(fitted.size(), 10u);
    // Every pass point lies near the fitted curve and every fitted point near
    // the circle.
    for (const XY& p : ring) EXPECT_LE(distance_to(fitted, p), 0.03f);
    for (const XY& q : fitted) EXPECT_NEAR(std::hypot(q.x, q.y), 20.0f, 0.03f);
    // Consecutive segments join.
    for (std::size_t s = 1; s < curve.segments.size(); ++s) {
        const XY a = curve.segments[s - 1].points.back(), b = curve.segments[s].points.front();
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
    }
}

TEST(PassRounding, ConvexCornersOfASquareBecomeArcs) {
    const PointList square = to_list({rectangle(0, 0, 20, 20, true)});
    for (float r : {0.1f, 2.0f}) {
        const PointList out = contour_smooth(r, square);
        const Box2 b = list_box(out);
        EXPECT_NEAR(b.xmin, 0, 0.05f);
        EXPECT_NEAR(b.xmax, 20, 0.05f);
        // The corner point itself is cut off by about r (sqrt 2 - 1).
        float corner = 1e9f;
        for (int i = 0; i < out.n(); ++i)
            if (!is_separator(out.x[i])) corner = std::min(corner, std::hypot(out.x[i], out.y[i]));
        EXPECT_NEAR(corner, r < 0.2f ? 0.0f : r * (std::sqrt(2.0f) - 1), 0.1f) << r;
    }
}

TEST_F(StageFiles, PendingRegionsAreWrittenWithTheIslandsInsideTheirPiece) {
    const Loop piece = rectangle(0, 0, 50, 50, true);
    // Island 2 inside; island 3 has only its last point inside; island 4 is
    // outside.
    Loop reaching{{60, 60}, {70, 60}, {70, 70}, {40, 40}};
    const std::vector<Loop> region_loops{rectangle(-10, -10, 100, 100, true), rectangle(10, 10, 20, 20, false),
                                         reaching, rectangle(80, 80, 90, 90, false)};
    const PointList region = to_list(region_loops);
    const std::vector<ListRun> contours = list_runs(region);
    PointList piece_list;
    for (const XY& p : piece) piece_list.add(p.x, p.y);
    pending_region_push(piece_list, region, contours);
    ASSERT_EQ(pending_region_exists(1), 1);
    EXPECT_EQ(pending_region_exists(2), 0);
    const PointList back = pending_region_pop(1);
    EXPECT_EQ(pending_region_exists(1), 0);
    const std::vector<ListRun> runs = list_runs(back);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(is_separator(back.x[0]));
    EXPECT_EQ(runs[0].last - runs[0].first + 1, 5);
    EXPECT_EQ(back.x[runs[2].first - 1], 60);
    // File 1 is free again for the next push.
    pending_region_push(piece_list, region, contours);
    EXPECT_EQ(pending_region_exists(1), 1);
    // An empty file pops as an empty region.
    kmrtest::write_file(zone_.tmp("diver2.tmp"), segmented({}));
    EXPECT_TRUE(pending_region_pop(2).empty());
    pending_regions_clear();
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(pending_region_exists(n), 0);
}

TEST_F(StageFiles, NinePendingRegionsStopTheProgram) {
    for (int n = 1; n <= 9; ++n) kmrtest::write_file(zone_.tmp("diver" + std::to_string(n) + ".tmp"), segmented({}));
    PointList piece;
    for (const XY& p : rectangle(0, 0, 5, 5, true)) piece.add(p.x, p.y);
    EXPECT_EXIT(pending_region_push(piece, piece, list_runs(piece)), ::testing::ExitedWithCode(0), "");
}

TEST(SpiralHelpers, StartBesideTheLongestSegment) {
    // Longest segment 3 with L = 2: radius 1.5, a gap of 2.25 in its middle.
    PointList c;
    for (const XY& p : Loop{{0, 0}, {3, 0}, {2, 1}, {0, 1}, {0, 0}}) c.add(p.x, p.y);
    float radius = 0;
    const PointList open = contour_start_longest(c, 2, radius);
    EXPECT_FLOAT_EQ(radius, 1.5f);
    ASSERT_EQ(open.n(), 6);
    EXPECT_NEAR(open.x[0], 3 - 0.375f, 1e-4f);
    EXPECT_NEAR(open.x[5], 0.375f, 1e-4f);
    EXPECT_NEAR(open.x[0] - open.x[5], 2.25f, 1e-4f);
    // A long segment keeps L as the radius.
    float r2 = 0;
    PointList big;
    for (const XY& p : rectangle(0, 0, 30, 5, true)) big.add(p.x, p.y);
    (void)contour_start_longest(big, 2, r2);
    EXPECT_FLOAT_EQ(r2, 2);
}

TEST(SpiralHelpers, HalfCircleOnlyWithinTwiceTheRadius) {
    EXPECT_TRUE(closing_half_circle(0, 0, 5, 0, 2).empty());
    const PointList h = closing_half_circle(0, 0, 3, 0, 2);
    ASSERT_GT(h.n(), 4);
    for (int i = 0; i < h.n(); ++i) EXPECT_NEAR(std::hypot(h.x[i] - 1.5f, h.y[i]), 1.5f, 0.01f);
    EXPECT_NEAR(h.x.back(), 3, 1e-4f);
}

TEST(SpiralHelpers, FirstContourEndAndSmallContours) {
    PointList l = to_list({Loop{{0, 0}, {1, 0}, {0, 0}}, rectangle(0, 0, 30, 30, true)}, true);
    EXPECT_EQ(first_contour_end(l), 1 + 4 + 6);
    // The outer contour and the large island stay; a small island and a
    // second counter-clockwise contour go.
    const PointList region = to_list({rectangle(0, 0, 100, 100, true), rectangle(10, 10, 14, 14, false),
                                      rectangle(40, 40, 70, 70, false), rectangle(200, 0, 300, 100, true)});
    const PointList kept = contour_drop_small(region, 5);
    const auto runs = list_runs(kept);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(list_box(kept).xmax, 100);
    EXPECT_EXIT((void)contour_drop_small(to_list({rectangle(0, 0, 100, 100, false)}), 5),
                ::testing::ExitedWithCode(0), "");
}

TEST(RegionHelpers, ContourInBoxAndMergeIndexed) {
    const PointList pass = to_list({rectangle(0, 0, 10, 10, true), rectangle(20, 0, 60, 40, true)});
    Box2 island{30, 40, 10, 20};
    const PointList c = contour_in_box(pass, island);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.x[0], 20);
    EXPECT_TRUE(is_separator(c.x[5]));
    // The chosen contour, a separator, then the points outside its range.
    EXPECT_EQ(c.n(), 5 + 1 + 7);
    EXPECT_TRUE(contour_in_box(pass, Box2{100, 110, 0, 1}).empty());

    // An open run is closed on its first point; repeated points merge.
    PointList a;
    for (const XY& p : Loop{{0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}}) a.add(p.x, p.y);
    a.add_separator();
    PointList merged;
    std::vector<int> ends;
    list_merge_indexed(a, to_list({rectangle(5, 5, 15, 15, true)}), merged, ends);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], 5);
    EXPECT_EQ(merged.x[4], 0);
    EXPECT_EQ(ends[1], 10);
}

TEST(RegionHelpers, MergeIndexedKeepsShortContoursAndSkipsAShortListA) {
    auto list = [](std::initializer_list<XY> points) {
        PointList l;
        for (const XY& p : points) {
            if (p.x >= 99999) l.add_separator();
            else l.add(p.x, p.y);
        }
        return l;
    };
    const XY sep{99999, 99999};
    struct Case {
        const char* name;
        PointList a, k;
        std::vector<float> xs;  // the merged list's x
        std::vector<int> ends;
    };
    const std::vector<Case> cases = {
        // A contour of one point stays one point; one of two points is
        // closed on its first, as any other.
        {"one and two points", list({{5, 5}, sep, {1, 0}, {2, 0}, sep}), list({{7, 7}, sep}),
         {5, 1, 2, 1, 7}, {1, 4, 5}},
        // A list A of fewer than 4 points gives no contour, separator or not.
        {"A of three points", list({{0, 0}, {1, 0}, {1, 1}}), list({{3, 3}, {4, 3}, {4, 4}, sep}),
         {3, 4, 4, 3}, {4}},
        {"A of a point and a separator", list({{0, 0}, sep}), list({{3, 3}, sep}), {3}, {1}},
        // A point within 1e-5 of the one stored before replaces it, once
        // more than two are stored.
        {"repeated points", list({{0, 0}, {0.000004f, 0}, {10, 0}, {10, 0.000004f}, {10, 10}, sep}), list({}),
         {0, 0.000004f, 10, 10, 0}, {5}},
        // Empty contours are not counted.
        {"empty contours", list({sep, sep, {0, 0}, {10, 0}, {10, 10}, sep, sep}), list({sep}),
         {0, 10, 10, 0}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointList merged;
        std::vector<int> ends;
        list_merge_indexed(c.a, c.k, merged, ends);
        EXPECT_EQ(merged.x, c.xs);
        EXPECT_EQ(ends, c.ends);
        // The union takes such lists too.
        const PointList united = merge_closed(c.a, c.k, 2);
        for (float x : united.x) EXPECT_TRUE(std::isfinite(x));
    }
}

TEST_F(StageFiles, NoRestPassForASpeckOfMaterial) {
    // The last pass left in ch_tmp.tmp covers all of C but for nothing: the
    // rest list is empty.
    const PointList c = to_list({rectangle(0, 0, 20, 20, true)});
    std::vector<std::string> recs{reals({99999, 99999})};
    for (const XY& p : rectangle(-1, -1, 21, 21, false)) recs.push_back(reals({p.x, p.y}));
    recs.push_back(reals({99999, 99999}));
    kmrtest::write_file(zone_.tmp("ch_tmp.tmp"), segmented(recs));
    EXPECT_TRUE(rest_material(1, c).empty());
}

TEST_F(StageFiles, PassOutputRoundsAgainWhenRoundingWouldSplitThePass) {
    // Two squares of 20 joined by a neck 3 wide: rounded with a radius above
    // 1.5 the neck would vanish and the pass fall apart. Up to a radius of 5
    // the pass is then written unrounded, beyond it rounded with 1.
    const Loop dumbbell{{0, 0},   {20, 0},  {20, 8.5f}, {26, 8.5f}, {26, 0},    {46, 0}, {46, 20},
                        {26, 20}, {26, 11.5f}, {20, 11.5f}, {20, 20}, {0, 20}, {0, 0}};
    const PointList pass = to_list({dumbbell});
    struct Case {
        float radius;
        float corner_cut;   // how far the pass keeps from the corner (0, 0)
    } cases[] = {{1.0f, 1.0f * (std::sqrt(2.0f) - 1)}, {4.0f, 0.0f}, {6.0f, 1.0f * (std::sqrt(2.0f) - 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const auto f = with_curve_file([&](const PassSink& sink) {
            curve_open(sink, false, 0, 1, 0.025f);
            pass_output(1, pass, 0, sink, c.radius, 0.025f, 1, 0);
            curve_close(sink, 0.025f);
        });
        ASSERT_EQ(f.regions.size(), 1u);
        ASSERT_EQ(f.regions[0].curves.size(), 1u);      // one pass, through the neck
        const Loop fitted = curvereader::curve_polyline(f.regions[0].curves[0], 0.001f);
        float corner = 1e9f;
        for (const XY& p : fitted) corner = std::min(corner, std::hypot(p.x, p.y));
        EXPECT_NEAR(corner, c.corner_cut, 0.06f);
        // Both sides of the neck are kept.
        EXPECT_LT(distance_to(fitted, {23, 8.5f}), 0.05f);
        EXPECT_LT(distance_to(fitted, {23, 11.5f}), 0.05f);
        // Nowhere outside the contour.
        for (const XY& p : fitted) EXPECT_TRUE(inside(dumbbell, p) || distance_to(dumbbell, p) < 0.05f);
    }
}

TEST(RegionHelpers, ABridgeJoinsTheNextPassToTheIslandsSurroundings) {
    // The pass C, 0..100 x 0..80, and an island 10..30 x 30..50 10 from its
    // left side; B 8. The next pass (C offset by 8) and the island grown by
    // half of B (4) cross twice: the bridge follows the next pass, leaves it
    // along the grown island through the gap between the island and C, and
    // comes back to it.
    const float b = 8;
    const Loop pass = rectangle(0, 0, 100, 80, true), island = rectangle(10, 30, 30, 50, false);
    const PointList bridge = offset_bridge(b, to_list({pass}), to_list({island}));
    ASSERT_GT(bridge.n(), 8);
    int on_pass = 0, on_island = 0;
    float nearest_x = 1e9f;
    for (int i = 0; i < bridge.n(); ++i) {
        if (is_separator(bridge.x[i])) continue;
        const XY p{bridge.x[i], bridge.y[i]};
        const float to_pass = distance_to(pass, p), to_island = distance_to(island, p);
        // Inside C, never nearer the island than its grown outline, and on
        // the next pass or on the grown island.
        EXPECT_TRUE(inside(pass, p)) << p.x << " " << p.y;
        EXPECT_GE(to_island, 0.5f * b - 0.05f) << p.x << " " << p.y;
        const bool next_pass = std::fabs(to_pass - b) < 0.05f, grown_island = std::fabs(to_island - 0.5f * b) < 0.05f;
        EXPECT_TRUE(next_pass || grown_island) << p.x << " " << p.y;
        on_pass += next_pass;
        on_island += grown_island && !next_pass;
        nearest_x = std::min(nearest_x, p.x);
    }
    EXPECT_GT(on_pass, 3);
    EXPECT_GT(on_island, 3);
    EXPECT_NEAR(nearest_x, 6.0f, 0.05f);       // the grown island's side in the gap
    // A next pass that falls apart gives no bridge.
    const Loop dumbbell{{0, 0},   {40, 0},  {40, 18}, {46, 18}, {46, 0}, {86, 0},  {86, 40},
                        {46, 40}, {46, 22}, {40, 22}, {40, 40}, {0, 40}, {0, 0}};
    EXPECT_EQ(offset_bridge(b, to_list({dumbbell}), to_list({rectangle(10, 14, 20, 26, false)})).n(), 0);
}

TEST(RegionCut, APassLeavingTheBoxOfTheRegionsOutlineIsCutToTheRegion) {
    // The region 0..20 x 0..10 with an island 8..12 x 4..6. A pass inside
    // the outline's box is left alone; one bulging 0.5 below it is cut to
    // the region: every point kept lies in the box, none in the island.
    set_region_outline(to_list({{{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}}));
    set_region_islands(to_list({{{8, 4}, {8, 6}, {12, 6}, {12, 4}, {8, 4}}}));
    PointList kept;
    EXPECT_FALSE(cut_to_region(to_list({{{1, 1}, {19, 1}, {19, 9}, {1, 9}, {1, 1}}}), kept));
    EXPECT_FALSE(cut_to_region(to_list({{{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}}), kept));
    const PointList bulge = to_list({{{2, 2}, {10, -0.5f}, {18, 2}, {18, 5}, {2, 5}, {2, 2}}});
    ASSERT_TRUE(cut_to_region(bulge, kept));
    int points = 0;
    for (int i = 0; i < kept.n(); ++i) {
        if (kept.x[i] > 90000) continue;
        ++points;
        EXPECT_GE(kept.y[i], -0.001f) << kept.x[i];
        EXPECT_FALSE(kept.x[i] > 8.001f && kept.x[i] < 11.999f && kept.y[i] > 4.001f && kept.y[i] < 5.999f)
            << kept.x[i] << ", " << kept.y[i];
    }
    EXPECT_GT(points, 4);
    set_region_outline(PointList{});
    set_region_islands(PointList{});
}
