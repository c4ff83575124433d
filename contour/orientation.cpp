// Orientation, inside test, contour-to-polyline distances, re-sampling and
// the splice of one closed contour into another.
#include "contour/orientation.h"

#include "contour/arcs.h"
#include "contour/scan_index.h"

#include <algorithm>
#include <cmath>

namespace {

// --- ch_orientation
// Probe distance (mm) used when the caller gives less than kMinProbe.
constexpr float kDefaultProbe = 0.2f;
constexpr float kMinProbe = 0.001f;
// The probe point lies 0.1 d to the left of a segment, within 0.1 .. 1 mm.
constexpr float kProbeFactor = 0.1f;
constexpr float kMinProbeShift = 0.1f;
constexpr float kMaxProbeShift = 1.0f;
// Contours above this many points are probed at every tenth segment.
constexpr int kProbeAll = 50;
// Segments shorter than this (mm) in x and in y are not probed.
constexpr float kMinProbedSegment = 0.02f;

// --- ch_inside
// x above this is a separator for the inside test.
constexpr float kInsideSeparator = 90000.0f;
// The test line is moved by this (mm) off any vertex it comes near.
constexpr float kVertexClearance = 0.001f;
// Segments narrower than this (mm) in x never cross the vertical ray.
constexpr float kVerticalSegment = 1e-5f;

// --- ch_set_distance, ch_resample
// x at or above this is a separator.
constexpr float kListSeparator = 90000.0f;
// A contour needs more than this many points to be measured.
constexpr int kMinMeasuredPoints = 2;
// Slack (mm) below which a remaining gap is not split again.
constexpr float kResampleSlack = 1e-5f;

// --- ch_splice
// Re-sampling step: 0.1 d, at least 0.5 mm.
constexpr float kSpliceStepFactor = 0.1f;
constexpr float kMinSpliceStep = 0.5f;
// Start of the closest-pair search (mm) and the tie window (mm) within
// which a later pair replaces the current one.
constexpr float kFarDistance = 1e6f;
constexpr float kSpliceTie = 1e-4f;
// Threshold (rad) of the final thinning.
constexpr float kSpliceThinning = 0.001f;

Point2 at(const float* x, const float* y, int i) { return {x[i - 1], y[i - 1]}; }

} // namespace

namespace {

// How the edge A -> B meets the vertical line through P, counted exactly:
// it crosses the line above P or below it when its ends lie on either side
// of the line, an end on the line counting as lying to its right, so that of
// the two edges at a vertex on the line exactly one counts when they go on
// to either side, and a vertical edge never crosses. On: P lies on the edge.
enum class LineCrossing { None, Above, Below, On };

LineCrossing line_crossing(Point2 p, float xa_, float ya_, float xb_, float yb_) {
    const double px = p.x, py = p.y;
    double xa = xa_, ya = ya_, xb = xb_, yb = yb_;
    if (xa == xb) return xa == px && std::min(ya, yb) <= py && py <= std::max(ya, yb) ? LineCrossing::On
                                                                                     : LineCrossing::None;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    if (px < xa || px > xb) return LineCrossing::None;
    // Which side of the edge, left to right, P lies on: > 0 above it.
    const double side = (xb - xa) * (py - ya) - (yb - ya) * (px - xa);
    if (side == 0) return LineCrossing::On;
    if (px == xb) return LineCrossing::None; // the end on the line lies to the line's right
    return side < 0 ? LineCrossing::Above : LineCrossing::Below;
}

// Counts one crossing; false when P lies on the edge.
bool count_crossing(LineCrossing c, int& cu, int& cd) {
    if (c == LineCrossing::On) return false;
    if (c == LineCrossing::Above) ++cu;
    if (c == LineCrossing::Below) ++cd;
    return true;
}

// The crossings of the vertical line through P with the edges of the list
// (edges with a separator end skipped), see line_crossing. cu: crossings
// above P, cd: below. False when P lies on an edge (or is a vertex).
bool exact_crossings(Point2 p, int n, const float* x, const float* y, int& cu, int& cd) {
    cu = cd = 0;
    for (int i = 0; i + 1 < n; ++i) {
        if (x[i] > kInsideSeparator || x[i + 1] > kInsideSeparator) continue;
        if (!count_crossing(line_crossing(p, x[i], y[i], x[i + 1], y[i + 1]), cu, cd)) return false;
    }
    return true;
}

} // namespace

