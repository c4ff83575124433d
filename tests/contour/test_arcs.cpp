#include "contour/arcs.h"

#include "support_shapes.h"

#include "services/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

using shapes::Poly;
using shapes::circle;

double dist(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// Distance of P to the segment A -> B.
double seg_dist(double px, double py, double ax, double ay, double bx, double by) {
    // A segment of zero length has l2 = 0; t is then 0 and the result is the distance to A.
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
    t = std::min(std::max(t, 0.0), 1.0);
    return dist(px, py, ax + t * dx, ay + t * dy);
}

// ------------------------------------------------------------ ch_arc_points

TEST(ArcPoints, QuarterCircleCounterClockwise) {
    int np = 0;
    std::vector<float> x, y;
    ch_arc_points(0.01f, {0, 0}, 10, {10, 0}, {0, 10}, np, x, y);
    // A chord over the angle s leaves its circle by r (1 - cos(s/2)). Setting that to the
    // tolerance 0.01 with r = 10 gives s = 2 acos(0.999), about 0.0894.
    const double step = 2 * std::acos(1 - 0.01 / 10);
    // The sweep from 2 pi wraps to 0 .. pi/2; the first point is S again.
    ASSERT_GT(np, 3);
    EXPECT_NEAR(x[0], 10, 1e-4);
    EXPECT_NEAR(y[0], 0, 1e-4);
    EXPECT_FLOAT_EQ(x[np - 1], 0);
    EXPECT_FLOAT_EQ(y[np - 1], 10);
    for (int i = 0; i < np; ++i) EXPECT_NEAR(dist(x[i], y[i], 0, 0), 10, 1e-4);
    // The sweep crosses +x: 2 pi gives S, then 0 gives S again.
    EXPECT_NEAR(x[1], 10, 1e-4);
    EXPECT_NEAR(y[1], 0, 1e-4);
    // Points 0 and 1 are both S and the last step is whatever remains before E, so only the steps
    // between them must be equal.
    for (int i = 2; i + 1 < np; ++i) {
        const double a0 = std::atan2(y[i - 1], x[i - 1]), a1 = std::atan2(y[i], x[i]);
        EXPECT_NEAR(a1 - a0, step, 1e-4) << i;
    }
    // (pi/2 + step) / step is about 18.56, cut to 18, so 20 points are expected: S at 2 pi, 18
    // multiples of the step from 0 to 17, and E.
    EXPECT_EQ(np, 2 + int((kPi / 2 + step) / step));
}

TEST(ArcPoints, ClockwiseAndDegenerateArcs) {
    int np = 0;
    std::vector<float> x, y;
    // Clockwise from +y to +x about the origin: angles decrease.
    ch_arc_points(0.01f, {0, 0}, 10, {0, 10}, {10, 0}, np, x, y);
    ASSERT_GT(np, 3);
    // The slack lets two neighbouring points share an angle up to rounding.
    for (int i = 1; i < np; ++i) EXPECT_LT(std::atan2(y[i], x[i]), std::atan2(y[i - 1], x[i - 1]) + 1e-6);

    struct Case {
        const char* what;
        float tol, r;
        Point2 s, e;
    } none[] = {
        {"S = E", 0.01f, 10, {10, 0}, {10, 0}},
        {"half circle", 0.01f, 10, {10, 0}, {-10, 0}},
        {"radius below 0.2", 0.01f, 0.15f, {0.15f, 0}, {0, 0.15f}},
        {"radius below tol", 0.5f, 0.3f, {0.3f, 0}, {0, 0.3f}},
    };
    for (const Case& c : none) {
        // Stale values go in first, so an empty x proves that the call cleared its output even
        // though it made no points.
        x.assign(3, 1.0f);
        ch_arc_points(c.tol, {0, 0}, c.r, c.s, c.e, np, x, y);
        EXPECT_EQ(np, 0) << c.what;
        EXPECT_TRUE(x.empty()) << c.what;
    }
}

// ----------------------------------------------------------- ch_thin_angles

TEST(ThinAngles, StraightRunsAndReversalsGo) {
    Poly line;
    for (int i = 0; i < 1000; ++i) line.add(0.1 * i, 5);
    int m = 0;
    std::vector<float> x, y;
    ch_thin_angles(0.001f, line.n(), line.x.data(), line.y.data(), m, x, y);
    EXPECT_EQ(m, 2);
    EXPECT_FLOAT_EQ(x[1], line.x.back());

    // A zig-zag that reverses exactly: the reversal points measure 0.
    Poly zig;
    zig.add(0, 0);
    zig.add(5, 0);
    zig.add(2, 0);
    zig.add(2, 4);
    ch_thin_angles(0.001f, zig.n(), zig.x.data(), zig.y.data(), m, x, y);
    // (5, 0) goes although it is the farthest point, so an exact reversal does not keep its
    // extent. (2, 0) is a right-angle corner and stays.
    EXPECT_EQ(x, (std::vector<float>{0, 2, 2}));
    EXPECT_EQ(y, (std::vector<float>{0, 0, 4}));
}

TEST(ThinAngles, KeepsSeparatorsAndCorners) {
    Poly p;
    p.add(0, 0); p.add(1, 0); p.add(2, 0); p.add(2, 2);
    p.add(99999, 99999);
    p.add(5, 5); p.add(6, 5); p.add(7, 5);
    p.add(99999, 99999);
    int m = 0;
    std::vector<float> x, y;
    ch_thin_angles(0.001f, p.n(), p.x.data(), p.y.data(), m, x, y);
    // Nine entries become seven: the middle points (1, 0) and (6, 5) go, and no turn is measured
    // across a separator.
    EXPECT_EQ(x, (std::vector<float>{0, 2, 2, 99999, 5, 7, 99999}));
}

TEST(ThinAngles, RestartsBelowItsLimitAndEndsOnUnthinnableLists) {
    // Each inner point turns by 2 atan(0.5), about 53 degrees. No point is nearly straight, so a
    // shorter result needs more than the removal of straight points.
    auto zigzag = [](int n) {
        Poly p;
        for (int i = 0; i < n; ++i) p.add(i, (i % 2) * 0.5);
        return p;
    };
    int m = 0;
    std::vector<float> x, y;
    Poly p = zigzag(12000);
    ch_thin_angles(0.001f, p.n(), p.x.data(), p.y.data(), m, x, y);
    EXPECT_LE(m, 9998);
    EXPECT_GT(m, 1000);
    // However often the pass restarts, the end point must survive.
    EXPECT_FLOAT_EQ(x.back(), p.x.back());

    // Every second point at most can go (the turn budget keeps the next), so
    // 25000 points never come below 9999: the pass must still end.
    p = zigzag(25000);
    ch_thin_angles(0.001f, p.n(), p.x.data(), p.y.data(), m, x, y);
    EXPECT_GE(m, 9999);
    EXPECT_LT(m, 25000);
}

// -------------------------------------------------------------- ch_simplify

TEST(Simplify, ThinsOnlyBelowChordToleranceAndKeepsEnds) {
    Poly line;
    for (int i = 0; i < 1000; ++i) line.add(0.01 * i, 3);
    int m = 0;
    std::vector<float> x, y;
    ch_simplify(0.05f, line.n(), line.x.data(), line.y.data(), m, x, y);
    EXPECT_EQ(m, 2);
    EXPECT_FLOAT_EQ(x[0], 0);
    EXPECT_FLOAT_EQ(x[1], line.x.back());

    // A gentle bend: tol 0.005 only thins (corners of 0.01 rad stay).
    Poly bend;
    for (int i = 0; i <= 100; ++i) bend.add(i, 0.005 * i * i * 0.01);
    int thin_m = 0;
    std::vector<float> tx, ty;
    // This run is the reference: at tolerance 0.005 ch_simplify must give the same x values, so
    // its chord stage may change nothing there.
    ch_thin_angles(0.005f, bend.n(), bend.x.data(), bend.y.data(), thin_m, tx, ty);
    ch_simplify(0.005f, bend.n(), bend.x.data(), bend.y.data(), m, x, y);
    EXPECT_EQ(m, thin_m);
    EXPECT_EQ(x, tx);

    // m still holds the earlier count here, so the check shows that an empty input resets it.
    ch_simplify(0.05f, 0, line.x.data(), line.y.data(), m, x, y);
    EXPECT_EQ(m, 0);
}

TEST(Simplify, ChordTestStaysWithinToleranceAndKeepsSeparators) {
    // Two sampled half circles of radius 20, separated.
    Poly p;
    // 401 points, with both ends of the half circle included.
    for (int i = 0; i <= 400; ++i) {
        const double a = kPi * i / 400;
        p.add(20 * std::cos(a), 20 * std::sin(a));
    }
    p.add(99999, 99999);
    for (int i = 0; i <= 400; ++i) {
        const double a = kPi * i / 400;
        p.add(100 + 20 * std::cos(a), 20 * std::sin(a));
    }
    p.add(99999, 99999);
    const float tol = 0.05f;
    int m = 0;
    std::vector<float> x, y;
    ch_simplify(tol, p.n(), p.x.data(), p.y.data(), m, x, y);
    // Two contours reduced to their ends and separators would make 6 entries, so more than 6 means
    // that the curves kept inner points. A chord 0.05 off a circle of radius 20 spans about 0.14
    // rad, or some 23 chords per half circle, well below the upper limit.
    ASSERT_GT(m, 6);
    EXPECT_LT(m, 200);
    int separators = 0;
    for (int i = 0; i < m; ++i) separators += x[i] >= 99990;
    EXPECT_EQ(separators, 2);
    EXPECT_FLOAT_EQ(x.back(), 99999);
    // Every input point lies within tol (plus the thinning's slack) of the
    // simplified polyline of its own contour.
    for (int i = 0; i < p.n(); ++i) {
        if (p.x[i] >= 99990) continue;
        double best = 1e9;
        // Pairs that touch a separator are skipped, as they are no real segments. Both contours
        // are searched, but they lie 60 apart, so the nearest segment belongs to the point's own
        // contour.
        for (int j = 0; j + 1 < m; ++j)
            if (x[j] < 99990 && x[j + 1] < 99990)
                best = std::min(best, seg_dist(p.x[i], p.y[i], x[j], y[j], x[j + 1], y[j + 1]));
        EXPECT_LT(best, tol + 0.01) << i;
    }
}

// ------------------------------------------------------ ch_find_arcs/expand

struct Records {
    // The status starts at -1, so a call that leaves it unset fails the checks for 0 and 1.
    int m = 0, status = -1;
    std::vector<float> x, y, r;
};

Records find_arcs(const Poly& p, float tol = 0.01f, float rmax = 500) {
    Records rec;
    ch_find_arcs(p.n(), p.x.data(), p.y.data(), tol, rmax, rec.m, rec.x, rec.y, rec.r, rec.status);
    return rec;
}

// The circles through each three points in a row of a polyline, as arc
// recognition asks for them, come out bit for bit as those of the same
// triples asked one at a time, each after another circle through their
// first point: near and far from the origin, on signed zeros, and after a
// triple that gives no circle.
TEST(FindArcs, CirclesAlongAPolylineDoNotDependOnTheCallBefore) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    struct Circle {
        float xc, yc, r;
    };
    auto circle_of = [](Point2 a, Point2 b, Point2 c) {
        Circle k{};
        ch_circle_3pts(a, b, c, 500, k.xc, k.yc, k.r);
        return k;
    };
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int trial = 0; trial < 12; ++trial) {
        const double ox = trial % 3 == 0 ? 0 : (u(rng) - 0.5) * 4000, oy = trial % 3 == 0 ? 0 : (u(rng) - 0.5) * 4000;
        std::vector<Point2> p;
        for (int i = 0; i < 200; ++i) {
            const double a = 0.05 * i, r = 5 + 3 * std::sin(0.3 * i);
            p.push_back({float(ox + r * std::cos(a)), float(oy + r * std::sin(a))});
        }
        if (trial % 3 == 0) { // signed zeros, and a point repeated (no circle)
            p[10] = {-0.0f, 0.0f};
            p[11] = {0.0f, -0.0f};
            p[12] = {-0.0f, 0.5f};
            p[40] = p[39];
        }
        std::vector<Circle> walked;
        for (std::size_t i = 2; i < p.size(); ++i) walked.push_back(circle_of(p[i - 2], p[i - 1], p[i]));
        for (std::size_t i = 2; i < p.size(); ++i) {
            // A circle in between whose second segment starts where this
            // triple's first does, but ends elsewhere.
            const Point2 a = p[i - 2];
            circle_of({a.x + 1, a.y - 1}, a, p[i]);
            const Circle alone = circle_of(p[i - 2], p[i - 1], p[i]);
            const Circle& w = walked[i - 2];
            EXPECT_TRUE(same(alone.xc, w.xc) && same(alone.yc, w.yc) && same(alone.r, w.r))
                << "trial " << trial << ", triple ending at " << i;
        }
    }
}

