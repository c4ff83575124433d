// Drop heights: the analytic parts against values worked out by hand, the
// triangle drop-cutter against the analytic heights and against a dense
// sampling of single triangles, and the bucket grid against every triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/samplezone/samplezone.h"

namespace sz = samplezone;

namespace {

constexpr double kExact = 0.001;  // the agreement the maker promises

struct HandCase {
    const char* part;
    sz::Cutter cutter;
    double x, y;
    double expected;  // worked out by hand; NAN for no contact
};

TEST(AnalyticDrop, HeightsWorkedOutByHand) {
    // Boss: disc of radius 15 at (40, 40), top 25, on a plate with top 10;
    // pocket (75..105, 20..60) with floor 4. Hemisphere: centre (50, 50, 5),
    // radius 30, on a plate with top 5. Wall: 20..22 x 10..50, top 25.
    const HandCase cases[] = {
        {"boss", sz::Cutter::flat(5), 40, 40, 25},
        {"boss", sz::Cutter::flat(5), 59.9, 40, 25},              // 4.9 from the rim
        {"boss", sz::Cutter::flat(5), 60.1, 40, 10},              // 5.1 from the rim
        {"boss", sz::Cutter::ball(5), 58, 40, 25 - (5 - 4)},      // d = 3: 5 - sqrt(25 - 9)
        {"boss", sz::Cutter::bull(5, 2), 59, 40, 25 - (2 - std::sqrt(3.0))},  // d = 4, a = 3
        {"boss", sz::Cutter::flat(5), 90, 40, 4},                 // the pocket's middle: its floor
        {"boss", sz::Cutter::flat(5), 90, 26, 4},                 // 6 from the pocket's lower wall
        {"boss", sz::Cutter::flat(5), 90, 24, 10},                // 4 from it: the plate's top
        {"boss", sz::Cutter::ball(4), 90, 40, 4},                 // far from the walls: the floor
        {"boss", sz::Cutter::ball(4), 77, 40, 10 - (4 - std::sqrt(12.0))},  // 2 from the wall x = 75
        {"hemisphere", sz::Cutter::ball(6), 50, 50, 35},
        {"hemisphere", sz::Cutter::ball(6), 60, 50, 5 + std::sqrt(36.0 * 36.0 - 100.0) - 6},
        {"hemisphere", sz::Cutter::flat(6), 54, 50, 35},          // the flat bottom covers the top
        {"hemisphere", sz::Cutter::flat(6), 66, 50, 5 + std::sqrt(900.0 - 100.0)},  // rim 10 from the axis
        {"hemisphere", sz::Cutter::bull(6, 2), 66, 50, 5 + std::sqrt(32.0 * 32.0 - 144.0) - 2},  // e = 16 - 4
        {"wall", sz::Cutter::flat(4), 25, 30, 25},                // 3 from the wall
        {"wall", sz::Cutter::ball(4), 25, 30, 25 - (4 - std::sqrt(7.0))},
        {"wall", sz::Cutter::bull(4, 1), 25.5, 30, 25 - (1 - std::sqrt(1 - 0.25))},  // d = 3.5, a = 3
    };
    for (const HandCase& c : cases) {
        auto part = sz::make_analytic_part(c.part);
        ASSERT_TRUE(part);
        auto z = part->drop(c.cutter, c.x, c.y);
        ASSERT_TRUE(z.has_value()) << c.part << " at " << c.x << ", " << c.y;
        EXPECT_NEAR(*z, c.expected, 1e-9) << c.part << " " << c.cutter.kind_name() << " at " << c.x << ", " << c.y;
    }
}

TEST(AnalyticDrop, NoContactBeyondTheRadius) {
    auto part = sz::make_analytic_part("wall");
    EXPECT_FALSE(part->drop(sz::Cutter::ball(3), -3.5, 30).has_value());
    EXPECT_TRUE(part->drop(sz::Cutter::ball(3), -2.5, 30).has_value());
    EXPECT_FALSE(sz::make_analytic_part("nothing"));
}

// The analytic parts made only of boxes tessellate exactly, so the
// triangle drop-cutter must give the analytic heights everywhere.
TEST(MeshDrop, AgreesWithTheAnalyticHeightsOnExactMeshes) {
    const sz::Cutter cutters[] = {sz::Cutter::flat(4), sz::Cutter::ball(4), sz::Cutter::bull(4, 1.5)};
    for (const char* name : {"wall", "boss"}) {
        auto part = sz::make_analytic_part(name);
        sz::MeshPart mesh(part->tessellate(0.01));
        sz::Box b = part->box();
        for (const sz::Cutter& c : cutters) {
            int checked = 0;
            double worst = 0;
            for (double x = b.xmin - 3; x <= b.xmax + 3; x += 0.73) {
                for (double y = b.ymin - 3; y <= b.ymax + 3; y += 0.61) {
                    // The boss's disc is a polygon in the mesh: leave out its
                    // neighbourhood.
                    if (std::string(name) == "boss" && std::hypot(x - 40, y - 40) < 15 + c.radius() + 0.1) continue;
                    auto za = part->drop(c, x, y);
                    auto zm = mesh.drop(c, x, y);
                    ASSERT_EQ(za.has_value(), zm.has_value()) << name << " " << c.kind_name() << " " << x << "," << y;
                    if (!za) continue;
                    worst = std::max(worst, std::fabs(*za - *zm));
                    ++checked;
                }
            }
            EXPECT_GT(checked, 1000);
            EXPECT_LT(worst, kExact) << name << " " << c.kind_name();
            EXPECT_LT(worst, 1e-9) << name << " " << c.kind_name();
        }
    }
}

// One triangle, sampled densely: every sample q gives a tip height q.z -
// h(|q - p|), none may lie above the exact drop, and the best of them comes
// close to it.
TEST(TriangleDrop, MatchesADenseSamplingOfTheTriangle) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> coord(-6, 6), height(0, 8);
    const sz::Cutter cutters[] = {sz::Cutter::flat(3), sz::Cutter::ball(3), sz::Cutter::bull(3, 1)};
    const int kSamples = 300;
    for (int trial = 0; trial < 40; ++trial) {
        sz::Triangle t;
        for (auto& v : t.v) v = {coord(rng), coord(rng), height(rng)};
        double px = coord(rng) * 0.5, py = coord(rng) * 0.5;
        for (const sz::Cutter& c : cutters) {
            std::optional<double> sampled;
            for (int i = 0; i <= kSamples; ++i) {
                for (int j = 0; i + j <= kSamples; ++j) {
                    double a = double(i) / kSamples, b = double(j) / kSamples, g = 1 - a - b;
                    double qx = a * t.v[0].x + b * t.v[1].x + g * t.v[2].x;
                    double qy = a * t.v[0].y + b * t.v[1].y + g * t.v[2].y;
                    double qz = a * t.v[0].z + b * t.v[1].z + g * t.v[2].z;
                    double d = std::hypot(qx - px, qy - py);
                    if (d > c.radius()) continue;
                    double z = qz - c.profile(d);
                    if (!sampled || z > *sampled) sampled = z;
                }
            }
            auto exact = sz::drop_on_triangle(c, t, px, py);
            if (!sampled) continue;  // the sampling may miss a sliver; no claim then
            ASSERT_TRUE(exact.has_value()) << "trial " << trial << " " << c.kind_name();
            EXPECT_GE(*exact, *sampled - 1e-9) << "trial " << trial << " " << c.kind_name();
            EXPECT_LE(*exact - *sampled, 0.05) << "trial " << trial << " " << c.kind_name();
        }
    }
}