void ch_orientation(int n, const float* x, const float* y, float& d, int& o) {
    if (d < kMinProbe) d = kDefaultProbe;
    const float h = std::max(std::min(kProbeFactor * d, kMaxProbeShift), kMinProbeShift);
    o = 1;
    if (n <= 0) return;
    const int s = n > kProbeAll ? std::max(int(0.1 * n), 1) : 1;
    std::vector<Point2> probes;
    for (int i = 1; i <= n - 1; i += s) {
        const Point2 a = at(x, y, i), b = at(x, y, i + 1);
        if (std::fabs(b.x - a.x) < kMinProbedSegment && std::fabs(b.y - a.y) < kMinProbedSegment) continue;
        Point2 e1{}, e2{};
        ch_offset_segment(1, a, b, h, e1, e2);
        probes.push_back({(e1.x + e2.x) / 2, (e1.y + e2.y) / 2});
    }
    std::vector<int> res;
    ch_inside_points(0, probes, res, n, x, y);
    const int cin = int(std::count(res.begin(), res.end(), 1)), cout = int(res.size()) - cin;
    o = cout < cin ? 1 : -1;
}

// The line through P moved off the vertices (below) decides only for a point
// on the contour. For any other point the crossings are counted at P itself:
// the moved line may pass across an edge near P, or land on another vertex's
// x, where both of that vertex's edges fail the strictly-between test and one
// crossing is lost.
void ch_inside(int mode, Point2 p, int& res, int n, const float* x, const float* y) {
    res = 0;
    if (n < 3) return;
    float q = p.x;
    float xmin = 1e7f, xmax = -1e7f, ymin = 1e7f, ymax = -1e7f;
    for (int i = 0; i < n; ++i) {
        if (x[i] > kInsideSeparator) continue;
        xmin = std::min(xmin, x[i]);
        xmax = std::max(xmax, x[i]);
        ymin = std::min(ymin, y[i]);
        ymax = std::max(ymax, y[i]);
        if (std::fabs(q - x[i]) < kVertexClearance) q += kVertexClearance;
    }
    int cu = 0, cd = 0;
    if (mode == 0 && (xmax < p.x || ymax < p.y || xmin > p.x || ymin > p.y)) return;
    if (!exact_crossings(p, n, x, y, cu, cd)) {
        if (mode == 0 && (xmax < q || ymax < p.y || xmin > q || ymin > p.y)) return;
        cu = cd = 0;
        const Point2 probe{q, p.y};
        for (int i = 0; i + 1 < n; ++i) {
            const float xa = x[i], xb = x[i + 1];
            if ((xa < q && xb < q) || (xa > q && xb > q)) continue;
            if (xa > kInsideSeparator || xb > kInsideSeparator) continue;
            int s = 0;
            ch_ray_crossing({xa, y[i]}, {xb, y[i + 1]}, probe, s);
            if (s > 0) ++cu;
            if (s < 0) ++cd;
        }
    }
    const bool inside = cu % 2 == 1 && cd % 2 == 1;
    res = (mode == 0) == inside ? 1 : 0;
}