TEST(FindArcs, NamesItsModule) {
    // The buffer is overwritten first, so text left by an earlier call cannot satisfy the check
    // and the blank padding must be written too.
    std::fill(std::begin(kmrsccs), std::end(kmrsccs), 'x');
    Poly p = circle(0, 0, 10, 20);
    find_arcs(p);
    // Built with an explicit length because all 80 characters are compared and the buffer need not
    // end in a null.
    std::string id(kmrsccs, sizeof(kmrsccs));
    const std::string text = "@(#)ch_obj1\t1.3 10/29/99  VERSION \"";
    EXPECT_EQ(id, text + std::string(80 - text.size(), ' '));
}

TEST(FindArcs, FullCircleBecomesArcsThatExpandEvenly) {
    const Poly p = circle(5, -3, 10, 100);
    const Records rec = find_arcs(p);
    ASSERT_EQ(rec.status, 0);
    int arcs = 0;
    for (int i = 0; i < rec.m; ++i) {
        // A radius strictly between 0 and 90000 marks a centre record; the bound keeps the 99999
        // end records out.
        if (rec.r[i] > 0 && rec.r[i] < 90000) {
            ++arcs;
            ASSERT_LT(i + 2, rec.m);
            EXPECT_NEAR(rec.x[i], 5, 1e-2);
            EXPECT_NEAR(rec.y[i], -3, 1e-2);
            EXPECT_NEAR(rec.r[i], 10, 1e-2);
            EXPECT_FLOAT_EQ(rec.r[i + 1], 99999);
            EXPECT_FLOAT_EQ(rec.r[i + 2], 99999);
            // At most about 135 degrees plus one point spacing.
            const double chord = dist(rec.x[i + 1], rec.y[i + 1], rec.x[i + 2], rec.y[i + 2]);
            // The chord of 135 degrees is 2 r sin(67.5 degrees), about 1.85 r. One more point
            // spacing is 2 pi 10 / 100, about 0.63.
            EXPECT_LT(chord, 1.85 * 10 + 2 * kPi * 10 / 100 + 1e-3);
            // Steps over the two end records; the loop's own increment then reaches the next
            // record.
            i += 2;
        } else {
            EXPECT_FLOAT_EQ(rec.r[i], 0);
        }
    }
    // 360 / 135 is 2.67, so a full circle needs at least three arcs.
    EXPECT_GE(arcs, 3);
    // Closed: the first record comes again at the end.
    EXPECT_FLOAT_EQ(rec.x.back(), rec.x[0]);
    EXPECT_FLOAT_EQ(rec.y.back(), rec.y[0]);

    int m = 0;
    std::vector<float> x, y;
    ch_expand_arcs(rec.m, rec.x.data(), rec.y.data(), rec.r.data(), 0.01f, m, x, y);
    // 2 pi divided by the step of about 0.0894 gives at least 70 points.
    ASSERT_GE(m, int(2 * kPi / (2 * std::acos(1 - 0.01 / 10))));
    const double step = 2 * std::acos(1 - 0.01 / 10);
    int even = 0;
    for (int i = 0; i < m; ++i) EXPECT_NEAR(dist(x[i], y[i], 5, -3), 10, 0.011);
    for (int i = 1; i < m; ++i) {
        // The angle comes back from the chord length: a chord d on radius 10 spans 2 asin(d / 20).
        const double a = 2 * std::asin(dist(x[i], y[i], x[i - 1], y[i - 1]) / 20);
        EXPECT_LT(a, step + 1e-3) << i;
        even += std::fabs(a - step) < 1e-3;
    }
    // The last step of an arc may be shorter than the rest, so only three quarters of the steps
    // must be full ones.
    EXPECT_GT(even, m * 3 / 4);
    EXPECT_NEAR(x.back(), x[0], 0.011);
    EXPECT_NEAR(y.back(), y[0], 0.011);
}

