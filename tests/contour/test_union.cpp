#include "contour/union.h"

#include "contour/scan_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Contours back to back with their end table, as the union takes them.
struct Input {
    std::vector<float> x, y;
    std::vector<int> ends;
    void add_rect(float x0, float y0, float x1, float y1, bool clockwise = false) {
        const float xs[] = {x0, x1, x1, x0, x0};
        const float ys[] = {y0, y0, y1, y1, y0};
        for (int i = 0; i < 5; ++i) {
            const int k = clockwise ? 4 - i : i;
            x.push_back(xs[k]);
            y.push_back(ys[k]);
        }
        ends.push_back(int(x.size()));
    }
};

struct Result {
    int k = -1, status = -1;
    std::vector<float> x, y;
};

Result merge(const Input& in, int mode) {
    Result r;
    ch_merge_contours(int(in.x.size()), int(in.ends.size()), in.x.data(), in.y.data(), in.ends.data(),
                      r.k, r.x, r.y, mode, r.status);
    return r;
}

// Signed area of every contour of a separated list; also counts them.
double signed_area(const Result& r, int* contours = nullptr) {
    double total = 0;
    int count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < r.x.size(); ++i) {
        if (r.x[i] < 90000) continue;
        for (std::size_t j = start; j + 1 < i; ++j)
            total += double(r.x[j]) * r.y[j + 1] - double(r.x[j + 1]) * r.y[j];
        ++count;
        start = i + 1;
    }
    if (contours) *contours = count;
    return total / 2;
}

// Exact area of a union of axis-aligned rectangles by coordinate compression.
double rect_union_area(const std::vector<std::array<float, 4>>& rects) {
    std::vector<double> xs, ys;
    for (const auto& r : rects) {
        xs.insert(xs.end(), {r[0], r[2]});
        ys.insert(ys.end(), {r[1], r[3]});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    double area = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const double cx = (xs[i] + xs[i + 1]) / 2, cy = (ys[j] + ys[j + 1]) / 2;
            for (const auto& r : rects)
                if (cx > r[0] && cx < r[2] && cy > r[1] && cy < r[3]) {
                    area += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
                    break;
                }
        }
    return area;
}

TEST(Union, OverlappingSquaresBecomeOne) {
    Input in;
    in.add_rect(0, 0, 10, 10);
    in.add_rect(5, 5, 15, 15);
    const Result r = merge(in, kMergeUnion);
    ASSERT_EQ(r.status, 0);
    int n = 0;
    EXPECT_NEAR(signed_area(r, &n), 175, 1e-3);
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(r.x.back(), 99999);
    // Closed: the point before the separator is the first point.
    EXPECT_FLOAT_EQ(r.x[r.k - 2], r.x[0]);
    EXPECT_FLOAT_EQ(r.y[r.k - 2], r.y[0]);
}

TEST(Union, ClockwiseSquareCutsANotch) {
    Input in;
    in.add_rect(0, 0, 10, 10);
    in.add_rect(8, 3, 12, 6, true);  // crosses the right edge
    const Result r = merge(in, kMergeUnion);
    ASSERT_EQ(r.status, 0);
    int n = 0;
    EXPECT_NEAR(signed_area(r, &n), 100 - 2 * 3, 1e-3);
    EXPECT_EQ(n, 1);
    for (float x : r.x) {
        if (x < 90000) { EXPECT_LE(x, 10.0f); }
    }
}

