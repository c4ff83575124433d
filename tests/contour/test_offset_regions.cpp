// Offsets of regions with islands: nothing of a result lies on the far side of
// an input contour or comes closer to it than the offset allows, and no result
// crosses itself or another result contour, pass after pass down to nothing.
#include "contour/offset.h"
#include "contour/orientation.h"
#include "contour/segment_buckets.h"

#include "support_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using shapes::ContourList;
using shapes::Poly;

constexpr double kPi = 3.141592653589793;
// A result vertex may sit this much (mm) inside the exact offset: kept
// crossings of the raw offset (2 x 0.006), chords of fitted arcs (0.01) and
// the crossings where folds and bridges are cut.
constexpr double kVertexTol = 0.02;
// An edge's midpoint lies at most this much (mm) beyond d from the input: an
// edge that cuts across the region's inside lies much farther.
constexpr double kMidpointTol = 0.1;

// Every segment of a set of polygons, with a bucket index for the distance
// and crossing queries.
class Edges {
public:
    explicit Edges(const std::vector<Poly>& polys) {
        SegmentBox all{1e30f, -1e30f, 1e30f, -1e30f};
        for (std::size_t k = 0; k < polys.size(); ++k) {
            const Poly& p = polys[k];
            for (int i = 0; i + 1 < p.n(); ++i) {
                segs_.push_back({p.x[i], p.y[i], p.x[i + 1], p.y[i + 1]});
                const Seg& s = segs_.back();
                boxes_.push_back({float(std::min(s.ax, s.bx)), float(std::max(s.ax, s.bx)),
                                  float(std::min(s.ay, s.by)), float(std::max(s.ay, s.by))});
                const SegmentBox& b = boxes_.back();
                all = {std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
            }
        }
        buckets_.reset(all, segs_.size(), segs_.size());
        for (std::size_t i = 0; i < boxes_.size(); ++i) buckets_.insert(int(i), boxes_[i]);
    }

    // Distance from (px, py) to the nearest segment, looked for within reach
    // (reach when none is nearer).
    double distance(double px, double py, double reach) {
        double best = reach;
        buckets_.query({float(px - reach), float(px + reach), float(py - reach), float(py + reach)}, found_);
        for (int id : found_) best = std::min(best, point_seg(px, py, segs_[std::size_t(id)]));
        return best;
    }

    // Pairs of segments that cross properly.
    int crossings() {
        int count = 0;
        for (std::size_t i = 0; i < segs_.size(); ++i) {
            buckets_.query(boxes_[i], found_);
            for (int j : found_)
                if (std::size_t(j) > i && properly_cross(segs_[i], segs_[std::size_t(j)])) ++count;
        }
        return count;
    }

    std::size_t size() const { return segs_.size(); }
    double mid_x(std::size_t i) const { return (segs_[i].ax + segs_[i].bx) / 2; }
    double mid_y(std::size_t i) const { return (segs_[i].ay + segs_[i].by) / 2; }
    double start_x(std::size_t i) const { return segs_[i].ax; }
    double start_y(std::size_t i) const { return segs_[i].ay; }

private:
    struct Seg {
        double ax, ay, bx, by;
    };
    std::vector<Seg> segs_;
    std::vector<SegmentBox> boxes_;
    SegmentBuckets buckets_;
    std::vector<int> found_;

    static double point_seg(double px, double py, const Seg& s) {
        const double dx = s.bx - s.ax, dy = s.by - s.ay, l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((px - s.ax) * dx + (py - s.ay) * dy) / l2 : 0;
        t = std::min(std::max(t, 0.0), 1.0);
        return std::hypot(px - s.ax - t * dx, py - s.ay - t * dy);
    }
    static double orient(double ax, double ay, double bx, double by, double cx, double cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    }
    static bool properly_cross(const Seg& p, const Seg& q) {
        const double d1 = orient(p.ax, p.ay, p.bx, p.by, q.ax, q.ay);
        const double d2 = orient(p.ax, p.ay, p.bx, p.by, q.bx, q.by);
        const double d3 = orient(q.ax, q.ay, q.bx, q.by, p.ax, p.ay);
        const double d4 = orient(q.ax, q.ay, q.bx, q.by, p.bx, p.by);
        return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
    }
};

struct Offset {
    int status = -1;
    std::vector<float> x, y;
};

Offset offset(float d, const std::vector<float>& x, const std::vector<float>& y) {
    Offset o;
    int m = 0;
    ch_offset_contours(d, int(x.size()), x.data(), y.data(), m, o.x, o.y, o.status);
    o.x.resize(std::size_t(m));
    o.y.resize(std::size_t(m));
    return o;
}

// Whether (px, py) lies inside the region of the contours: inside the
// counter-clockwise boundaries that enclose it one more time than inside the
// clockwise islands.
// With islands alone (no counter-clockwise contour) the region is what lies
// outside them.
// The test is the test's own, so that a fault of the kernel's inside test
// does not hide one of the offset.
bool in_region(const std::vector<Poly>& contours, float px, float py) {
    int depth = 1;
    for (const Poly& c : contours)
        if (shapes::signed_area(c.x.data(), c.y.data(), c.n()) > 0) depth = 0;
    for (const Poly& c : contours) depth += shapes::winding(c, px, py);
    return depth >= 1;
}

// The checks of one pass: result contours closed, not crossing themselves or
// each other, every vertex inside the input region and at least d - tol from
// every input contour, every edge running along the offset (its midpoint not
// far beyond d). Returns a description of the first fault, empty when none.
std::string check_pass(float d, const std::vector<float>& ix, const std::vector<float>& iy, const Offset& o) {
    if (o.status != 0) return "status " + std::to_string(o.status);
    const std::vector<Poly> in = shapes::split(ix, iy), out = shapes::split(o.x, o.y);
    Edges input(in), result(out);
    for (const Poly& p : out) {
        if (p.n() < 4) {
            std::string pts;
            for (int i = 0; i < p.n(); ++i) pts += " (" + std::to_string(p.x[i]) + ", " + std::to_string(p.y[i]) + ")";
            return "a contour of " + std::to_string(p.n()) + " points:" + pts;
        }
        if (std::fabs(p.x.front() - p.x.back()) > 1e-3 || std::fabs(p.y.front() - p.y.back()) > 1e-3)
            return "an open contour";
    }
    if (const int c = result.crossings()) return std::to_string(c) + " crossings";
    for (std::size_t i = 0; i < result.size(); ++i) {
        const double vx = result.start_x(i), vy = result.start_y(i);
        const double dv = input.distance(vx, vy, 2 * d);
        if (dv < d - kVertexTol)
            return "vertex (" + std::to_string(vx) + ", " + std::to_string(vy) + ") at " + std::to_string(dv);
        if (!in_region(in, float(vx), float(vy)))
            return "vertex (" + std::to_string(vx) + ", " + std::to_string(vy) + ") outside the region";
        const double dm = input.distance(result.mid_x(i), result.mid_y(i), 2 * d);
        if (dm > d + kMidpointTol)
            return "edge through (" + std::to_string(result.mid_x(i)) + ", " + std::to_string(result.mid_y(i)) +
                   ") at " + std::to_string(dm);
    }
    return "";
}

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

// The contours of a data file: one point a line ("x y"), a blank line (or
// the end of the file) after each contour; as a list with separators.
std::vector<float> read_points(const std::string& name, std::vector<float>& y) {
    const std::string file = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/data/" + name;
    std::ifstream in(file);
    std::vector<float> x;
    bool open = false;
    auto end_contour = [&]() {
        if (!open) return;
        x.push_back(99999);
        y.push_back(99999);
        open = false;
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        float a = 0, b = 0;
        if (fields >> a >> b) {
            x.push_back(a);
            y.push_back(b);
            open = true;
        } else {
            end_contour();
        }
    }
    end_contour();
    return x;
}

double perimeter(const Poly& p) {
    double len = 0;
    for (int i = 0; i + 1 < p.n(); ++i) len += std::hypot(p.x[i + 1] - p.x[i], p.y[i + 1] - p.y[i]);
    return len;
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
