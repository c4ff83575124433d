// Minimum distance between polylines on a grid of candidate cells.
//
// The search box around both polylines is cut into k x k cells, k shrinking
// from 9 (or 2 when one polyline's box lies inside the other's) until some
// cell holds both polylines; the cells that do, widened by half their smaller
// side, bound the brute-force comparisons.
#include "contour/min_distance.h"

#include "contour/identification.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr char kIdentification[] = "@(#)ch_dist\t1.1 3/26/99  VERSION \"";

// x above this is a separator.
constexpr float kSeparatorX = 90000.0f;
// Most points per polyline.
constexpr int kMaxPoints = 10000;
// Cells per side of the first grid: nested boxes, any other boxes.
constexpr int kNestedGrid = 2;
constexpr int kPlainGrid = 9;
// The search box is widened by this on every side (mm).
constexpr float kSearchMargin = 0.1f;
// Parameter tolerance of crossings and perpendicular feet.
constexpr double kParamTol = 1e-5;
// The search ends at a distance below this (mm).
constexpr float kCloseEnough = 0.01f;

struct Pt {
    float x, y;
};

struct Box {
    float xmin = 1e7f, xmax = -1e7f, ymin = 1e7f, ymax = -1e7f;
    void grow(Pt p) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    bool strictly_inside(const Box& o) const {
        return xmin > o.xmin && xmax < o.xmax && ymin > o.ymin && ymax < o.ymax;
    }
};

// The module's point distance: |P2 - P1| from the squares in 32-bit reals.
float point_distance(Pt a, Pt b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

std::vector<Pt> polyline(int n, const float* x, const float* y) {
    if (n > 0 && x[n - 1] > kSeparatorX) --n;
    std::vector<Pt> p(std::max(n, 0));
    for (int i = 0; i < n; ++i) p[i] = {x[i], y[i]};
    return p;
}

struct Grid {
    float x0, y0, cw, ch;
    int k;
};

// Cells of the grid that hold the polyline: a point strictly inside, or a
// segment crossing a cell edge strictly inside the edge (the cells on both
// sides of it).
std::vector<bool> marked_cells(const Grid& g, const std::vector<Pt>& p) {
    std::vector<bool> mark(std::size_t(g.k) * g.k, false);
    auto set = [&](int i, int j) {
        if (i >= 0 && i < g.k && j >= 0 && j < g.k) mark[std::size_t(i) * g.k + j] = true;
    };
    for (const Pt& q : p) {
        const double u = (double(q.x) - g.x0) / g.cw, v = (double(q.y) - g.y0) / g.ch;
        const double fu = std::floor(u), fv = std::floor(v);
        if (u > fu && v > fv) set(int(fu), int(fv)); // not on a grid line
    }
    for (std::size_t s = 0; s + 1 < p.size(); ++s) {
        const Pt a = p[s], b = p[s + 1];
        // Vertical grid lines x = x0 + i cw, then horizontal ones.
        for (int axis = 0; axis < 2; ++axis) {
            const double a1 = axis == 0 ? a.x : a.y, b1 = axis == 0 ? b.x : b.y;
            const double a2 = axis == 0 ? a.y : a.x, b2 = axis == 0 ? b.y : b.x;
            const double org1 = axis == 0 ? g.x0 : g.y0, size1 = axis == 0 ? g.cw : g.ch;
            const double org2 = axis == 0 ? g.y0 : g.x0, size2 = axis == 0 ? g.ch : g.cw;
            if (a1 == b1) continue; // parallel to these lines
            const int lo = int(std::ceil((std::min(a1, b1) - org1) / size1));
            const int hi = int(std::floor((std::max(a1, b1) - org1) / size1));
            for (int i = std::max(lo, 1); i <= std::min(hi, g.k - 1); ++i) {
                const double t = (org1 + i * size1 - a1) / (b1 - a1);
                if (t < 0 || t > 1) continue;
                const double w = (a2 + t * (b2 - a2) - org2) / size2; // cell units along the line
                const double j = std::floor(w);
                const double frac = w - j;
                if (frac <= kParamTol || frac >= 1 - kParamTol) continue; // at a grid corner
                if (axis == 0) {
                    set(i - 1, int(j));
                    set(i, int(j));
                } else {
                    set(int(j), i - 1);
                    set(int(j), i);
                }
            }
        }
    }
    return mark;
}

bool segment_meets_box(Pt a, Pt b, const Box& box) {
    // Liang-Barsky clipping of A + t (B - A), t in [0, 1], to the box.
    double t0 = 0, t1 = 1;
    const double d[2] = {double(b.x) - a.x, double(b.y) - a.y};
    const double s[2] = {a.x, a.y};
    const double lo[2] = {box.xmin, box.ymin}, hi[2] = {box.xmax, box.ymax};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (s[k] < lo[k] || s[k] > hi[k]) return false;
            continue;
        }
        double ta = (lo[k] - s[k]) / d[k], tb = (hi[k] - s[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

// Points near the box: inside it, or an end of a segment that passes through it.
std::vector<bool> flagged_points(const std::vector<Pt>& p, const Box& box) {
    std::vector<bool> f(p.size(), false);
    for (std::size_t i = 0; i < p.size(); ++i)
        f[i] = p[i].x >= box.xmin && p[i].x <= box.xmax && p[i].y >= box.ymin && p[i].y <= box.ymax;
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        if (!(f[i] && f[i + 1]) && segment_meets_box(p[i], p[i + 1], box)) f[i] = f[i + 1] = true;
    return f;
}

// Foot parameter of P on A -> B (in double); false for a segment of length 0.
bool foot(Pt p, Pt a, Pt b, double& t, Pt& f) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) return false;
    t = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / l2;
    f = {float(a.x + t * dx), float(a.y + t * dy)};
    return true;
}

bool segments_cross(Pt a1, Pt a2, Pt b1, Pt b2) {
    auto side = [](Pt p, Pt q, Pt r) {
        return (double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x);
    };
    const double d1 = side(b1, b2, a1), d2 = side(b1, b2, a2);
    const double d3 = side(a1, a2, b1), d4 = side(a1, a2, b2);
    return ((d1 < 0 && d2 > 0) || (d1 > 0 && d2 < 0)) && ((d3 < 0 && d4 > 0) || (d3 > 0 && d4 < 0));
}

// Brute force over the flagged parts: points of the second polyline against
// segments of the first (the perpendicular foot strictly inside, else the
// nearer end), points of the first against segments of the second (feet
// strictly inside), and segments that cross each other (distance 0).
float compare(const std::vector<Pt>& p1, const std::vector<bool>& f1, const std::vector<Pt>& p2,
              const std::vector<bool>& f2, float best) {
    auto seg_flag = [](const std::vector<bool>& f, std::size_t s) { return f[s] || f[s + 1]; };
    for (std::size_t j = 0; j < p2.size() && best >= kCloseEnough; ++j) {
        if (!f2[j]) continue;
        if (p1.size() == 1 && f1[0]) best = std::min(best, point_distance(p2[j], p1[0]));
        for (std::size_t s = 0; s + 1 < p1.size(); ++s) {
            if (!seg_flag(f1, s)) continue;
            double t = 0;
            Pt q{};
            if (foot(p2[j], p1[s], p1[s + 1], t, q) && t > kParamTol && t < 1)
                best = std::min(best, point_distance(p2[j], q));
            else
                best = std::min({best, point_distance(p2[j], p1[s]), point_distance(p2[j], p1[s + 1])});
        }
    }
    for (std::size_t i = 0; i < p1.size() && best >= kCloseEnough; ++i) {
        if (!f1[i]) continue;
        for (std::size_t s = 0; s + 1 < p2.size(); ++s) {
            if (!seg_flag(f2, s)) continue;
            double t = 0;
            Pt q{};
            if (foot(p1[i], p2[s], p2[s + 1], t, q) && t > kParamTol && t < 1)
                best = std::min(best, point_distance(p1[i], q));
        }
    }
    for (std::size_t s = 0; s + 1 < p1.size() && best >= kCloseEnough; ++s) {
        if (!seg_flag(f1, s)) continue;
        for (std::size_t r = 0; r + 1 < p2.size(); ++r)
            if (seg_flag(f2, r) && segments_cross(p1[s], p1[s + 1], p2[r], p2[r + 1])) {
                best = 0;
                break;
            }
    }
    return best;
}

} // namespace

