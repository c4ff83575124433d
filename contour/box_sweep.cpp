#include "contour/box_sweep.h"

#include <algorithm>

namespace {

// A run of ids whose boxes follow each other along x: each box starts in x
// where the one before it ends (or ends where it starts, for a run going
// left), none of zero width. The x ranges of two boxes of a run that are not
// next to each other are then apart, so within a run only neighbours can
// overlap.
struct Run {
    std::size_t first, last; // positions in the id list
    bool leftward;
    SegmentBox box;
};

std::vector<Run> runs_of(const std::vector<int>& ids, const std::vector<SegmentBox>& boxes) {
    std::vector<Run> runs;
    auto box = [&](std::size_t p) -> const SegmentBox& { return boxes[std::size_t(ids[p])]; };
    for (std::size_t p = 0; p < ids.size();) {
        const SegmentBox& b0 = box(p);
        Run r{p, p, false, b0};
        if (b0.x0 < b0.x1) {
            for (int dir = 0; dir < 2 && r.last == p; ++dir) {
                const bool left = dir == 1;
                std::size_t q = p;
                while (q + 1 < ids.size() && ids[q + 1] == ids[q] + 1) {
                    const SegmentBox &a = box(q), &b = box(q + 1);
                    if (!(b.x0 < b.x1) || (left ? b.x1 != a.x0 : b.x0 != a.x1)) break;
                    ++q;
                }
                if (q > p) {
                    r.last = q;
                    r.leftward = left;
                }
            }
        }
        for (std::size_t q = r.first + 1; q <= r.last; ++q) {
            const SegmentBox& b = box(q);
            r.box = {std::min(r.box.x0, b.x0), std::max(r.box.x1, b.x1), std::min(r.box.y0, b.y0),
                     std::max(r.box.y1, b.y1)};
        }
        runs.push_back(r);
        p = r.last + 1;
    }
    return runs;
}

void add_pair(int a, int b, std::vector<std::pair<int, int>>& pairs) { pairs.push_back({std::min(a, b), std::max(a, b)}); }

// The overlapping pairs of a box of run r with a box of run s: both taken in
// increasing x, each box of r against the boxes of s from the first that
// does not end before it to the last that starts no later than it ends.
void pairs_between(const Run& r, const Run& s, const std::vector<int>& ids, const std::vector<SegmentBox>& boxes,
                   std::vector<std::pair<int, int>>& pairs) {
    auto id_at = [&](const Run& run, std::size_t k) { return ids[run.leftward ? run.last - k : run.first + k]; };
    const std::size_t nr = r.last - r.first + 1, ns = s.last - s.first + 1;
    std::size_t start = 0;
    for (std::size_t k = 0; k < nr; ++k) {
        const int a = id_at(r, k);
        const SegmentBox& ba = boxes[std::size_t(a)];
        while (start < ns && boxes[std::size_t(id_at(s, start))].x1 < ba.x0) ++start;
        for (std::size_t l = start; l < ns; ++l) {
            const int b = id_at(s, l);
            const SegmentBox& bb = boxes[std::size_t(b)];
            if (bb.x0 > ba.x1) break;
            if (ba.overlaps(bb)) add_pair(a, b, pairs);
        }
    }
}

} // namespace

void ch_overlapping_pairs(const std::vector<int>& ids, const std::vector<SegmentBox>& boxes,
                          std::vector<std::pair<int, int>>& pairs) {
    pairs.clear();
    const std::vector<Run> runs = runs_of(ids, boxes);
    for (const Run& r : runs)
        for (std::size_t q = r.first; q < r.last; ++q)
            if (boxes[std::size_t(ids[q])].overlaps(boxes[std::size_t(ids[q + 1])])) add_pair(ids[q], ids[q + 1], pairs);
    // The runs whose boxes overlap, by a sweep along x: the runs sorted by
    // their left side, each compared with the runs still open there.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return runs[a].box.x0 < runs[b].box.x0; });
    std::vector<std::size_t> open;
    for (std::size_t i : order) {
        const SegmentBox& b = runs[i].box;
        std::size_t kept = 0;
        for (std::size_t o : open) {
            const SegmentBox& c = runs[o].box;
            if (c.x1 < b.x0) continue; // closed before b: no later run meets it either
            open[kept++] = o;
            if (!(c.y1 < b.y0 || c.y0 > b.y1)) pairs_between(runs[o], runs[i], ids, boxes, pairs);
        }
        open.resize(kept);
        open.push_back(i);
    }
}