// A lone edge (a triangle folded onto it): the drop is the highest stop of
// the tip over the edge's points, found here by sampling the edge finely.
TEST(TriangleDrop, EdgeContactsAgreeWithTheEdgeSampledFinely) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> coord(-4, 4), height(-3, 3);
    const sz::Cutter cutters[] = {sz::Cutter::flat(3), sz::Cutter::ball(3), sz::Cutter::bull(3, 1),
                                  sz::Cutter::bull(3, 2.5)};
    const int kSamples = 200000;
    int compared = 0;
    for (int trial = 0; trial < 30; ++trial) {
        sz::Vec3 P{coord(rng), coord(rng), height(rng)}, Q{coord(rng), coord(rng), height(rng)};
        sz::Triangle edge{{P, Q, Q}};
        double px = coord(rng) * 0.3, py = coord(rng) * 0.3;
        for (const sz::Cutter& c : cutters) {
            std::optional<double> sampled;
            for (int k = 0; k <= kSamples; ++k) {
                double t = double(k) / kSamples;
                double qx = P.x + t * (Q.x - P.x), qy = P.y + t * (Q.y - P.y), qz = P.z + t * (Q.z - P.z);
                double d = std::hypot(qx - px, qy - py);
                if (d > c.radius()) continue;
                double z = qz - c.profile(d);
                if (!sampled || z > *sampled) sampled = z;
            }
            auto exact = sz::drop_on_triangle(c, edge, px, py);
            ASSERT_EQ(exact.has_value(), sampled.has_value()) << trial << " " << c.kind_name();
            if (!exact) continue;
            ++compared;
            EXPECT_GE(*exact, *sampled - 1e-9) << trial << " " << c.kind_name();
            // Where the best stop lies at the end of the reach (the flat
            // end's rim), the sampling misses it by up to one sample's rise.
            double rise = std::fabs(Q.z - P.z) / kSamples;
            EXPECT_LT(*exact - *sampled, 1.5 * rise + 1e-8) << trial << " " << c.kind_name() << " r " << c.corner();
        }
    }
    EXPECT_GT(compared, 60);
}

