#include "contour/bezier_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// z defaults to 0, so plane test curves can leave it out.
struct Pts {
    std::vector<float> x, y, z;
    int n() const { return int(x.size()); }
    void add(double px, double py, double pz = 0) {
        x.push_back(float(px));
        y.push_back(float(py));
        z.push_back(float(pz));
    }
};

Vec3 bezier_at(const BezierSegment& s, double t) {
    // The reduction works on a copy, so the segment itself stays as fitted.
    std::vector<Vec3> w(s.p, s.p + s.count);
    // Repeated linear interpolation: four control points become three, then two, then one. Going
    // upwards in k is needed, since w[k] reads w[k + 1] before that is overwritten.
    for (int level = s.count - 1; level > 0; --level)
        for (int k = 0; k < level; ++k) w[k] = w[k] + float(t) * (w[k + 1] - w[k]);
    return w[0];
}

// Distance of Q to the segment A -> B, in double.
double seg_dist(const Vec3& q, const Vec3& a, const Vec3& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double l2 = dx * dx + dy * dy + dz * dz;
    // A segment of zero length gives t = 0 and so the distance to A; otherwise t would be 0 / 0.
    double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy + (q.z - a.z) * dz) / l2 : 0;
    t = std::min(std::max(t, 0.0), 1.0);
    return std::sqrt(std::pow(a.x + t * dx - q.x, 2) + std::pow(a.y + t * dy - q.y, 2) +
                     std::pow(a.z + t * dz - q.z, 2));
}

// Distance of Q to a curve: to the polyline of 1000 samples of each segment.
double curve_dist(const Vec3& q, const std::vector<BezierSegment>& segs) {
    // An empty chain returns this huge value, so a fit without segments fails the tolerance
    // checks.
    double best = 1e30;
    for (const BezierSegment& s : segs) {
        Vec3 prev = bezier_at(s, 0);
        for (int k = 1; k <= 1000; ++k) {
            const Vec3 cur = bezier_at(s, k / 1000.0);
            // Measuring to the chord between two samples, not to the samples, keeps the sampling
            // error small where samples lie far apart.
            best = std::min(best, seg_dist(q, prev, cur));
            prev = cur;
        }
    }
    return best;
}

// Largest distance from a data point to the fitted chain.
double worst_point_distance(const Pts& p) {
    // The chain is read from the store, so p must be the points of the latest fit.
    double worst = 0;
    for (int i = 0; i < p.n(); ++i)
        worst = std::max(worst, curve_dist(Vec3{p.x[i], p.y[i], p.z[i]}, nb_segments()));
    return worst;
}

// Joints must agree exactly, as must the first point in x and y, while the last point may differ
// by 1e-4. The ASSERT leaves only this helper; the calling test goes on.
void expect_shared_joints_and_ends(const Pts& p) {
    const std::vector<BezierSegment>& s = nb_segments();
    ASSERT_FALSE(s.empty());
    for (std::size_t k = 1; k < s.size(); ++k) {
        // Segments may be lines with 2 control points or cubics with 4, so the last point is found
        // through count.
        const Vec3& a = s[k - 1].p[s[k - 1].count - 1];
        const Vec3& b = s[k].p[0];
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
    }
    EXPECT_EQ(s.front().p[0].x, p.x.front());
    EXPECT_EQ(s.front().p[0].y, p.y.front());
    const BezierSegment& last = s.back();
    EXPECT_NEAR(last.p[last.count - 1].x, p.x.back(), 1e-4);
    EXPECT_NEAR(last.p[last.count - 1].y, p.y.back(), 1e-4);
}

// Needed beside the distance checks: std::min keeps its old value when compared with NaN, so a
// broken segment could hide behind its neighbours.
bool finite_store() {
    for (const BezierSegment& s : nb_segments())
        for (int k = 0; k < s.count; ++k)
            if (!std::isfinite(s.p[k].x) || !std::isfinite(s.p[k].y) || !std::isfinite(s.p[k].z)) return false;
    return true;
}