void ch_min_distance(int n, const float* x, const float* y, int np, const float* px,
                     const float* py, float& dist) {
    ch_name_module(kIdentification);
    const std::vector<Pt> p1 = polyline(n, x, y);
    const std::vector<Pt> p2 = polyline(np, px, py);
    if (p1.size() > std::size_t(kMaxPoints) || p2.size() > std::size_t(kMaxPoints)) {
        dist = kDistanceUnknown;
        return;
    }
    Box b1, b2;
    for (const Pt& q : p1) b1.grow(q);
    for (const Pt& q : p2) b2.grow(q);
    const int start = b1.strictly_inside(b2) || b2.strictly_inside(b1) ? kNestedGrid : kPlainGrid;
    const Box search{std::min(b1.xmin, b2.xmin) - kSearchMargin, std::max(b1.xmax, b2.xmax) + kSearchMargin,
                     std::min(b1.ymin, b2.ymin) - kSearchMargin, std::max(b1.ymax, b2.ymax) + kSearchMargin};
    for (float side : {search.xmin, search.xmax, search.ymin, search.ymax})
        if (std::fabs(side) > kSeparatorX) {
            dist = kDistanceUnknown;
            return;
        }

    dist = kNoCommonCell;
    for (int k = start; k >= 1; --k) {
        const Grid g{search.xmin, search.ymin, (search.xmax - search.xmin) / k, (search.ymax - search.ymin) / k, k};
        const std::vector<bool> m1 = marked_cells(g, p1);
        const std::vector<bool> m2 = marked_cells(g, p2);
        bool any = false;
        for (int i = 0; i < k && dist >= kCloseEnough; ++i)
            for (int j = 0; j < k && dist >= kCloseEnough; ++j) {
                const std::size_t c = std::size_t(i) * k + j;
                if (!m1[c] || !m2[c]) continue;
                any = true;
                const float half = 0.5f * std::min(g.cw, g.ch);
                const Box wide{g.x0 + i * g.cw - half, g.x0 + (i + 1) * g.cw + half,
                               g.y0 + j * g.ch - half, g.y0 + (j + 1) * g.ch + half};
                dist = compare(p1, flagged_points(p1, wide), p2, flagged_points(p2, wide), dist);
            }
        if (any) return;
    }
}
