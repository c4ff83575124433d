// Clean-up of offset loops: splitting at self-crossings, clearance queries.
#include "contour/offset_cleanup.h"

#include "contour/offset.h"
#include "contour/orientation.h"

#include <algorithm>
#include <cmath>

namespace {

// Loops whose signed area is below this (mm^2) turn no way at all.
constexpr double kNoArea = 1e-9;

double orient(Point2 a, Point2 b, Point2 c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

bool opposite(double u, double v) { return (u > 0 && v < 0) || (u < 0 && v > 0); }

double signed_area(const std::vector<Point2>& q) {
    double a = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const Point2 p = q[i], n = q[(i + 1) % q.size()];
        a += double(p.x) * n.y - double(n.x) * p.y;
    }
    return a / 2;
}

// The first proper crossing of two edges of the closed loop q (edge i runs
// from q[i] to q[i + 1], the last one back to q[0]): the lowest i, then the
// lowest j > i. False when q is simple.
bool first_crossing(const std::vector<Point2>& q, std::size_t& ci, std::size_t& cj, Point2& x) {
    const std::size_t n = q.size();
    if (n < 4) return false;
    std::vector<SegmentBox> boxes(n);
    SegmentBox all{1e30f, -1e30f, 1e30f, -1e30f};
    for (std::size_t i = 0; i < n; ++i) {
        const Point2 a = q[i], b = q[(i + 1) % n];
        boxes[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
        all = {std::min(all.x0, boxes[i].x0), std::max(all.x1, boxes[i].x1), std::min(all.y0, boxes[i].y0),
               std::max(all.y1, boxes[i].y1)};
    }
    SegmentBuckets buckets;
    buckets.reset(all, n, n);
    for (std::size_t i = 0; i < n; ++i) buckets.insert(int(i), boxes[i]);
    std::vector<int> near;
    for (std::size_t i = 0; i < n; ++i) {
        buckets.query(boxes[i], near);
        std::sort(near.begin(), near.end());
        const Point2 a = q[i], b = q[(i + 1) % n];
        for (int jj : near) {
            const std::size_t j = std::size_t(jj);
            if (j <= i + 1 || (i == 0 && j == n - 1) || !boxes[j].overlaps(boxes[i])) continue;
            const Point2 c = q[j], d = q[(j + 1) % n];
            const double o1 = orient(a, b, c), o2 = orient(a, b, d);
            if (!opposite(o1, o2) || !opposite(orient(c, d, a), orient(c, d, b))) continue;
            // C + t (D - C) lies on the line A -> B; o1 and o2 have opposite
            // signs, so o1 - o2 is not 0.
            const double t = o1 / (o1 - o2);
            x = {float(c.x + t * (double(d.x) - c.x)), float(c.y + t * (double(d.y) - c.y))};
            ci = i;
            cj = j;
            return true;
        }
    }
    return false;
}

// The loop l closed (its first point repeated at its end), as x and y.
void closed_coordinates(const std::vector<Point2>& l, std::vector<float>& x, std::vector<float>& y) {
    x.clear();
    y.clear();
    for (const Point2& p : l) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    x.push_back(l.front().x);
    y.push_back(l.front().y);
}

// Whether the loop l encloses nothing: fewer than three points, or a sliver
// (see ch_degenerate), as a small fold of a few short edges gives.
bool encloses_nothing(const std::vector<Point2>& l) {
    if (l.size() < 3) return true;
    std::vector<float> x, y;
    closed_coordinates(l, x, y);
    int sliver = 0;
    ch_degenerate(int(x.size()), x.data(), y.data(), 1, int(x.size()), sliver);
    return sliver == 1;
}

// A point just inside the loop l's edges: the midpoint of its longest edge.
Point2 test_point(const std::vector<Point2>& l) {
    std::size_t best = 0;
    double longest = -1;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const Point2 a = l[i], b = l[(i + 1) % l.size()];
        const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        if (len > longest) {
            longest = len;
            best = i;
        }
    }
    const Point2 a = l[best], b = l[(best + 1) % l.size()];
    return {float((double(a.x) + b.x) / 2), float((double(a.y) + b.y) / 2)};
}

// The loops that do not lie inside another one of the list. Loops that turn
// the same way and lie one inside the other both enclose the inner one's
// region: only the outer one adds to the region.
std::vector<std::vector<Point2>> outermost(std::vector<std::vector<Point2>> loops) {
    if (loops.size() < 2) return loops;
    std::vector<std::vector<float>> xs(loops.size()), ys(loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i) closed_coordinates(loops[i], xs[i], ys[i]);
    std::vector<char> inner(loops.size(), 0);
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const Point2 p = test_point(loops[i]);
        for (std::size_t j = 0; j < loops.size() && !inner[i]; ++j) {
            if (j == i || inner[j]) continue;
            int inside = 0;
            ch_inside(0, p, inside, int(xs[j].size()), xs[j].data(), ys[j].data());
            inner[i] = inside == 1;
        }
    }
    std::vector<std::vector<Point2>> kept;
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (!inner[i]) kept.push_back(std::move(loops[i]));
    return kept;
}

} // namespace

