// The kernel's scan indexes.
#include "contour/scan_index.h"

#include <algorithm>

namespace {
bool g_index_enabled = true;
}

bool ch_scan_index_enabled() { return g_index_enabled; }
void ch_set_scan_index(bool enabled) { g_index_enabled = enabled; }

void PolylineBoxes::build(int n, const float* x, const float* y) {
    n_ = std::max(n, 0);
    x_ = x;
    y_ = y;
    leaves_ = std::max((n_ + kBlock - 1) / kBlock, 1);
    int size = 1;
    while (size < leaves_) size *= 2;
    nodes_.assign(std::size_t(2 * size), Box{0, 0, 0, 0});
    if (n_ > 0) build_node(1, 0, leaves_ - 1);
}

void PolylineBoxes::build_node(int node, int lo, int hi) {
    Box& b = nodes_[std::size_t(node)];
    if (lo == hi) {
        const int first = lo * kBlock, last = std::min((lo + 1) * kBlock, n_);
        b = {x_[first], x_[first], y_[first], y_[first]};
        for (int i = first + 1; i < last; ++i) {
            b.x0 = std::min(b.x0, x_[i]);
            b.x1 = std::max(b.x1, x_[i]);
            b.y0 = std::min(b.y0, y_[i]);
            b.y1 = std::max(b.y1, y_[i]);
        }
        return;
    }
    const int mid = (lo + hi) / 2;
    build_node(2 * node, lo, mid);
    build_node(2 * node + 1, mid + 1, hi);
    const Box& l = nodes_[std::size_t(2 * node)];
    const Box& r = nodes_[std::size_t(2 * node + 1)];
    b = {std::min(l.x0, r.x0), std::max(l.x1, r.x1), std::min(l.y0, r.y0), std::max(l.y1, r.y1)};
}
