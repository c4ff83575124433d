/*
 * Compares the polyline distance search with an exhaustive reference. min_dist runs the search,
 * while true_distance takes the smallest seg_seg value over all pairs of segments. Fixed shapes
 * with known answers come first, then contours and random polylines measured against the
 * reference, and last the special results: -1 when no distance can be computed and 1e6 for an
 * empty first list.
 */
#include "contour/min_distance.h"

#include "support_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

extern char kmrsccs[80];

namespace {

using shapes::Poly;

float min_dist(const Poly& a, const Poly& b) {
    // -7 differs from both special results, -1 and 1e6, so an untouched d cannot pass for either.
    float d = -7;
    ch_min_distance(a.n(), a.x.data(), a.y.data(), b.n(), b.x.data(), b.y.data(), d);
    return d;
}

Poly poly(std::initializer_list<std::pair<double, double>> pts) {
    Poly p;
    for (const auto& q : pts) p.add(q.first, q.second);
    return p;
}

// Segments that do not cross are nearest at an end point of one of them, so four point-to-segment
// distances are enough once a crossing is ruled out.
double seg_seg(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    auto pd = [](double px, double py, double ax, double ay, double bx, double by) {
        const double ux = bx - ax, uy = by - ay, l2 = ux * ux + uy * uy;
        // A segment of zero length has no direction; t = 0 then measures to its single point.
        double t = l2 > 0 ? ((px - ax) * ux + (py - ay) * uy) / l2 : 0;
        t = std::min(std::max(t, 0.0), 1.0);
        return std::hypot(px - ax - t * ux, py - ay - t * uy);
    };
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    // The strict signs leave touching segments to the minimum below. For (0, 0) -> (10, 0) and (5,
    // 0) -> (5, 7) one product is 0, and the end (5, 0) then gives distance 0.
    if (side(ax, ay, bx, by, cx, cy) * side(ax, ay, bx, by, dx, dy) < 0 &&
        side(cx, cy, dx, dy, ax, ay) * side(cx, cy, dx, dy, bx, by) < 0)
        return 0;
    return std::min({pd(ax, ay, cx, cy, dx, dy), pd(bx, by, cx, cy, dx, dy), pd(cx, cy, ax, ay, bx, by),
                     pd(dx, dy, ax, ay, bx, by)});
}

double true_distance(const Poly& a, const Poly& b) {
    // Stays at 1e30 if either polyline has fewer than two points, as there is no segment to
    // measure.
    double best = 1e30;
    for (int i = 0; i + 1 < a.n(); ++i)
        for (int j = 0; j + 1 < b.n(); ++j)
            best = std::min(best, seg_seg(a.x[i], a.y[i], a.x[i + 1], a.y[i + 1], b.x[j], b.y[j], b.x[j + 1], b.y[j + 1]));
    return best;
}

TEST(MinDistance, CrossingTouchingAndParallelSegments) {
    EXPECT_LT(min_dist(poly({{0, 0}, {10, 10}}), poly({{0, 10}, {10, 0}})), 0.01f);
    EXPECT_LT(min_dist(poly({{0, 0}, {10, 0}}), poly({{5, 0}, {5, 7}})), 0.01f);
    EXPECT_NEAR(min_dist(poly({{0, 0}, {10, 0}}), poly({{-3, 5}, {14, 5}})), 5, 1e-5);
    // The nearest point of the first polyline is its last one.
    EXPECT_NEAR(min_dist(poly({{0, 0}, {10, 0}}), poly({{13, 4}, {20, 4}})), 5, 1e-5);
    const std::string id = "@(#)ch_dist\t1.1 3/26/99  VERSION \"";
    EXPECT_EQ(std::string(kmrsccs, 80), id + std::string(80 - id.size(), ' '));
}

TEST(MinDistance, NestedAndSeparateContours) {
    const Poly outer = shapes::circle(0, 0, 10, 400);
    const Poly inner = shapes::circle(1, 0, 4, 200);
    EXPECT_NEAR(min_dist(outer, inner), true_distance(outer, inner), 2e-3);
    // Swapping the arguments must not change the answer, which is near 10 - (1 + 4) = 5.
    EXPECT_NEAR(min_dist(inner, outer), true_distance(outer, inner), 2e-3);
    const Poly sq = shapes::square(20, -3, 5);
    EXPECT_NEAR(min_dist(outer, sq), true_distance(outer, sq), 2e-3);
}

// The grid bounds the comparisons to the cells that hold both polylines, so
// a nearer pair outside them can be missed: the result is a true distance
// between the polylines (never below the smallest one) and almost always the
// smallest one.
TEST(MinDistance, RandomPolylinesAgainstTheExhaustiveDistance) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-50, 50), step(-4, 4);
    int exact = 0;
    for (int round = 0; round < 200; ++round) {
        Poly a, b;
        double x = u(rng), y = u(rng);
        for (int i = 0; i < 30; ++i) a.add(x += step(rng), y += step(rng));
        x = u(rng), y = u(rng);
        for (int i = 0; i < 25; ++i) b.add(x += step(rng), y += step(rng));
        const double want = true_distance(a, b);
        const float got = min_dist(a, b);
        // Below 0.01 the search stops at once, with a distance below 0.01.
        if (want < 0.01) {
            EXPECT_LT(got, 0.01f) << round;
            ++exact;
            continue;
        }
        // Each round must respect this lower bound, whereas closeness is only counted. The
        // tolerance is relative above 1: a distance of 40 allows 0.04.
        EXPECT_GE(got, want - 1e-3 * std::max(1.0, want)) << round;
        exact += std::fabs(got - want) <= 1e-3 * std::max(1.0, want);
    }
    // Up to 10 of the 200 rounds may return a larger distance than the reference.
    EXPECT_GE(exact, 190);
}

TEST(MinDistance, CapacitySeparatorsAndEmptyLists) {
    Poly big;
    for (int i = 0; i < 10001; ++i) big.add(i * 0.01, 0);
    const Poly other = poly({{0, 1}, {1, 1}});
    EXPECT_EQ(min_dist(big, other), -1.0f);
    EXPECT_EQ(min_dist(other, big), -1.0f);
    // A trailing separator is not counted.
    big.x.back() = 99999;
    big.y.back() = 99999;
    EXPECT_NEAR(min_dist(big, other), 1, 1e-5);
    // A separator inside a list: the distance cannot be computed.
    const Poly two = poly({{0, 0}, {1, 0}, {99999, 99999}, {5, 5}, {6, 5}});
    EXPECT_EQ(min_dist(two, other), -1.0f);
    // An empty first list is not an error: the result is the large value 1e6 instead of -1.
    EXPECT_EQ(min_dist(Poly{}, other), 1e6f);
}

} // namespace
