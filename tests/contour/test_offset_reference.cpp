// Offsets of random pockets of every size, checked pass after pass against an
// offset computed another way: a classic integer polygon clipper's round-join
// offset at a far finer arc tolerance. Each result must match the true offset
// region's area within the chord tolerance along its length, must not cross
// itself or another result contour, and no vertex may come closer to the
// input than the offset allows. The inputs lie well inside the kernel's
// budgets, so any status is a failure.
#include "contour/offset.h"

#include "support_regions.h"
#include "support_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#ifdef KMR_HAVE_PEER_CLIPPER
#include <polyclipping/clipper.hpp>
#endif

namespace {

using regions::check_pass;
using regions::Edges;
using regions::Offset;
using shapes::ContourList;
using shapes::Poly;

constexpr double kPi = 3.141592653589793;
// The result's area may differ from the true region's by the chord
// tolerance of its arcs (0.01 mm) along its length.
constexpr double kChordTol = 0.01;
// The kernel drops loops narrower than this (mm).
constexpr double kSliverWidth = 0.1;
// Retries of a contour's offset, each this much (mm) farther.
constexpr int kRetries = 5;
constexpr double kRetryGrowth = 0.01;
// Budget of the assembled points of one offset.
constexpr int kMaxAssembledPoints = 20000;
// Under the sanitizers, where everything runs many times slower, fewer
// pockets of each size are offset.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPocketsPerSize = 1;
constexpr int kIslandsPerSize = 2;
#else
constexpr int kPocketsPerSize = 3;
constexpr int kIslandsPerSize = 6;
#endif

// A smooth random outline of n points about (cx, cy): radius r0 times
// 1 + a sum of a few random harmonics, deep enough for bays whose offsets
// meet; counter-clockwise unless clockwise is set.
Poly random_outline(std::mt19937& rng, double cx, double cy, double r0, int n, bool clockwise) {
    std::uniform_real_distribution<double> u(0, 1);
    struct Harmonic {
        int k;
        double amplitude, phase;
    };
    std::vector<Harmonic> hs;
    const int count = 2 + int(u(rng) * 3);
    double budget = 0.2 + 0.25 * u(rng);
    for (int i = 0; i < count; ++i) {
        const double a = budget * (i + 1 == count ? 1 : u(rng));
        budget -= a;
        hs.push_back({2 + int(u(rng) * 8), a, 2 * kPi * u(rng)});
    }
    Poly p;
    for (int i = 0; i <= n; ++i) {
        const double t = 2 * kPi * (i % n) / n * (clockwise ? -1 : 1);
        double r = 1;
        for (const Harmonic& h : hs) r += h.amplitude * std::sin(h.k * t + h.phase);
        p.add(cx + r0 * r * std::cos(t), cy + r0 * r * std::sin(t));
    }
    return p;
}

// A random pocket of about `points` points: a boundary of radius 100 and
// `islands` islands sharing a fifth of the points, each inside the boundary
// and apart from the others by a random gap, some gaps narrower than the
// offsets so that the offsets of islands and boundary meet.
ContourList random_pocket(std::mt19937& rng, int points, int islands) {
    std::uniform_real_distribution<double> u(0, 1);
    const int island_points = std::max(points / 5 / islands, 40);
    const Poly boundary = random_outline(rng, 0, 0, 100, points - islands * island_points, false);
    std::vector<Poly> kept{boundary};
    for (int tries = 0; tries < 400 && int(kept.size()) <= islands; ++tries) {
        const double r = 3 + u(rng) * 12;
        const Poly island = random_outline(rng, (u(rng) - 0.5) * 160, (u(rng) - 0.5) * 160, r, island_points, true);
        const double gap = 0.3 + u(rng) * 4;
        Edges others(kept);
        bool fits = true;
        for (int i = 0; i < island.n() && fits; ++i)
            fits = shapes::winding(boundary, island.x[i], island.y[i]) == 1 &&
                   others.distance(island.x[i], island.y[i], gap) >= gap;
        if (fits) kept.push_back(island);
    }
    ContourList l;
    for (const Poly& p : kept) l.add(p);
    return l;
}

#ifdef KMR_HAVE_PEER_CLIPPER
// Micrometre tenths as the clipper's integers; its arc tolerance (mm).
constexpr double kScale = 1e4;
constexpr double kPeerArcTol = 0.002;

struct Region {
    double area = 0, perimeter = 0;
    // The area of the region's slivers: contours narrower on average than
    // the width below which the kernel drops a loop (0.1 mm).
    double slivers = 0;
};

// The true offset region of the list by d, by the clipper: every contour
// moved to its left (the counter-clockwise ones shrink, the clockwise ones
// grow). A list of islands alone is grown as the boundaries of what they
// enclose.
Region peer_offset(const std::vector<Poly>& contours, double d) {
    ClipperLib::Paths paths;
    bool islands_only = true;
    for (const Poly& p : contours) {
        ClipperLib::Path path;
        for (int i = 0; i + 1 < p.n(); ++i)
            path.push_back({ClipperLib::cInt(std::llround(p.x[i] * kScale)),
                            ClipperLib::cInt(std::llround(p.y[i] * kScale))});
        if (shapes::signed_area(p.x.data(), p.y.data(), p.n()) > 0) islands_only = false;
        paths.push_back(path);
    }
    if (islands_only)
        for (ClipperLib::Path& path : paths) ClipperLib::ReversePath(path);
    ClipperLib::ClipperOffset co(2, kPeerArcTol * kScale);
    co.AddPaths(paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths out;
    co.Execute(out, (islands_only ? d : -d) * kScale);
    Region r;
    for (const ClipperLib::Path& path : out) {
        const double area = ClipperLib::Area(path) / kScale / kScale;
        double perimeter = 0;
        for (std::size_t i = 0; i < path.size(); ++i) {
            const ClipperLib::IntPoint a = path[i], b = path[(i + 1) % path.size()];
            perimeter += std::hypot(double(b.X - a.X), double(b.Y - a.Y)) / kScale;
        }
        r.area += area;
        r.perimeter += perimeter;
        // A sliver's width is about twice its area over its perimeter.
        if (2 * std::fabs(area) < kSliverWidth * perimeter) r.slivers += std::fabs(area);
    }
    if (islands_only) r.area = -r.area;
    return r;
}

// Whether the result's area matches the true region's of the list at
// distance d: within the chord tolerance along its length, and the true
// region's slivers, which the kernel leaves out.
bool area_matches(double area, const std::vector<Poly>& input, double d, std::string& why) {
    const Region truth = peer_offset(input, d);
    const double tol = kChordTol * truth.perimeter + truth.slivers + 1e-3;
    if (std::fabs(area - truth.area) <= tol) return true;
    why = "area " + std::to_string(area) + ", true " + std::to_string(truth.area) + " within " + std::to_string(tol);
    return false;
}

// One pass checked: the kernel's own checks and the area against the
// clipper's. Where a contour's loops cannot be closed on the material side,
// the kernel tries again at d + 0.01, ... d + 0.05: the area may be that of
// one of those distances. Returns a description of the first fault, empty
// when none.
std::string check_against_peer(float d, const std::vector<float>& x, const std::vector<float>& y, const Offset& o) {
    const std::string fault = check_pass(d, x, y, o);
    if (!fault.empty()) return fault;
    const std::vector<Poly> input = shapes::split(x, y);
    double area = 0;
    for (const Poly& p : shapes::split(o.x, o.y)) area += shapes::signed_area(p.x.data(), p.y.data(), p.n());
    std::string why;
    if (area_matches(area, input, d, why)) return "";
    for (int retry = 1; retry <= kRetries; ++retry) {
        std::string ignored;
        if (area_matches(area, input, d + kRetryGrowth * retry, ignored)) return "";
    }
    return why;
}

// Whether the offset of the list by d may outgrow the kernel's budgets: the
// loops of its contours (ch_offset_one), which the assembly only thins, add
// up to more than the assembled points allowed.
bool beyond_budgets(float d, const std::vector<float>& x, const std::vector<float>& y) {
    int loops = 0;
    for (const Poly& p : shapes::split(x, y)) {
        int k = 0, status = 0;
        std::vector<float> lx, ly;
        ch_offset_one(d, p.n(), p.x.data(), p.y.data(), k, lx, ly, status);
        loops += k;
    }
    return loops > kMaxAssembledPoints;
}
#endif

// Random pockets of 500 to 10,000 points with 1 to 8 islands, offset pass
// after pass to nothing at d = 1, 3 and 10; a few pockets of each size.
class OffsetReferencePockets : public ::testing::TestWithParam<int> {};

TEST_P(OffsetReferencePockets, PassAfterPassMatchTheTrueRegion) {
#ifndef KMR_HAVE_PEER_CLIPPER
    GTEST_SKIP() << "peer polygon library not found (libpolyclipping-dev)";
#else
    const int points = GetParam();
    std::mt19937 rng{unsigned(points)};
    std::uniform_int_distribution<int> islands_of(1, 8);
    int passes = 0;
    for (int k = 0; k < kPocketsPerSize; ++k) {
        const int islands = islands_of(rng);
        const ContourList l = random_pocket(rng, points, islands);
        for (float d : {1.0f, 3.0f, 10.0f}) {
            std::vector<float> x = l.x, y = l.y;
            bool beyond = false;
            for (int pass = 1; pass <= 200 && !x.empty(); ++pass, ++passes) {
                const Offset o = regions::offset(d, x, y);
                // Too many points for one offset: a status, and no more
                // passes (the offset at this distance is left untried).
                if (o.status == kOffsetTooManyPieces && beyond_budgets(d, x, y)) {
                    beyond = true;
                    break;
                }
                ASSERT_EQ(check_against_peer(d, x, y, o), "")
                    << "pocket " << k << " (" << islands << " islands), d = " << d << ", pass " << pass;
                x = o.x;
                y = o.y;
            }
            EXPECT_TRUE(x.empty() || beyond) << "pocket " << k << ", d = " << d;
        }
    }
    EXPECT_GT(passes, 20 * kPocketsPerSize);
#endif
}

INSTANTIATE_TEST_SUITE_P(Points, OffsetReferencePockets, ::testing::Values(500, 1000, 2000, 4000, 6000, 8000, 10000));

// Lone islands of every size grown by 0.5 to 20, as the pocket stage regrows
// a region's islands.
class OffsetReferenceIslands : public ::testing::TestWithParam<int> {};

TEST_P(OffsetReferenceIslands, GrowToTheTrueRegion) {
#ifndef KMR_HAVE_PEER_CLIPPER
    GTEST_SKIP() << "peer polygon library not found (libpolyclipping-dev)";
#else
    const int points = GetParam();
    std::mt19937 rng{unsigned(points)};
    std::uniform_real_distribution<double> u(0, 1);
    for (int k = 0; k < kIslandsPerSize; ++k) {
        const float d = float(0.5 + 19.5 * u(rng));
        ContourList l;
        l.add(random_outline(rng, 0, 0, 10 + 60 * u(rng), points, true));
        const Offset o = regions::offset(d, l.x, l.y);
        EXPECT_EQ(check_against_peer(d, l.x, l.y, o), "") << "island " << k << ", d = " << d;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Points, OffsetReferenceIslands, ::testing::Values(50, 111, 300, 1000, 3000, 8000));

} // namespace
