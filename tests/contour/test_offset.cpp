#include "contour/offset.h"

#include "support_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "services/messages.h"

namespace {

using shapes::ContourList;
using shapes::Poly;

using shapes::Offset;
using shapes::offset;

ContourList list_of(std::initializer_list<Poly> polys) {
    ContourList l;
    for (const Poly& p : polys) l.add(p);
    return l;
}

std::string buffer() { return std::string(kmrsccs, sizeof(kmrsccs)); }

std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

TEST(Offset, CounterClockwiseSquareShrinksWithSharpCorners) {
    const Offset r = offset(list_of({shapes::square(0, 0, 10)}), 1);
    ASSERT_EQ(r.status, 0);
    const std::vector<float> x{1, 9, 9, 1, 1, 99999}, y{1, 1, 9, 9, 1, 99999};
    ASSERT_EQ(r.m, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(r.x[i], x[i], 1e-5) << i;
        EXPECT_NEAR(r.y[i], y[i], 1e-5) << i;
    }
    // The arc module was entered last.
    EXPECT_EQ(buffer(), padded("@(#)ch_obj1\t1.3 10/29/99  VERSION \""));
}

TEST(Offset, ClockwiseSquareGrowsWithRoundCorners) {
    const Poly sq = shapes::square(0, 0, 10, true);
    // Raw corner arcs of ch_offset_one: spaced by 2 acos(1 - 0.005).
    int k = 0, status = -1;
    std::vector<float> x, y;
    ch_offset_one(1, sq.n(), sq.x.data(), sq.y.data(), k, x, y, status);
    ASSERT_EQ(status, 0);
    const double raw_step = 2 * std::acos(1 - 0.005);
    const double step = 2 * std::acos(1 - 0.01);
    // Steps between consecutive points on the arc about corner (10, 10): all
    // of the same angle but the last, shorter one of each corner.
    auto corner_steps = [](const std::vector<float>& px, const std::vector<float>& py, int n, double want) {
        int full = 0, partial = 0;
        for (int i = 1; i < n; ++i) {
            if (px[i] >= 90000 || px[i - 1] >= 90000) continue;
            const double r0 = std::hypot(px[i - 1] - 10, py[i - 1] - 10), r1 = std::hypot(px[i] - 10, py[i] - 10);
            if (std::fabs(r0 - 1) > 0.011 || std::fabs(r1 - 1) > 0.011) continue;
            if (px[i - 1] < 10 || py[i] < 10 || px[i] < 10 || py[i - 1] < 10) continue;
            const double a = 2 * std::asin(std::hypot(px[i] - px[i - 1], py[i] - py[i - 1]) / 2);
            if (a < 1e-3) continue;
            if (std::fabs(a - want) < 2e-3)
                ++full;
            else
                ++partial;
        }
        EXPECT_LE(partial, 1);
        return full;
    };
    EXPECT_EQ(corner_steps(x, y, k, raw_step), int(1.5707963 / raw_step));

    const Offset r = offset(list_of({sq}), 1);
    ASSERT_EQ(r.status, 0);
    EXPECT_GE(corner_steps(r.x, r.y, r.m, step), int(1.5707963 / step) - 1);
    float xmin = 1e9f, xmax = -1e9f;
    for (int i = 0; i < r.m; ++i) {
        if (r.x[i] >= 90000) continue;
        xmin = std::min(xmin, r.x[i]);
        xmax = std::max(xmax, r.x[i]);
    }
    EXPECT_NEAR(xmin, -1, 1e-4);
    EXPECT_NEAR(xmax, 11, 1e-4);
}

TEST(Offset, StatusesAndIgnoredContours) {
    const ContourList sq = list_of({shapes::square(0, 0, 10)});
    Offset r = offset(sq, 0.005f);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.m, 0);

    // A contour of 3 points is ignored.
    Poly three;
    three.add(0, 0);
    three.add(5, 0);
    three.add(0, 0);
    r = offset(list_of({three}), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.m, 0);

