// The segment grid of one contour and the distance queries of the offsetting:
// is a point near the contour, does a straight move come near it, is a run of
// points a sliver.
#include "contour/offset.h"

#include "contour/scan_index.h"

#include <algorithm>
#include <cmath>

namespace {

// x at or above this is a separator.
constexpr float kSeparatorX = 99990.0f;
// The contour's box is widened by this (mm) before it is divided.
constexpr float kGridBoxMargin = 0.1f;
// Each cell lists the segments within d + this (mm) of it.
constexpr float kCellMarginExtra = 0.5f;
// Contours of at most this many points get a single cell.
constexpr int kSingleCellPoints = 14;
constexpr int kMaxCells = 9;
// The whole-contour cell.
constexpr int kWholeContour = 100;
// Crossing parameters of a cell edge must lie strictly within (1e-5, 1).
constexpr float kEdgeParamEps = 1e-5f;
// Far point of the reset cache, and "no distance" of the point scan.
constexpr float kFar = 1e7f;
// E and F closer than this (mm, per coordinate) make no move.
constexpr float kSameEnd = 1e-5f;
// Margin (of the coordinates' size) of the index's box tests, for the
// rounding of a float foot and its distance (far below 1e-6 of them).
constexpr double kFootMargin = 1e-6;
// ch_project_segment's limits: no projection on a segment whose squared
// length is at most the first, a projection inside for a parameter
// strictly between the second and 1.
constexpr double kProjectMinSquared = 1e-5;
constexpr double kProjectMinParameter = 1e-5;
// Largest number of samples along one move.
constexpr int kMaxSamples = 10000;
// Slack (mm) below which the rest of a move is not sampled again.
constexpr float kSampleSlack = 1e-5f;
// ch_degenerate: boxes narrower than this (mm), or points all within this
// distance (mm) of the longest segment's line, make a sliver.
constexpr float kSliverWidth = 0.1f;

bool is_separator(float x) { return x >= kSeparatorX; }

// Whether the segment A -> B meets the open box (x0, x1) x (y0, y1): an end
// strictly inside, or a crossing of one of the four edge lines strictly
// inside the edge. A segment with both ends beyond one side is rejected first.
bool segment_meets_box(Point2 a, Point2 b, bool has_end, float x0, float x1, float y0, float y1) {
    if (has_end && ((a.x < x0 && b.x < x0) || (a.x > x1 && b.x > x1) ||
                    (a.y < y0 && b.y < y0) || (a.y > y1 && b.y > y1)))
        return false;
    if (a.x > x0 && a.x < x1 && a.y > y0 && a.y < y1) return true;
    if (!has_end) return false;
    // A segment that starts a hair outside the box crosses its edge below
    // the parameter 1e-5; its end inside the box still makes it meet the box.
    if (b.x > x0 && b.x < x1 && b.y > y0 && b.y < y1) return true;
    const float dx = b.x - a.x, dy = b.y - a.y;
    // A segment parallel to an edge line has no crossing parameter with it.
    for (float ex : {x0, x1}) {
        if (dx == 0) break;
        const float t = (ex - a.x) / dx;
        const float cy = a.y + t * dy;
        if (t > kEdgeParamEps && t < 1 && cy > y0 && cy < y1) return true;
    }
    for (float ey : {y0, y1}) {
        if (dy == 0) break;
        const float t = (ey - a.y) / dy;
        const float cx = a.x + t * dx;
        if (t > kEdgeParamEps && t < 1 && cx > x0 && cx < x1) return true;
    }
    return false;
}

// The index's buckets: 2 d wide, narrower where the points are dense (10
// spacings, not below d / 2), with at most 16 buckets for each point.
constexpr double kIndexBucketPerDistance = 2.0;
constexpr double kIndexBucketPerSpacing = 10;
constexpr double kIndexLeastBucketPerDistance = 0.5;
constexpr int kIndexBucketsPerPoint = 16;

// Whether every coordinate is finite and within +-kIndexMaxCoordinate, so
// that the rounding of the index's bounds stays far below their margins.
bool indexable_contour(int n, const float* x, const float* y) {
    const float most = OffsetGrid::kIndexMaxCoordinate;
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(x[i]) <= most && std::fabs(y[i]) <= most)) return false;
    return true;
}