TEST(FindArcs, LargeRadiusAndShortRunsStayPlain) {
    // Radius 600 with rmax 500: plain records only, plus the closing copy.
    const Poly big = circle(0, 0, 600, 200);
    Records rec = find_arcs(big);
    ASSERT_EQ(rec.status, 0);
    // 201 input points and the closing copy make 202 records.
    EXPECT_EQ(rec.m, big.n() + 1);
    for (float r : rec.r) EXPECT_FLOAT_EQ(r, 0);

    // Three points on a circle between straight stretches.
    Poly p;
    // The last of these points, (0, 0), is also the lowest point of the circle about (0, 10). With
    // the points at -86 and -82 degrees it makes the run of three.
    for (int i = 0; i < 5; ++i) p.add(-40 + 10 * i, 0);
    for (int deg : {-86, -82}) p.add(10 * std::cos(deg * kPi / 180), 10 + 10 * std::sin(deg * kPi / 180));
    for (int i = 1; i < 4; ++i) p.add(p.x[6] + 10 * i, p.y[6]);
    rec = find_arcs(p);
    EXPECT_EQ(rec.m, p.n());
    for (float r : rec.r) EXPECT_FLOAT_EQ(r, 0);
}

TEST(FindArcs, ShortRunAtTheEndOfAnOpenPolylineIsAnArc) {
    Poly p;
    p.add(-20, 0);
    p.add(-10, 0);
    for (int deg : {-90, -86, -82}) p.add(10 * std::cos(deg * kPi / 180), 10 + 10 * std::sin(deg * kPi / 180));
    const Records rec = find_arcs(p);
    ASSERT_EQ(rec.status, 0);
    // Three plain records come first, then the centre, the arc's start and its end.
    ASSERT_EQ(rec.m, 6);
    // The found radius is copied into the expected list, so this comparison checks only the
    // pattern of records; the value is checked next.
    const std::vector<float> r{0, 0, 0, rec.r[3], 99999, 99999};
    EXPECT_EQ(rec.r, r);
    EXPECT_NEAR(rec.r[3], 10, 1e-3);
    EXPECT_NEAR(rec.y[3], 10, 1e-3);
    EXPECT_FLOAT_EQ(rec.x[4], p.x[2]);  // from the run's first point
    EXPECT_FLOAT_EQ(rec.x[5], p.x[4]);  // to the polyline's last
}

