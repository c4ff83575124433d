// Indexes private to the kernel that answer the queries of its plain scans
// with the same results without looking at every point: the circle runs of
// arc recognition and the near-contour queries of the offsetting. The plain
// scans stay, for the tests that compare both.
#pragma once

#include "contour/primitives.h"

#include <vector>

// Whether the kernel answers its scans through the indexes (the default) or
// through the plain scans.
bool ch_scan_index_enabled();
void ch_set_scan_index(bool enabled);

// A box tree over the points of a polyline, in blocks of consecutive points:
// finds the first point, at or after a given one, that lies near a circle.
class PolylineBoxes {
public:
    // Points 1 .. n of (x, y).
    void build(int n, const float* x, const float* y);
    // The first point i in from .. to (1-based) for which near(i) holds, 0
    // when none does. prune(x0, x1, y0, y1) says that no point of a box can
    // be near; near is asked only of points in boxes not pruned.
    template <class Prune, class Near>
    int first_near(int from, int to, Prune prune, Near near) const {
        if (from < 1) from = 1;
        if (to > n_) to = n_;
        if (from > to) return 0;
        return search(1, 0, leaves_ - 1, from, to, prune, near);
    }

private:
    static constexpr int kBlock = 8;
    struct Box {
        float x0, x1, y0, y1;
    };
    int n_ = 0, leaves_ = 0;
    std::vector<Box> nodes_; // heap order, node 1 the root
    const float* x_ = nullptr;
    const float* y_ = nullptr;

    void build_node(int node, int lo, int hi);

    template <class Prune, class Near>
    int search(int node, int lo, int hi, int from, int to, Prune& prune, Near& near) const {
        const int first_point = lo * kBlock + 1, last_point = std::min((hi + 1) * kBlock, n_);
        if (last_point < from || first_point > to) return 0;
        const Box& b = nodes_[std::size_t(node)];
        if (prune(b.x0, b.x1, b.y0, b.y1)) return 0;
        if (lo == hi) {
            for (int i = std::max(first_point, from); i <= std::min(last_point, to); ++i)
                if (near(i)) return i;
            return 0;
        }
        const int mid = (lo + hi) / 2;
        if (const int i = search(2 * node, lo, mid, from, to, prune, near)) return i;
        return search(2 * node + 1, mid + 1, hi, from, to, prune, near);
    }
};
