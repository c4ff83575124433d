// Offsets of regions with islands: nothing of a result lies on the far side of
// an input contour or comes closer to it than the offset allows, and no result
// crosses itself or another result contour, pass after pass down to nothing.
#include "contour/offset.h"
#include "contour/orientation.h"

#include "support_regions.h"
#include "support_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using regions::check_pass;
using regions::Edges;
using regions::Offset;
using regions::offset;
using regions::perimeter;
using regions::read_points;
using shapes::ContourList;
using shapes::Poly;

constexpr double kPi = 3.141592653589793;

// A pocket whose boundary vanishes under the offset leaves nothing, islands
// or not; a lone island still grows.
TEST(OffsetRegion, IslandsGoWithTheBoundaryAroundThem) {
    ContourList pocket;
    pocket.add(shapes::polygon({{0, 0}, {10, 0}, {10, 4}, {0, 4}}));
    pocket.add(shapes::circle(5, 2, 0.5, 24, true));
    Offset o = offset(2.5f, pocket.x, pocket.y);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.x.empty()) << o.x.size() << " points left";

    ContourList island;
    island.add(shapes::circle(5, 2, 0.5, 24, true));
    o = offset(2.5f, island.x, island.y);
    ASSERT_EQ(o.status, 0);
    const std::vector<Poly> grown = shapes::split(o.x, o.y);
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_NEAR(shapes::signed_area(grown[0].x.data(), grown[0].y.data(), grown[0].n()), -kPi * 9, 0.3);

    // A room joined to a hall by a corridor: the room and the corridor
    // vanish, the island in the room with them; the hall stays.
    ContourList rooms;
    rooms.add(shapes::polygon({{0, 0}, {40, 0}, {40, 18}, {50, 18}, {50, 14}, {54, 14}, {54, 26}, {50, 26},
                               {50, 22}, {40, 22}, {40, 40}, {0, 40}}));
    rooms.add(shapes::circle(52, 20, 0.5, 24, true));
    o = offset(2.5f, rooms.x, rooms.y);
    EXPECT_EQ(check_pass(2.5f, rooms.x, rooms.y, o), "");
    const std::vector<Poly> hall = shapes::split(o.x, o.y);
    ASSERT_EQ(hall.size(), 1u);
    // The hall's offset bulges a little into the corridor's mouth.
    const double area = shapes::signed_area(hall[0].x.data(), hall[0].y.data(), hall[0].n());
    EXPECT_GT(area, 35.0 * 35.0 - 0.1);
    EXPECT_LT(area, 35.0 * 35.0 + 3);
}

// A counter-clockwise sliver, narrower than the probes of the orientation
// test, as a pocket level's rebuild may leave one: nothing of it survives any
// offset, with status 0. A clockwise one grows into a disc about it, also
// where one of its edges is too short to be offset and the corner left in its
// place turns right by more than a half turn.
TEST(OffsetRegion, ASliverVanishesAndAClockwiseOneGrows) {
    const std::vector<Poly> slivers{
        shapes::polygon({{14, 54}, {13.9775314, 54}, {14, 53.995224}}),
        shapes::polygon({{0, 0}, {-0.0224686, 0}, {0, -0.004776}}),
    };
    for (const Poly& p : slivers)
        for (float d : {0.01f, 0.1f, 1.0f, 2.0f, 4.0f, 16.1f}) {
            ContourList l;
            l.add(p);
            const Offset o = offset(d, l.x, l.y);
            EXPECT_EQ(o.status, 0) << "d = " << d;
            EXPECT_TRUE(o.x.empty()) << "d = " << d;
        }
    std::vector<Poly> chips{shapes::polygon({{0, 0}, {0.05, 0}, {0, 0.05}}, true)};
    for (const Poly& p : slivers) chips.push_back(shapes::polygon({{p.x[0], p.y[0]}, {p.x[1], p.y[1]}, {p.x[2], p.y[2]}}, true));
    for (const Poly& chip : chips) {
        ContourList l;
        l.add(chip);
        const double area = -shapes::signed_area(chip.x.data(), chip.y.data(), chip.n());
        const double perimeter = regions::perimeter(chip);
        for (float d : {0.5f, 1.0f, 2.0f, 16.1f}) {
            const Offset o = offset(d, l.x, l.y);
            EXPECT_EQ(check_pass(d, l.x, l.y, o), "") << "d = " << d;
            const std::vector<Poly> grown = shapes::split(o.x, o.y);
            ASSERT_EQ(grown.size(), 1u) << "d = " << d;
            // A convex polygon grown by d: its area, d times its perimeter
            // and the disc of radius d; within the chord tolerance along the
            // result.
            EXPECT_NEAR(shapes::signed_area(grown[0].x.data(), grown[0].y.data(), grown[0].n()),
                        -(area + perimeter * d + kPi * d * d), 0.02 * 2 * kPi * d)
                << "d = " << d;
        }
    }
}