// The finer index of the grid (see OffsetGrid), over the box of all points,
// for a contour that indexable_contour accepts.
void build_index(int n, const float* x, const float* y, float d, bool indexable, OffsetGrid& grid) {
    grid.indexed = n > 0 && indexable;
    if (!grid.indexed) return;
    SegmentBox all{x[0], x[0], y[0], y[0]};
    for (int i = 1; i < n; ++i) {
        all.x0 = std::min(all.x0, x[i]);
        all.x1 = std::max(all.x1, x[i]);
        all.y0 = std::min(all.y0, y[i]);
        all.y1 = std::max(all.y1, y[i]);
    }
    // The bucket side (see kIndexBucketPerDistance), with fewer buckets
    // where they would outnumber the points kIndexBucketsPerPoint times (the
    // larger side keeps its share). The mean spacing of the points is
    // measured as |dx| + |dy|.
    const double w = double(all.x1) - all.x0, h = double(all.y1) - all.y0;
    double length = 0;
    for (int i = 1; i < n; ++i) length += std::fabs(double(x[i]) - x[i - 1]) + std::fabs(double(y[i]) - y[i - 1]);
    const double spacing = length / std::max(n - 1, 1);
    const double dense = std::max(kIndexBucketPerSpacing * spacing, kIndexLeastBucketPerDistance * d);
    const double cell = std::max(std::min(kIndexBucketPerDistance * d, dense), 1e-6 * (1 + std::max(w, h)));
    const double most = double(kIndexBucketsPerPoint) * n + 1;
    double cols = std::ceil(w / cell), rows = std::ceil(h / cell);
    if (cols * rows > most) {
        const double shrink = std::sqrt(most / (cols * rows));
        cols *= shrink;
        rows *= shrink;
    }
    const int ci = ch_trunc_within(cols, 1, PackedBuckets<OffsetGrid::PointEntry>::kMaxSide);
    const int ri = ch_trunc_within(rows, 1, PackedBuckets<OffsetGrid::PointEntry>::kMaxSide);
    // Each point's bucket once: a segment's buckets run from its ends'
    // least column and row to their greatest (columns and rows grow with x
    // and y).
    grid.point_index.lay(all, ci, ri);
    std::vector<std::pair<int, int>> bucket(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) bucket[std::size_t(k)] = {grid.point_index.column(x[k]), grid.point_index.row(y[k])};
    using Range = BucketRange;
    grid.point_index.fill(
        n,
        [&](int k) {
            const auto& b = bucket[std::size_t(k)];
            return Range{b.first, b.first, b.second, b.second};
        },
        [&](int k) { return OffsetGrid::PointEntry{x[k], y[k], k + 1}; });
    grid.segment_index.lay(all, ci, ri);
    grid.segment_index.fill(
        n - 1,
        [&](int k) { // segment k + 1
            const auto &a = bucket[std::size_t(k)], &b = bucket[std::size_t(k) + 1];
            return Range{std::min(a.first, b.first), std::max(a.first, b.first), std::min(a.second, b.second),
                         std::max(a.second, b.second)};
        },
        [&](int k) {
            const double dx = double(x[k + 1]) - x[k], dy = double(y[k + 1]) - y[k];
            const double len = std::sqrt(dx * dx + dy * dy);
            const double nx = len > 0 ? -dy / len : 0, ny = len > 0 ? dx / len : 0;
            return OffsetGrid::SegmentEntry{std::min(x[k], x[k + 1]), std::max(x[k], x[k + 1]), std::min(y[k], y[k + 1]),
                                            std::max(y[k], y[k + 1]), x[k], y[k], nx, ny, len, k + 1};
        });
}

// How far the value v lies outside [lo, hi] (0 inside).
double outside(double v, double lo, double hi) { return std::max(std::max(lo - v, v - hi), 0.0); }

// The position at which the scan of the given cell meets segment s first, 0
// when it does not meet it. Each cell's list runs in increasing order; a
// cell that received no segment scans the lists of the cells before it from
// position 1, and meets s first in the first of them that holds it.
int scan_position(const OffsetGrid& grid, int cell, int s) {
    auto find_in = [&](int from, int to) { // position of s in from .. to, 0 if absent
        const auto b = grid.segments.begin() + (from - 1), e = grid.segments.begin() + to;
        const auto it = std::lower_bound(b, e, s);
        return it != e && *it == s ? int(it - grid.segments.begin()) + 1 : 0;
    };
    if (grid.first[cell] != 0) return find_in(grid.first[cell], grid.last[cell]);
    for (int i = 1; i <= grid.nc; ++i)
        for (int j = 1; j <= grid.nc; ++j) {
            const int c = 10 * i + j;
            if (grid.first[c] == 0) continue;
            if (grid.first[c] > grid.last[cell]) return 0;
            if (const int pos = find_in(grid.first[c], std::min(grid.last[c], grid.last[cell]))) return pos;
        }
    return 0;
}

