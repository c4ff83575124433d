#include "contour/box_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The sweep finds exactly the overlapping pairs a test of every pair finds,
// on boxes with shared sides, degenerate boxes and repeated left sides.
TEST(OverlappingPairs, AreThePairsOfATestOfEveryPair) {
    std::mt19937 rng{7};
    std::uniform_int_distribution<int> coord(0, 40), extent(0, 6);
    for (int round = 0; round < 50; ++round) {
        const int n = 1 + round * 4;
        std::vector<SegmentBox> boxes(std::size_t(n) + 1);
        std::vector<int> ids;
        for (int i = 1; i <= n; ++i) {
            const float x = float(coord(rng)) / 4, y = float(coord(rng)) / 4;
            boxes[std::size_t(i)] = {x, x + float(extent(rng)) / 4, y, y + float(extent(rng)) / 4};
            if (i % 5 != 0) ids.push_back(i);
        }
        std::vector<std::pair<int, int>> want, got;
        for (std::size_t a = 0; a < ids.size(); ++a)
            for (std::size_t b = a + 1; b < ids.size(); ++b)
                if (boxes[std::size_t(ids[a])].overlaps(boxes[std::size_t(ids[b])]))
                    want.push_back({std::min(ids[a], ids[b]), std::max(ids[a], ids[b])});
        ch_overlapping_pairs(ids, boxes, got);
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "round " << round;
    }
}

// The same on the segments of random polylines on a coarse lattice: runs
// going right or left, vertical and repeated segments, runs that touch and
// cross each other, gaps in the ids where a polyline ends.
TEST(OverlappingPairs, OfPolylineSegmentsAreThePairsOfATestOfEveryPair) {
    std::mt19937 rng{11};
    std::uniform_int_distribution<int> step(-2, 3), coord(0, 12);
    for (int round = 0; round < 60; ++round) {
        const int n = 2 + round * 5;
        std::vector<float> x(std::size_t(n) + 1), y(std::size_t(n) + 1);
        x[1] = float(coord(rng));
        y[1] = float(coord(rng));
        for (int i = 2; i <= n; ++i) {
            const bool jump = step(rng) == 3 && step(rng) == 3;
            x[std::size_t(i)] = jump ? float(coord(rng)) : x[std::size_t(i) - 1] + float(step(rng)) / 2;
            y[std::size_t(i)] = jump ? float(coord(rng)) : y[std::size_t(i) - 1] + float(step(rng)) / 2;
        }
        std::vector<SegmentBox> boxes(std::size_t(n) + 1);
        std::vector<int> ids;
        for (int i = 1; i < n; ++i) {
            const float xa = x[std::size_t(i)], xb = x[std::size_t(i) + 1];
            const float ya = y[std::size_t(i)], yb = y[std::size_t(i) + 1];
            boxes[std::size_t(i)] = {std::min(xa, xb), std::max(xa, xb), std::min(ya, yb), std::max(ya, yb)};
            if (i % 17 != 0) ids.push_back(i);
        }
        std::vector<std::pair<int, int>> want, got;
        for (std::size_t a = 0; a < ids.size(); ++a)
            for (std::size_t b = a + 1; b < ids.size(); ++b)
                if (boxes[std::size_t(ids[a])].overlaps(boxes[std::size_t(ids[b])])) want.push_back({ids[a], ids[b]});
        ch_overlapping_pairs(ids, boxes, got);
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "round " << round;
    }
}

} // namespace
