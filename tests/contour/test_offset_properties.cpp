// Geometric properties of ch_offset_contours over a table of shapes: whatever
// the branches taken inside, an offset by d lies at distance d from its input
// (within the arc tolerance), never comes closer, does not cross itself and
// keeps the orientation of what it offsets.
#include "contour/offset.h"

#include "support_regions.h"
#include "support_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using shapes::ContourList;
using shapes::Poly;

constexpr double kPi = 3.141592653589793;
constexpr double kNoArea = std::numeric_limits<double>::quiet_NaN();
// Arc recognition fits circles within 0.01 mm of the offset points and
// expands them again with chords of 0.01 mm sagitta: vertices may sit 0.01 mm
// off the exact offset, and an edge may come that much closer again.
constexpr double kArcTol = 0.011;
constexpr double kEdgeTol = 2 * kArcTol;
// A crossing of raw offset segments next to a corner arc is kept unless it
// lies closer than D - 2 x 0.006 mm to the contour: a result vertex may sit
// that much inside the exact offset, never more.
constexpr double kCandidateTol = 0.0125;

using regions::point_seg;
using regions::properly_cross;
using regions::Seg;

double seg_seg(const Seg& p, const Seg& q) {
    if (properly_cross(p, q)) return 0;
    return std::min(std::min(point_seg(p.ax, p.ay, q), point_seg(p.bx, p.by, q)),
                    std::min(point_seg(q.ax, q.ay, p), point_seg(q.bx, q.by, p)));
}

std::vector<Seg> segments(const std::vector<Poly>& polys) {
    std::vector<Seg> out;
    for (const Poly& p : polys)
        for (int i = 0; i + 1 < p.n(); ++i) out.push_back({p.x[i], p.y[i], p.x[i + 1], p.y[i + 1]});
    return out;
}