// Random star-shaped pockets with islands of every size, some close to the
// boundary or to each other, offset by distances that make the boundary's
// necks close over them.
TEST(OffsetRegion, RandomPocketsWithIslandsKeepToTheirRegion) {
    std::mt19937 rng(2027);
    std::uniform_real_distribution<double> u(0, 1);
    auto star = [&](double cx, double cy, double r0, int nv, bool clockwise) {
        return shapes::random_star(rng, cx, cy, r0, nv, clockwise);
    };
    int islands_total = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const Poly boundary = star(0, 0, 40, 12 + int(u(rng) * 60), false);
        ContourList l;
        l.add(boundary);
        std::vector<Poly> kept{boundary};
        const int wanted = 1 + int(u(rng) * 5);
        for (int tries = 0; tries < 40 && int(kept.size()) <= wanted; ++tries) {
            const Poly island = star((u(rng) - 0.5) * 50, (u(rng) - 0.5) * 50, 0.5 + u(rng) * 10,
                                     5 + int(u(rng) * 30), true);
            // The island lies inside the boundary and apart from the others.
            bool fits = true;
            for (int i = 0; i < island.n() && fits; ++i) {
                int inside = 0;
                ch_inside(0, {island.x[i], island.y[i]}, inside, boundary.n(), boundary.x.data(), boundary.y.data());
                fits = inside == 1;
                for (std::size_t k = 1; k < kept.size() && fits; ++k) {
                    ch_inside(0, {island.x[i], island.y[i]}, inside, kept[k].n(), kept[k].x.data(), kept[k].y.data());
                    fits = inside == 0;
                }
            }
            std::vector<Poly> with = kept;
            with.push_back(island);
            if (!fits || Edges(with).crossings() > 0) continue;
            kept.push_back(island);
            l.add(island);
            ++islands_total;
        }
        const float d = float(0.5 + u(rng) * 8);
        const Offset o = offset(d, l.x, l.y);
        ASSERT_EQ(check_pass(d, l.x, l.y, o), "") << "trial " << trial << ", d = " << d;
    }
    EXPECT_GT(islands_total, 150);
}


// The result contours of o match the areas given (in some order), each
// within the chord tolerance along its length.
void expect_areas(const std::string& what, const Offset& o, const std::vector<double>& areas) {
    const std::vector<Poly> out = shapes::split(o.x, o.y);
    ASSERT_EQ(out.size(), areas.size()) << what;
    std::vector<char> matched(areas.size(), 0);
    for (const Poly& p : out) {
        const double area = shapes::signed_area(p.x.data(), p.y.data(), p.n());
        const double tol = 0.01 * perimeter(p);
        bool found = false;
        for (std::size_t k = 0; k < areas.size() && !found; ++k)
            if (!matched[k] && std::fabs(area - areas[k]) < tol) {
                matched[k] = 1;
                found = true;
            }
        EXPECT_TRUE(found) << what << ": a contour of area " << area;
    }
}

// Offsets whose pieces fold over a few short edges and cross themselves
// there: such a fold winds round a sliver and is not a loop of its own. A
// lone island as the pocket stage regrows it (once empty at d = 13.5), and a
// wavy pocket of 8,400 points with four islands (once a failed union). The
// areas of the true offset regions were computed independently with a polygon
// offsetter at 0.0005 mm.
TEST(OffsetRegion, SmallFoldsOfAPieceAreNotLoopsOfTheirOwn) {
    struct Case {
        const char* file;
        float d;
        std::vector<double> areas;
    };
    const std::vector<Case> cases{
        {"lone_island_regrown.txt", 13.5f, {-17312.334}},
        {"wavy_pocket_four_islands.txt", 3, {29245.187, -811.0, -811.0, -811.0, -811.0}},
    };
    for (const Case& c : cases) {
        std::vector<float> y;
        const std::vector<float> x = read_points(c.file, y);
        ASSERT_GT(x.size(), 100u) << c.file;
        const Offset o = offset(c.d, x, y);
        EXPECT_EQ(check_pass(c.d, x, y, o), "") << c.file;
        expect_areas(c.file, o, c.areas);
    }
    // The same island grows at every distance.
    std::vector<float> y;
    const std::vector<float> x = read_points("lone_island_regrown.txt", y);
    for (float d : {0.5f, 3.0f, 12.0f, 13.0f, 13.5f, 14.0f, 16.0f, 20.0f}) {
        const Offset o = offset(d, x, y);
        EXPECT_EQ(check_pass(d, x, y, o), "") << "d = " << d;
        EXPECT_EQ(shapes::split(o.x, o.y).size(), 1u) << "d = " << d;
    }
}

