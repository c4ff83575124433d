/*
 * Checks the plane-geometry kernels on small inputs whose answers can be worked out by hand. The
 * kernels hand results back through reference arguments, and degenerate input shows up in those
 * same results, as a flag of 0 or a marker such as 99, 9999 or 99999 that a caller has to test for
 * before using the value. Several outputs start at a value the kernel cannot return, so a call
 * that writes nothing fails. The tests share no state and can run in any order.
 */
#include "contour/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

TEST(Primitives, DistanceCrossAndTurn) {
    float d = 0;
    ch_dist2d({1, 1}, {4, 5}, d);
    EXPECT_FLOAT_EQ(d, 5);

    float c = 0;
    ch_cross2d({0, 0}, {1, 0}, {0, 1}, c);
    EXPECT_FLOAT_EQ(c, 1);   // left of the line
    ch_cross2d({0, 0}, {1, 0}, {0, -2}, c);
    EXPECT_FLOAT_EQ(c, -2);  // right of it
    // Large coordinates: the double products keep the small result exact.
    ch_cross2d({1000.5f, 1000.5f}, {1001.5f, 1000.5f}, {1000.5f, 1000.75f}, c);
    // The coordinates are exact in float, so the expected value is exactly 1 * 0.25 - 0 * 0.
    EXPECT_FLOAT_EQ(c, 0.25f);

    int s = 9;
    // The third point is the common origin of the other two: (1,0) x (0,1) = 1 gives +1, and
    // swapping the first two arguments flips the sign.
    ch_turn_sign({1, 0}, {0, 1}, {0, 0}, s);
    EXPECT_EQ(s, 1);
    ch_turn_sign({0, 1}, {1, 0}, {0, 0}, s);
    EXPECT_EQ(s, -1);
    ch_turn_sign({1, 0}, {2, 0}, {0, 0}, s);
    EXPECT_EQ(s, 0);         // collinear
    ch_turn_sign({1, 0}, {1, 1e-6f}, {0, 0}, s);
    EXPECT_EQ(s, 0);         // below 1e-5
}

TEST(Primitives, LineDistanceChordAndWeightedPoint) {
    float d = 0;
    ch_line_dist({5, 3}, {0, 0}, {1, 0}, d);
    EXPECT_FLOAT_EQ(d, 3);   // infinite line, beyond B
    // A and B are different floats, but too close to give the line a direction, so the distance is
    // the marker 99999.
    ch_line_dist({5, 3}, {1, 1}, {1, 1.000001f}, d);
    EXPECT_FLOAT_EQ(d, 99999);

    float w = 0;
    ch_chord_width(10, 10, w);
    EXPECT_FLOAT_EQ(w, 20);  // sagitta R: the diameter
    ch_chord_width(10, 0.01f, w);
    // The chord is 2 * sqrt(R^2 - (R - h)^2), here 2 * sqrt(100 - 99.8001), about 0.894.
    EXPECT_NEAR(w, 2 * std::sqrt(10 * 10 - 9.99 * 9.99), 1e-3);
    // The formula alone would still give about 19.97 for h = 10.5, so a sagitta above R has to be
    // cut off separately.
    ch_chord_width(10, 10.5f, w);
    EXPECT_FLOAT_EQ(w, 0);

    Point2 q{};
    // The weight is the ratio s / (L - s), not the fraction s / L: 10 * (3/7) / (1 + 3/7) = 3,
    // while a fraction of 3/7 would land at 4.29.
    ch_weighted_point({0, 0}, {10, 0}, 3.0f / 7.0f, q);  // s = 3 along L = 10
    EXPECT_NEAR(q.x, 3, 1e-6);
    EXPECT_FLOAT_EQ(q.y, 0);
}

TEST(Primitives, ProjectSegment) {
    struct Case {
        Point2 p, a, b;
        int flag;
        // With flag 0 the foot is A, not the nearest end: P = (12, 2) is closest to B = (10, 0),
        // yet (0, 0) comes back.
        Point2 foot;
    } cases[] = {
        {{5, 2}, {0, 0}, {10, 0}, 1, {5, 0}},
        {{0, 2}, {0, 0}, {10, 0}, 0, {0, 0}},     // t = 0: foot on A
        {{10, 2}, {0, 0}, {10, 0}, 0, {0, 0}},    // t = 1: flag 0, foot A
        {{12, 2}, {0, 0}, {10, 0}, 0, {0, 0}},
        {{1, 1}, {3, 3}, {3.001f, 3}, 0, {3, 3}}, // |AB|^2 below 1e-5
    };
    for (const Case& c : cases) {
        int flag = -1;
        Point2 f{};
        ch_project_segment(c.p, c.a, c.b, flag, f);
        EXPECT_EQ(flag, c.flag) << c.p.x << "," << c.p.y;
        EXPECT_FLOAT_EQ(f.x, c.foot.x);
        EXPECT_FLOAT_EQ(f.y, c.foot.y);
    }
}

