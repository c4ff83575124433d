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

} // namespace