class Fitter : public ::testing::Test {
protected:
    // The tolerances outlive a test, so they are set again here and no test depends on what an
    // earlier one left.
    void SetUp() override { set_tol(0.01f, 0.01f); }
    static void set_tol(float fit, float mid) {
        nb_set_fit_tol(fit);
        nb_set_mid_tol(mid);
    }
    static int fit(const Pts& p) {
        nb_fit_points(p.n(), p.x.data(), p.y.data(), p.z.data());
        // Starts at -1 so that a count which is not written shows up.
        int count = -1;
        nb_segment_count(count);
        return count;
    }
};

TEST_F(Fitter, FewPointsGiveStraightSegments) {
    Pts p;
    p.add(0, 0);
    // A single point has no extent and gives no segment.
    EXPECT_EQ(fit(p), 0);
    p.add(3, 4, 1);
    ASSERT_EQ(fit(p), 1);
    int order = 0;
    // The accessors number segments from 1, while nb_segments() is indexed from 0. The order is
    // the number of control points, 2 for a line.
    nb_segment_order(1, order);
    EXPECT_EQ(order, 2);
    float x[4], y[4], z[4];
    int count = 0;
    nb_segment_points(1, count, x, y, z);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(x[1], 3);
    EXPECT_EQ(y[1], 4);
    EXPECT_EQ(z[1], 1);
    // Three points: two straight segments however sharp the turn.
    p.add(-5, 9);
    ASSERT_EQ(fit(p), 2);
    nb_segment_points(2, count, x, y, z);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[1], -5);
    // Outside the store: nothing.
    nb_segment_order(3, order);
    // order still held 2 from the earlier call, so 0 shows that it was written for a segment
    // outside the store.
    EXPECT_EQ(order, 0);
    nb_segment_points(0, count, x, y, z);
    EXPECT_EQ(count, 0);
    // A new fit empties the store first.
    Pts one;
    one.add(1, 1);
    EXPECT_EQ(fit(one), 0);
}

TEST_F(Fitter, CollinearEvenlySpacedPointsGiveOneCubicThroughThem) {
    for (int n : {4, 7, 25}) {
        Pts p;
        // The points run evenly from (2, -1, 0) to (14, 8, 0.5) for each n, so the expected
        // control points do not depend on n.
        for (int i = 0; i < n; ++i) p.add(2 + 3.0 * i / (n - 1) * 4, -1 + 3.0 * i / (n - 1) * 3, 0.5 * i / (n - 1));
        ASSERT_EQ(fit(p), 1) << n;
        const BezierSegment& s = nb_segments()[0];
        ASSERT_EQ(s.count, 4);
        // The control points divide the line in thirds: for n = 4 they are
        // the four points themselves.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(s.p[k].x, 2 + k * 4.0, 1e-4) << n << " " << k;
            EXPECT_NEAR(s.p[k].y, -1 + k * 3.0, 1e-4) << n << " " << k;
            EXPECT_NEAR(s.p[k].z, 0.5 * k / 3, 1e-5) << n << " " << k;
        }
        EXPECT_LT(worst_point_distance(p), 1e-3);
    }
}

TEST_F(Fitter, QuarterCircleStaysWithinToleranceWithSharedJoints) {
    // The same arc is fitted at two tolerances; at the looser one each segment must be a cubic.
    for (float tol : {0.025f, 0.01f}) {
        set_tol(tol, tol);
        Pts p;
        for (int i = 0; i < 50; ++i) {
            const double a = 0.5 * kPi * i / 49;
            p.add(10 * std::cos(a), 10 * std::sin(a));
        }
        const int count = fit(p);
        ASSERT_GE(count, 1) << tol;
        // 50 points have 49 gaps, so 49 segments would mean that no run longer than one gap was
        // fitted.
        EXPECT_LT(count, 49) << tol;
        if (tol > 0.02f) {
            for (const BezierSegment& s : nb_segments()) EXPECT_EQ(s.count, 4);
        }
        expect_shared_joints_and_ends(p);
        // The small addition covers float rounding and the sampling in curve_dist.
        EXPECT_LE(worst_point_distance(p), tol + 1e-4) << tol;
        // Between the points the curve stays near the circle as well.
        for (const BezierSegment& s : nb_segments())
            for (int k = 0; k <= 50; ++k) {
                const Vec3 q = bezier_at(s, k / 50.0);
                EXPECT_NEAR(std::hypot(q.x, q.y), 10, tol + 0.02) << tol;
            }
    }
}

