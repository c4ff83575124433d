// The grid's queries answer through its index exactly as through the plain
// scans of the cells' lists and of the points sorted by x: the same hits,
// the same distance of the point scan and the same cached foot, query after
// query, on contours of every density and at the distances of the offset.
#include "contour/offset.h"
#include "contour/scan_index.h"

#include "support_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using shapes::Poly;

constexpr double kPi = 3.141592653589793;

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(Point2 a, Point2 b) { return same_bits(a.x, b.x) && same_bits(a.y, b.y); }

// What the queries found: hits, misses, and point scans that found a
// distance.
struct Tally {
    int hits = 0, misses = 0, scanned = 0;
    // Both answers are common, so that both kinds were compared.
    void expect_both(int queries) const {
        EXPECT_GT(hits, queries / 10);
        EXPECT_GT(misses, queries / 10);
        EXPECT_GT(scanned, queries / 10);
    }
};

// One contour with two grids, one queried through the index and one through
// the plain scans.
class TwinGrids {
public:
    TwinGrids(const Poly& p, float d, Tally& tally) : tally_(tally), p_(p) {
        ch_build_grid(p_.n(), p_.x.data(), p_.y.data(), d, indexed_);
        ch_build_grid(p_.n(), p_.x.data(), p_.y.data(), d, plain_);
    }
    ~TwinGrids() { ch_set_scan_index(true); }

    void reset_cache() {
        indexed_.reset_cache();
        plain_.reset_cache();
    }

    void near(float tol, Point2 q, float r, int cell, const std::string& what) {
        int a = -1, b = -1;
        ch_set_scan_index(true);
        ch_near_contour(tol, p_.n(), p_.x.data(), p_.y.data(), q, r, indexed_, cell, a);
        ch_set_scan_index(false);
        ch_near_contour(tol, p_.n(), p_.x.data(), p_.y.data(), q, r, plain_, cell, b);
        ch_set_scan_index(true);
        ASSERT_EQ(a, b) << what;
        ASSERT_TRUE(same_bits(indexed_.cached_foot, plain_.cached_foot)) << what;
        ++(a ? tally_.hits : tally_.misses);
    }

    void clear(int mode, float a, float step, float tol, Point2 e, Point2 f, const std::string& what) {
        int ha = -1, hb = -1;
        float da = 0, db = 0;
        ch_set_scan_index(true);
        ch_segment_clear(indexed_, p_.n(), p_.x.data(), p_.y.data(), mode, a, step, tol, e, f, ha, da);
        ch_set_scan_index(false);
        ch_segment_clear(plain_, p_.n(), p_.x.data(), p_.y.data(), mode, a, step, tol, e, f, hb, db);
        ch_set_scan_index(true);
        ASSERT_EQ(ha, hb) << what;
        ASSERT_TRUE(same_bits(da, db)) << what << ": h " << da << " against " << db;
        ASSERT_TRUE(same_bits(indexed_.cached_foot, plain_.cached_foot)) << what;
        ++(ha ? tally_.hits : tally_.misses);
        if (da < 1e7f) ++tally_.scanned;
    }

    const OffsetGrid& grid() const { return indexed_; }

private:
    Tally& tally_;
    Poly p_;
    OffsetGrid indexed_, plain_;
};

// A point about `dist` from the contour: beside a random segment, on its
// left or right, or near one of its ends.
Point2 beside(const Poly& p, std::mt19937& rng, double dist) {
    std::uniform_int_distribution<int> seg(0, p.n() - 2);
    std::uniform_real_distribution<double> u(0, 1);
    const int s = seg(rng);
    const double ax = p.x[std::size_t(s)], ay = p.y[std::size_t(s)];
    const double dx = p.x[std::size_t(s) + 1] - ax, dy = p.y[std::size_t(s) + 1] - ay;
    const double len = std::hypot(dx, dy);
    const double t = u(rng) * 1.2 - 0.1, side = u(rng) < 0.5 ? 1 : -1;
    if (len == 0) return {float(ax + dist), float(ay)};
    return {float(ax + t * dx - side * dy / len * dist), float(ay + t * dy + side * dx / len * dist)};
}

