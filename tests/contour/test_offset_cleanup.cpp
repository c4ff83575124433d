// Cutting offset loops at their self-crossings: the one-pass cuts give the
// loops of cutting each loop at its first crossing and starting again, and the
// split keeps the loops that add to the region the loop encloses.
#include "contour/offset_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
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

// Circles whose points step in and out by turns, so that their edges turn
// back and forth in x and in y and make runs of an edge or two, with curls
// that cross: the same loops as the plain cuts.
TEST(CutAtCrossings, ZigzagLoopsGiveThePlainCutsLoops) {
    std::mt19937 rng(9);
    for (int n : {300, 1500})
        for (int curls : {0, 3, 12}) {
            Loop q = curly_circle(rng, n, 40, curls);
            for (std::size_t i = 0; i < q.size(); i += 2) {
                const double len = std::hypot(double(q[i].x), double(q[i].y));
                const double f = (len + 0.3) / len;
                q[i] = {float(q[i].x * f), float(q[i].y * f)};
            }
            const std::vector<Loop> cuts = ch_cut_at_crossings(q);
            expect_same_loops(cuts, plain_cuts(q), std::to_string(n) + " points, " + std::to_string(curls) + " curls");
            if (curls > 0) { EXPECT_GT(cuts.size(), 1u) << n << " points, " << curls << " curls"; }
        }
}

TEST(CutAtCrossings, ASimpleLoopIsItself) {
    expect_same_loops(ch_cut_at_crossings({}), {{}}, "no points");
    EXPECT_TRUE(ch_split_crossing_loop({}).empty());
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

SegmentBox box_of(Point2 a, Point2 b) {
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

// Polylines of random walks, some of long steps across many buckets, some
// lying along a line (boxes without width) or standing still: the packed
// grid, filled from the boxes or from the points, gives every query the ids
// of the grid filled one box at a time, in the same order, and its pairs are
// the pairs of ids that share a bucket, each once.
TEST(PackedSegmentBuckets, AnswerAsTheBucketsFilledOneByOne) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0, 1);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 2 + int(u(rng) * 400);
        const double step = trial % 3 == 0 ? 20 : 1;
        std::vector<Point2> pts{{float(u(rng) * 10), float(u(rng) * 10)}};
        for (int i = 1; i < n; ++i) {
            const Point2 last = pts.back();
            const double dx = (u(rng) - 0.5) * step, dy = trial % 5 == 1 ? 0 : (u(rng) - 0.5) * step;
            pts.push_back(trial % 7 == 2 && i % 3 == 0 ? last : Point2{float(last.x + dx), float(last.y + dy)});
        }
        SegmentBox all{1e30f, -1e30f, 1e30f, -1e30f};
        std::vector<SegmentBox> boxes;
        for (int i = 0; i + 1 < n; ++i) {
            boxes.push_back(box_of(pts[std::size_t(i)], pts[std::size_t(i) + 1]));
            const SegmentBox& b = boxes.back();
            all = {std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
        }
        const int first = 1 + trial % 4, count = n - 1;
        const double per_side = trial % 2 ? 0.5 : 2;
        SegmentBuckets one_by_one;
        one_by_one.reset(all, std::size_t(n), std::size_t(first + count), per_side, 512);
        for (int k = 0; k < count; ++k) one_by_one.insert(first + k, boxes[std::size_t(k)]);
        PackedSegmentBuckets from_boxes, from_points;
        from_boxes.build(all, std::size_t(n), first, count, [&](int id) { return boxes[std::size_t(id - first)]; },
                         per_side, 512);
        from_points.build_polyline(all, std::size_t(n), first, count, [&](int k) { return pts[std::size_t(k)]; },
                                   per_side, 512);
        std::vector<int> want, got;
        auto check = [&](const SegmentBox& q, const std::string& what) {
            one_by_one.query(q, want);
            from_boxes.query(q, got);
            ASSERT_EQ(got, want) << "trial " << trial << ", " << what << ", from the boxes";
            from_points.query(q, got);
            ASSERT_EQ(got, want) << "trial " << trial << ", " << what << ", from the points";
        };
        for (int k = 0; k < 100; ++k) {
            const float x = float(all.x0 + (u(rng) * 1.2 - 0.1) * (all.x1 - all.x0));
            const float y = float(all.y0 + (u(rng) * 1.2 - 0.1) * (all.y1 - all.y0));
            const float r = float(u(rng) * u(rng) * 10);
            check({x - r, x + r, y - r, y + r}, "query " + std::to_string(k));
            if (HasFatalFailure()) return;
        }
        std::set<std::pair<int, int>> sharing;
        for (int k = 0; k < count; ++k) {
            one_by_one.query(boxes[std::size_t(k)], want);
            for (int id : want)
                if (id > first + k) sharing.insert({first + k, id});
        }
        std::vector<std::pair<int, int>> visited;
        from_points.pairs([&](int a, int b) { visited.push_back({a, b}); });
        std::sort(visited.begin(), visited.end());
        const std::vector<std::pair<int, int>> once(sharing.begin(), sharing.end());
        EXPECT_EQ(visited, once) << "trial " << trial;
        // Leaving out the pairs of each id with the next few.
        auto last_left_out = [&](int a) { return a + (a * 7 + trial) % 5; };
        std::vector<std::pair<int, int>> kept;
        for (const auto& ab : once)
            if (ab.second > last_left_out(ab.first)) kept.push_back(ab);
        visited.clear();
        from_points.pairs([&](int a, int b) { visited.push_back({a, b}); }, last_left_out);
        std::sort(visited.begin(), visited.end());
        EXPECT_EQ(visited, kept) << "trial " << trial;
    }
}