TEST_F(Fitter, TighterToleranceNeedsMoreSegments) {
    Pts p;
    for (int i = 0; i < 200; ++i) {
        const double a = 2 * kPi * i / 199;
        // A figure eight that crosses itself in the plane. The slowly rising z keeps the two
        // branches about 1 apart at the crossing, so the curve has no double point in space.
        p.add(30 * std::cos(a), 20 * std::sin(2 * a), 0.01 * i);
    }
    set_tol(0.05f, 0.05f);
    const int loose = fit(p);
    EXPECT_LE(worst_point_distance(p), 0.05 + 1e-4);
    set_tol(0.005f, 0.005f);
    const int tight = fit(p);
    expect_shared_joints_and_ends(p);
    EXPECT_LE(worst_point_distance(p), 0.005 + 1e-4);
    EXPECT_GT(tight, loose);
}

TEST_F(Fitter, RepeatedPointsAndSharpCornersStayFiniteAndWithinTolerance) {
    struct Case {
        const char* name;
        Pts pts;
    };
    // Equal neighbours have a chord length of zero, and corners and reversals have no smooth
    // tangent. The fit must stay finite and within tolerance for all of them.
    std::vector<Case> cases;
    {
        Case c{"repeated point on an arc", {}};
        for (int i = 0; i < 30; ++i) {
            const double a = 0.5 * kPi * i / 29;
            c.pts.add(10 * std::cos(a), 10 * std::sin(a));
            // Makes two equal points in a row here and four at i = 20.
            if (i == 12) c.pts.add(10 * std::cos(a), 10 * std::sin(a));
            if (i == 20)
                for (int r = 0; r < 3; ++r) c.pts.add(10 * std::cos(a), 10 * std::sin(a));
        }
        cases.push_back(c);
    }
    {
        Case c{"all points equal", {}};
        for (int i = 0; i < 8; ++i) c.pts.add(4, 5, 6);
        cases.push_back(c);
    }
    {
        Case c{"repeated first and last points", {}};
        // With the first point of the loop this makes three equal points; the end has three as
        // well.
        c.pts.add(0, 0);
        c.pts.add(0, 0);
        for (int i = 0; i <= 10; ++i) c.pts.add(i, 0.1 * i);
        c.pts.add(10, 1);
        c.pts.add(10, 1);
        cases.push_back(c);
    }
    {
        Case c{"right-angle corner", {}};
        for (int i = 0; i <= 10; ++i) c.pts.add(i, 0);
        // Starts at 1 so that the corner (10, 0) is not doubled.
        for (int i = 1; i <= 10; ++i) c.pts.add(10, i);
        cases.push_back(c);
    }
    {
        Case c{"reversal", {}};
        for (int i = 0; i <= 10; ++i) c.pts.add(i, 0);
        // The way back runs 0.001 above the way out, which is less than the tolerance, so position
        // alone hardly tells the two apart.
        for (int i = 9; i >= 0; --i) c.pts.add(i, 0.001);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const int count = fit(c.pts);
        // A failure here ends the whole test, so the later cases are not run.
        ASSERT_GE(count, 1) << c.name;
        EXPECT_TRUE(finite_store()) << c.name;
        expect_shared_joints_and_ends(c.pts);
        EXPECT_LE(worst_point_distance(c.pts), 0.01 + 1e-4) << c.name;
    }
}

