// The kernel on values it cannot compute with: coordinates and distances that
// are huge or not finite are refused by the offset, and contours whose
// coordinates differ by vanishing amounts, far points and lost steps leave
// every routine with finite, bounded results.
#include "contour/arcs.h"
#include "contour/offset.h"
#include "contour/orientation.h"
#include "contour/segment_buckets.h"

#include "support_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using shapes::ContourList;
using shapes::Poly;

using shapes::Offset;
using shapes::offset;

ContourList list_of(const Poly& p) {
    ContourList l;
    l.add(p);
    return l;
}

float from_bits(std::uint32_t bits) {
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}

TEST(OutOfReach, OffsetRefusesPointsThatAreHugeOrNotFinite) {
    for (float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF, 1e20f, -1e9f, 16384.0f, -20000.0f})
        for (bool in_x : {false, true}) {
            // An x of 99990 or more makes a separator, not a point.
            if (in_x && bad >= 99990) continue;
            Poly p = shapes::square(0, 0, 10);
            (in_x ? p.x : p.y)[2] = bad;
            const Offset r = offset(list_of(p), 1);
            EXPECT_EQ(r.status, -1) << bad << (in_x ? " in x" : " in y");
            EXPECT_EQ(r.m, 0);
        }
    for (float d : {std::nanf(""), HUGE_VALF, 1e20f, 20000.0f}) {
        const Offset r = offset(list_of(shapes::square(0, 0, 10)), d);
        EXPECT_EQ(r.status, -1) << d;
        EXPECT_EQ(r.m, 0);
    }
}

TEST(OutOfReach, OffsetTakesWhatLiesWithinReach) {
    // A square out to 10000 mm, as the offset-pass stage builds around
    // everything, shrinks as any other.
    Offset r = offset(list_of(shapes::square(-10000, -10000, 20000)), 2);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.m, 6);
    EXPECT_NEAR(r.x[0], -9998, 1e-3);
    EXPECT_NEAR(r.y[2], 9998, 1e-3);
    // What is not a point is not looked at: a separator's y, and a last
    // contour that no separator ends (which is ignored).
    ContourList l = list_of(shapes::square(0, 0, 10));
    l.y.back() = std::nanf("");
    for (float v : {std::nanf(""), -1e30f, -5.0f}) {
        l.x.push_back(v);
        l.y.push_back(v);
    }
    r = offset(l, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.m, 6);
}

// Contours lying along a line, their coordinates differing by amounts down
// to the smallest reals: the two taken from pocket and pass stages, then
// back-and-forth runs of every width.
std::vector<Poly> along_a_line() {
    std::vector<Poly> all;
    Poly a; // (0, 0) -> (0, 36) -> (0, 0) -> (0, -2) -> (0, 0)
    const std::uint32_t ax[] = {0x00000000, 0x0000425c, 0x00000000, 0x2c000042, 0x20202030, 0x00000000, 0x00000000};
    const std::uint32_t ay[] = {0x00004140, 0x42100090, 0x90000000, 0xc0000042, 0x20202020, 0x00004140, 0x00004140};
    for (int i = 0; i < 7; ++i) {
        a.x.push_back(from_bits(ax[i]));
        a.y.push_back(from_bits(ay[i]));
    }
    all.push_back(a);
    Poly b; // (0, 0) -> (-207.5, 0) -> (0, 0) -> (0, 0) -> (0, 0)
    const std::uint32_t bx[] = {0x044f8047, 0xc34f8080, 0x00000000, 0x80429800, 0x80000000};
    const std::uint32_t by[] = {0x00000000, 0x00000747, 0x98000000, 0x8047c34f, 0x0000c34f};
    for (int i = 0; i < 5; ++i) {
        b.x.push_back(from_bits(bx[i]));
        b.y.push_back(from_bits(by[i]));
    }
    all.push_back(b);
    for (float w : {1e-44f, 1e-38f, 1e-30f, 1e-20f, 1e-10f, 1e-6f}) {
        Poly p;
        for (double t : {0.0, 50.0, 0.0, -20.0, 0.0}) p.add(t, 0);
        p.y[1] = w;
        p.y[3] = -w;
        all.push_back(p);
        Poly q; // the same across
        for (std::size_t i = 0; i < p.x.size(); ++i) q.add(p.y[i], p.x[i]);
        all.push_back(q);
    }
    return all;
}

TEST(OutOfReach, ContoursAlongALineGiveFiniteOffsets) {
    for (const Poly& p : along_a_line())
        for (float d : {0.5f, 3.0f, 6.0f, 20.0f}) {
            const Offset r = offset(list_of(p), d);
            EXPECT_TRUE(r.status == 0 || r.status == -1) << r.status;
            for (int i = 0; i < r.m; ++i) {
                if (r.x[i] >= 99990) continue;
                ASSERT_TRUE(std::fabs(r.x[i]) < 300 && std::fabs(r.y[i]) < 300)
                    << "d " << d << ": " << r.x[i] << " " << r.y[i];
            }
            int k = 0, status = 0;
            std::vector<float> x, y;
            ch_offset_one(d, p.n(), p.x.data(), p.y.data(), k, x, y, status);
            for (int i = 0; i < k; ++i)
                ASSERT_TRUE(x[i] >= 99990 || (std::fabs(x[i]) < 300 && std::fabs(y[i]) < 300)) << x[i] << " " << y[i];
        }
}