// Whether P lies closer than r to a segment, each tried in turn.
bool plainly_closer(const std::vector<Loop>& contours, Point2 p, float r) {
    for (const Loop& c : contours)
        for (std::size_t j = 0; j + 1 < c.size(); ++j) {
            const double ax = c[j].x, ay = c[j].y, dx = double(c[j + 1].x) - ax, dy = double(c[j + 1].y) - ay;
            const double l2 = dx * dx + dy * dy;
            double t = l2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0;
            t = std::min(std::max(t, 0.0), 1.0);
            if (std::hypot(p.x - ax - t * dx, p.y - ay - t * dy) < double(r)) return true;
        }
    return false;
}

// Random contours tried at random points and at points exactly r from an
// edge or a vertex (on a grid, where the distances are exact): closer_than
// says what the test of every segment says, and a point at r is not closer.
TEST(ContourClearance, AnswersAsTheTestOfEverySegment) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(0, 1);
    for (int trial = 0; trial < 80; ++trial) {
        std::vector<Loop> contours;
        ContourClearance clearance;
        const bool on_grid = trial % 2 == 0;
        for (int c = 0, count = 1 + trial % 3; c < count; ++c) {
            Loop l;
            const int n = 3 + int(u(rng) * 200);
            for (int i = 0; i <= n; ++i) {
                const double a = 2 * kPi * (i % n) / n, r = 10 + 5 * c + 3 * u(rng);
                const double px = r * std::cos(a), py = r * std::sin(a);
                l.push_back(on_grid ? Point2{float(std::round(px)), float(std::round(py))}
                                    : Point2{float(px), float(py)});
            }
            l.back() = l.front();
            std::vector<float> x, y;
            for (const Point2& p : l) {
                x.push_back(p.x);
                y.push_back(p.y);
            }
            clearance.add_contour(x.data(), y.data(), int(x.size()));
            contours.push_back(l);
        }
        int closer = 0;
        for (int k = 0; k < 300; ++k) {
            const float r = k % 50 == 0 ? (k % 100 == 0 ? 0.0f : -1.0f) : float(on_grid ? 1 + k % 3 : u(rng) * 3);
            Point2 p{float((u(rng) - 0.5) * 40), float((u(rng) - 0.5) * 40)};
            if (on_grid) {
                // r straight above or beside a vertex of the contours.
                const Loop& l = contours[std::size_t(k) % contours.size()];
                const Point2 v = l[std::size_t(u(rng) * double(l.size() - 1))];
                p = k % 2 ? Point2{v.x, v.y + r} : Point2{v.x - r, v.y};
            }
            const bool want = plainly_closer(contours, p, r);
            ASSERT_EQ(clearance.closer_than(p, r), want) << "trial " << trial << ", point " << p.x << ", " << p.y
                                                         << ", r " << r;
            closer += want;
        }
        EXPECT_GT(closer, 0) << "trial " << trial;
        EXPECT_LT(closer, 300) << "trial " << trial;
    }
    ContourClearance none;
    EXPECT_FALSE(none.closer_than({0, 0}, 5));
}

} // namespace