TEST_F(Fitter, FailingFourPointsHalveToALineThenBisectToThreePoints) {
    // The cubic through these four points bulges far between them.
    Pts p;
    p.add(0, 0);
    p.add(1, 0.001);
    p.add(2, 0);
    p.add(2, 5);
    // The run of all four points fails. The run 0..2 passes as a line because (1, 0.001) is only
    // 0.001 off it, and the last two points form the second line.
    ASSERT_EQ(fit(p), 2);
    const std::vector<BezierSegment>& s = nb_segments();
    EXPECT_EQ(s[0].count, 2);
    EXPECT_EQ(s[0].p[1].x, 2); // the run 0..2 was accepted as a line
    EXPECT_EQ(s[0].p[1].y, 0);
    EXPECT_EQ(s[1].count, 2);
    EXPECT_EQ(s[1].p[1].y, 5);
    // With the middle point off the line by more than the tolerance, the
    // run 0..2 fails and the first segment is 0..1.
    Pts q;
    q.add(0, 0);
    q.add(1, 0.5);
    q.add(2, 0);
    q.add(2, 5);
    // Here the middle point is 0.5 off the line, so each of the three gaps becomes its own
    // segment.
    ASSERT_EQ(fit(q), 3);
    EXPECT_EQ(nb_segments()[0].p[1].x, 1);
}

TEST_F(Fitter, BetweenPointsToleranceDecidesABulgingFit) {
    // Four points interpolated exactly by a cubic that swings between them.
    std::vector<Vec3> pts = {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 0, 0}};
    std::vector<float> u(4, 0.0f);
    // u holds the chord length travelled so far: 0, 1.414, 3.650 and 5.064 for these points.
    for (int i = 1; i < 4; ++i) u[i] = u[i - 1] + nb_distance(pts[i], pts[i - 1]);
    FitRun run;
    // A cubic passes through four points exactly, so the fit tolerance of 0.01 is no obstacle. The
    // wide second tolerance accepts the swing between the points, and the narrow one below rejects
    // it.
    set_tol(0.01f, 1.0f);
    ASSERT_TRUE(nb_fit_run(pts, u, 0, 3, run));
    EXPECT_EQ(run.degree, 3);
    set_tol(0.01f, 0.01f);
    EXPECT_FALSE(nb_fit_run(pts, u, 0, 3, run));
    // Three points: only the between-points tolerance counts.
    set_tol(0.0f, 0.2f);
    std::vector<Vec3> three = {{0, 0, 0}, {1, 0.1f, 0}, {2, 0, 0}};
    EXPECT_TRUE(nb_fit_run(three, u, 0, 2, run));
    set_tol(1.0f, 0.05f);
    EXPECT_FALSE(nb_fit_run(three, u, 0, 2, run));
    // A middle point on top of coincident ends measures its distance to them.
    set_tol(1.0f, 0.5f);
    // The ends coincide, so there is no line to measure from. The middle point is 1 away from
    // them, more than 0.5.
    std::vector<Vec3> loop = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    EXPECT_FALSE(nb_fit_run(loop, u, 0, 2, run));
}