TEST(Union, NoCrossingsLargestBoxDecides) {
    // A clockwise square larger than a counter-clockwise one apart from it:
    // both come back unchanged (mode 2).
    Input apart;
    apart.add_rect(0, 0, 2, 2);
    apart.add_rect(10, 0, 20, 10, true);
    Result r = merge(apart, kMergeUnion);
    EXPECT_EQ(r.status, 0);
    std::vector<float> want = apart.x;
    want.insert(want.begin() + 5, 99999);
    want.push_back(99999);
    EXPECT_EQ(r.x, want);

    // Mode 0: a clockwise contour whose box encloses contour 1's: empty.
    Input enclosed;
    enclosed.add_rect(4, 4, 6, 6);
    enclosed.add_rect(0, 0, 10, 10, true);
    r = merge(enclosed, kMergeEmptyWhenEnclosed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.k, 0);
    // Mode 2 keeps them.
    r = merge(enclosed, kMergeUnion);
    EXPECT_EQ(r.k, 12);

    // A counter-clockwise boundary with a clockwise island inside: kept.
    Input region;
    region.add_rect(0, 0, 10, 10);
    region.add_rect(3, 3, 5, 5, true);
    r = merge(region, kMergeUnion);
    int n = 0;
    EXPECT_NEAR(signed_area(r, &n), 96, 1e-3);
    EXPECT_EQ(n, 2);
    // Two counter-clockwise squares apart: both kept.
    Input two;
    two.add_rect(0, 0, 10, 10);
    two.add_rect(20, 0, 25, 5);
    r = merge(two, kMergeAlwaysClassify);
    EXPECT_NEAR(signed_area(r, &n), 125, 1e-3);
    EXPECT_EQ(n, 2);
}

TEST(Union, CopyModeAndSingleContour) {
    Input three;
    three.add_rect(0, 0, 1, 1);
    three.add_rect(0.5f, 0.5f, 2, 2);
    three.add_rect(5, 5, 6, 6);
    Result r = merge(three, kMergeCopy);
    ASSERT_EQ(r.k, 18);
    for (int i : {5, 11, 17}) EXPECT_FLOAT_EQ(r.x[i], 99999);

    Input one;
    one.add_rect(0, 0, 1, 1);
    for (int mode : {0, 1, 2, 3}) {
        r = merge(one, mode);
        EXPECT_EQ(r.k, 5) << mode;
        EXPECT_EQ(r.x, one.x) << mode;
    }
}

TEST(Union, GapBetweenPiecesIsStatus1) {
    Input in;
    // An open outline whose end stops 0.3 short of its start, and a square
    // far away.
    const float xs[] = {0, 10, 10, 0, 0};
    const float ys[] = {0, 0, 10, 10, 0.3f};
    for (int i = 0; i < 5; ++i) {
        in.x.push_back(xs[i]);
        in.y.push_back(ys[i]);
    }
    in.ends.push_back(5);
    in.add_rect(30, 0, 35, 5);
    const Result r = merge(in, kMergeUnion);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.k, 5);  // what was chained so far
}

// A contour passing through the other's edge exactly at one of its vertices
// is cut there too (the segment test only finds crossings inside both
// segments).
TEST(Union, ContourThroughAVertexOnTheOtherEdge) {
    Input in;
    in.add_rect(0, 0, 10, 10);
    for (auto [px, py] : std::vector<std::pair<float, float>>{{10, 5}, {12, 7}, {10, 9}, {8, 7}, {10, 5}}) {
        in.x.push_back(px);
        in.y.push_back(py);
    }
    in.ends.push_back(int(in.x.size()));
    const Result r = merge(in, kMergeUnion);
    ASSERT_EQ(r.status, 0);
    int n = 0;
    EXPECT_NEAR(signed_area(r, &n), 104, 1e-3);
    EXPECT_EQ(n, 1);
}

// Squares that share a stretch of an edge: where both run the same way
// along it, one boundary stands for both and the union encloses both; a
// clockwise square against a counter-clockwise one, running the other way
// along the shared stretch, leaves the counter-clockwise square's area.
TEST(Union, ContoursRunningAlongEachOther) {
    struct Case {
        float x0, y0, side;
        bool clockwise;
        double area;
    } cases[] = {
        {10, 0, 10, false, 200}, // side by side, the whole edge shared
        {10, 3, 4, false, 116},  // a small square against the middle of the edge
        {10, 3, 4, true, 100},   // the same, clockwise: nothing is cut away
    };
    for (const Case& c : cases) {
        Input in;
        in.add_rect(0, 0, 10, 10);
        in.add_rect(c.x0, c.y0, c.x0 + c.side, c.y0 + c.side, c.clockwise);
        const Result r = merge(in, kMergeUnion);
        ASSERT_EQ(r.status, 0) << c.x0 << ", " << c.y0;
        EXPECT_NEAR(signed_area(r), c.area, 1e-3) << c.x0 << ", " << c.y0 << (c.clockwise ? " clockwise" : "");
    }
}

