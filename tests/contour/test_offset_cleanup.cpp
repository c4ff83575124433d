// Cutting offset loops at their self-crossings: the one-pass cuts give the
// loops of cutting each loop at its first crossing and starting again, and the
// split keeps the loops that add to the region the loop encloses.
#include "contour/offset_cleanup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

using Loop = std::vector<Point2>;

double orient(Point2 a, Point2 b, Point2 c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

bool opposite(double u, double v) { return (u > 0 && v < 0) || (u < 0 && v > 0); }

double area(const Loop& q) {
    double a = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const Point2 p = q[i], n = q[(i + 1) % q.size()];
        a += double(p.x) * n.y - double(n.x) * p.y;
    }
    return a / 2;
}

// The first crossing of the loop by a scan of every pair of edges: the
// lowest edge i, then the lowest j.
bool first_crossing(const Loop& q, std::size_t& ci, std::size_t& cj, Point2& x) {
    const std::size_t n = q.size();
    if (n < 4) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 a = q[i], b = q[(i + 1) % n];
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const Point2 c = q[j], d = q[(j + 1) % n];
            const double o1 = orient(a, b, c), o2 = orient(a, b, d);
            if (!opposite(o1, o2) || !opposite(orient(c, d, a), orient(c, d, b))) continue;
            const double t = o1 / (o1 - o2);
            x = {float(c.x + t * (double(d.x) - c.x)), float(c.y + t * (double(d.y) - c.y))};
            ci = i;
            cj = j;
            return true;
        }
    }
    return false;
}

// The plain cuts: each loop cut at its first crossing into l[0 .. i], X,
// l[j + 1 ..] and X, l[i + 1 .. j], over and over, the first of the two
// first; the loops in reverse order of their completion.
std::vector<Loop> plain_cuts(const Loop& q) {
    std::vector<Loop> done, open{q};
    while (!open.empty()) {
        Loop l = std::move(open.back());
        open.pop_back();
        std::size_t i = 0, j = 0;
        Point2 x{};
        if (!first_crossing(l, i, j, x)) {
            done.push_back(std::move(l));
            continue;
        }
        Loop outer(l.begin(), l.begin() + std::ptrdiff_t(i) + 1);
        outer.push_back(x);
        outer.insert(outer.end(), l.begin() + std::ptrdiff_t(j) + 1, l.end());
        Loop inner{x};
        inner.insert(inner.end(), l.begin() + std::ptrdiff_t(i) + 1, l.begin() + std::ptrdiff_t(j) + 1);
        open.push_back(std::move(inner));
        open.push_back(std::move(outer));
    }
    std::reverse(done.begin(), done.end());
    return done;
}

void expect_same_loops(const std::vector<Loop>& got, const std::vector<Loop>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].size(), want[k].size()) << what << ", loop " << k;
        for (std::size_t i = 0; i < got[k].size(); ++i) {
            EXPECT_EQ(got[k][i].x, want[k][i].x) << what << ", loop " << k << ", point " << i;
            EXPECT_EQ(got[k][i].y, want[k][i].y) << what << ", loop " << k << ", point " << i;
        }
    }
}

// A circle of n points with small curls: every few points the loop runs
// round a small circle of its own and on.
Loop curly_circle(std::mt19937& rng, int n, double r, int curls) {
    std::uniform_real_distribution<double> u(0, 1);
    Loop q;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        const float px = float(r * std::cos(a)), py = float(r * std::sin(a));
        q.push_back({px, py});
        if (curls > 0 && i % (n / curls) == n / curls / 2) {
            const double rc = 0.05 + u(rng) * 2, sign = u(rng) < 0.5 ? 1 : -1;
            for (int k = 1; k < 8; ++k) {
                const double b = a + sign * 2 * kPi * k / 8;
                q.push_back({float(px + rc * std::cos(b) - rc * std::cos(a)), float(py + rc * std::sin(b) - rc * std::sin(a))});
            }
        }
    }
    return q;
}

// Random loops crossing themselves many times, and circles with curls of
// both turns, up to the sizes of the offsets: the same loops, point for point
// and in the same order, as the plain cuts.
TEST(CutAtCrossings, GivesThePlainCutsLoops) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 4 + int(u(rng) * 40);
        Loop q;
        for (int i = 0; i < n; ++i) q.push_back({float(u(rng) * 10), float(u(rng) * 10)});
        expect_same_loops(ch_cut_at_crossings(q), plain_cuts(q), "random loop " + std::to_string(trial));
    }
    for (int n : {50, 400, 3000}) {
        for (int curls : {1, 5, 40}) {
            const Loop q = curly_circle(rng, n, 50, curls);
            const std::vector<Loop> cuts = ch_cut_at_crossings(q);
            expect_same_loops(cuts, plain_cuts(q), std::to_string(n) + " points, " + std::to_string(curls) + " curls");
            if (curls >= 5) { EXPECT_GT(cuts.size(), 2u) << n << " points, " << curls << " curls"; }
        }
    }
}

TEST(CutAtCrossings, ASimpleLoopIsItself) {
    const Loop square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    expect_same_loops(ch_cut_at_crossings(square), {square}, "square");
    const Loop triangle{{0, 0}, {1, 0}, {0, 1}};
    expect_same_loops(ch_cut_at_crossings(triangle), {triangle}, "triangle");
}

// The split keeps the loops that add to what the loop encloses.
TEST(SplitCrossingLoop, KeepsTheLoopsThatEncloseTheRegion) {
    // Two squares joined where the loop crosses itself, both turning its
    // way: two loops.
    // Two squares joined by a bridge that crosses itself twice, as where the
    // channel between two regions closes: the squares turn the loop's way,
    // the twist between the crossings the other way. The two squares.
    const Loop pair{{0, 0},    {4, 0},  {4, 1.5f}, {7, 2.6f},   {10, 2.5f}, {10, 0},   {14, 0},
                    {14, 4},   {10, 4}, {10, 3},   {7, 1.9f},   {4, 2.5f},  {4, 4},    {0, 4}};
    std::vector<Loop> split = ch_split_crossing_loop(pair);
    ASSERT_EQ(split.size(), 2u);
    for (const Loop& l : split) {
        EXPECT_GT(area(l), 16);
        EXPECT_LT(area(l), 18);
    }

    // A figure of eight: only the lobe that turns the loop's way.
    const Loop eight{{0, 0}, {4, 4}, {4, 0}, {0, 4}, {-6, 4}, {-6, 0}};
    ASSERT_GT(area(eight), 0);
    split = ch_split_crossing_loop(eight);
    ASSERT_EQ(split.size(), 1u);
    EXPECT_GT(area(split[0]), 0);

    // A square with a small fold at one corner: the square alone, for the
    // fold encloses a sliver.
    const Loop folded{{0, 0}, {10, 0}, {10, 10}, {5, 10}, {4.99f, 9.98f}, {5.01f, 9.97f}, {4.995f, 10.02f}, {0, 10}};
    split = ch_split_crossing_loop(folded);
    ASSERT_EQ(split.size(), 1u);
    EXPECT_NEAR(area(split[0]), 100, 0.1);
    EXPECT_EQ(split[0].size(), 6u);

    // A loop that runs twice round, the second time inside the first: the
    // outer round alone.
    const Loop twice{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 1}, {2, 2}, {8, 2}, {8, 8}, {2, 8}, {1, -1}};
    split = ch_split_crossing_loop(twice);
    ASSERT_EQ(split.size(), 1u);
    EXPECT_GT(area(split[0]), 90);
}

} // namespace