TEST_F(Fitter, ThreePointRunsKeepTheirMiddlePointWithinTolerance) {
    set_tol(0.025f, 0.025f);
    std::vector<float> u(3, 0.0f);
    FitRun run;
    // A middle point 0.040 off a 96 mm line, nearly at its end: in 32-bit
    // reals the usual form of the distance cancels to below 0.025.
    const std::vector<Vec3> long_run = {{12.1f, 70.4f, 0}, {107.899963f, 70.3999634f, 0}, {108.344872f, 70.3593216f, 0}};
    EXPECT_FALSE(nb_fit_run(long_run, u, 0, 2, run));
    // A spike: the middle point lies 0.024 from the line through the ends,
    // but 0.23 beyond the last one.
    const std::vector<Vec3> spike = {{18, 18, 0}, {18, 19.7f, 0}, {18.0212f, 19.4744f, 0}};
    EXPECT_FALSE(nb_fit_run(spike, u, 0, 2, run));
    // A middle point beside the segment within the tolerance still passes.
    const std::vector<Vec3> beside = {{0, 0, 0}, {50, 0.02f, 0}, {100, 0, 0}};
    EXPECT_TRUE(nb_fit_run(beside, u, 0, 2, run));
    // Whole passes of the stage with such runs: every point within the
    // tolerance of the fitted chain.
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
    } cases[] = {
        {"a rest piece with a spike",
         {{18, 18},           {18, 19.7},          {18.0212, 19.4744},  {18.1221, 19.0674}, {18.2228, 18.8731},
          {18.33, 18.7055},   {18.3535, 18.6701},  {18.4938, 18.5021},  {18.6623, 18.3624}, {18.8264, 18.2499},
          {18.8619, 18.2265}, {19.0566, 18.1265},  {19.2662, 18.0636},  {19.4612, 18.024},  {19.482, 18.02},
          {19.7, 18},         {18, 18}}},
        {"a long side between two arcs",
         {{9.6, 67.9},          {9.64068, 68.3457},   {9.75917, 68.7764},   {9.95243, 69.1791},
          {10.2143, 69.541},    {10.5364, 69.8505},   {10.9085, 70.0977},   {11.3186, 70.2747},
          {11.7537, 70.3759},   {12.1, 70.3999634},   {107.899963, 70.3999634}, {108.344872, 70.3593216},
          {108.775597, 70.241}, {109.178375, 70.0479}, {109.540344, 69.7862}, {109.84993, 69.4642}}},
    };
    for (const Case& c : cases) {
        Pts p;
        for (const auto& q : c.points) p.add(q.first, q.second);
        ASSERT_GE(fit(p), 1) << c.name;
        expect_shared_joints_and_ends(p);
        EXPECT_LE(worst_point_distance(p), 0.025 + 1e-4) << c.name;
    }
}

TEST(BezierTools, PowerToBezierOfACubic) {
    // a[k] is the coefficient of t to the power k. b[0] is therefore the curve at t = 0 and b[3]
    // the curve at t = 1, the sum of all four.
    const Vec3 a[4] = {{1, 2, 3}, {3, -6, 9}, {-3, 3, 0}, {6, 0, -3}};
    Vec3 b[4];
    nb_power_to_bezier(3, a, b);
    // b1 = a0 + a1/3, b2 = a0 + 2 a1/3 + a2/3, b3 = a0 + a1 + a2 + a3.
    EXPECT_FLOAT_EQ(b[0].x, 1);
    EXPECT_FLOAT_EQ(b[1].x, 2);
    EXPECT_FLOAT_EQ(b[1].y, 0);
    EXPECT_FLOAT_EQ(b[2].x, 1 + 2 - 1);
    EXPECT_FLOAT_EQ(b[2].y, 2 - 4 + 1);
    EXPECT_FLOAT_EQ(b[2].z, 3 + 6);
    EXPECT_FLOAT_EQ(b[3].x, 7);
    EXPECT_FLOAT_EQ(b[3].y, -1);
    EXPECT_FLOAT_EQ(b[3].z, 9);
}