// An edge can meet the vertical line through P only where P's x lies in its
// x range (a vertical edge: at its x): the points are sorted by x, and each
// edge is tried at the points from the first at or after its lower x on, up
// to its higher x. The box is ch_inside's, from the points that are not
// separators. An x that is not a number has no place in that order; an
// infinite x is a separator or takes in every point on its side, and an edge
// with an infinite y is tried like any other: its test then decides as in
// the scan.
void ch_inside_points(int mode, const std::vector<Point2>& p, std::vector<int>& res, int n, const float* x,
                      const float* y) {
    res.assign(p.size(), 0);
    if (p.empty() || n < 3) return;
    auto plain = [&](std::size_t k) { ch_inside(mode, p[k], res[k], n, x, y); };
    float xmin = 1e7f, xmax = -1e7f, ymin = 1e7f, ymax = -1e7f;
    bool some_nan = false;
    for (int i = 0; i < n; ++i) {
        if (x[i] > kInsideSeparator) continue;
        some_nan |= std::isnan(x[i]);
        xmin = std::min(xmin, x[i]);
        xmax = std::max(xmax, x[i]);
        ymin = std::min(ymin, y[i]);
        ymax = std::max(ymax, y[i]);
    }
    if (!ch_scan_index_enabled() || some_nan) {
        for (std::size_t k = 0; k < p.size(); ++k) plain(k);
        return;
    }
    // The points to count, by x.
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const Point2 q = p[k];
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
            plain(k);
            continue;
        }
        if (mode == 0 && (xmax < q.x || ymax < q.y || xmin > q.x || ymin > q.y)) continue; // res 0
        order.push_back(k);
    }
    if (order.empty()) return;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a].x < p[b].x; });
    std::vector<float> xs(order.size());
    for (std::size_t j = 0; j < order.size(); ++j) xs[j] = p[order[j]].x;
    std::vector<int> cu(p.size(), 0), cd(p.size(), 0);
    std::vector<char> on(p.size(), 0);
    // first: the first point at or after the edge's lower x, moved from the
    // last edge's, which lies near.
    const std::size_t m = xs.size();
    std::size_t first = 0;
    for (int i = 0; i + 1 < n; ++i) {
        if (x[i] > kInsideSeparator || x[i + 1] > kInsideSeparator) continue;
        const float lo = std::min(x[i], x[i + 1]), hi = std::max(x[i], x[i + 1]);
        while (first > 0 && xs[first - 1] >= lo) --first;
        while (first < m && xs[first] < lo) ++first;
        for (std::size_t j = first; j < m && xs[j] <= hi; ++j) {
            const std::size_t k = order[j];
            if (!count_crossing(line_crossing(p[k], x[i], y[i], x[i + 1], y[i + 1]), cu[k], cd[k])) on[k] = 1;
        }
    }
    for (std::size_t k : order) {
        if (on[k]) {
            plain(k);
            continue;
        }
        const bool inside = cu[k] % 2 == 1 && cd[k] % 2 == 1;
        res[k] = (mode == 0) == inside ? 1 : 0;
    }
}

void ch_ray_crossing(Point2 a, Point2 b, Point2 p, int& s) {
    s = 0;
    if (std::fabs(a.x - b.x) < kVerticalSegment) return;
    const float y = a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
    const bool between = std::min(a.x, b.x) < p.x && p.x < std::max(a.x, b.x);
    if (!between) return;
    if (y > p.y) s = 1;
    if (y < p.y) s = -1;
}

void ch_polyline_distance(int n, const float* x, const float* y, int np, const float* px,
                          const float* py, float& dist) {
    dist = kNoPolylineDistance;
    auto points_to_segments = [&dist](int na, const float* ax, const float* ay, int nb,
                                      const float* bx, const float* by) {
        for (int i = 1; i <= na; ++i) {
            const Point2 p = at(ax, ay, i);
            for (int j = 1; j < nb; ++j) {
                int inside = 0;
                Point2 foot{};
                ch_project_segment(p, at(bx, by, j), at(bx, by, j + 1), inside, foot);
                if (inside != 1) continue;
                float d = 0;
                ch_dist2d(p, foot, d);
                dist = std::min(dist, d);
            }
        }
    };
    points_to_segments(n, x, y, np, px, py);
    points_to_segments(np, px, py, n, x, y);
}

void ch_set_distance(int n, const float* x, const float* y, int np, const float* px,
                     const float* py, float& dist) {
    dist = kNoPolylineDistance;
    std::vector<float> cx, cy;
    for (int i = 0; i < n; ++i) {
        const bool separator = x[i] >= kListSeparator;
        if (!separator) {
            cx.push_back(x[i]);
            cy.push_back(y[i]);
        }
        if (separator || i == n - 1) {
            if (int(cx.size()) > kMinMeasuredPoints) {
                float d = 0;
                ch_polyline_distance(int(cx.size()), cx.data(), cy.data(), np, px, py, d);
                dist = std::min(dist, d);
            }
            cx.clear();
            cy.clear();
        }
    }
}