struct Shape {
    std::string name;
    ContourList input;
    float d;
    int contours;     // expected count, -1 for any
    double area;      // expected total signed area, NaN for none
    double area_tol;
    int orientation;  // +1 every result contour ccw, -1 every one cw, 0 mixed
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

ContourList list_of(std::initializer_list<Poly> polys) {
    ContourList l;
    for (const Poly& p : polys) l.add(p);
    return l;
}

// Regular n-gon of circumradius r offset inwards by d: apothem a - d.
double inward_ngon_area(double r, int n, double d) {
    const double a = r * std::cos(kPi / n) - d;
    return n * a * a * std::tan(kPi / n);
}

// Convex polygon grown by d: A + P d + pi d^2 (negative: clockwise).
double outward_ngon_area(double r, int n, double d) {
    const double side = 2 * r * std::sin(kPi / n);
    const double area = 0.5 * n * r * r * std::sin(2 * kPi / n);
    return -(area + n * side * d + kPi * d * d);
}

std::vector<Shape> table() {
    std::vector<Shape> t;
    t.push_back({"square ccw", list_of({shapes::square(0, 0, 10)}), 1, 1, 64, 1e-3, 1});
    t.push_back({"square cw", list_of({shapes::square(0, 0, 10, true)}), 1, 1, -(140 + kPi), 0.05, -1});
    t.push_back({"circle ccw", list_of({shapes::circle(3, -2, 10, 200)}), 2, 1, inward_ngon_area(10, 200, 2), 0.4, 1});
    t.push_back({"circle cw", list_of({shapes::circle(3, -2, 10, 200, true)}), 2, 1, outward_ngon_area(10, 200, 2), 0.5, -1});
    t.push_back({"dense circle", list_of({shapes::circle(0, 0, 40, 2000)}), 5, 1, inward_ngon_area(40, 2000, 5), 1.5, 1});
    t.push_back({"thin neck splits", list_of({shapes::polygon({{0, 0}, {10, 0}, {10, 4.5}, {14, 4.5}, {14, 0}, {24, 0},
                                                               {24, 10}, {14, 10}, {14, 5.5}, {10, 5.5}, {10, 10}, {0, 10}})}),
                 1, 2, kNoArea, 0, 1});
    {
        // A row of chambers joined by necks narrower than 2 d: one loop per
        // chamber, an 8 x 8 square but for a small bulge into each neck.
        const int chambers = 6;
        std::vector<std::pair<double, double>> row;
        for (int i = 0; i < chambers; ++i) {
            const double x0 = 14.0 * i;
            row.push_back({x0, 0});
            row.push_back({x0 + 10, 0});
            if (i + 1 < chambers) {
                row.push_back({x0 + 10, 4.5});
                row.push_back({x0 + 14, 4.5});
            }
        }
        for (int i = chambers - 1; i >= 0; --i) {
            const double x0 = 14.0 * i;
            row.push_back({x0 + 10, 10});
            row.push_back({x0, 10});
            if (i > 0) {
                row.push_back({x0, 5.5});
                row.push_back({x0 - 4, 5.5});
            }
        }
        // Chambers joined at pinches 1.91 wide: the loops of two chambers
        // come within 0.6 of each other across a pinch, and the move across
        // passes 0.955 from both pinch vertices. The chaining allows such a
        // move of less than d to come 0.03 closer than d, and no more: were
        // that allowance doubled again for each such move of the chaining or
        // of one loop, the move across would become clear and the chambers
        // would be joined through the pinch, or the offset would fail.
        {
            std::vector<std::pair<double, double>> pinch{{0, 0}};
            for (int k = 1; k < chambers; ++k) {
                pinch.push_back({10.0 * k - 3, 0});
                pinch.push_back({10.0 * k, 4.045});
                pinch.push_back({10.0 * k + 3, 0});
            }
            pinch.push_back({10.0 * chambers, 0});
            pinch.push_back({10.0 * chambers, 10});
            for (int k = chambers - 1; k >= 1; --k) {
                pinch.push_back({10.0 * k + 3, 10});
                pinch.push_back({10.0 * k, 5.955});
                pinch.push_back({10.0 * k - 3, 10});
            }
            pinch.push_back({0, 10});
            t.push_back({"chambers split at their pinches", list_of({shapes::polygon(pinch)}), 1, chambers, kNoArea, 0, 1});
        }
        t.push_back({"chambers split at their necks", list_of({shapes::polygon(row)}), 1, chambers, chambers * 64.0,
                     0.6, 1});
    }
    {
        std::vector<std::pair<double, double>> zig{{0, 0}, {20, 0}, {20, 10}};
        for (int i = 0; i < 5; ++i) {
            zig.push_back({18 - 4 * i, 14});
            zig.push_back({16 - 4 * i, 10});
        }
        zig.back() = {0, 10};
        t.push_back({"zig-zag", list_of({shapes::polygon(zig)}), 0.5, 1, kNoArea, 0, 1});
    }
    t.push_back({"island near the boundary", list_of({shapes::square(0, 0, 50), shapes::square(3, 20, 8, true)}), 2, 1,
                 kNoArea, 0, 1});
    t.push_back({"region: boundary shrinks, island grows",
                 list_of({shapes::square(0, 0, 50), shapes::square(20, 20, 10, true)}), 2, 2,
                 46.0 * 46.0 - (14.0 * 14.0 - (4 - kPi) * 4), 0.1, 0});
    t.push_back({"two close islands unite",
                 list_of({shapes::square(0, 0, 60), shapes::square(10, 10, 10, true), shapes::square(21, 10, 10, true)}),
                 1, 2, kNoArea, 0, 0});
    t.push_back({"tiny segments", list_of({shapes::polygon({{0, 0}, {9.998, 0}, {10, 0.002}, {10, 9.998}, {9.998, 10},
                                                             {0.002, 10}, {0, 9.998}})}),
                 1, 1, 64, 0.02, 1});
    {
        Poly fine = shapes::subdivide(shapes::square(0, 0, 10), 0.5);
        for (int i = 1; i + 1 < fine.n(); ++i) {
            const float j = (i % 2 ? 1e-4f : -1e-4f);
            if (fine.y[i] == 0 || fine.y[i] == 10) fine.y[i] += j;
            else fine.x[i] += j;
        }
        t.push_back({"nearly collinear runs", list_of({fine}), 1, 1, 64, 0.05, 1});
    }
    t.push_back({"back-step and spike",
                 list_of({shapes::polygon({{0, 0}, {5, 5}, {4.98, 4.98}, {10, 10}, {0, 20}, {-5, 15}, {-5.01, 15.01},
                                           {-5, 15.0001}, {-10, 10}})}),
                 1, 1, kNoArea, 0, 1});
    t.push_back({"vanishes", list_of({shapes::square(0, 0, 1)}), 0.6f, 0, 0, 0, 1});
    t.push_back({"big distance", list_of({shapes::square(0, 0, 100)}), 12, 1, 76 * 76, 0.01, 1});
    // Arc recognition may set its circle up to its tolerance (0.01) off the
    // exact one: the area within that tolerance times the perimeter.
    t.push_back({"big distance, island", list_of({shapes::circle(0, 0, 30, 300, true)}), 15, 1,
                 outward_ngon_area(30, 300, 15), 0.01 * 2 * kPi * 45, -1});
    t.push_back({"wavy pocket", list_of({shapes::wavy_boundary(600, 30)}), 3, 1, kNoArea, 0, 1});
    return t;
}

class OffsetProperties : public ::testing::TestWithParam<Shape> {};

TEST_P(OffsetProperties, HoldOnTheResult) {
    const Shape& s = GetParam();
    int m = -1, status = -1;
    std::vector<float> x, y;
    ch_offset_contours(s.d, s.input.n(), s.input.x.data(), s.input.y.data(), m, x, y, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(m, int(x.size()));
    if (m > 0) { EXPECT_FLOAT_EQ(x.back(), 99999); }

    const std::vector<Poly> out = shapes::split(x, y);
    if (s.contours >= 0) { EXPECT_EQ(int(out.size()), s.contours); }
    const std::vector<Seg> in = segments(shapes::split(s.input.x, s.input.y));
    const std::vector<Seg> edges = segments(out);

    double total = 0;
    for (const Poly& p : out) {
        ASSERT_GE(p.n(), 4);
        EXPECT_NEAR(p.x.front(), p.x.back(), 1e-3);
        EXPECT_NEAR(p.y.front(), p.y.back(), 1e-3);
        const double area = shapes::signed_area(p.x.data(), p.y.data(), p.n());
        total += area;
        if (s.orientation != 0) { EXPECT_GT(area * s.orientation, 0); }
        // Every vertex lies at distance d from the input.
        for (int i = 0; i < p.n(); ++i) {
            double dist = 1e30;
            for (const Seg& g : in) dist = std::min(dist, point_seg(p.x[i], p.y[i], g));
            EXPECT_NEAR(dist, s.d, kArcTol) << "vertex " << i << " (" << p.x[i] << ", " << p.y[i] << ")";
        }
    }
    if (!std::isnan(s.area)) { EXPECT_NEAR(total, s.area, s.area_tol); }

    // No edge comes closer than d - tol; no two edges cross.
    for (std::size_t i = 0; i < edges.size(); ++i) {
        double dist = 1e30;
        for (const Seg& g : in) dist = std::min(dist, seg_seg(edges[i], g));
        EXPECT_GT(dist, s.d - kEdgeTol) << "edge " << i;
        for (std::size_t j = i + 1; j < edges.size(); ++j)
            EXPECT_FALSE(properly_cross(edges[i], edges[j])) << "edges " << i << " and " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OffsetProperties, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             std::string name;
                             for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Random pocket: a star-shaped boundary with up to three star-shaped islands,
// and an offset distance; each call draws the next one from rng.
struct RandomPocket {
    ContourList list;
    float d;
};

RandomPocket random_pocket(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    auto star = [&](double cx, double cy, double r0, int nv, bool clockwise) {
        return shapes::random_star(rng, cx, cy, r0, nv, clockwise);
    };
    RandomPocket p;
    p.list.add(star(0, 0, 60, 20 + int(u(rng) * 200), false));
    const int islands = int(u(rng) * 4);
    for (int k = 0; k < islands; ++k)
        p.list.add(star((u(rng) - 0.5) * 40, (u(rng) - 0.5) * 40, 3 + u(rng) * 8, 6 + int(u(rng) * 40), true));
    p.d = float(0.2 + u(rng) * 6);
    return p;
}

// Random star-shaped pockets with a few star-shaped islands: each offset lies
// at distance d from its input and has no twisted loops. Where fitted arcs of
// two contours meet, their crossing is a vertex of the result, on chords that
// may cut 0.01 mm into the circles: vertices get the edges' tolerance.
TEST(OffsetRandomPockets, StayAtDistanceAndDoNotCrossThemselves) {
    std::mt19937 rng(9);
    for (int trial = 0; trial < 200; ++trial) {
        const RandomPocket pocket = random_pocket(rng);
        const ContourList& l = pocket.list;
        const float d = pocket.d;
        int m = 0, status = -1;
        std::vector<float> x, y;
        ch_offset_contours(d, l.n(), l.x.data(), l.y.data(), m, x, y, status);
        ASSERT_EQ(status, 0) << trial;
        const std::vector<Seg> in = segments(shapes::split(l.x, l.y));
        const std::vector<Seg> edges = segments(shapes::split(x, y));
        for (const Seg& e : edges) {
            double dist = 1e30;
            for (const Seg& g : in) dist = std::min(dist, point_seg(e.ax, e.ay, g));
            ASSERT_NEAR(dist, d, kEdgeTol) << "trial " << trial << " at (" << e.ax << ", " << e.ay << ")";
        }
        for (std::size_t i = 0; i < edges.size(); ++i)
            for (std::size_t j = i + 1; j < edges.size(); ++j)
                ASSERT_FALSE(properly_cross(edges[i], edges[j])) << "trial " << trial << ": edges " << i << ", " << j;
    }
}

// The random pockets (seed, trial): their results stay apart, and no vertex
// comes closer to the input than a kept crossing of the raw offset.
void expect_apart_and_clear(std::initializer_list<std::pair<unsigned, int>> cases) {
    for (const auto& c : cases) {
        std::mt19937 rng(c.first);
        RandomPocket pocket = random_pocket(rng);
        for (int trial = 0; trial < c.second; ++trial) pocket = random_pocket(rng);
        const ContourList& l = pocket.list;
        const float d = pocket.d;
        int m = 0, status = -1;
        std::vector<float> x, y;
        ch_offset_contours(d, l.n(), l.x.data(), l.y.data(), m, x, y, status);
        ASSERT_EQ(status, 0) << "seed " << c.first;
        const std::vector<Poly> out = shapes::split(x, y);
        ASSERT_FALSE(out.empty()) << "seed " << c.first;
        const std::vector<Seg> in = segments(shapes::split(l.x, l.y));
        for (const Poly& p : out) {
            EXPECT_NEAR(p.x.front(), p.x.back(), 1e-3);
            EXPECT_NEAR(p.y.front(), p.y.back(), 1e-3);
            for (int i = 0; i < p.n(); ++i) {
                double dist = 1e30;
                for (const Seg& g : in) dist = std::min(dist, point_seg(p.x[i], p.y[i], g));
                EXPECT_GE(dist, d - kCandidateTol) << "seed " << c.first << " at (" << p.x[i] << ", " << p.y[i] << ")";
                EXPECT_NEAR(dist, d, kEdgeTol) << "seed " << c.first << " at (" << p.x[i] << ", " << p.y[i] << ")";
            }
        }
        const std::vector<Seg> edges = segments(out);
        for (std::size_t i = 0; i < edges.size(); ++i)
            for (std::size_t j = i + 1; j < edges.size(); ++j)
                EXPECT_FALSE(properly_cross(edges[i], edges[j])) << "seed " << c.first << ": edges " << i << ", " << j;
    }
}

// Random pockets whose results used to cross themselves: where two result
// contours nearly touch, or a contour folds back over a few short edges, the
// arcs fitted to them overlapped the other contour or the fold; elsewhere the
// last point of a contour stopped just short of its first, so that the last
// edge crossed the first one.
TEST(OffsetRandomPockets, NearlyTouchingContoursStayApartAfterArcFitting) {
    expect_apart_and_clear({{20, 84}, {25, 44}, {32, 88}, {59, 63}, {96, 152}, {131, 100}, {138, 16}});
}

// Random pockets whose results used to fold over a few edges longer than a
// small loop: where the offsets of the two sides of a channel a little wider
// than 2 d meet, they cross twice, and the stretch between (a sliver of the
// channel, or a point dropped as a spike) left the result crossing itself.
// The fold goes for its crossing, which keeps clear of the input.
TEST(OffsetRandomPockets, LongFoldsWhereChannelOffsetsMeetGo) {
    expect_apart_and_clear({{47, 173}, {48, 91}, {48, 130}, {53, 94}, {59, 47}, {65, 108}, {131, 82}, {196, 94}});
}

// The outer boundary shrinks while its island grows.
TEST(OffsetRegion, BoundaryShrinksIslandGrows) {
    ContourList l = list_of({shapes::circle(0, 0, 40, 400), shapes::circle(5, 5, 8, 100, true)});
    int m = 0, status = -1;
    std::vector<float> x, y;
    ch_offset_contours(3, l.n(), l.x.data(), l.y.data(), m, x, y, status);
    ASSERT_EQ(status, 0);
    const std::vector<Poly> out = shapes::split(x, y);
    ASSERT_EQ(out.size(), 2u);
    const std::vector<Poly> in = shapes::split(l.x, l.y);
    const double outer_in = shapes::signed_area(in[0].x.data(), in[0].y.data(), in[0].n());
    const double island_in = shapes::signed_area(in[1].x.data(), in[1].y.data(), in[1].n());
    double outer_out = 0, island_out = 0;
    for (const Poly& p : out) {
        const double a = shapes::signed_area(p.x.data(), p.y.data(), p.n());
        (a > 0 ? outer_out : island_out) = a;
    }
    EXPECT_GT(outer_out, 0);
    EXPECT_LT(outer_out, outer_in);
    EXPECT_LT(island_out, 0);
    EXPECT_LT(island_out, island_in);  // more negative: larger
}

} // namespace