    // End 0.5 from the start: status 2; 0.1 from it: closed and offset.
    Poly open = shapes::square(0, 0, 10);
    open.y.back() = 0.5f;
    r = offset(list_of({open}), 1);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.m, 0);
    open.y.back() = 0.1f;
    r = offset(list_of({open}), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.m, 6);

    // A trailing contour without its separator is ignored.
    ContourList trailing = sq;
    const Poly other = shapes::square(20, 0, 10);
    trailing.x.insert(trailing.x.end(), other.x.begin(), other.x.end());
    trailing.y.insert(trailing.y.end(), other.y.begin(), other.y.end());
    r = offset(trailing, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.m, 6);

    // 10001 points: status 1. 10000 points pass that test, and their 9999
    // segments, turning little, share their shifted ends: one raw point
    // each, well within the raw budget of 19950.
    Poly big = shapes::circle(0, 0, 500, 9999);
    ASSERT_EQ(big.n(), 10000);
    r = offset(list_of({big}), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(r.m, 0);
    // A clockwise star of 6000 sharp points grows with a corner arc at each
    // outer point: past the raw budget, status -1.
    Poly star;
    for (int i = 0; i <= 6000; ++i) {
        const double a = -2 * 3.141592653589793 * (i % 6000) / 6000, rr = i % 2 ? 20.5 : 20.0;
        star.add(rr * std::cos(a), rr * std::sin(a));
    }
    r = offset(list_of({star}), 1);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.m, 0);
    big = shapes::circle(0, 0, 500, 10000);
    r = offset(list_of({big}), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.m, 0);
}

// A finely sampled contour keeps one raw point per segment: where two
// consecutive segments turn by little, their shifted ends become the one
// point where the shifted lines cross, and the loops come out with about as
// many points as the contour (two for every segment would take a pocket of
// 8,000 points past the 20,000 assembled points).
TEST(Offset, FineContoursKeepOnePointPerSegment) {
    for (int points : {2000, 5000, 9900})
        for (float d : {1.0f, 3.0f, 10.0f}) {
            const Poly b = shapes::wavy_boundary(points, 100);
            int k = 0, status = -1;
            std::vector<float> x, y;
            ch_offset_one(d, b.n(), b.x.data(), b.y.data(), k, x, y, status);
            EXPECT_EQ(status, 0) << points << " points, d = " << d;
            EXPECT_GT(k, points / 2) << points << " points, d = " << d;
            EXPECT_LT(k, points + points / 10) << points << " points, d = " << d;
        }
}

TEST(Offset, VanishingRegionIsEmptyWithStatus0) {
    std::fill(std::begin(kmrsccs), std::end(kmrsccs), 'x');
    const Offset r = offset(list_of({shapes::square(0, 0, 1)}), 0.6f);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.m, 0);
    EXPECT_EQ(buffer(), padded("@(#)ch_obj2\t1.7 02/17/00  VERSION \""));
}

TEST(Offset, CloseIslandsAreUnitedWithTheBoundary) {
    const Offset r = offset(list_of({shapes::square(0, 0, 60), shapes::square(10, 10, 10, true),
                                     shapes::square(21, 10, 10, true)}),
                            1);
    ASSERT_EQ(r.status, 0);
    const std::vector<Poly> out = shapes::split(r.x, r.y);
    ASSERT_EQ(out.size(), 2u);
    double outer = 0, island = 0;
    for (const Poly& p : out) {
        const double a = shapes::signed_area(p.x.data(), p.y.data(), p.n());
        (a > 0 ? outer : island) = a;
    }
    EXPECT_NEAR(outer, 58 * 58, 1e-2);
    // One island around both: 23 x 12 with rounded outer corners, less a
    // little where the two rounded corners meet in the 1 mm gap.
    EXPECT_LT(island, -(23 * 12 - 4 * (1 - 3.14159 / 4)) + 1);
    EXPECT_GT(island, -(23 * 12));
}