TEST(Union, EndTableIsKeptWithinThePoints) {
    // An empty contour, a contour of one point and an end past m: nothing is
    // read outside the points, and the squares still unite.
    Input in;
    in.add_rect(0, 0, 10, 10);
    in.ends.push_back(in.ends.back());
    in.x.push_back(50);
    in.y.push_back(50);
    in.ends.push_back(int(in.x.size()));
    in.add_rect(5, 5, 15, 15);
    in.ends.back() += 7;
    const Result r = merge(in, kMergeUnion);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(signed_area(r), 175, 1e-3);
}

TEST(Union, RandomRectanglesMatchTheExactArea) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 40), size(3, 15);
    for (int trial = 0; trial < 40; ++trial) {
        Input in;
        std::vector<std::array<float, 4>> rects;
        const int count = 2 + trial % 5;
        for (int i = 0; i < count; ++i) {
            const float x0 = pos(rng), y0 = pos(rng);
            rects.push_back({x0, y0, x0 + size(rng), y0 + size(rng)});
            in.add_rect(rects.back()[0], rects.back()[1], rects.back()[2], rects.back()[3]);
        }
        const Result r = merge(in, kMergeUnion);
        ASSERT_EQ(r.status, 0) << trial;
        EXPECT_NEAR(signed_area(r), rect_union_area(rects), 1e-2) << trial;
    }
}

// Random stars, some clockwise, some on a coarse grid where vertices of one
// fall on the edges of another and edges run along each other: the union
// through the inside index of each contour is the union through the plain
// scans, to the bit.
TEST(Union, SameThroughTheIndexAndThePlainScans) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> u(0, 1);
    int classified = 0;
    for (int trial = 0; trial < 150; ++trial) {
        Input in;
        const bool on_grid = trial % 2 == 0;
        for (int c = 0, count = 2 + trial % 4; c < count; ++c) {
            const int n = 3 + int(u(rng) * (trial % 5 == 0 ? 300 : 30));
            const double cx = u(rng) * 20, cy = u(rng) * 20, r0 = 3 + 8 * u(rng);
            const bool clockwise = c > 0 && u(rng) < 0.3;
            const std::size_t first = in.x.size();
            for (int i = 0; i <= n; ++i) {
                const double a = 2 * 3.141592653589793 * (i % n) / n * (clockwise ? -1 : 1);
                const double r = r0 * (0.6 + 0.4 * u(rng));
                const double px = cx + r * std::cos(a), py = cy + r * std::sin(a);
                in.x.push_back(on_grid ? float(std::round(px)) : float(px));
                in.y.push_back(on_grid ? float(std::round(py)) : float(py));
            }
            in.x.back() = in.x[first];
            in.y.back() = in.y[first];
            in.ends.push_back(int(in.x.size()));
        }
        for (int mode : {kMergeUnion, kMergeAlwaysClassify}) {
            const Result indexed = merge(in, mode);
            ch_set_scan_index(false);
            const Result plain = merge(in, mode);
            ch_set_scan_index(true);
            const std::string what = "trial " + std::to_string(trial) + ", mode " + std::to_string(mode);
            ASSERT_EQ(indexed.status, plain.status) << what;
            ASSERT_EQ(indexed.k, plain.k) << what;
            ASSERT_EQ(indexed.x, plain.x) << what;
            ASSERT_EQ(indexed.y, plain.y) << what;
            classified += indexed.k > 0;
        }
    }
    EXPECT_GT(classified, 200);
}

} // namespace