// The points ordered by x for the plain point scan.
void sort_points_by_x(int n, const float* x, OffsetGrid& grid) {
    grid.by_x.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) grid.by_x[std::size_t(i)] = i + 1;
    std::stable_sort(grid.by_x.begin(), grid.by_x.end(), [&](int a, int b) { return x[a - 1] < x[b - 1]; });
    grid.sorted_x.resize(grid.by_x.size());
    for (std::size_t i = 0; i < grid.by_x.size(); ++i) grid.sorted_x[i] = x[grid.by_x[i] - 1];
}

// Whether P lies within t of the foot f, in x and in y and in distance (the
// near-contour test).
bool foot_near(Point2 p, Point2 f, float t) {
    if (!(std::fabs(f.x - p.x) < t && std::fabs(f.y - p.y) < t)) return false;
    float dist = 0;
    ch_dist2d(p, f, dist);
    return dist < t;
}

// Whether segment s lies wholly beyond P +- r on one side, in x or in y.
bool beyond(const float* x, const float* y, int s, Point2 p, float r) {
    const float xa = x[s - 1], ya = y[s - 1], xb = x[s], yb = y[s];
    return (xa > p.x + r && xb > p.x + r) || (xa < p.x - r && xb < p.x - r) ||
           (ya > p.y + r && yb > p.y + r) || (ya < p.y - r && yb < p.y - r);
}

// Whether the foot f of P on segment s is near P (see foot_near).
bool foot_close(const float* x, const float* y, int s, Point2 p, float t, Point2& f) {
    int inside = 0;
    ch_project_segment(p, {x[s - 1], y[s - 1]}, {x[s], y[s]}, inside, f);
    return foot_near(p, f, t);
}

// The near foot of least position in the scan of a cell among the segments
// considered (see scan_near).
struct NearFoot {
    const OffsetGrid& grid;
    int n;
    const float *x, *y;
    Point2 p;
    float r, t;
    int cell;
    int first = 0; // its position, 0 when none is near
    Point2 foot{};

    void consider(int s) {
        Point2 f{};
        if (s >= n || beyond(x, y, s, p, r) || !foot_close(x, y, s, p, t, f)) return;
        if (cell < 0) ch_grid_cell(grid, p, cell);
        const int pos = scan_position(grid, cell, s);
        if (pos == 0 || (first != 0 && pos > first)) return;
        first = pos;
        foot = f;
    }
};

// The scan of ch_near_contour after its cached foot (t = r - 2 tol): the
// first segment of the cell's list, not beyond P +- r, whose foot is near P;
// its foot becomes the cached one. cell -1 stands for P's own cell, found
// only when a foot is near.
//
// Through the index: a near foot lies on its segment (the float foot of a
// projection inside the segment is rounded within the segment's box), so
// the segment's box overlaps P +- t and P lies within t of the segment. The
// index gives the segments whose boxes overlap P +- t widened by a margin
// far above the rounding of these tests; those whose lines, or else whose
// own points, lie farther than t and the margin are passed; and of those
// with a near foot the one of least position in the cell's list is the one
// the scan stops at (a segment met twice, in two buckets, is the same
// candidate twice).
bool scan_near(OffsetGrid& grid, int n, const float* x, const float* y, Point2 p, float r, float t, int cell) {
    if (grid.indexed && ch_scan_index_enabled()) {
        if (!(t > 0)) return false; // no foot is nearer than t
        const double reach = double(t) + kFootMargin * (1 + std::fabs(p.x) + std::fabs(p.y) + t);
        const SegmentBox q{float(p.x - reach), float(p.x + reach), float(p.y - reach), float(p.y + reach)};
        NearFoot best{grid, n, x, y, p, r, t, cell};
        grid.segment_index.visit(q, [&](const OffsetGrid::SegmentEntry& e) {
            if (e.x0 > q.x1 || e.x1 < q.x0 || e.y0 > q.y1 || e.y1 < q.y0) return;
            // P's distance to the segment's line (across), then to the
            // segment (along it from its start, beyond its ends).
            const double ex = double(p.x) - e.ax, ey = double(p.y) - e.ay;
            const double across = ex * e.nx + ey * e.ny;
            if (std::fabs(across) > reach) return;
            const double along = ex * e.ny - ey * e.nx;
            const double beyond_ends = outside(along, 0, e.length);
            if (across * across + beyond_ends * beyond_ends > reach * reach) return;
            best.consider(e.s);
        });
        if (best.first == 0) return false;
        grid.cached_foot = best.foot;
        return true;
    }
    if (cell < 0) ch_grid_cell(grid, p, cell);
    const int from = std::max(grid.first[cell], 1);
    const int to = grid.last[cell];
    for (int pos = from; pos <= to; ++pos) {
        const int s = grid.segments[std::size_t(pos) - 1];
        // Segment n would end past the contour (its last point repeats the
        // first); an empty cell's range may hold it too.
        Point2 f{};
        if (s >= n || beyond(x, y, s, p, r) || !foot_close(x, y, s, p, t, f)) continue;
        grid.cached_foot = f;
        return true;
    }
    return false;
}

