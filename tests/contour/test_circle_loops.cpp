/*
 * Checks how arcs are sampled, how a path is resampled at an even step, and how a path is turned
 * into a chain of loops. The helpers arc and loops run one call each and return the points, after
 * comparing the reported count with the array length. Expected counts and chords come from the
 * step angle h = 2 acos(1 - tol / r), whose chord strays from the circle by tol. The loop tests
 * build on the other two: resampled points are the loop centres, and arcs form the loops.
 */
#include "contour/circle_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

extern char kmrsccs[80];

namespace {

constexpr double kPi = 3.141592653589793;

struct Pts {
    std::vector<float> x, y;
    int n() const { return int(x.size()); }
};

Pts arc(float tol, float cx, float cy, float r, float xs, float ys, float xe, float ye) {
    Pts p;
    // Starting at -1 makes a count that was never set fail the comparison below, even for an empty
    // result.
    int n = -1;
    ch_arc_points_ccw(tol, cx, cy, r, xs, ys, xe, ye, n, p.x, p.y);
    EXPECT_EQ(n, p.n());
    return p;
}

Pts loops(const Pts& path, float r, float step) {
    Pts p;
    int m = -1;
    ch_round_corners(path.n(), path.x.data(), path.y.data(), r, step, m, p.x, p.y);
    EXPECT_EQ(m, p.n());
    return p;
}

TEST(ArcPointsCcw, QuarterAndThreeQuarters) {
    const float r = 10, tol = 0.01f;
    const double h = 2 * std::acos(1 - tol / r);
    const Pts q = arc(tol, 0, 0, r, r, 0, 0, r);
    ASSERT_GT(q.n(), 5);
    // The start's angle is 2 pi: one point there, then the sweep from 0.
    EXPECT_NEAR(q.x[0], r, 1e-4);
    EXPECT_NEAR(q.x[1], r, 1e-4);
    EXPECT_NEAR(q.y[1], 0, 1e-5);
    EXPECT_EQ(q.x.back(), 0.0f);
    EXPECT_EQ(q.y.back(), r);
    for (int i = 0; i < q.n(); ++i) {
        EXPECT_NEAR(std::hypot(q.x[i], q.y[i]), r, 1e-4);
        EXPECT_GE(q.x[i], -1e-4);
        EXPECT_GE(q.y[i], -1e-4);
    }
    EXPECT_NEAR(std::hypot(q.x[2] - q.x[1], q.y[2] - q.y[1]), 2 * r * std::sin(h / 2), 1e-4);
    // With h about 0.0894 the quarter holds 17.56 steps: 1 doubled start, 18 points from 0 to 17
    // h, and the exact end make 20.
    EXPECT_EQ(q.n(), 1 + int((kPi / 2 + h) / h) + 1);

    const Pts t = arc(tol, 0, 0, r, 0, r, r, 0);
    EXPECT_EQ(t.x.back(), r);
    EXPECT_EQ(t.y.back(), 0.0f);
    bool left = false, below = false;
    for (int i = 1; i < t.n(); ++i) {
        // The nearest sample lies at most h / 2 from the extreme point, so it falls short of -r by
        // no more than tol.
        left = left || t.x[i] < -r + 0.01f;
        below = below || t.y[i] < -r + 0.01f;
        // Counter-clockwise: every step turns left about the centre.
        EXPECT_GE(double(t.x[i - 1]) * t.y[i] - double(t.y[i - 1]) * t.x[i], -1e-3) << i;
    }
    EXPECT_TRUE(left && below);
    // This start is at pi / 2, so no point is doubled: 52.68 steps give 53 points plus the end,
    // 54.
    EXPECT_EQ(t.n(), int((1.5 * kPi + h) / h) + 1);
}

TEST(ArcPointsCcw, FullCircleSmallRadiiAndZeroTolerance) {
    // Equal start and end mean a whole turn, not an empty arc.
    const Pts full = arc(0.01f, 5, 5, 2, 7, 5, 7, 5);
    const double h = 2 * std::acos(1 - 0.01 / 2);
    EXPECT_NEAR(full.n(), 2 * kPi / h + 2, 2);
    EXPECT_TRUE(arc(0.01f, 0, 0, 0.19f, 0.19f, 0, 0, 0.19f).x.empty());
    EXPECT_TRUE(arc(0.5f, 0, 0, 0.4f, 0.4f, 0, 0, 0.4f).x.empty());
    // A zero tolerance falls back to the smallest step of 0.01 rad.
    const Pts fine = arc(0.0f, 0, 0, 1, 1, 0, 0, 1);
    EXPECT_NEAR(fine.n(), 1 + (kPi / 2) / 0.01 + 2, 2);
    for (int i = 0; i < fine.n(); ++i) EXPECT_TRUE(std::isfinite(fine.x[i]) && std::isfinite(fine.y[i]));
}

TEST(LoopResample, SpacingFirstPointAndCorners) {
    Pts path;
    path.x = {0, 10.5f, 10.5f};
    path.y = {0, 0, 10};
    std::vector<Point2> q;
    ch_loop_resample(path.n(), path.x.data(), path.y.data(), 1, q);
    ASSERT_GT(q.size(), 20u);
    EXPECT_FLOAT_EQ(q[0].x, -1);
    EXPECT_FLOAT_EQ(q[0].y, 0);
    bool corner = false;
    for (std::size_t k = 1; k < q.size(); ++k) {
        corner = corner || (q[k].x == 10.5f && q[k].y == 0);
        const double d = std::hypot(q[k].x - q[k - 1].x, q[k].y - q[k - 1].y);
        // Only an upper bound holds: 10.5 is no multiple of the step, so a shorter piece precedes
        // the corner.
        EXPECT_LE(d, 1 + 1e-4) << k;
    }
    EXPECT_TRUE(corner);
    EXPECT_EQ(q.back().x, 10.5f);
    EXPECT_EQ(q.back().y, 10.0f);
    // A gentle turn is not kept as a point of its own.
    path.x = {0, 10.5f, 20.5f};
    path.y = {0, 0, 3};
    // q still holds the sharp corner from the first call, so the check below also needs the call
    // to replace the old points.
    ch_loop_resample(path.n(), path.x.data(), path.y.data(), 1, q);
    for (const Point2& p : q) EXPECT_FALSE(p.x == 10.5f && p.y == 0);
}

TEST(RoundCorners, SmallRadiusCopiesThePath) {
    Pts path;
    path.x = {0, 3, 3, 7};
    path.y = {0, 0, 4, 4};
    const Pts same = loops(path, 0.19f, 1);
    EXPECT_EQ(same.x, path.x);
    EXPECT_EQ(same.y, path.y);
}

TEST(RoundCorners, StraightPathGivesHalfCirclesBelowJoinedAbove) {
    Pts path;
    path.x = {0, 10};
    path.y = {0, 0};
    const Pts p = loops(path, 2, 1);
    const std::string id = "@(#)ch_cur_op\t1.1 3/26/99  VERSION \"";
    // The buffer is filled with blanks and has no terminator, hence the explicit length. Read it
    // before calling another module, which would leave its own text there.
    EXPECT_EQ(std::string(kmrsccs, 80), id + std::string(80 - id.size(), ' '));
    ASSERT_GT(p.n(), 100);
    // The path is resampled at -1, 0, 1, ... 10; every point but the last
    // makes a loop. The first loop runs about (-1, 0) from 2 behind its
    // centre to 2 ahead; the last one, about (9, 0), ends at (11, 0).
    EXPECT_NEAR(p.x[0], -3, 1e-4);
    EXPECT_NEAR(p.y[0], 0, 1e-4);
    EXPECT_EQ(p.x.back(), 11.0f);
    EXPECT_NEAR(p.y.back(), 0, 1e-5);
    // Loops below the path, connectors of radius 1.5 above it, alternating.
    int below = 0, above = 0, side = 0;
    float ymin = 0, ymax = 0;
    for (int i = 0; i < p.n(); ++i) {
        ymin = std::min(ymin, p.y[i]);
        ymax = std::max(ymax, p.y[i]);
        // Points within 0.001 of the axis belong to neither side and leave side unchanged, so
        // rounding noise there adds no run.
        const int s = p.y[i] < -1e-3f ? -1 : p.y[i] > 1e-3f ? 1 : 0;
        if (s != 0 && s != side) {
            (s < 0 ? below : above) += 1;
            side = s;
        }
    }
    EXPECT_NEAR(ymin, -2, 1e-3);
    // One loop ends at 1 and the next starts at -2, so the half circle joining them has radius 3 /
    // 2.
    EXPECT_NEAR(ymax, 1.5, 0.01);
    // The 11 centres from -1 to 9 give 11 loops, with 10 connectors between them.
    EXPECT_EQ(below, 11);
    EXPECT_EQ(above, below - 1);
}

TEST(RoundCorners, LoopToleranceFollowsTheRadius) {
    Pts path;
    path.x = {0, 100};
    path.y = {0, 0};
    struct Case {
        float r, tol;
    };
    for (const Case& c : {Case{1, 0.01f}, Case{5, 0.025f}, Case{20, 0.05f}}) {
        const Pts p = loops(path, c.r, 1);
        ASSERT_GT(p.n(), 3);
        const double h = 2 * std::acos(1 - double(c.tol) / c.r);
        // The first chord reveals the tolerance used: about 0.282 for radius 1, 0.999 for 5 and
        // 2.827 for 20.
        EXPECT_NEAR(std::hypot(p.x[1] - p.x[0], p.y[1] - p.y[0]), 2 * c.r * std::sin(h / 2), 2e-3) << c.r;
    }
}

} // namespace