// A pocket whose wall turns by a few degrees just before a sharp corner: at
// d = 10 the offset of the far wall crosses the chord of that small corner's
// arc (an arc shorter than one arc step). The crossing is the cusp of the
// result; were it dropped, one edge would join the points on either side of
// it and leave a triangle of the region uncut, its midpoint about 0.1 beyond
// d. Every edge keeps to d within the arcs' chord tolerance.
TEST(OffsetRegion, TheCuspOnAShortCornersChordIsKept) {
    ContourList pocket;
    pocket.add(shapes::polygon({{-23.1, -1.4},
                                {-42.8, 4.8},
                                {-40, -25.3},
                                {-23.3, -17.3},
                                {-22.48, -15.45},
                                {-21.8, -14.06},
                                {-21.05, -12.7},
                                {-19.3, -10.1}}));
    const Offset o = offset(10, pocket.x, pocket.y);
    EXPECT_EQ(check_pass(10, pocket.x, pocket.y, o, 0.02), "");
    EXPECT_EQ(shapes::split(o.x, o.y).size(), 1u);
}

// Regions left after about twenty passes of a pocket with four islands, at
// the pass where the offsets of two islands meet. The areas of the true
// offset regions (inside the contour, at least 1 from it) were computed
// independently with a polygon offsetter at 0.01 mm; each result contour
// matches one within the chord tolerance along its length.
TEST(OffsetRegion, WhereTheOffsetsOfTwoIslandsMeet) {
    struct Case {
        const char* file;
        std::vector<double> areas;
    };
    const std::vector<Case> cases{
        // The loops once joined by two crossing slits across the middle.
        {"islands_meet_slits.txt", {514.197, 481.675, 922.616, 529.159, 491.598}},
        // The channel between two islands closes: two loops, once one loop
        // bridged across itself.
        {"channel_closes_bridge.txt", {3017.053, 634.322}},
    };
    for (const Case& c : cases) {
        std::vector<float> y;
        const std::vector<float> x = read_points(c.file, y);
        ASSERT_GT(x.size(), 100u) << c.file;
        const Offset o = offset(1, x, y);
        EXPECT_EQ(check_pass(1, x, y, o), "") << c.file;
        expect_areas(c.file, o, c.areas);
    }
}

// Wavy pockets with four islands offset pass after pass to nothing: every
// pass keeps to its region and never crosses itself. The sizes and distances
// are those at which the loops of two islands' offsets once met wrongly.
TEST(OffsetRegion, PocketsWithIslandsOffsetToNothing) {
    struct Family {
        int points;
        double radius;
        float d;
    };
    const std::vector<Family> family{{500, 70, 3}, {1000, 70, 3}, {1750, 70, 3}, {750, 75, 1},
                                     {1250, 80, 1}, {600, 60, 1}, {900, 65, 1}};
    for (const Family& f : family) {
        ContourList l;
        l.add(shapes::wavy_boundary(f.points, f.radius));
        const int island = std::max(f.points / 10, 40);
        for (int i = 0; i < 4; ++i) {
            const double a = kPi / 2 * i + 0.4;
            l.add(shapes::circle(0.45 * f.radius * std::cos(a), 0.45 * f.radius * std::sin(a), 0.12 * f.radius, island,
                                 true));
        }
        std::vector<float> x = l.x, y = l.y;
        int pass = 1;
        for (; pass < 200 && !x.empty(); ++pass) {
            const Offset o = offset(f.d, x, y);
            ASSERT_EQ(check_pass(f.d, x, y, o), "")
                << f.points << " points, radius " << f.radius << ", d = " << f.d << ", pass " << pass;
            x = o.x;
            y = o.y;
        }
        EXPECT_TRUE(x.empty()) << f.points << " points: still " << x.size() << " after " << pass << " passes";
    }
}

} // namespace