// ch_near_contour, with cell -1 for P's own cell.
bool near_contour(float tol, int n, const float* x, const float* y, Point2 p, float r, OffsetGrid& grid, int cell) {
    const float t = r - 2 * tol;
    if (foot_near(p, grid.cached_foot, t)) return true;
    if (cell > kWholeContour || cell < -1) cell = kWholeContour;
    return scan_near(grid, n, x, y, p, r, t, cell);
}

// The feet of points on one move E -> F as ch_project_segment finds them,
// by the same arithmetic with the move's terms computed once: the point's
// projection when it falls strictly inside the move, else E.
struct MoveProjection {
    Point2 e;
    double dx, dy, l2;
    MoveProjection(Point2 from, Point2 to)
        : e(from), dx(double(to.x) - from.x), dy(double(to.y) - from.y), l2(dx * dx + dy * dy) {}
    Point2 foot(Point2 p) const {
        if (l2 <= kProjectMinSquared) return e;
        const double t = ((double(p.x) - e.x) * dx + (double(p.y) - e.y) * dy) / l2;
        if (!(t > kProjectMinParameter && t < 1)) return e;
        return {float(e.x + t * dx), float(e.y + t * dy)};
    }
};

// The bounds lo[1] <= hi[1] <= lo[2] <= ... <= hi[nc], all finite: each
// band ends where the next begins, or before.
bool ordered_bands(const float* lo, const float* hi, int nc) {
    for (int i = 1; i <= nc; ++i) {
        if (!(std::isfinite(lo[i]) && std::isfinite(hi[i]) && lo[i] <= hi[i])) return false;
        if (i < nc && !(hi[i] <= lo[i + 1])) return false;
    }
    return true;
}

// The first band i (1-based) with lo[i] < v < hi[i], 0 when there is none.
// With ordered bands (see ordered_bands) at most one holds v, the one its
// quotient points to or a neighbour along the bands; none when v lies
// outside (lo[1], hi[nc]) or on a bound. Otherwise the bands are tried in
// turn.
inline int band_holding(const float* lo, const float* hi, int nc, bool ordered, float per_band, float v) {
    if (!ordered) {
        for (int i = 1; i <= nc; ++i)
            if (lo[i] < v && v < hi[i]) return i;
        return 0;
    }
    if (!(lo[1] < v && v < hi[nc])) return 0;
    // v - lo[1] > 0 here, and the quotient is finite.
    int i = 1 + int(std::min((v - lo[1]) * per_band, float(nc - 1)));
    while (i > 1 && !(lo[i] < v)) --i;
    while (i < nc && !(v < hi[i])) ++i;
    return lo[i] < v && v < hi[i] ? i : 0;
}

} // namespace