TEST(OutOfReach, BucketsOfABoxWithAVanishingSide) {
    // Boxes lying on a vertical line 1e-41 wide: every query across the
    // line finds all of them, whatever its reach beyond the box.
    const float thin = from_bits(0x00001000);
    SegmentBuckets buckets;
    buckets.reset({0, thin, 0, 100}, 100, 100);
    for (int id = 1; id <= 100; ++id) buckets.insert(id, {0, thin, float(id - 1), float(id)});
    std::vector<int> found;
    for (float reach : {1.0f, 1e6f, 1e30f, HUGE_VALF}) {
        buckets.query({-reach, reach, -1, 101}, found);
        EXPECT_EQ(found.size(), 100u) << reach;
        buckets.query({-reach, reach, 49.5f, 50.5f}, found);
        EXPECT_LE(found.size(), 100u);
        EXPECT_NE(std::find(found.begin(), found.end(), 50), found.end()) << reach;
    }
    buckets.query({std::nanf(""), std::nanf(""), 0, 10}, found);
    EXPECT_LE(found.size(), 100u);
}

TEST(OutOfReach, GridOfAContourWithAPointFarAway) {
    for (float far : {1e9f, 1e30f, HUGE_VALF, std::nanf("")}) {
        Poly p = shapes::subdivide(shapes::square(0, 0, 10), 0.5);
        p.y[7] = far;
        OffsetGrid grid;
        ch_build_grid(p.n(), p.x.data(), p.y.data(), 1, grid);
        EXPECT_GE(grid.nc, 1) << far;
        EXPECT_LE(grid.nc, 9) << far;
        int cell = 0;
        ch_grid_cell(grid, {5, 5}, cell);
        EXPECT_TRUE(cell == 100 || (cell >= 11 && cell <= 99)) << cell;
    }
}

TEST(OutOfReach, ResampleEndsWhereItsStepIsLostInPrecision) {
    struct Case {
        Point2 a, b;
        float step;
    } cases[] = {
        {{100, 0}, {100, 1e9f}, 3.22f},          // out to a far point
        {{0, 1e8f}, {0, 1e8f + 4096}, 0.5f},     // a step below the spacing there
        {{0, 16776216}, {0, 16778216}, 1.0f},     // the step lost on the way, at 2^24
        {{0, 0}, {10, 0}, 0.0f},                 // no step at all
        {{0, 0}, {10, 0}, -1.0f},
        {{0, 0}, {10, 0}, std::nanf("")},
    };
    for (const Case& c : cases) {
        const std::vector<float> x{c.a.x, c.b.x, c.a.x}, y{c.a.y, c.b.y, c.a.y};
        int m = 0;
        std::vector<float> ox, oy;
        ch_resample(3, x.data(), y.data(), c.step, m, ox, oy);
        float len = 0;
        ch_dist2d(c.a, c.b, len);
        const double most = 4 + (c.step > 0 ? 4 * double(len) / c.step : 0);
        EXPECT_LE(m, most) << c.b.x << " " << c.b.y << " step " << c.step;
        ASSERT_GE(m, 4) << c.b.x << " " << c.b.y << " step " << c.step;
        // Both ends kept, the last entry repeated.
        EXPECT_EQ(ox[0], c.a.x);
        EXPECT_EQ(oy[std::size_t(m) - 1], c.a.y);
        EXPECT_EQ(oy[std::size_t(m) - 2], c.a.y);
    }
}

TEST(OutOfReach, ArcPointsOfACircleThatIsNotFinite) {
    const float nan = std::nanf("");
    struct Case {
        Point2 c;
        float r;
        Point2 s, e;
    } cases[] = {
        {{nan, 0}, 5, {5, 0}, {0, 5}},
        {{0, 0}, nan, {5, 0}, {0, 5}},
        {{0, 0}, HUGE_VALF, {5, 0}, {0, 5}},
        {{0, 0}, 5, {HUGE_VALF, 0}, {0, 5}},
        {{0, 0}, 5, {5, 0}, {0, -HUGE_VALF}},
    };
    for (const Case& c : cases) {
        int np = -1;
        std::vector<float> x, y;
        ch_arc_points(0.005f, c.c, c.r, c.s, c.e, np, x, y);
        // At most one turn at the smallest angle step, and the end point.
        EXPECT_LE(np, 2 + int(2 * 3.1416 / 0.01)) << c.r;
        EXPECT_GE(np, 0);
    }
}

} // namespace