TEST(BezierTools, SplitFlattenAndLink) {
    const float x[4] = {0, 0, 10, 10}, y[4] = {0, 10, 10, 0}, z[4] = {0, 0, 0, 0};
    float lx[4], ly[4], lz[4], rx[4], ry[4], rz[4];
    // At t = 0.5 the curve is at (0 + 0 + 30 + 10) / 8 = 5 in x and (0 + 30 + 30 + 0) / 8 = 7.5 in
    // y. That point ends the left half and starts the right one.
    nb_split_bezier(3, x, y, z, 0.5f, lx, ly, lz, rx, ry, rz);
    EXPECT_FLOAT_EQ(lx[0], 0);
    EXPECT_FLOAT_EQ(lx[3], 5);
    EXPECT_FLOAT_EQ(ly[3], 7.5f);
    EXPECT_FLOAT_EQ(rx[0], 5);
    EXPECT_FLOAT_EQ(ry[0], 7.5f);
    EXPECT_FLOAT_EQ(lx[1], 0);
    EXPECT_FLOAT_EQ(ly[1], 5);
    EXPECT_FLOAT_EQ(rx[2], 10);
    EXPECT_FLOAT_EQ(ry[2], 5);
    EXPECT_FLOAT_EQ(rx[3], 10);

    int count = 0;
    std::vector<float> fx, fy, fz;
    // The first argument is the number of control points here, while nb_split_bezier takes the
    // degree.
    nb_flatten_bezier(4, x, y, z, 0.01f, count, fx, fy, fz);
    ASSERT_GT(count, 8);
    EXPECT_EQ(fx.front(), 0);
    EXPECT_EQ(fx.back(), 10);
    EXPECT_EQ(fy.back(), 0);
    // Holds the same curve as a segment, so that curve_dist can serve as the reference.
    BezierSegment s;
    s.count = 4;
    for (int k = 0; k < 4; ++k) s.p[k] = {x[k], y[k], z[k]};
    // Every chord stays within the tolerance of the curve (checked at its
    // middle).
    for (int k = 1; k < count; ++k) {
        const Vec3 mid{0.5f * (fx[k - 1] + fx[k]), 0.5f * (fy[k - 1] + fy[k]), 0};
        EXPECT_LE(curve_dist(mid, {s}), 0.0101);
    }
    // A straight segment adds its end point only; a zero tolerance ends.
    nb_flatten_bezier(2, x, y, z, 0.01f, count, fx, fy, fz);
    EXPECT_EQ(count, 2);
    // No chord of a true curve meets a tolerance of zero, so the upper bound on the count shows
    // that the subdivision has a limit of its own.
    nb_flatten_bezier(4, x, y, z, 0.0f, count, fx, fy, fz);
    EXPECT_GT(count, 1000);
    EXPECT_LE(count, 65537);
    // A loop whose ends coincide is not flattened to a point.
    const float lpx[4] = {0, 10, 10, 0}, lpy[4] = {0, 0, 10, 0};
    nb_flatten_bezier(4, lpx, lpy, z, 0.05f, count, fx, fy, fz);
    EXPECT_GT(count, 4);

    const float ax[4] = {-1, 0, 5, 5}, ay[4] = {0, 0, 5, 6}, az[4] = {0, 0, 0, 0};
    float bx[4], by[4], bz[4];
    // The link starts at the second point and ends at the third. Its inner points follow the unit
    // directions of the outer pairs: (0, 0) + 2 (1, 0) = (2, 0) and (5, 5) - 3 (0, 1) = (5, 2).
    nb_link_curve(ax, ay, az, 2.0f, 3.0f, bx, by, bz);
    EXPECT_FLOAT_EQ(bx[0], 0);
    EXPECT_FLOAT_EQ(bx[1], 2);
    EXPECT_FLOAT_EQ(by[1], 0);
    EXPECT_FLOAT_EQ(bx[2], 5);
    EXPECT_FLOAT_EQ(by[2], 2);
    EXPECT_FLOAT_EQ(by[3], 5);
}

TEST(VectorKit, DistancesAndTolerance) {
    const Vec3 a{1, 2, 3}, b{4, 6, 15};
    // The differences 3, 4 and 12 give 9 + 16 + 144 = 169, the square of 13.
    EXPECT_FLOAT_EQ(nb_squared_distance(a, b), 169);
    EXPECT_FLOAT_EQ(nb_distance(a, b), 13);
    EXPECT_FLOAT_EQ(nb_get_eps(), 0.001f);
    nb_set_eps(0.5f);
    EXPECT_FLOAT_EQ(nb_get_eps(), 0.5f);
    // The value is shared, so it is put back for tests that run later in the same process.
    nb_set_eps(0.001f);
    Vec3 c = a;
    c += b;
    c -= Vec3{1, 1, 1};
    EXPECT_FLOAT_EQ(dot(c, Vec3{1, 1, 1}), 4 + 7 + 17);
    const Vec3 d = (a * 2.0f) / 4.0f;
    EXPECT_FLOAT_EQ(d.z, 1.5f);
}

} // namespace