void ch_resample(int n, const float* x, const float* y, float step,
                 int& m, std::vector<float>& xo, std::vector<float>& yo) {
    std::vector<float> ox, oy;
    auto emit = [&](Point2 p) {
        ox.push_back(p.x);
        oy.push_back(p.y);
    };
    int i1 = 0, i2 = 0;
    for (int i = 1; i <= n; ++i) {
        if (x[i - 1] < kListSeparator) {
            if (i1 == 0) i1 = i;
            i2 = i;
        }
    }
    if (i1 > 0) {
        Point2 cur = at(x, y, i1);
        for (int i = i1; i <= i2; ++i) {
            const Point2 p = at(x, y, i);
            if (p.x >= kListSeparator) {
                // A separator ends one polyline; the next starts afresh.
                emit(p);
                if (i < i2) cur = at(x, y, i + 1);
                continue;
            }
            float len = 0;
            bool lost = false;
            do {
                ch_dist2d(cur, p, len);
                Point2 next = p;
                if (len - step > kResampleSlack) {
                    ch_weighted_point(cur, p, step / (len - step), next);
                    // Far from the origin a step may be lost in the
                    // precision of the coordinates: a point that does not
                    // come at least half a step nearer to Pi cannot be
                    // placed, and the rest of the segment is taken at once.
                    // So is a step that is not positive.
                    float rest = 0;
                    ch_dist2d(next, p, rest);
                    lost = !(rest < len - step / 2);
                    if (lost) next = p;
                }
                cur = next;
                emit(cur);
            } while (!lost && len > step && step > 0);
        }
    }
    if (n > 0) emit(at(x, y, n));
    m = int(ox.size());
    xo = std::move(ox);
    yo = std::move(oy);
}

void ch_splice(int n, const float* x, const float* y, int np, const float* px, const float* py,
               float d, int& m, std::vector<float>& xo, std::vector<float>& yo) {
    const float step = std::max(kSpliceStepFactor * d, kMinSpliceStep);
    int mo = 0;
    std::vector<float> ox, oy;
    ch_resample(n, x, y, step, mo, ox, oy);

    // Closest pair between a re-sampled point and B: the foot on a segment
    // (mark -j) or the segment's start point (mark +j).
    float best = kFarDistance;
    int e_star = 0, j_star = 0;
    Point2 s_point{};
    for (int e = 1; e <= mo; ++e) {
        const Point2 o = at(ox.data(), oy.data(), e);
        for (int j = 1; j <= np - 1; ++j) {
            int inside = 0;
            Point2 foot{};
            const Point2 bj = at(px, py, j);
            ch_project_segment(o, bj, at(px, py, j + 1), inside, foot);
            const Point2 cand = inside == 1 ? foot : bj;
            float dist = 0;
            ch_dist2d(o, cand, dist);
            best = std::min(best, dist);
            if (std::fabs(dist - best) < kSpliceTie) {
                e_star = e;
                j_star = inside == 1 ? -j : j;
                s_point = cand;
            }
        }
    }

    std::vector<float> wx, wy;
    auto emit = [&](Point2 p) {
        wx.push_back(p.x);
        wy.push_back(p.y);
    };
    for (int e = 1; e <= mo; ++e) {
        const Point2 o = at(ox.data(), oy.data(), e);
        emit(o);
        if (e != e_star) continue;
        int has_g = 0;
        Point2 g{};
        if (e < mo) ch_project_segment(s_point, o, at(ox.data(), oy.data(), e + 1), has_g, g);
        if (has_g == 1) emit(g);
        emit(s_point);
        const int j = std::abs(j_star);
        for (int l = j + 1; l <= np; ++l) emit(at(px, py, l));
        const int last = j_star < 0 ? j : std::max(j - 1, 1);
        for (int l = 1; l <= last; ++l) emit(at(px, py, l));
        emit(s_point);
        emit(has_g == 1 ? g : o);
    }
    ch_thin_angles(kSpliceThinning, int(wx.size()), wx.data(), wy.data(), m, xo, yo);
}