TEST(FindArcs, RecordCapacity) {
    // Collinear points: one plain record each.
    auto line = [](int n) {
        Poly p;
        for (int i = 0; i < n; ++i) p.add(10.0 * i, 0);
        return p;
    };
    // 19991 records are the most that fit. One point more sets status 1 and leaves the count at
    // 19991.
    Records rec = find_arcs(line(19991));
    EXPECT_EQ(rec.status, 0);
    EXPECT_EQ(rec.m, 19991);
    rec = find_arcs(line(19992));
    EXPECT_EQ(rec.status, 1);
    EXPECT_EQ(rec.m, 19991);  // the records written so far stay
    rec = find_arcs(Poly{});
    EXPECT_EQ(rec.status, 0);
    EXPECT_EQ(rec.m, 0);
}

TEST(ExpandArcs, PlainPointsAndNearDuplicates) {
    // Plain points within 0.01 of the previous one go, except the last.
    const std::vector<float> x{0, 0.005f, 1, 2, 2.004f};
    const std::vector<float> y{0, 0.005f, 0, 0, 0};
    const std::vector<float> r{0, 0, 0, 0, 0};
    int m = 0;
    std::vector<float> ox, oy;
    ch_expand_arcs(5, x.data(), y.data(), r.data(), 0.01f, m, ox, oy);
    EXPECT_EQ(ox, (std::vector<float>{0, 1, 2, 2.004f}));

    // An arc whose ends lie within 0.01 gives no points; a circle record
    // without its end records is ignored.
    const std::vector<float> ax{0, 5, 10, 10.005f, 7};
    const std::vector<float> ay{0, 0, 0, 0, 7};
    // Record 1 is a circle about (5, 0) whose ends are 0.005 apart. The last record has a radius
    // but no end records after it, so only the first point comes out.
    const std::vector<float> ar{0, 5, 99999, 99999, 5};
    ch_expand_arcs(5, ax.data(), ay.data(), ar.data(), 0.01f, m, ox, oy);
    EXPECT_EQ(ox, (std::vector<float>{0}));
}

} // namespace