TEST(Offset, AnIslandWhoseOffsetRunsAlongTheBoundarysLeavesOnlyTheCornersBetween) {
    // The room between a boundary 80 wide and an island 60 wide, both
    // offset by 5: their offsets run together along all four sides, and
    // what is left is the four corners between the boundary's sharp corner
    // and the island's rounded one, 25 - 25 pi / 4 each. Contours starting
    // at a corner and in the middle of a side (with a point just beside
    // their start) give the same room.
    struct Case {
        const char* what;
        Poly outer, island;
    };
    Poly outer_mid, island_mid;
    for (const auto& p : std::vector<std::pair<double, double>>{
             {40, 10}, {40, 40}, {-40, 40}, {-40, -40}, {40, -40}, {40, 9.5}, {40, 10}})
        outer_mid.add(p.first, p.second);
    for (const auto& p : std::vector<std::pair<double, double>>{
             {30, 10}, {30, -30}, {-30, -30}, {-30, 30}, {30, 30}, {30, 10.5}, {30, 10}})
        island_mid.add(p.first, p.second);
    const std::vector<Case> cases = {
        {"from a corner", shapes::square(-40, -40, 80), shapes::square(-30, -30, 60, true)},
        {"from the middle of a side", outer_mid, island_mid},
    };
    for (const Case& c : cases) {
        const Offset r = offset(list_of({c.outer, c.island}), 5);
        ASSERT_EQ(r.status, 0) << c.what;
        const std::vector<Poly> out = shapes::split(r.x, r.y);
        ASSERT_EQ(out.size(), 4u) << c.what;
        for (const Poly& p : out) {
            // A little more where the island's arc is drawn by its chords.
            EXPECT_NEAR(shapes::signed_area(p.x.data(), p.y.data(), p.n()), 25 - 25 * 3.14159 / 4, 0.1) << c.what;
            for (int i = 0; i < p.n(); ++i) {
                EXPECT_GE(std::fabs(p.x[i]), 29.99f) << c.what;
                EXPECT_GE(std::fabs(p.y[i]), 29.99f) << c.what;
            }
        }
    }
}

TEST(Offset, NarrowNeckSplitsIntoTwoLoops) {
    const Poly dumbbell = shapes::polygon({{0, 0}, {10, 0}, {10, 4.5}, {14, 4.5}, {14, 0}, {24, 0},
                                           {24, 10}, {14, 10}, {14, 5.5}, {10, 5.5}, {10, 10}, {0, 10}});
    int k = 0, status = -1;
    std::vector<float> x, y;
    ch_offset_one(1, dumbbell.n(), dumbbell.x.data(), dumbbell.y.data(), k, x, y, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(shapes::split(x, y).size(), 2u);
    for (int i = 0; i < k; ++i) {
        if (x[i] < 90000) { EXPECT_TRUE(x[i] < 10 || x[i] > 14) << x[i]; }
    }
}

TEST(Offset, PieceBudget) {
    // 500 small squares make 500 pieces; 501 are status 3.
    ContourList l;
    for (int i = 0; i < 501; ++i) l.add(shapes::square(4 * (i % 25), 4 * (i / 25), 3));
    Offset r = offset(l, 0.5f);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.m, 0);
    ContourList l500;
    for (int i = 0; i < 500; ++i) l500.add(shapes::square(4 * (i % 25), 4 * (i / 25), 3));
    r = offset(l500, 0.5f);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(int(shapes::split(r.x, r.y).size()), 500);
}

// The loop of the second square starts within 0.002 of where the first
// square's loop ended: it must not take over that point, or its piece would
// lose its start and the union could not close it (status 4).
TEST(Offset, LoopStartingAtThePreviousLoopsEndStaysItsOwnPiece) {
    const Offset r = offset(list_of({shapes::square(0, 0, 10), shapes::square(0.001f, 0, 10),
                                     shapes::square(4, 4, 2, true)}),
                            1);
    ASSERT_EQ(r.status, 0);
    const std::vector<Poly> out = shapes::split(r.x, r.y);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(shapes::signed_area(out[0].x.data(), out[0].y.data(), out[0].n()), 64, 0.01);
}