// A large slanted facet under the cutter: the facet contact against the
// cutter's surface sampled finely (each surface point q stops the tip at the
// plane's height under it less h(|q|)).
TEST(TriangleDrop, FacetContactsAgreeWithTheCutterSampledFinely) {
    const double kPi = 3.14159265358979323846;
    const sz::Cutter cutters[] = {sz::Cutter::flat(3), sz::Cutter::ball(3), sz::Cutter::bull(3, 1)};
    struct Plane {
        double a, b, c;  // z = a x + b y + c
    };
    const Plane planes[] = {{0.3, -0.2, 1}, {-1.2, 0.4, 0}, {0.05, 0.9, -2}, {2.0, 1.5, 3}};
    const int kRadii = 1500, kAngles = 1500;
    for (const Plane& pl : planes) {
        auto z_at = [&pl](double x, double y) { return pl.a * x + pl.b * y + pl.c; };
        sz::Triangle big{{{-100, -100, z_at(-100, -100)}, {100, -100, z_at(100, -100)}, {0, 100, z_at(0, 100)}}};
        for (const sz::Cutter& c : cutters) {
            double best = -1e30;
            for (int i = 0; i <= kRadii; ++i) {
                double d = c.radius() * i / kRadii;
                for (int j = 0; j < kAngles; ++j) {
                    double t = 2 * kPi * j / kAngles;
                    best = std::max(best, z_at(1 + d * std::cos(t), 2 + d * std::sin(t)) - c.profile(d));
                }
            }
            auto exact = sz::drop_on_triangle(c, big, 1, 2);
            ASSERT_TRUE(exact.has_value());
            EXPECT_GE(*exact, best - 1e-9) << c.kind_name() << " " << pl.a << " " << pl.b;
            EXPECT_LT(*exact - best, 1e-4) << c.kind_name() << " " << pl.a << " " << pl.b;
        }
    }
}