void ch_build_grid(int n, const float* x, const float* y, float d, OffsetGrid& grid) {
    grid = OffsetGrid{};
    float xmin = kFar, xmax = -kFar, ymin = kFar, ymax = -kFar;
    for (int i = 0; i < n; ++i) {
        if (is_separator(x[i])) continue;
        xmin = std::min(xmin, x[i]);
        xmax = std::max(xmax, x[i]);
        ymin = std::min(ymin, y[i]);
        ymax = std::max(ymax, y[i]);
    }
    xmin -= kGridBoxMargin;
    xmax += kGridBoxMargin;
    ymin -= kGridBoxMargin;
    ymax += kGridBoxMargin;
    const float margin = d + kCellMarginExtra;
    const float w = xmax - xmin, h = ymax - ymin;
    int nc = 1;
    if (n > kSingleCellPoints) {
        // The larger side decides; a box that is not finite gives a count
        // within the limits too.
        nc = ch_trunc_within(std::max(w, h) / 2 / margin, 1, kMaxCells);
    }
    grid.nc = nc;
    // The cells' boxes widened by the margin: columns x0[i] .. x1[i], rows
    // y0[j] .. y1[j]; both bounds grow with i and with j.
    float x0[10] = {}, x1[10] = {}, y0[10] = {}, y1[10] = {};
    for (int i = 1; i <= nc; ++i) {
        grid.col_lo[i] = xmin + float(i - 1) * w / float(nc);
        grid.col_hi[i] = xmin + float(i) * w / float(nc);
        grid.row_lo[i] = ymin + float(i - 1) * h / float(nc);
        grid.row_hi[i] = ymin + float(i) * h / float(nc);
        x0[i] = grid.col_lo[i] - margin;
        x1[i] = grid.col_hi[i] + margin;
        y0[i] = grid.row_lo[i] - margin;
        y1[i] = grid.row_hi[i] + margin;
    }
    auto at = [&](int i) { return Point2{x[i - 1], y[i - 1]}; };
    // Each segment is tested against the cells whose widened columns and
    // rows it does not lie wholly beyond (segment_meets_box rejects the
    // others first), columns outer; once it lies wholly before a column or
    // row, it lies before every later one. The (cell, segment) pairs come
    // in increasing segment order and are then put in cell order.
    std::vector<std::pair<int, int>> listed;
    listed.reserve(std::size_t(std::max(n, 0)) * 2);
    std::vector<int> count(std::size_t(nc) * std::size_t(nc) + 1, 0);
    auto list = [&](int s, Point2 a, Point2 b, int i, int j) {
        if (!segment_meets_box(a, b, s < n, x0[i], x1[i], y0[j], y1[j])) return;
        const int c = (i - 1) * nc + (j - 1);
        listed.push_back({c, s});
        ++count[std::size_t(c) + 1];
    };
    const bool indexable = indexable_contour(n, x, y);
    if (indexable) {
        // Without values that are not numbers, the columns a segment does
        // not lie wholly beyond are those from the first whose widened end
        // reaches its least x to the last whose widened start its greatest
        // x; so are the rows. Each range is found from the last segment's.
        int i0 = 1, i1 = nc, j0 = 1, j1 = nc;
        auto first_reaching = [&](const float* hi, int k, float v) {
            while (k > 1 && hi[k - 1] >= v) --k;
            while (k <= nc && hi[k] < v) ++k;
            return k;
        };
        auto last_reached = [&](const float* lo, int k, float v) {
            while (k < nc && lo[k + 1] <= v) ++k;
            while (k >= 1 && lo[k] > v) --k;
            return k;
        };
        for (int s = 1; s <= n; ++s) {
            const Point2 a = at(s), b = s < n ? at(s + 1) : at(s);
            i0 = first_reaching(x1, std::min(std::max(i0, 1), nc), std::min(a.x, b.x));
            i1 = last_reached(x0, std::min(std::max(i1, 1), nc), std::max(a.x, b.x));
            j0 = first_reaching(y1, std::min(std::max(j0, 1), nc), std::min(a.y, b.y));
            j1 = last_reached(y0, std::min(std::max(j1, 1), nc), std::max(a.y, b.y));
            for (int i = i0; i <= i1; ++i)
                for (int j = j0; j <= j1; ++j) list(s, a, b, i, j);
        }
    } else {
        for (int s = 1; s <= n; ++s) {
            const Point2 a = at(s), b = s < n ? at(s + 1) : at(s);
            for (int i = 1; i <= nc; ++i) {
                if (a.x < x0[i] && b.x < x0[i]) break;
                if (a.x > x1[i] && b.x > x1[i]) continue;
                for (int j = 1; j <= nc; ++j) {
                    if (a.y < y0[j] && b.y < y0[j]) break;
                    if (a.y > y1[j] && b.y > y1[j]) continue;
                    list(s, a, b, i, j);
                }
            }
        }
    }
    for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
    grid.segments.resize(listed.size() + std::size_t(std::max(n, 0)));
    std::vector<int> fill(count.begin(), count.end() - 1);
    for (const auto& cs : listed) grid.segments[std::size_t(fill[std::size_t(cs.first)]++)] = cs.second;
    for (int i = 1; i <= nc; ++i) {
        for (int j = 1; j <= nc; ++j) {
            const int c = (i - 1) * nc + (j - 1), cell = 10 * i + j;
            const int from = count[std::size_t(c)], to = count[std::size_t(c) + 1];
            grid.first[cell] = from == to ? 0 : from + 1;
            grid.last[cell] = to;
        }
    }
    const int listed_count = int(listed.size());
    grid.first[kWholeContour] = listed_count + 1;
    for (int s = 1; s <= n; ++s) grid.segments[std::size_t(listed_count + s - 1)] = s;
    grid.last[kWholeContour] = listed_count + std::max(n, 0);
    grid.ordered_cells = ordered_bands(grid.col_lo, grid.col_hi, nc) && ordered_bands(grid.row_lo, grid.row_hi, nc);
    if (grid.ordered_cells) {
        const double cols_w = double(grid.col_hi[nc]) - grid.col_lo[1], rows_h = double(grid.row_hi[nc]) - grid.row_lo[1];
        grid.cols_per_unit = cols_w > 0 ? float(nc / cols_w) : 0.0f;
        grid.rows_per_unit = rows_h > 0 ? float(nc / rows_h) : 0.0f;
    }
    build_index(n, x, y, d, indexable, grid);
    grid.reset_cache();
}