TEST(OffsetGrid, CellsAndNearContour) {
    const Poly sq = shapes::subdivide(shapes::square(0, 0, 40), 1);
    OffsetGrid grid;
    ch_build_grid(sq.n(), sq.x.data(), sq.y.data(), 1, grid);
    // Box 40.2 wide, margin 1.5: trunc(40.2 / 2 / 1.5) = 13, limited to 9.
    EXPECT_EQ(grid.nc, 9);
    int cell = 0;
    ch_grid_cell(grid, {0.5f, 39.5f}, cell);
    EXPECT_EQ(cell, 19);
    ch_grid_cell(grid, {grid.col_hi[1], 5}, cell);  // on a column border
    EXPECT_EQ(cell, 100);
    ch_grid_cell(grid, {50, 5}, cell);
    EXPECT_EQ(cell, 100);

    // A point 0.5 from the left edge is near at radius 1 (0.5 < 1 - 2 tol),
    // one at 1.5 is not; the cell of the contour's middle is empty.
    for (float px : {0.5f, 1.5f, 20.0f}) {
        int hit = -1;
        grid.reset_cache();
        ch_grid_cell(grid, {px, 20}, cell);
        ch_near_contour(0.001f, sq.n(), sq.x.data(), sq.y.data(), {px, 20}, 1, grid, cell, hit);
        EXPECT_EQ(hit, px < 1 ? 1 : 0) << px;
    }
    // Single cell for small contours.
    const Poly small = shapes::square(0, 0, 40);
    ch_build_grid(small.n(), small.x.data(), small.y.data(), 1, grid);
    EXPECT_EQ(grid.nc, 1);
}

// A segment that starts a hair outside a cell's widened box (its crossing of
// the box edge lies below the parameter 1e-5) and ends inside it still
// belongs to the cell: a point of the cell close to it is near the contour.
TEST(OffsetGrid, SegmentEnteringACellAtItsEdgeIsListed) {
    const Poly sq = shapes::subdivide(shapes::square(0, 0, 40), 1);
    OffsetGrid grid;
    ch_build_grid(sq.n(), sq.x.data(), sq.y.data(), 1, grid);
    ASSERT_EQ(grid.nc, 9);
    const float right = grid.col_hi[1] + 1.5f;  // right edge of cell 11 widened by d + 0.5
    // The same box, with a detour from the bottom edge into the square.
    Poly c;
    c.add(0, 0);
    c.add(right + 1e-5f, 0);
    c.add(right + 1e-5f, 2);
    c.add(3, 2);
    c.add(3, 0);
    for (int i = 1; i < sq.n(); ++i) c.add(sq.x[i], sq.y[i]);
    ch_build_grid(c.n(), c.x.data(), c.y.data(), 1, grid);
    ASSERT_EQ(grid.nc, 9);
    int cell = 0, hit = 0;
    const Point2 p{4, 2.5f};  // 0.5 from the segment (right, 2) -> (3, 2), more than 1 from any other
    ch_grid_cell(grid, p, cell);
    ASSERT_EQ(cell, 11);
    bool listed = false;
    for (int pos = std::max(grid.first[cell], 1); pos <= grid.last[cell]; ++pos) listed |= grid.segments[pos - 1] == 3;
    EXPECT_TRUE(listed);
    ch_near_contour(0.001f, c.n(), c.x.data(), c.y.data(), p, 1, grid, cell, hit);
    EXPECT_EQ(hit, 1);
}

