#include "contour/box_sweep.h"

#include <algorithm>

void ch_overlapping_pairs(const std::vector<int>& ids, const std::vector<SegmentBox>& boxes,
                          std::vector<std::pair<int, int>>& pairs) {
    pairs.clear();
    struct Item {
        SegmentBox box;
        int id;
    };
    std::vector<Item> order;
    order.reserve(ids.size());
    for (int id : ids) order.push_back({boxes[std::size_t(id)], id});
    std::sort(order.begin(), order.end(), [](const Item& a, const Item& b) { return a.box.x0 < b.box.x0; });
    std::vector<Item> open;
    for (const Item& it : order) {
        const SegmentBox& b = it.box;
        std::size_t kept = 0;
        for (const Item& o : open) {
            const SegmentBox& c = o.box;
            if (c.x1 < b.x0) continue; // closed before b: no later box meets it either
            open[kept++] = o;
            if (!(c.y1 < b.y0 || c.y0 > b.y1)) pairs.push_back({std::min(o.id, it.id), std::max(o.id, it.id)});
        }
        open.resize(kept);
        open.push_back(it);
    }
}