void ch_grid_cell(const OffsetGrid& grid, Point2 p, int& cell) {
    // Columns do not overlap, so at most one contains P strictly; so do rows.
    // With ordered bounds that of the last cell found, when it holds P, is
    // the one.
    const int li = grid.last_column, lj = grid.last_row;
    if (li != 0 && grid.col_lo[li] < p.x && p.x < grid.col_hi[li] && grid.row_lo[lj] < p.y && p.y < grid.row_hi[lj]) {
        cell = 10 * li + lj;
        return;
    }
    cell = kWholeContour;
    const int i = band_holding(grid.col_lo, grid.col_hi, grid.nc, grid.ordered_cells, grid.cols_per_unit, p.x);
    if (i == 0) return;
    const int j = band_holding(grid.row_lo, grid.row_hi, grid.nc, grid.ordered_cells, grid.rows_per_unit, p.y);
    if (j == 0) return;
    cell = 10 * i + j;
    if (grid.ordered_cells) {
        grid.last_column = i;
        grid.last_row = j;
    }
}

void ch_near_contour(float tol, int n, const float* x, const float* y, Point2 p, float r,
                     OffsetGrid& grid, int cell, int& hit) {
    if (cell < 0) cell = kWholeContour;
    hit = near_contour(tol, n, x, y, p, r, grid, cell) ? 1 : 0;
}

