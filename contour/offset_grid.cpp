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
// The index looks for segments this much (mm) beyond the near distance, for
// the rounding of a foot computed on its segment.
constexpr float kIndexSlack = 1e-3f;
// The index's buckets: about 1.5 sqrt(n) a side, a few segments each.
constexpr double kIndexPerSide = 1.5;
constexpr int kIndexMaxSide = 400;
// Runs of the index: at most this many segments, within this (mm) of their
// chord; the relative margin of the double bounds, and the margin (of the
// coordinates' size) for the rounding of a float foot and its distance.
constexpr int kRunSegments = 16;
constexpr double kRunStray = 5e-4;
constexpr double kBoundMargin = 1e-12;
constexpr double kFootMargin = 1e-6;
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

// Distance of (px, py) to the segment A -> B, in double.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::min(std::max(((px - ax) * dx + (py - ay) * dy) / l2, 0.0), 1.0) : 0.0;
    const double ex = px - ax - t * dx, ey = py - ay - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

// The largest distance of points i0 .. i1 (1-based) to the chord from
// point i0 to point i1. Every point of the segments between them lies
// within it of the chord too: the distance to a segment is convex along a
// segment, so largest at its ends.
double chord_stray(const float* x, const float* y, int i0, int i1) {
    const double ax = x[i0 - 1], ay = y[i0 - 1], bx = x[i1 - 1], by = y[i1 - 1];
    double stray = 0;
    for (int i = i0 + 1; i < i1; ++i) stray = std::max(stray, segment_distance(x[i - 1], y[i - 1], ax, ay, bx, by));
    return stray;
}

// The runs of the grid's index: as many consecutive segments as stay within
// kRunStray of their chord, up to kRunSegments.
void build_runs(int n, const float* x, const float* y, OffsetGrid& grid) {
    grid.runs.clear();
    for (int s = 1; s < n;) {
        int last = s;
        while (last + 1 < n && last - s + 1 < kRunSegments && chord_stray(x, y, s, last + 2) <= kRunStray) ++last;
        const double stray = chord_stray(x, y, s, last + 1);
        grid.runs.push_back({s, last, x[s - 1], y[s - 1], x[last], y[last], stray * (1 + kBoundMargin) + kBoundMargin});
        s = last + 1;
    }
}