TEST(Primitives, OffsetSegmentSides) {
    Point2 e1{}, e2{};
    // Side 1 is the left of the direction from A to B and -1 the right, so reversing the segment
    // also swaps the sides.
    ch_offset_segment(1, {0, 0}, {10, 0}, 2, e1, e2);
    EXPECT_FLOAT_EQ(e1.x, 0); EXPECT_FLOAT_EQ(e1.y, 2);
    EXPECT_FLOAT_EQ(e2.x, 10); EXPECT_FLOAT_EQ(e2.y, 2);
    ch_offset_segment(-1, {0, 0}, {10, 0}, 2, e1, e2);
    EXPECT_FLOAT_EQ(e1.y, -2);
    ch_offset_segment(1, {0, 0}, {10, 0}, -2, e1, e2);  // the sign of d is ignored
    EXPECT_FLOAT_EQ(e1.y, 2);
    ch_offset_segment(1, {0, 0}, {0, 10}, 1, e1, e2);   // left of +y is -x
    EXPECT_FLOAT_EQ(e1.x, -1);
    // A segment too short to have a normal sets all four output coordinates to the marker.
    ch_offset_segment(1, {3, 3}, {3, 3.000001f}, 1, e1, e2);
    EXPECT_FLOAT_EQ(e1.x, 99999); EXPECT_FLOAT_EQ(e1.y, 99999);
    EXPECT_FLOAT_EQ(e2.x, 99999); EXPECT_FLOAT_EQ(e2.y, 99999);
}

TEST(Primitives, Angles) {
    struct Case {
        Point2 p;
        float angle;
    } cases[] = {
        {{1, 0}, 2 * kPi}, {{-1, 0}, kPi}, {{0, 1}, kPi / 2}, {{0, -1}, 3 * kPi / 2},
        {{1, 1}, kPi / 4}, {{-1, 1}, 3 * kPi / 4}, {{-1, -1}, 5 * kPi / 4}, {{1, -1}, 7 * kPi / 4},
        {{0, 0}, 0},
    };
    for (const Case& c : cases) {
        float a = -1;
        // Both points are shifted by (2, 3), so only their difference may matter. The range is (0,
        // 2 pi]: the +x direction gives 2 pi, which leaves 0 to mean coinciding points.
        ch_vector_angle({c.p.x + 2, c.p.y + 3}, {2, 3}, a);
        EXPECT_NEAR(a, c.angle, 1e-5) << c.p.x << "," << c.p.y;
    }

    float a = -1;
    ch_angle_between({0, 0}, {1, 0}, {5, 5}, {3, 5}, a);
    EXPECT_FLOAT_EQ(a, 0);           // opposite directions
    ch_angle_between({0, 0}, {1, 0}, {0, 0}, {0, 3}, a);
    EXPECT_NEAR(a, kPi / 2, 1e-6);
    // The directions are 135 degrees apart, and pi - 3 pi / 4 folds that to pi / 4.
    ch_angle_between({0, 0}, {1, 1}, {0, 0}, {-1, 0}, a);
    EXPECT_NEAR(a, kPi / 4, 1e-6);   // folded into [0, pi/2]
    // A zero-length segment has no direction; 99 lies outside [0, pi/2] and cannot be taken for an
    // angle.
    ch_angle_between({0, 0}, {0, 0}, {0, 0}, {1, 0}, a);
    EXPECT_FLOAT_EQ(a, 99);
}

TEST(Primitives, PseudoAngleIsMonotone) {
    // Starting below 0 lets the first direction, +x, pass the strict comparison. Here +x has the
    // smallest value, unlike in ch_vector_angle, where it has the largest.
    float prev = -1;
    for (int k = 0; k < 64; ++k) {
        const double t = 2 * 3.141592653589793 * k / 64;
        float a = 0;
        ch_pseudo_angle({float(3 * std::cos(t)), float(3 * std::sin(t))}, {0, 0}, a);
        EXPECT_GE(a, 0);
        EXPECT_LT(a, 8);
        EXPECT_GT(a, prev) << k;
        prev = a;
    }
    float a = 0;
    ch_pseudo_angle({0, 1}, {0, 0}, a);
    EXPECT_FLOAT_EQ(a, 2);
    ch_pseudo_angle({-1, 0}, {0, 0}, a);
    EXPECT_FLOAT_EQ(a, 4);
    // Points this close give 9999, above the range [0, 8), so they sort after every real
    // direction.
    ch_pseudo_angle({1, 1e-6f}, {1, 0}, a);
    EXPECT_FLOAT_EQ(a, 9999);
}