std::vector<std::vector<Point2>> ch_split_crossing_loop(const std::vector<Point2>& q) {
    std::vector<std::vector<Point2>> done;
    const double turn = signed_area(q);
    std::vector<std::vector<Point2>> open{q};
    while (!open.empty()) {
        std::vector<Point2> l = std::move(open.back());
        open.pop_back();
        std::size_t i = 0, j = 0;
        Point2 x{};
        if (!first_crossing(l, i, j, x)) {
            const double a = signed_area(l);
            if (std::fabs(a) > kNoArea && (a > 0) == (turn > 0) && !encloses_nothing(l)) done.push_back(std::move(l));
            continue;
        }
        // l[0 .. i], X, l[j + 1 ..] and X, l[i + 1 .. j].
        std::vector<Point2> outer(l.begin(), l.begin() + std::ptrdiff_t(i) + 1);
        outer.push_back(x);
        outer.insert(outer.end(), l.begin() + std::ptrdiff_t(j) + 1, l.end());
        std::vector<Point2> inner{x};
        inner.insert(inner.end(), l.begin() + std::ptrdiff_t(i) + 1, l.begin() + std::ptrdiff_t(j) + 1);
        open.push_back(std::move(inner));
        open.push_back(std::move(outer));
    }
    // The loops in the order of their first points along q.
    std::reverse(done.begin(), done.end());
    return outermost(std::move(done));
}

void ContourClearance::add_contour(const float* x, const float* y, int n) {
    for (int i = 0; i + 1 < n; ++i) segments_.push_back({{x[i], y[i]}, {x[i + 1], y[i + 1]}});
    built_ = false;
}

void ContourClearance::build() {
    SegmentBox all{1e30f, -1e30f, 1e30f, -1e30f};
    std::vector<SegmentBox> boxes;
    boxes.reserve(segments_.size());
    for (const Segment& s : segments_) {
        boxes.push_back({std::min(s.a.x, s.b.x), std::max(s.a.x, s.b.x), std::min(s.a.y, s.b.y),
                         std::max(s.a.y, s.b.y)});
        const SegmentBox& b = boxes.back();
        all = {std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
    }
    buckets_.reset(all, segments_.size(), segments_.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) buckets_.insert(int(i), boxes[i]);
    built_ = true;
}

bool ContourClearance::closer_than(Point2 p, float r) {
    if (segments_.empty()) return false;
    if (!built_) build();
    buckets_.query({p.x - r, p.x + r, p.y - r, p.y + r}, found_);
    for (int id : found_) {
        const Segment& s = segments_[std::size_t(id)];
        const double ax = s.a.x, ay = s.a.y, dx = double(s.b.x) - ax, dy = double(s.b.y) - ay;
        const double l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0;
        t = std::min(std::max(t, 0.0), 1.0);
        if (std::hypot(p.x - ax - t * dx, p.y - ay - t * dy) < double(r)) return true;
    }
    return false;
}