// The finer index of the grid (see OffsetGrid).
void build_index(int n, const float* x, const float* y, OffsetGrid& grid) {
    SegmentBox all{kFar, -kFar, kFar, -kFar};
    std::vector<SegmentBox> boxes(std::size_t(std::max(n, 0)) + 1);
    for (int s = 1; s < n; ++s) {
        const float xa = x[s - 1], ya = y[s - 1], xb = x[s], yb = y[s];
        boxes[std::size_t(s)] = {std::min(xa, xb), std::max(xa, xb), std::min(ya, yb), std::max(ya, yb)};
        const SegmentBox& b = boxes[std::size_t(s)];
        all = {std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
    }
    for (int i = 0; i < n; ++i) {
        all.x0 = std::min(all.x0, x[i]);
        all.x1 = std::max(all.x1, x[i]);
        all.y0 = std::min(all.y0, y[i]);
        all.y1 = std::max(all.y1, y[i]);
    }
    const std::size_t count = std::size_t(std::max(n, 1));
    build_runs(n, x, y, grid);
    const std::size_t runs = std::max(grid.runs.size(), std::size_t(1));
    grid.run_buckets.reset(all, runs, runs, kIndexPerSide, kIndexMaxSide);
    for (std::size_t r = 0; r < grid.runs.size(); ++r) {
        SegmentBox b = boxes[std::size_t(grid.runs[r].first)];
        for (int s = grid.runs[r].first + 1; s <= grid.runs[r].last; ++s) {
            const SegmentBox& c = boxes[std::size_t(s)];
            b = {std::min(b.x0, c.x0), std::max(b.x1, c.x1), std::min(b.y0, c.y0), std::max(b.y1, c.y1)};
        }
        grid.run_buckets.insert(int(r) + 1, b);
    }
    grid.point_buckets.reset(all, count, count, kIndexPerSide, kIndexMaxSide);
    for (int i = 1; i <= n; ++i) grid.point_buckets.insert(i, {x[i - 1], x[i - 1], y[i - 1], y[i - 1]});
    // Positions of each segment in the cells' lists (cell 100 excluded: a
    // segment's position there is first[100] + s - 1), by position.
    grid.occurrence_begin.assign(std::size_t(std::max(n, 0)) + 2, 0);
    const int listed = grid.first[kWholeContour] - 1;
    for (int pos = 1; pos <= listed; ++pos) ++grid.occurrence_begin[std::size_t(grid.segments[std::size_t(pos - 1)]) + 1];
    for (std::size_t s = 1; s < grid.occurrence_begin.size(); ++s) grid.occurrence_begin[s] += grid.occurrence_begin[s - 1];
    grid.occurrences.assign(std::size_t(listed), {0, 0});
    std::vector<int> fill(grid.occurrence_begin.begin(), grid.occurrence_begin.end());
    for (int i = 1; i <= grid.nc; ++i)
        for (int j = 1; j <= grid.nc; ++j) {
            const int cell = 10 * i + j;
            if (grid.first[cell] == 0) continue;
            for (int pos = grid.first[cell]; pos <= grid.last[cell]; ++pos) {
                const int s = grid.segments[std::size_t(pos - 1)];
                grid.occurrences[std::size_t(fill[std::size_t(s)]++)] = {cell, pos};
            }
        }
}

// The position at which the scan of the given cell meets segment s first, 0
// when it does not meet it. A cell that received no segment scans the lists
// of the cells before it from position 1.
int scan_position(const OffsetGrid& grid, int cell, int s) {
    if (cell == kWholeContour) return grid.first[kWholeContour] + s - 1;
    const int b = grid.occurrence_begin[std::size_t(s)], e = grid.occurrence_begin[std::size_t(s) + 1];
    if (grid.first[cell] == 0) return b < e && grid.occurrences[std::size_t(b)].second <= grid.last[cell]
                                          ? grid.occurrences[std::size_t(b)].second
                                          : 0;
    for (int k = b; k < e; ++k)
        if (grid.occurrences[std::size_t(k)].first == cell) return grid.occurrences[std::size_t(k)].second;
    return 0;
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
    for (int i = 1; i <= nc; ++i) {
        grid.col_lo[i] = xmin + float(i - 1) * w / float(nc);
        grid.col_hi[i] = xmin + float(i) * w / float(nc);
        grid.row_lo[i] = ymin + float(i - 1) * h / float(nc);
        grid.row_hi[i] = ymin + float(i) * h / float(nc);
    }
    auto at = [&](int i) { return Point2{x[i - 1], y[i - 1]}; };
    // Each segment is tested against the cells whose widened columns and
    // rows it does not lie wholly beyond (segment_meets_box rejects the
    // others first), and listed in each cell in increasing order.
    std::vector<std::vector<int>> listed(std::size_t(nc) * std::size_t(nc));
    for (int s = 1; s <= n; ++s) {
        const bool has_end = s < n; // segment n has no end point
        const Point2 a = at(s), b = has_end ? at(s + 1) : at(s);
        for (int i = 1; i <= nc; ++i) {
            const float x0 = grid.col_lo[i] - margin, x1 = grid.col_hi[i] + margin;
            if ((a.x < x0 && b.x < x0) || (a.x > x1 && b.x > x1)) continue;
            for (int j = 1; j <= nc; ++j) {
                const float y0 = grid.row_lo[j] - margin, y1 = grid.row_hi[j] + margin;
                if ((a.y < y0 && b.y < y0) || (a.y > y1 && b.y > y1)) continue;
                if (segment_meets_box(a, b, has_end, x0, x1, y0, y1))
                    listed[std::size_t(i - 1) * std::size_t(nc) + std::size_t(j - 1)].push_back(s);
            }
        }
    }
    for (int i = 1; i <= nc; ++i) {
        for (int j = 1; j <= nc; ++j) {
            const int cell = 10 * i + j;
            const std::vector<int>& l = listed[std::size_t(i - 1) * std::size_t(nc) + std::size_t(j - 1)];
            grid.first[cell] = l.empty() ? 0 : int(grid.segments.size()) + 1;
            grid.segments.insert(grid.segments.end(), l.begin(), l.end());
            grid.last[cell] = int(grid.segments.size());
        }
    }
    grid.first[kWholeContour] = int(grid.segments.size()) + 1;
    for (int s = 1; s <= n; ++s) grid.segments.push_back(s);
    grid.last[kWholeContour] = int(grid.segments.size());
    build_index(n, x, y, grid);
    grid.by_x.resize(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) grid.by_x[i] = i + 1;
    std::stable_sort(grid.by_x.begin(), grid.by_x.end(), [&](int a, int b) { return x[a - 1] < x[b - 1]; });
    grid.sorted_x.resize(grid.by_x.size());
    for (std::size_t i = 0; i < grid.by_x.size(); ++i) grid.sorted_x[i] = x[grid.by_x[i] - 1];
    grid.reset_cache();
}

void ch_grid_cell(const OffsetGrid& grid, Point2 p, int& cell) {
    cell = kWholeContour;
    // Columns do not overlap, so at most one contains P strictly; so do rows.
    for (int i = 1; i <= grid.nc; ++i) {
        if (!(grid.col_lo[i] < p.x && p.x < grid.col_hi[i])) continue;
        for (int j = 1; j <= grid.nc; ++j) {
            if (grid.row_lo[j] < p.y && p.y < grid.row_hi[j]) {
                cell = 10 * i + j;
                return;
            }
        }
        return;
    }
}

void ch_near_contour(float tol, int n, const float* x, const float* y, Point2 p, float r,
                     OffsetGrid& grid, int cell, int& hit) {
    hit = 0;
    const float t = r - 2 * tol;
    auto close = [&](Point2 f) {
        if (!(std::fabs(f.x - p.x) < t && std::fabs(f.y - p.y) < t)) return false;
        float dist = 0;
        ch_dist2d(p, f, dist);
        return dist < t;
    };
    if (close(grid.cached_foot)) {
        hit = 1;
        return;
    }
    if (cell < 0 || cell > kWholeContour) cell = kWholeContour;
    // Whether segment s is met near P: not beyond P +- r on one side, and
    // its foot f close.
    auto beyond = [&](int s) {
        const float xa = x[s - 1], ya = y[s - 1], xb = x[s], yb = y[s];
        return (xa > p.x + r && xb > p.x + r) || (xa < p.x - r && xb < p.x - r) ||
               (ya > p.y + r && yb > p.y + r) || (ya < p.y - r && yb < p.y - r);
    };
    auto foot_close = [&](int s, Point2& f) {
        int inside = 0;
        ch_project_segment(p, {x[s - 1], y[s - 1]}, {x[s], y[s]}, inside, f);
        return close(f);
    };
    if (ch_scan_index_enabled() && !grid.occurrence_begin.empty()) {
        // A close foot lies on its segment, so the segment's box meets the
        // box P +- t. The scan would stop at the close segment of least
        // position in the cell's list, whose foot becomes the cached one.
        // A run whose chord lies farther than t + its stray from P holds no
        // such segment; the margin covers the rounding of the float foot
        // and distance (far below 1e-6 of the coordinates).
        if (!(t > 0)) return;
        const float reach = t + kIndexSlack;
        grid.run_buckets.query({p.x - reach, p.x + reach, p.y - reach, p.y + reach}, grid.found);
        const double limit = double(t) + kFootMargin * (1 + std::fabs(p.x) + std::fabs(p.y) + t);
        int first = 0;
        Point2 foot{};
        for (int id : grid.found) {
            const OffsetGrid::Run& run = grid.runs[std::size_t(id) - 1];
            if (segment_distance(p.x, p.y, run.ax, run.ay, run.bx, run.by) - run.stray > limit) continue;
            for (int s = run.first; s <= run.last; ++s) {
                if (s >= n || beyond(s)) continue;
                const int pos = scan_position(grid, cell, s);
                if (pos == 0 || (first != 0 && pos > first)) continue;
                Point2 f{};
                if (!foot_close(s, f)) continue;
                first = pos;
                foot = f;
            }
        }
        if (first != 0) {
            hit = 1;
            grid.cached_foot = foot;
        }
        return;
    }
    const int from = std::max(grid.first[cell], 1);
    const int to = grid.last[cell];
    for (int pos = from; pos <= to; ++pos) {
        const int s = grid.segments[pos - 1];
        // Segment n would end past the contour (its last point repeats the
        // first); an empty cell's range may hold it too.
        if (s >= n || beyond(s)) continue;
        Point2 f{};
        if (!foot_close(s, f)) continue;
        hit = 1;
        grid.cached_foot = f;
        return;
    }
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
        // within a - tol in x and in y) is found in any order, and the
        // first hit and h are then those of the scan.
        int first_hit = 0;
        std::vector<std::pair<int, float>>& seen = grid.distances;
        seen.clear();
        auto consider = [&](int i) {
            const Point2 v{x[i - 1], y[i - 1]};
            if (!(v.x > x0 && v.x < x1 && v.y > y0 && v.y < y1)) return;
            int inside = 0;
            Point2 foot{};
            ch_project_segment(v, e, f, inside, foot);
            if (!(std::fabs(foot.x - v.x) < reach && std::fabs(foot.y - v.y) < reach)) return;
            float dist = 0;
            ch_dist2d(v, foot, dist);
            seen.push_back({i, dist});
            if (dist < reach && (first_hit == 0 || i < first_hit)) first_hit = i;
        };
        if (ch_scan_index_enabled() && !grid.occurrence_begin.empty()) {
            grid.point_buckets.query({x0, x1, y0, y1}, grid.found);
            for (int i : grid.found)
                if (i <= n) consider(i);
        } else {
            const auto lo = std::upper_bound(grid.sorted_x.begin(), grid.sorted_x.end(), x0);
            const auto hi = std::lower_bound(lo, grid.sorted_x.end(), x1);
            for (auto it = lo; it != hi; ++it) {
                const int i = grid.by_x[std::size_t(it - grid.sorted_x.begin())];
                if (i <= n) consider(i);
            }
        }
        for (const auto& sd : seen)
            if (first_hit == 0 || sd.first <= first_hit) h = std::min(h, sd.second);
        if (first_hit != 0) {
            hit = 1;
            return;
        }
    }
    auto near = [&](Point2 q) {
        int cell = 0, res = 0;
        ch_grid_cell(grid, q, cell);
        ch_near_contour(tol, n, x, y, q, a, grid, cell, res);
        return res == 1;
    };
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