TEST(Primitives, CircleThroughThreePoints) {
    float xc = 1, yc = 1, r = 0;
    // The points sit at 0, 90 and 180 degrees on the circle, so each step is 10 * sqrt(2), about
    // 14.14: within w = 100 here, but over the w = 5 used below.
    ch_circle_3pts({12, 3}, {2, 13}, {-8, 3}, 100, xc, yc, r);
    EXPECT_NEAR(xc, 2, 1e-4);
    EXPECT_NEAR(yc, 3, 1e-4);
    EXPECT_NEAR(r, 10, 1e-4);

    struct Case {
        const char* what;
        Point2 p1, p2, p3;
        // Limit on the distance between consecutive points. The separator case sets it to 1e6,
        // above the roughly 141000 to the separator, so the step limit cannot be what rejects it.
        float w;
    } none[] = {
        {"collinear", {0, 0}, {1, 1}, {2, 2}, 100},
        {"steps above w", {12, 3}, {2, 13}, {-8, 3}, 5},
        {"separator", {12, 3}, {99999, 99999}, {-8, 3}, 1e6f},
        {"P1 = P2", {1, 1}, {1.0005f, 1}, {3, 0}, 100},
        {"P2 = P3", {1, 1}, {3, 0}, {3, 0.0005f}, 100},
    };
    for (const Case& c : none) {
        // Set to non-zero so that the zeros expected below must come from the call.
        xc = yc = 1;
        ch_circle_3pts(c.p1, c.p2, c.p3, c.w, xc, yc, r);
        EXPECT_FLOAT_EQ(r, 99999) << c.what;
        EXPECT_FLOAT_EQ(xc, 0) << c.what;
        EXPECT_FLOAT_EQ(yc, 0) << c.what;
    }
}

TEST(Primitives, IntersectSegments) {
    struct Case {
        const char* what;
        Point2 a1, a2, b1, b2;
        int flag;
        // With flag 0 this is not always (0, 0): when the lines cross outside A the crossing is
        // still stored, as in (5, 0) for "crossing beyond A". Only the flag tells whether the
        // segments meet. Shared endpoints count as meeting, but an end of B touching the interior
        // of A does not.
        Point2 at;
    } cases[] = {
        {"cross", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},
        {"shared A1 = B1", {1, 1}, {5, 1}, {1, 1}, {1, 5}, 1, {1, 1}},
        {"shared A2 = B1", {1, 1}, {5, 1}, {5, 1}, {5, 5}, 1, {5, 1}},
        {"shared A1 = B2", {1, 1}, {5, 1}, {1, 5}, {1, 1}, 1, {1, 1}},
        {"shared A2 = B2", {1, 1}, {5, 1}, {5, 5}, {5, 1}, 1, {5, 1}},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, {0, 0}},
        {"B ends inside A (t = 1)", {0, 0}, {10, 0}, {5, 5}, {5, 0}, 0, {0, 0}},
        {"B starts inside A (t = 0)", {0, 0}, {10, 0}, {5, 0}, {5, 5}, 0, {0, 0}},
        {"crossing beyond A", {0, 0}, {4, 0}, {5, 5}, {5, -5}, 0, {5, 0}},
        {"vertical A", {0, -5}, {0, 5}, {-3, 1}, {3, 1}, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        int flag = -1;
        Point2 i{-7, -7};
        ch_intersect_segments(flag, c.a1, c.a2, c.b1, c.b2, i);
        EXPECT_EQ(flag, c.flag) << c.what;
        EXPECT_NEAR(i.x, c.at.x, 1e-5) << c.what;
        EXPECT_NEAR(i.y, c.at.y, 1e-5) << c.what;
    }
}

TEST(Primitives, ListCopyRange) {
    // The third point is 0.00005 from the second in x and y, near enough to be dropped as a
    // duplicate when copied right after it.
    const std::vector<float> x{0, 1, 1.00005f, 2, 3, 4};
    const std::vector<float> y{0, 1, 1.00005f, 2, 3, 4};
    const int n = int(x.size());
    int m = -1;
    std::vector<float> xo, yo;

    // The range is given in positions counted from 1, both ends included, so 1 to 6 is the whole
    // list.
    list_copy_range(n, x.data(), y.data(), 1, 6, 1, m, xo, yo);
    EXPECT_EQ(m, 5);  // position 3 collapses onto position 2
    EXPECT_EQ(xo, (std::vector<float>{0, 1, 2, 3, 4}));

    list_copy_range(n, x.data(), y.data(), 6, 1, -2, m, xo, yo);
    EXPECT_EQ(xo, (std::vector<float>{4, 2, 1}));  // positions 6, 4, 2

    list_copy_range(n, x.data(), y.data(), 5, 2, 1, m, xo, yo);
    EXPECT_EQ(m, 0);  // p > q with a positive step
    EXPECT_TRUE(xo.empty());

    list_copy_range(n, x.data(), y.data(), 1, 6, 0, m, xo, yo);
    EXPECT_EQ(m, 0);  // a step of 0 copies nothing
    list_copy_range(n, x.data(), y.data(), 4, 9, 1, m, xo, yo);
    EXPECT_EQ(xo, (std::vector<float>{2, 3, 4}));  // never past position n

    // The output may be the input's own storage.
    std::vector<float> xs = x, ys = y;
    // The input pointers refer to the vectors being filled, so clearing or growing these before
    // the last read would lose the input. Positions 2, 4 and 6 hold 1, 2 and 4.
    list_copy_range(n, xs.data(), ys.data(), 2, 6, 2, m, xs, ys);
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 4}));
}

} // namespace