TEST(OffsetGrid, SegmentClear) {
    const Poly sq = shapes::square(0, 0, 10);
    OffsetGrid grid;
    ch_build_grid(sq.n(), sq.x.data(), sq.y.data(), 1, grid);
    int hit = -1;
    float h = 0;
    // A move along the middle stays clear of the contour at a = 1.
    ch_segment_clear(grid, sq.n(), sq.x.data(), sq.y.data(), 0, 1, 0.3f, 0.015f, {2, 5}, {8, 5}, hit, h);
    EXPECT_EQ(hit, 0);
    // A move passing 0.5 from the left edge hits.
    ch_segment_clear(grid, sq.n(), sq.x.data(), sq.y.data(), 0, 1, 0.3f, 0.015f, {0.5f, 2}, {0.5f, 8}, hit, h);
    EXPECT_EQ(hit, 1);
    // Mode 1: a move along the edge stays near all along; one inward does not.
    grid.reset_cache();
    ch_segment_clear(grid, sq.n(), sq.x.data(), sq.y.data(), 1, 1, 0.3f, 0.006f, {0.3f, 2}, {0.3f, 8}, hit, h);
    EXPECT_EQ(hit, 1);
    ch_segment_clear(grid, sq.n(), sq.x.data(), sq.y.data(), 1, 1, 0.3f, 0.006f, {0.3f, 2}, {5, 2}, hit, h);
    EXPECT_EQ(hit, 0);
    // No move at all.
    ch_segment_clear(grid, sq.n(), sq.x.data(), sq.y.data(), 0, 1, 0.3f, 0.015f, {0.5f, 2}, {0.5f, 2}, hit, h);
    EXPECT_EQ(hit, 0);
    EXPECT_FLOAT_EQ(h, 1e7f);
}

TEST(OffsetGrid, Degenerate) {
    struct Case {
        const char* what;
        std::vector<float> x, y;
        int flag;
    } cases[] = {
        {"narrow box", {0, 10, 10, 0}, {0, 0, 0.05f, 0}, 1},
        {"sliver", {0, 10, 5, 0}, {0, 10, 5.05f, 0}, 1},
        {"square", {0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}, 0},
        {"exactly collinear", {0, 10, 5, 0}, {0, 10, 5, 0}, 0},
        {"separators skipped", {0, 10, 99999, 5, 0}, {0, 10, 99999, 5.05f, 0}, 1},
    };
    for (const Case& c : cases) {
        int flag = -1;
        ch_degenerate(int(c.x.size()), c.x.data(), c.y.data(), 1, int(c.x.size()), flag);
        EXPECT_EQ(flag, c.flag) << c.what;
    }
}

// The spike test of the final pass reads the list it walks, not the points it
// has kept. (5, 0.01) folds onto the edge before it and goes; (7, 0.052) lies
// 0.046 from the walked segment (5, 0.01) -> (10, 0), whose start is gone,
// and 0.052 from the kept edge (0, 0) -> (10, 0): it goes too.
TEST(OffsetFinalPass, SpikeTestReadsTheWalkedList) {
    const std::vector<float> x{0, 10, 5, 7, 10, 0, 0, 99999};
    const std::vector<float> y{0, 0, 0.01f, 0.052f, 10, 10, 0, 99999};
    int m = 0;
    std::vector<float> xo, yo;
    ch_final_pass(int(x.size()), x.data(), y.data(), m, xo, yo);
    const std::vector<float> want_x{0, 10, 10, 0, 0, 99999}, want_y{0, 0, 10, 10, 0, 99999};
    ASSERT_EQ(m, int(want_x.size()));
    EXPECT_EQ(xo, want_x);
    EXPECT_EQ(yo, want_y);

    // Without the folded point before it, (7, 0.052) stays 0.052 from the
    // edge and is kept.
    const std::vector<float> x2{0, 10, 7, 10, 0, 0, 99999};
    const std::vector<float> y2{0, 0, 0.052f, 10, 10, 0, 99999};
    ch_final_pass(int(x2.size()), x2.data(), y2.data(), m, xo, yo);
    ASSERT_EQ(m, 7);
    EXPECT_FLOAT_EQ(xo[2], 7);
    EXPECT_FLOAT_EQ(yo[2], 0.052f);
}

} // namespace