void ch_segment_clear(OffsetGrid& grid, int n, const float* x, const float* y, int mode, float a,
                      float step, float tol, Point2 e, Point2 f, int& hit, float& h) {
    hit = mode;
    h = kFar;
    if (std::fabs(e.x - f.x) < kSameEnd && std::fabs(e.y - f.y) < kSameEnd) return;
    const float reach = a - tol;
    if (mode == 0) {
        const float x0 = std::min(e.x, f.x) - a, x1 = std::max(e.x, f.x) + a;
        const float y0 = std::min(e.y, f.y) - a, y1 = std::max(e.y, f.y) + a;
        // The points strictly inside the box, taken in contour order until
        // the first one closer than a - tol: h is the least distance up to
        // and with that one. Each point's distance (those whose foot lies
        // within a - tol in x and in y) is found in any order. Every point
        // before the first hit is at a - tol or farther, so h is the least
        // distance of all when there is no hit, else the hit's distance.
        int first_hit = 0;
        float hit_dist = 0, least = kFar;
        auto in_box = [&](Point2 v) { return v.x > x0 && v.x < x1 && v.y > y0 && v.y < y1; };
        auto consider = [&](int i, Point2 v, Point2 foot) {
            if (!(std::fabs(foot.x - v.x) < reach && std::fabs(foot.y - v.y) < reach)) return;
            float dist = 0;
            ch_dist2d(v, foot, dist);
            least = std::min(least, dist);
            if (dist < reach && (first_hit == 0 || i < first_hit)) {
                first_hit = i;
                hit_dist = dist;
            }
        };
        if (grid.indexed && ch_scan_index_enabled()) {
            const MoveProjection move(e, f);
            grid.point_index.visit({x0, x1, y0, y1}, [&](const OffsetGrid::PointEntry& v) {
                if (v.i <= n && in_box({v.x, v.y})) consider(v.i, {v.x, v.y}, move.foot({v.x, v.y}));
            });
        } else {
            if (grid.by_x.size() != std::size_t(std::max(n, 0))) sort_points_by_x(std::max(n, 0), x, grid);
            const auto lo = std::upper_bound(grid.sorted_x.begin(), grid.sorted_x.end(), x0);
            const auto hi = std::lower_bound(lo, grid.sorted_x.end(), x1);
            for (auto it = lo; it != hi; ++it) {
                const int i = grid.by_x[std::size_t(it - grid.sorted_x.begin())];
                const Point2 v{x[i - 1], y[i - 1]};
                if (i > n || !in_box(v)) continue;
                int inside = 0;
                Point2 foot{};
                ch_project_segment(v, e, f, inside, foot);
                consider(i, v, foot);
            }
        }
        if (first_hit != 0) {
            h = std::min(kFar, hit_dist);
            hit = 1;
            return;
        }
        h = least;
    }
    auto near = [&](Point2 q) { return near_contour(tol, n, x, y, q, a, grid, -1); };
    Point2 cur = e;
    for (int pass = 0; pass < kMaxSamples; ++pass) {
        float len = 0;
        ch_dist2d(cur, f, len);
        if (len - step <= kSampleSlack) {
            if (!(pass == 0 && mode == 0)) hit = near({(cur.x + f.x) / 2, (cur.y + f.y) / 2}) ? 1 : 0;
            return;
        }
        // len > step here, so the weight is finite.
        Point2 sample{};
        ch_weighted_point(cur, f, step / (len - step), sample);
        const bool is_near = near(sample);
        if (mode == 0 && is_near) {
            hit = 1;
            return;
        }
        if (mode != 0 && !is_near) {
            hit = 0;
            return;
        }
        cur = sample;
    }
}

void ch_degenerate(int n, const float* x, const float* y, int i0, int i1, int& flag) {
    flag = 0;
    i0 = std::max(i0, 1);
    i1 = std::min(i1, n);
    float xmin = kFar, xmax = -kFar, ymin = kFar, ymax = -kFar;
    for (int i = i0; i <= i1; ++i) {
        if (is_separator(x[i - 1])) continue;
        xmin = std::min(xmin, x[i - 1]);
        xmax = std::max(xmax, x[i - 1]);
        ymin = std::min(ymin, y[i - 1]);
        ymax = std::max(ymax, y[i - 1]);
    }
    if (xmax - xmin < kSliverWidth || ymax - ymin < kSliverWidth) {
        flag = 1;
        return;
    }
    // The longest segment between two real points (the last among equals).
    int longest = 0;
    float best = -1;
    for (int i = i0 + 1; i <= i1; ++i) {
        if (is_separator(x[i - 2]) || is_separator(x[i - 1])) continue;
        const float len = std::fabs(x[i - 1] - x[i - 2]) + std::fabs(y[i - 1] - y[i - 2]);
        if (len >= best) {
            best = len;
            longest = i;
        }
    }
    if (longest == 0) return;
    const Point2 a{x[longest - 2], y[longest - 2]}, b{x[longest - 1], y[longest - 1]};
    float widest = 0;
    for (int i = i0; i <= i1; ++i) {
        if (i == longest - 1 || i == longest || is_separator(x[i - 1])) continue;
        float dist = 0;
        ch_line_dist({x[i - 1], y[i - 1]}, a, b, dist);
        if (dist > kSliverWidth) return;
        widest = std::max(widest, dist);
    }
    flag = widest > 0 ? 1 : 0;
}