// Queries as the offset makes them, at distance d: near-contour tests of
// points at about d (just within and beyond the radius, where the float
// tests decide), with their own cells and with others, and moves in both
// modes, short along the offset and long across the contour.
void expect_same_answers(const Poly& p, float d, unsigned seed, int queries, const std::string& what, Tally& tally) {
    TwinGrids twins(p, d, tally);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const float tols[] = {0.001f, 0.006f, 0.015f, 0.024f};
    const int odd_cells[] = {100, 0, 11, 55, 99, -3, 150};
    for (int k = 0; k < queries; ++k) {
        const std::string at = what + ", query " + std::to_string(k);
        if (u(rng) < 0.02) twins.reset_cache();
        const float tol = tols[k % 4];
        const float r = d + float(u(rng) < 0.5 ? 0 : 0.01 * (k % 6));
        // Mostly about r - 2 tol from the contour, where a hit is decided by
        // the last digits; sometimes anywhere up to 2 r.
        const double dist = u(rng) < 0.7 ? r - 2 * tol + (u(rng) - 0.5) * 0.01 : u(rng) * 2 * r;
        const Point2 q = beside(p, rng, dist);
        const double kind = u(rng);
        if (kind < 0.4) {
            int cell = 0;
            ch_grid_cell(twins.grid(), q, cell);
            if (u(rng) < 0.1) cell = odd_cells[k % 7];
            twins.near(tol, q, r, cell, at);
        } else if (kind < 0.85) {
            // A short move from q, about as far from the contour.
            const double angle = u(rng) * 2 * kPi, len = u(rng) * (u(rng) < 0.8 ? 0.6 : 3) * std::max(d, 0.5f);
            const Point2 f{float(q.x + len * std::cos(angle)), float(q.y + len * std::sin(angle))};
            const int mode = u(rng) < 0.8 ? 0 : 1;
            const float step = mode == 0 ? std::min(0.3f * r, 3.0f) : std::min(0.2f * float(len), 3.0f);
            twins.clear(mode, r, step, tol, q, f, at);
        } else {
            // A move to a point beside another segment, as a chaining move.
            const Point2 f = beside(p, rng, r * (0.5 + u(rng)));
            twins.clear(0, r, std::min(0.3f * r, 3.0f), tol, q, f, at);
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kQueries = 1500;
#else
constexpr int kQueries = 6000;
#endif

// Wavy boundaries and islands of the offset benchmark's densities, at the
// distances of its passes and beyond the bucket sides.
TEST(OffsetGridIndex, WavyBoundariesAndIslands) {
    unsigned seed = 1;
    Tally tally;
    int queries = 0;
    for (int points : {60, 500, 2000, 8000})
        for (float d : {0.05f, 1.0f, 3.0f, 10.0f}) {
            expect_same_answers(shapes::wavy_boundary(points, 100), d, seed++, kQueries / 4,
                                "wavy " + std::to_string(points) + " d " + std::to_string(d), tally);
            expect_same_answers(shapes::circle(45, 20, 12, std::max(points / 10, 40), true), d, seed++, kQueries / 8,
                                "island " + std::to_string(points) + " d " + std::to_string(d), tally);
            queries += kQueries / 4 + kQueries / 8;
        }
    tally.expect_both(queries);
}

// Long straight segments (each spans many buckets), segments along one line,
// repeated points (segments without length), random stars, and a contour far
// from the origin.
TEST(OffsetGridIndex, StraightRunsRepeatedPointsAndStars) {
    std::mt19937 rng(7);
    Poly repeated = shapes::subdivide(shapes::square(0, 0, 30), 0.7);
    for (std::size_t i = 3; i + 1 < repeated.x.size(); i += 9) {
        repeated.x.insert(repeated.x.begin() + std::ptrdiff_t(i), repeated.x[i]);
        repeated.y.insert(repeated.y.begin() + std::ptrdiff_t(i), repeated.y[i]);
    }
    Poly far = shapes::wavy_boundary(1500, 40);
    for (std::size_t i = 0; i < far.x.size(); ++i) {
        far.x[i] += 9000;
        far.y[i] -= 12000;
    }
    const struct {
        const char* what;
        Poly p;
    } cases[] = {
        {"square", shapes::square(0, 0, 40)},
        {"subdivided square", shapes::subdivide(shapes::square(0, 0, 40), 1)},
        {"repeated points", repeated},
        {"star", shapes::random_star(rng, 0, 0, 30, 300, false)},
        {"clockwise star", shapes::random_star(rng, 5, -3, 20, 2500, true)},
        {"far from the origin", far},
    };
    unsigned seed = 100;
    Tally tally;
    int queries = 0;
    for (const auto& c : cases)
        for (float d : {0.3f, 1.0f, 3.0f}) {
            expect_same_answers(c.p, d, seed++, kQueries / 6, std::string(c.what) + " d " + std::to_string(d), tally);
            queries += kQueries / 6;
        }
    tally.expect_both(queries);
}

// The first cell, columns then rows, whose ranges hold P strictly; 100 when
// none does.
int cell_by_scan(const OffsetGrid& g, Point2 p) {
    for (int i = 1; i <= g.nc; ++i) {
        if (!(g.col_lo[i] < p.x && p.x < g.col_hi[i])) continue;
        for (int j = 1; j <= g.nc; ++j)
            if (g.row_lo[j] < p.y && p.y < g.row_hi[j]) return 10 * i + j;
        return 100;
    }
    return 100;
}

// ch_grid_cell finds the cell of the scan of the columns and rows, for points
// in runs (each near the last one, as the offset asks), scattered points,
// points on the bounds and just beside them, and points outside the grid or
// not finite; on grids of many cells and of one, and of a contour along a line.
TEST(OffsetGridIndex, CellOfAPointIsTheScansCell) {
    std::mt19937 rng(5);
    const struct {
        const char* what;
        Poly p;
        float d;
    } cases[] = {
        {"wavy", shapes::wavy_boundary(2000, 100), 1},
        {"island", shapes::circle(45, 20, 12, 200, true), 0.5f},
        {"small square", shapes::square(0, 0, 2), 1},
        {"line", Poly{{0, 10, 20, 30, 40, 30, 20, 10, 0, 0, 10, 20, 30, 40, 30, 20, 10, 0},
                      {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}}, 0.5f},
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& c : cases) {
        OffsetGrid grid;
        ch_build_grid(c.p.n(), c.p.x.data(), c.p.y.data(), c.d, grid);
        std::vector<Point2> points;
        std::uniform_real_distribution<float> u(-0.2f, 1.2f), step(-0.3f, 0.3f);
        const float x0 = grid.col_lo[1], w = grid.col_hi[grid.nc] - x0;
        const float y0 = grid.row_lo[1], h = grid.row_hi[grid.nc] - y0;
        Point2 walk{x0 + w / 2, y0 + h / 2};
        for (int k = 0; k < 3000; ++k) {
            walk = {walk.x + step(rng) * c.d, walk.y + step(rng) * c.d};
            points.push_back(walk);
            points.push_back({x0 + u(rng) * w, y0 + u(rng) * h});
        }
        for (int i = 1; i <= grid.nc; ++i)
            for (int j = 1; j <= grid.nc; ++j)
                for (float bx : {grid.col_lo[i], grid.col_hi[i]})
                    for (float by : {grid.row_lo[j], grid.row_hi[j], (grid.row_lo[j] + grid.row_hi[j]) / 2}) {
                        const float mx = (grid.col_lo[i] + grid.col_hi[i]) / 2;
                        points.push_back({mx, by}); // first inside the cell, then on a bound
                        points.push_back({bx, by});
                        points.push_back({mx, by});
                        points.push_back({std::nextafter(bx, -inf), by});
                        points.push_back({std::nextafter(bx, inf), std::nextafter(by, inf)});
                    }
        for (Point2 q : {Point2{nan, y0 + 1}, Point2{x0 + 1, nan}, Point2{inf, y0 + 1}, Point2{-inf, -inf},
                         Point2{x0 - 1e6f, y0}, Point2{x0 + 1, y0 + 1e6f}})
            points.push_back(q);
        for (std::size_t k = 0; k < points.size(); ++k) {
            int cell = -1;
            ch_grid_cell(grid, points[k], cell);
            ASSERT_EQ(cell, cell_by_scan(grid, points[k])) << c.what << ", point " << k << " (" << points[k].x << ", "
                                                            << points[k].y << ")";
        }
    }
}

// A contour with a coordinate out of the index's reach gets no index, and
// its queries are the plain scans'.
TEST(OffsetGridIndex, ContourOutOfTheIndexsReach) {
    Poly p = shapes::subdivide(shapes::square(0, 0, 10), 0.5);
    p.y[7] = 1e9f;
    OffsetGrid grid;
    ch_build_grid(p.n(), p.x.data(), p.y.data(), 1, grid);
    EXPECT_FALSE(grid.indexed);
    p.y[7] = 5;
    ch_build_grid(p.n(), p.x.data(), p.y.data(), 1, grid);
    EXPECT_TRUE(grid.indexed);
}

} // namespace

namespace {

// Whether segment s of p (from point s to point s + 1; segment n has no end)
// meets the open box (x0, x1) x (y0, y1) as the grid's cells are filled: both
// ends beyond one side is no; a start strictly inside, an end strictly
// inside, or a crossing of an edge line at a parameter strictly between 1e-5
// and 1, strictly inside the edge, is yes.
bool meets(const Poly& p, int s, float x0, float x1, float y0, float y1) {
    const int n = p.n();
    const float ax = p.x[std::size_t(s) - 1], ay = p.y[std::size_t(s) - 1];
    auto inside = [&](float x, float y) { return x > x0 && x < x1 && y > y0 && y < y1; };
    if (s == n) return inside(ax, ay);
    const float bx = p.x[std::size_t(s)], by = p.y[std::size_t(s)];
    if ((ax < x0 && bx < x0) || (ax > x1 && bx > x1) || (ay < y0 && by < y0) || (ay > y1 && by > y1)) return false;
    if (inside(ax, ay) || inside(bx, by)) return true;
    const float dx = bx - ax, dy = by - ay;
    for (float ex : {x0, x1}) {
        if (dx == 0) break;
        const float t = (ex - ax) / dx, cy = ay + t * dy;
        if (t > 1e-5f && t < 1 && cy > y0 && cy < y1) return true;
    }
    for (float ey : {y0, y1}) {
        if (dy == 0) break;
        const float t = (ey - ay) / dy, cx = ax + t * dx;
        if (t > 1e-5f && t < 1 && cx > x0 && cx < x1) return true;
    }
    return false;
}

// Each cell lists, in increasing order, exactly the segments that meet its
// box widened by d + 0.5, the cells one after the other, columns outer; an
// empty cell has first 0 and last the length reached; cell 100 lists all.
TEST(OffsetGridIndex, CellListsHoldTheSegmentsMeetingEachWidenedCell) {
    std::mt19937 rng(11);
    Poly on_borders = shapes::subdivide(shapes::square(0, 0, 40), 0.1);
    const struct {
        const char* what;
        Poly p;
        float d;
    } cases[] = {
        {"wavy", shapes::wavy_boundary(3000, 100), 1},
        {"wavy, d 3", shapes::wavy_boundary(800, 100), 3},
        {"star", shapes::random_star(rng, 0, 0, 30, 400, false), 0.5f},
        {"island", shapes::circle(4, 2, 12, 200, true), 0.2f},
        {"dense square", on_borders, 1},
    };
    for (const auto& c : cases) {
        OffsetGrid grid;
        const int n = c.p.n();
        ch_build_grid(n, c.p.x.data(), c.p.y.data(), c.d, grid);
        const float margin = c.d + 0.5f;
        int length = 0;
        for (int i = 1; i <= grid.nc; ++i)
            for (int j = 1; j <= grid.nc; ++j) {
                const int cell = 10 * i + j;
                std::vector<int> expected, listed;
                for (int s = 1; s <= n; ++s)
                    if (meets(c.p, s, grid.col_lo[i] - margin, grid.col_hi[i] + margin, grid.row_lo[j] - margin,
                              grid.row_hi[j] + margin))
                        expected.push_back(s);
                if (grid.first[cell] != 0) {
                    ASSERT_EQ(grid.first[cell], length + 1) << c.what << ", cell " << cell;
                    listed.assign(grid.segments.begin() + (grid.first[cell] - 1), grid.segments.begin() + grid.last[cell]);
                }
                length += int(listed.size());
                ASSERT_EQ(grid.last[cell], length) << c.what << ", cell " << cell;
                ASSERT_EQ(listed, expected) << c.what << ", cell " << cell;
            }
        ASSERT_EQ(grid.first[100], length + 1) << c.what;
        ASSERT_EQ(grid.last[100], length + n) << c.what;
        for (int s = 1; s <= n; ++s) ASSERT_EQ(grid.segments[std::size_t(length + s - 1)], s) << c.what;
    }
}

} // namespace