// Each contact kind alone, where the answer is known.
TEST(TriangleDrop, VertexFacetAndEdgeContacts) {
    // A horizontal triangle at z = 2: the facet carries the cutter when the
    // axis stands over it, its edge when the axis stands just outside.
    sz::Triangle flat{{{0, 0, 2}, {10, 0, 2}, {0, 10, 2}}};
    EXPECT_NEAR(*sz::drop_on_triangle(sz::Cutter::ball(1), flat, 2, 2), 2, 1e-12);
    EXPECT_NEAR(*sz::drop_on_triangle(sz::Cutter::ball(1), flat, 2, -0.6), 2 - (1 - std::sqrt(1 - 0.36)), 1e-12);
    EXPECT_NEAR(*sz::drop_on_triangle(sz::Cutter::flat(1), flat, 2, -0.6), 2, 1e-12);
    EXPECT_FALSE(sz::drop_on_triangle(sz::Cutter::flat(1), flat, 2, -1.1).has_value());
    // A slope of 45 degrees (z = x) under a ball of radius 1: the facet
    // contact puts the ball's centre sqrt(2) above the plane's height at the
    // axis, so the tip lies at x + sqrt(2) - 1.
    sz::Triangle slope{{{-10, -10, -10}, {10, -10, 10}, {-10, 10, -10}}};
    EXPECT_NEAR(*sz::drop_on_triangle(sz::Cutter::ball(1), slope, -3, -3), -3 + std::sqrt(2.0) - 1, 1e-12);
    // A flat end on the same slope rests on its rim at x + 1.
    EXPECT_NEAR(*sz::drop_on_triangle(sz::Cutter::flat(1), slope, -3, -3), -2, 1e-12);
    // A bull-nose R = 2, r = 1: the corner ball centred 1 further up the
    // slope, so the tip lies at x + 1 + sqrt(2) - 1.
    EXPECT_NEAR(*sz::drop_on_triangle(sz::Cutter::bull(2, 1), slope, -3, -3), -3 + std::sqrt(2.0), 1e-12);
    // A vertex standing up alone (a needle triangle): the vertex contact.
    sz::Triangle needle{{{0, 0, 5}, {0.001, 0, 0}, {0, 0.001, 0}}};
    EXPECT_NEAR(*sz::drop_on_triangle(sz::Cutter::ball(2), needle, 1, 0), 5 - (2 - std::sqrt(3.0)), 1e-6);
    // A horizontal edge (a vertical triangle) at z = 4 along y = 0, the
    // bull-nose's corner on it: d = 1.5 from the axis, a = 1, r = 1.
    sz::Triangle fin{{{-5, 0, 4}, {5, 0, 4}, {0, 0, 0}}};
    EXPECT_NEAR(*sz::drop_on_triangle(sz::Cutter::bull(2, 1), fin, 0, 1.5), 4 - (1 - std::sqrt(0.75)), 1e-9);
}

TEST(MeshDrop, BucketGridGivesWhatEveryTriangleGives) {
    auto part = sz::make_analytic_part("hemisphere");
    sz::MeshPart mesh(part->tessellate(0.2));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-5, 105);
    const sz::Cutter cutters[] = {sz::Cutter::flat(3), sz::Cutter::ball(5), sz::Cutter::bull(6, 2)};
    for (int k = 0; k < 300; ++k) {
        double x = coord(rng), y = coord(rng);
        for (const sz::Cutter& c : cutters) {
            auto fast = mesh.drop(c, x, y);
            auto slow = mesh.drop_brute_force(c, x, y);
            ASSERT_EQ(fast.has_value(), slow.has_value());
            if (fast) {
                EXPECT_EQ(*fast, *slow) << x << ", " << y << " " << c.kind_name();
            }
        }
    }
}

TEST(DropGrid, ThreadsGiveTheSameGrid) {
    auto part = sz::make_analytic_part("hemisphere");
    sz::MeshPart mesh(part->tessellate(0.5));
    sz::GridSpec g = sz::grid_over(part->box(), 2.0);
    EXPECT_EQ(g.nx, 51);
    EXPECT_EQ(g.ny, 51);
    auto one = sz::drop_grid(mesh, sz::Cutter::ball(4), g, 1);
    auto many = sz::drop_grid(mesh, sz::Cutter::ball(4), g, 4);
    EXPECT_EQ(one, many);
}

}  // namespace
