// Contour offsetting.
//
// ch_offset_one moves one closed contour to its left by D:
//   raw offset    every segment shifted by D along its left normal; where two
//                 shifted segments leave a gap (a vertex that turns away from
//                 the offset side) an arc of radius D about the vertex fills it;
//   cleaning      raw points and crossings of raw segments closer than D to
//                 the contour are dropped; the rest, in raw order, form the
//                 candidate path;
//   groups        the candidate path is cut wherever a move between two
//                 consecutive candidates comes near the contour;
//   chaining      groups are joined into loops by the cheapest clear move;
//                 a loop that cannot be closed on the material side makes the
//                 attempt start again with D a little larger.
// ch_offset_contours offsets every contour of a list, assembles the loops
// into pieces (without the long folds whose crossing keeps clear of the
// contour), unites them and re-spaces circular stretches through arc
// recognition.
#include "contour/offset.h"

#include "contour/arcs.h"
#include "contour/box_sweep.h"
#include "contour/identification.h"
#include "contour/offset_cleanup.h"
#include "contour/orientation.h"
#include "contour/segment_buckets.h"
#include "contour/union.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr char kOffsetIdentification[] = "@(#)ch_obj2\t1.7 02/17/00  VERSION \"";

constexpr double kPi = 3.141592653589793;

// x at or above this is a separator.
constexpr float kSeparatorX = 99990.0f;

// --- ch_offset_one
// Smallest offset distance (mm).
constexpr float kMinDistance = 0.01f;
// Above this distance (mm) raw points near the contour are looked for.
constexpr float kBigDistance = 10.0f;
// Capacity of the raw offset (points).
constexpr int kMaxRawPoints = 19950;
// Segments shorter than this (mm) in x and in y are not offset.
constexpr float kTinySegment = 0.005f;
// Corner threshold: -0.01 d, halved at every attempt (mm^2).
constexpr float kCornerFactor = -0.01f;
// Sagitta (mm) of the corner arcs.
constexpr float kCornerArcTol = 0.005f;
// Two consecutive shifted segments that get no arc between them meet at
// one point, where their lines cross, when that point lies no farther than
// this (mm) beyond the arc of radius D about their contour vertex.
constexpr float kJoinBulge = 0.001f;
// Slack e = min(0.1 D, 1) mm of the near-contour radius D - e.
constexpr float kSlackFactor = 0.1f;
constexpr float kMaxSlack = 1.0f;
// Tolerances (mm) of the end point test and of the segment test.
constexpr float kEndPointTol = 0.001f;
constexpr float kSegmentTestTol = 0.006f;
// Sampling of the segment test: min(0.2 L, 3) mm.
constexpr float kSegmentStepFactor = 0.2f;
constexpr float kMaxSegmentStep = 3.0f;
// Near tolerances (mm) of a crossing: arc or flagged ends, plain ends.
constexpr float kCandidateTolLoose = 0.006f;
constexpr float kCandidateTolTight = 0.001f;
// Grouping step min(0.3 D, 3) mm; tolerance 2 e2 with e2 from 0.012 mm,
// tightened by 0.002 mm at every retry down to 0.003 mm.
constexpr float kGroupStepFactor = 0.3f;
constexpr float kMaxGroupStep = 3.0f;
constexpr float kGroupTolStart = 0.012f;
constexpr float kGroupTolDecrement = 0.002f;
constexpr float kGroupTolFloor = 0.003f;
// Each retry offsets by this much more (mm).
constexpr float kRetryGrowth = 0.01f;
// Chaining tolerance (mm), doubled for a move shorter than D.
constexpr float kChainTol = 0.015f;
// Penalty of a move that passes a contour point closer than D by more than
// the move's own tolerance.
constexpr float kNearPenalty = 100.0f;
// A move along one contour segment: both ends within D + this (mm) of it.
constexpr float kAlongSegment = 0.1f;
// A single-point group this close (mm) to the loop start closes the loop.
constexpr float kLoopStartSame = 1e-4f;
// Loops need more than this many points to be closed, or to be examined.
constexpr int kMinClosedLoop = 2;
constexpr int kMinExaminedLoop = 5;
// Probe distance (mm) of the contour's orientation for the retry decision.
constexpr float kRetryOrientationProbe = 0.2f;
// Fewer result points than this give an empty offset.
constexpr int kMinLoopPoints = 5;

// --- ch_offset_contours
// Budgets: points of one input contour, assembled points, pieces.
constexpr int kMaxContourPoints = 10000;
constexpr int kMaxAssembledPoints = 20000;
constexpr int kMaxPieces = 500;
// Back-steps of the input: points within 0.05 mm, turning less than this (rad).
constexpr float kBackStepGap = 0.05f;
constexpr float kBackStepAngle = 0.00175f;
// Contours of at most this many points are ignored.
constexpr int kMinContourPoints = 3;
// End gaps (mm): closed above kClosingGapMin, refused above kClosingGapMax.
constexpr float kClosingGapMin = 0.001f;
constexpr float kClosingGapMax = 0.2f;
// Probe distance (mm) of the orientation that chooses the union mode.
constexpr float kModeOrientationProbe = 0.1f;
// An offset of fewer points than this may be a sliver.
constexpr int kSmallOffset = 10;
// Spike windows of the assembly and of the final pass.
constexpr int kAssemblyWindow = 7;
constexpr int kFinalWindow = 4;
// A point folding back within this (mm) onto a nearby segment is a spike.
constexpr float kSpikeDistance = 0.05f;
// Beyond this distance (mm) from a segment's box, in x or in y, a point
// surely lies farther than kSpikeDistance from the segment.
constexpr double kSpikeReach = 0.0625;
// Small twisted loops of the result: at most this many edges between the two
// crossing edges, and for more than one edge at most this length (mm).
constexpr std::size_t kMaxFoldEdges = 3;
constexpr float kMaxFoldLength = 0.5f;
// A united contour most of whose vertices lie closer than d less this (mm)
// to the input is a stray: the offset of an island whose boundary vanished.
constexpr float kStraySlack = 0.05f;
constexpr int kStrayVotes = 64;
// Points within this (mm, per coordinate) of the last one replace it.
constexpr float kMergePoint = 0.002f;
// A piece or contour is closed when its ends agree within this (mm).
constexpr float kClosedWithin = 0.001f;
// Pieces need more than this many points for the closing overlap cut, at
// least kMinPiecePoints to be kept.
constexpr int kOverlapCutPoints = 10;
constexpr int kMinPiecePoints = 4;
// Arc recognition of the result.
constexpr float kArcTol = 0.01f;
constexpr float kArcMaxRadius = 500.0f;

bool is_separator(float x) { return x >= kSeparatorX; }

struct Pts {
    std::vector<float> x, y;
    int size() const { return int(x.size()); }
    Point2 at(int i) const { return {x[i - 1], y[i - 1]}; } // 1-based
    void add(Point2 p) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    // Points first .. last (1-based) of o; o is another list.
    void append(const Pts& o, int first, int last) {
        if (last < first) return;
        x.insert(x.end(), o.x.begin() + (first - 1), o.x.begin() + last);
        y.insert(y.end(), o.y.begin() + (first - 1), o.y.begin() + last);
    }
    void resize(int n) {
        x.resize(std::size_t(n));
        y.resize(std::size_t(n));
    }
    void clear() { resize(0); }
};

bool agree(Point2 a, Point2 b, float within) {
    return std::fabs(a.x - b.x) < within && std::fabs(a.y - b.y) < within;
}

// Spike test of point j of the list (1-based, k points) with window p: the
// point folds back strictly inside one of the few segments before it, or,
// near either end of the list, onto the segments at the other end.
bool is_spike(const Pts& l, int j, int p) {
    const int k = l.size();
    if (j == 1 || k < 5) return false;
    const Point2 pj = l.at(j);
    auto folds_onto = [&](int a, int b) {
        if (a < 1 || b < 1 || a > k || b > k) return false;
        if (is_separator(l.x[a - 1]) || is_separator(l.x[b - 1])) return false;
        // The foot lies within the segment's box, so a point farther than
        // kSpikeReach from that box in x or in y lies farther than
        // kSpikeDistance from the foot, rounding included.
        const float xa = l.x[a - 1], xb = l.x[b - 1], ya = l.y[a - 1], yb = l.y[b - 1];
        if (pj.x < std::min(xa, xb) - kSpikeReach || pj.x > std::max(xa, xb) + kSpikeReach ||
            pj.y < std::min(ya, yb) - kSpikeReach || pj.y > std::max(ya, yb) + kSpikeReach)
            return false;
        int inside = 0;
        Point2 foot{};
        ch_project_segment(pj, l.at(a), l.at(b), inside, foot);
        if (inside != 1) return false;
        float dist = 0;
        ch_dist2d(pj, foot, dist);
        return dist < kSpikeDistance;
    };
    // Whether P lies within kSpikeReach of the box of points a .. b: the
    // segments between them can only be folded onto then.
    auto near_points = [&](int a, int b) { // a <= b
        const float* px = l.x.data() + (a - 1);
        const float* py = l.y.data() + (a - 1);
        float x0 = px[0], x1 = px[0], y0 = py[0], y1 = py[0];
        for (int i = 1; i <= b - a; ++i) {
            x0 = std::min(x0, px[i]);
            x1 = std::max(x1, px[i]);
            y0 = std::min(y0, py[i]);
            y1 = std::max(y1, py[i]);
        }
        return !(pj.x < x0 - kSpikeReach || pj.x > x1 + kSpikeReach || pj.y < y0 - kSpikeReach ||
                 pj.y > y1 + kSpikeReach);
    };
    if (j > 2) {
        const int lo = std::max(j - p, 2);
        if (lo <= j - 1 && near_points(lo - 1, j - 1))
            for (int i = j - 1; i >= lo; --i)
                if (folds_onto(i, i - 1)) return true;
        if (k - j < 5)
            for (int i = 1; i <= 4; ++i)
                if (i != j && i != j + 1 && folds_onto(i, i + 1)) return true;
    }
    if (j < p)
        for (int i = k; i >= std::max(k + j - p, 2); --i)
            if (i != j && i != j + 1 && folds_onto(i, i - 1)) return true;
    return false;
}

// The folds of the closed contour q (its last point not repeating the
// first): where it folds back over at most kMaxFoldEdges edges and the edges
// before and after the fold cross, the fold's points make way for the
// crossing X of the two edges, which lies on both, so the contour only loses
// the loop between them. take(edges, length, X) decides, from the number
// and total length of the edges between the crossing edges and from X,
// whether a fold goes. True when q changed.
template <class Take>
bool remove_folds(std::vector<Point2>& q, Take take) {
    bool changed = false;
    auto orient = [](Point2 a, Point2 b, Point2 c) {
        return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    };
    auto opposite = [](double u, double v) { return (u > 0 && v < 0) || (u < 0 && v > 0); };
    for (bool again = true; again;) {
        again = false;
        const std::size_t n = q.size();
        // i + k + 1 < 2 n: a wrapped position is one subtraction away.
        auto wrap = [n](std::size_t j) { return j < n ? j : j - n; };
        for (std::size_t i = 0; i < n && !again; ++i) {
            const Point2 a = q[i], b = q[wrap(i + 1)];
            // The side of A -> B of each edge's end serves as the side of
            // the next edge's start.
            double side_of_next = 0;
            for (std::size_t k = 2; k <= kMaxFoldEdges + 1 && k + 2 <= n; ++k) {
                const Point2 c = q[wrap(i + k)], d = q[wrap(i + k + 1)];
                const double o1 = k == 2 ? orient(a, b, c) : side_of_next, o2 = orient(a, b, d);
                side_of_next = o2;
                if (!opposite(o1, o2) || !opposite(orient(c, d, a), orient(c, d, b))) continue;
                float fold = 0;
                for (std::size_t j = 1; j < k; ++j) {
                    float len = 0;
                    ch_dist2d(q[(i + j) % n], q[(i + j + 1) % n], len);
                    fold += len;
                }
                // A + t (B - A) lies on the line C -> D; o1 and o2 have
                // opposite signs, so o1 - o2 is not 0.
                const double t = o1 / (o1 - o2);
                const Point2 x{float(c.x + t * (double(d.x) - c.x)), float(c.y + t * (double(d.y) - c.y))};
                if (!take(k - 1, fold, x)) continue;
                q[(i + 1) % n] = x;
                std::vector<std::size_t> gone;
                for (std::size_t j = 2; j <= k; ++j) gone.push_back((i + j) % n);
                std::sort(gone.begin(), gone.end(), std::greater<std::size_t>());
                for (std::size_t g : gone) q.erase(q.begin() + std::ptrdiff_t(g));
                changed = again = true;
                break;
            }
        }
    }
    return changed;
}

// ------------------------------------------------------------ ch_offset_one

// One contour and its grid, with the queries the offset makes of it.
struct ContourQueries {
    int n;
    const float* x;
    const float* y;
    OffsetGrid grid;

    bool near(float tol, Point2 p, float r) {
        int cell = 0, hit = 0;
        ch_grid_cell(grid, p, cell);
        ch_near_contour(tol, n, x, y, p, r, grid, cell, hit);
        return hit == 1;
    }
    // hit of ch_segment_clear in mode 0, with the point scan's distance.
    bool blocked(float a, float step, float tol, Point2 e, Point2 f, float* h = nullptr) {
        int hit = 0;
        float dist = 0;
        ch_segment_clear(grid, n, x, y, 0, a, step, tol, e, f, hit, dist);
        if (h) *h = dist;
        return hit == 1;
    }
    bool stays_near(float a, float step, float tol, Point2 e, Point2 f) {
        int hit = 0;
        float dist = 0;
        ch_segment_clear(grid, n, x, y, 1, a, step, tol, e, f, hit, dist);
        return hit == 1;
    }
    // Whether both ends project strictly inside one contour segment, within
    // `reach` of it.
    bool along_one_segment(Point2 e, Point2 f, float reach) const {
        for (int j = 1; j < n; ++j) {
            const Point2 a{x[j - 1], y[j - 1]}, b{x[j], y[j]};
            int ie = 0, iff = 0;
            Point2 fe{}, ff{};
            ch_project_segment(e, a, b, ie, fe);
            if (ie != 1) continue;
            ch_project_segment(f, a, b, iff, ff);
            if (iff != 1) continue;
            float de = 0, df = 0;
            ch_dist2d(e, fe, de);
            ch_dist2d(f, ff, df);
            if (de < reach && df < reach) return true;
        }
        return false;
    }
};

struct RawOffset {
    Pts pts;
    std::vector<int> source; // segment index, 0 corner arc, -1 near the contour
    // Whether the segment from this point to the next is a corner arc's
    // chord: the arc was shorter than one arc step and got no inner point.
    std::vector<char> chord;
    void add(Point2 p, int src) {
        pts.add(p);
        source.push_back(src);
        chord.push_back(0);
    }
    int size() const { return pts.size(); }
    void set(int i, Point2 p) { // 1-based
        pts.x[std::size_t(i) - 1] = p.x;
        pts.y[std::size_t(i) - 1] = p.y;
    }
};

enum class Attempt { Done, Retry, Failed };

// The signed angle (rad) from direction u to direction v, in (-pi, pi].
double turn_angle(double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// Where the lines of two shifted segments a1 -> a2 and b1 -> b2 (shifted by
// dist) of consecutive contour segments cross, when the turn between them is
// small enough for that point to lie within kJoinBulge of the arc about
// their vertex, and it lies in the second half of the first segment and the
// first half of the second: the one point that stands for both ends a2, b1.
bool join_point(Point2 a1, Point2 a2, Point2 b1, Point2 b2, float dist, Point2& m) {
    const double ux = double(a2.x) - a1.x, uy = double(a2.y) - a1.y;
    const double vx = double(b2.x) - b1.x, vy = double(b2.y) - b1.y;
    const double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    if (lu == 0 || lv == 0) return false;
    const double cos_turn = (ux * vx + uy * vy) / (lu * lv);
    const double cos_half = std::sqrt(std::max(0.0, (1 + cos_turn) / 2));
    if (cos_half <= 0 || dist * (1 / cos_half - 1) > kJoinBulge) return false;
    const double den = ux * vy - uy * vx;
    if (std::fabs(den) <= 1e-12 * lu * lv) {
        m = {float(0.5 * (double(a2.x) + b1.x)), float(0.5 * (double(a2.y) + b1.y))};
        return true;
    }
    const double wx = double(b1.x) - a1.x, wy = double(b1.y) - a1.y;
    const double t = (wx * vy - wy * vx) / den, s = (wx * uy - wy * ux) / den;
    if (!(t > 0.5 && s < 0.5)) return false;
    m = {float(a1.x + t * ux), float(a1.y + t * uy)};
    return true;
}

// Raw offset of step 3; false when it outgrew its budget.
//
// Where segments too short to be offset are skipped, the corner between the
// segments on either side stands for the turns of the skipped ones too, and
// may turn right by more than a half turn, as at the end of a sliver: the
// corner test, which reads the turn between the two offset ends, then sees a
// left turn and no arc would fill the gap. The turn through the skipped
// segments is added up; a corner turning right by more than a half turn gets
// its arc in two halves, through the point that halves the turn.
//
// Two consecutive segments that turn so little that no arc goes between
// them share one point, where their shifted lines cross (see join_point):
// the shifted ends of a finely sampled curve would otherwise lie a few
// micrometres apart, beyond the merging of assembled points, and the
// offset would carry two points for every segment of the contour.
bool raw_offset(const ContourQueries& c, float dist, float corner, RawOffset& raw) {
    auto at = [&](int i) { return Point2{c.x[i - 1], c.y[i - 1]}; };
    int np = 0;
    std::vector<float> ax, ay;
    // The arc about P from S to E without its first and last point.
    auto corner_arc = [&](Point2 p, Point2 s, Point2 e) {
        ch_arc_points(kCornerArcTol, p, dist, s, e, np, ax, ay);
        if (np <= 2 && raw.size() > 0) raw.chord.back() = 1;
        for (int j = 1; j + 1 < np; ++j) raw.add({ax[j], ay[j]}, 0);
    };
    // The arc about P from S clockwise by the angle `right` (more than a
    // half turn) to E, in two halves.
    auto long_corner_arc = [&](Point2 p, Point2 s, Point2 e, double right) {
        const double a = std::atan2(double(s.y) - p.y, double(s.x) - p.x) - right / 2;
        const Point2 m{float(p.x + dist * std::cos(a)), float(p.y + dist * std::sin(a))};
        corner_arc(p, s, m);
        raw.add(m, 0);
        corner_arc(p, m, e);
    };
    // For the closing corner: the skipped segments before the first offset
    // one (the direction of the first and the last of them with a length,
    // the turn between), and the first offset segment's direction.
    double head_turn = 0, head_first_x = 0, head_first_y = 0, head_last_x = 0, head_last_y = 0;
    double first_x = 0, first_y = 0;
    bool first_seen = false, head_dirs = false;
    // Turn through the segments skipped since the last offset one: the
    // direction of the last segment with a length, and the turn so far.
    double dir_x = 0, dir_y = 0, skipped_turn = 0;
    bool have_dir = false;
    // The last shifted segment (its contour segment, 0 before the first)
    // and the first one, as shifted, for the joins.
    int prev_seg = 0, first_seg = 0;
    Point2 prev_e1{}, prev_e2{}, first_e1{}, first_e2{};
    auto follow = [&](Point2 a, Point2 b) {
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        if (dx == 0 && dy == 0) return;
        if (!first_seen && !head_dirs) {
            head_first_x = dx;
            head_first_y = dy;
            head_dirs = true;
        }
        if (have_dir) skipped_turn += turn_angle(dir_x, dir_y, dx, dy);
        dir_x = dx;
        dir_y = dy;
        have_dir = true;
    };
    for (int i = 1; i <= c.n - 1; ++i) {
        const Point2 a = at(i), b = at(i + 1);
        if (std::fabs(b.x - a.x) < kTinySegment && std::fabs(b.y - a.y) < kTinySegment) {
            follow(a, b);
            continue;
        }
        Point2 e1{}, e2{};
        ch_offset_segment(1, a, b, dist, e1, e2);
        if (e1.x == kSeparator && e1.y == kSeparator) continue;
        // One turn lies within a half turn (atan2 gives no less than -pi):
        // only a turn through skipped segments can exceed it.
        const double through =
            skipped_turn == 0
                ? 0
                : skipped_turn + (have_dir ? turn_angle(dir_x, dir_y, double(b.x) - a.x, double(b.y) - a.y) : 0);
        if (!first_seen) {
            first_seen = true;
            head_turn = skipped_turn;
            head_last_x = dir_x;
            head_last_y = dir_y;
            first_x = double(b.x) - a.x;
            first_y = double(b.y) - a.y;
        }
        bool joined = false;
        if (raw.size() > 1) {
            float turn = 0;
            ch_cross2d(a, raw.pts.at(raw.size()), e1, turn);
            if (through < -kPi) {
                long_corner_arc(a, raw.pts.at(raw.size()), e1, -through);
            } else {
                const int before = raw.size();
                if (turn < corner) corner_arc(a, raw.pts.at(raw.size()), e1);
                Point2 m{};
                if (raw.size() == before && prev_seg == i - 1 && join_point(prev_e1, prev_e2, e1, e2, dist, m)) {
                    raw.set(raw.size(), m);
                    raw.chord.back() = 0; // no chord between the ends: they are one point
                    joined = true;
                }
            }
        }
        if (!joined) raw.add(e1, i);
        raw.add(e2, i);
        if (prev_seg == 0) {
            first_e1 = e1;
            first_e2 = e2;
            first_seg = i;
        }
        prev_seg = i;
        prev_e1 = e1;
        prev_e2 = e2;
        if (raw.size() > kMaxRawPoints) return false;
        dir_x = double(b.x) - a.x;
        dir_y = double(b.y) - a.y;
        have_dir = true;
        skipped_turn = 0;
    }
    if (raw.size() == 0) return true;
    const Point2 r1 = raw.pts.at(1), rk = raw.pts.at(raw.size());
    const double closing =
        skipped_turn + (head_dirs ? turn_angle(dir_x, dir_y, head_first_x, head_first_y) + head_turn +
                                        turn_angle(head_last_x, head_last_y, first_x, first_y)
                                  : turn_angle(dir_x, dir_y, first_x, first_y));
    float turn = 0;
    ch_cross2d(r1, at(1), rk, turn);
    if (closing < -kPi) {
        long_corner_arc(at(1), rk, r1, -closing);
    } else {
        const int before = raw.size();
        if (turn < corner) corner_arc(at(1), rk, r1);
        Point2 m{};
        if (raw.size() == before && first_seg == 1 && prev_seg == c.n - 1 && prev_seg > first_seg &&
            raw.size() > 3 && join_point(prev_e1, prev_e2, first_e1, first_e2, dist, m)) {
            raw.set(1, m);
            raw.set(raw.size(), m);
            raw.chord.back() = 0;
            return true;
        }
    }
    raw.add(r1, raw.source[0]);
    return true;
}

// Steps 4 and 5: raw points that lie near the contour get source -1.
void mark_points_near(ContourQueries& c, float dist, float slack, bool big, RawOffset& raw) {
    const int k = raw.size();
    std::vector<char> flag(std::size_t(k) + 1, 0);
    if (big) {
        c.grid.reset_cache();
        for (int i = 1; i <= k; ++i) flag[i] = c.near(kEndPointTol, raw.pts.at(i), dist - slack);
    }
    for (int t = 1; t < k; ++t) {
        if (!flag[t] || !flag[t + 1] || raw.source[t - 1] == 0 || raw.source[t] == 0) continue;
        const Point2 a = raw.pts.at(t), b = raw.pts.at(t + 1);
        float len = 0;
        ch_dist2d(a, b, len);
        if (len < slack) continue;
        bool clear = len > dist;
        if (!clear) {
            const float step = std::min(kSegmentStepFactor * len, kMaxSegmentStep);
            clear = !c.stays_near(dist - slack, step, kSegmentTestTol, a, b);
        }
        if (clear) flag[t] = flag[t + 1] = 0;
    }
    for (int i = 1; i <= k; ++i)
        if (flag[i]) raw.source[i - 1] = -1;
}

// Step 6: the raw points and crossings that are not near the contour, in
// raw order (for each raw segment, its crossings with the later segments
// from the last one back, the next raw point among them).
void candidate_points(ContourQueries& c, float dist, const RawOffset& raw, Pts& cand) {
    const int k = raw.size();
    std::vector<SegmentBox> boxes(std::size_t(std::max(k, 1)));
    for (int i = 1; i < k; ++i) {
        const Point2 a = raw.pts.at(i), b = raw.pts.at(i + 1);
        boxes[std::size_t(i)] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    }
    auto src = [&](int i) { return raw.source[i - 1]; };

    // Each segment meets only the later segments whose boxes overlap its
    // own: the pairs of such segments u < v (v the segment ending at w = v +
    // 1), taken for u in increasing order and, for each, from the last v
    // back, as a scan of every later segment takes them.
    std::vector<int> usable;
    for (int u = 1; u < k; ++u)
        if (src(u) >= 0 || src(u + 1) >= 0) usable.push_back(u);
    std::vector<std::pair<int, int>> pairs;
    ch_overlapping_pairs(usable, boxes, pairs);
    // The later segments of each u, from the last back: the pairs filed by
    // u (a counting sort), each u's few sorted in place.
    std::vector<int> begin(std::size_t(k) + 1, 0), later(pairs.size());
    for (const auto& pr : pairs) ++begin[std::size_t(pr.first)];
    for (std::size_t u = 1; u < begin.size(); ++u) begin[u] += begin[u - 1];
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        later[std::size_t(--begin[std::size_t(it->first)])] = it->second;

    c.grid.reset_cache();
    for (int u = 1; u < k; ++u) {
        const auto first = later.begin() + begin[std::size_t(u)], last = later.begin() + begin[std::size_t(u) + 1];
        std::sort(first, last, std::greater<int>());
        for (auto it = first; it != last; ++it) {
            const int w = *it + 1;
            int flag = 0;
            Point2 p{};
            ch_intersect_segments(flag, raw.pts.at(u), raw.pts.at(u + 1), raw.pts.at(w - 1), raw.pts.at(w), p);
            if (flag != 1) continue;
            const int lowest = std::min(std::min(src(u), src(u + 1)), std::min(src(w - 1), src(w)));
            // A corner arc's chord lies inside the circle as the arc's own
            // segments do, and its crossings are taken as those of an arc.
            const bool chord = raw.chord[std::size_t(u) - 1] || raw.chord[std::size_t(w) - 2];
            const float tol = lowest < 1 || chord ? kCandidateTolLoose : kCandidateTolTight;
            if (!c.near(tol, p, dist)) cand.add(p);
        }
    }
}

struct Groups {
    Pts pts;
    std::vector<int> last; // last position of each group (1-based)
    int first(int g) const { return g == 0 ? 1 : last[g - 1] + 1; }
    int size(int g) const { return last[g] - first(g) + 1; }
    int count() const { return int(last.size()); }
};

// Step 7: the candidate path cut wherever a move comes near the contour.
void group_candidates(ContourQueries& c, float dist, float step, float tol, const Pts& cand, Groups& groups) {
    c.grid.reset_cache();
    const int nq = cand.size();
    for (int i = 1; i < nq; ++i) {
        groups.pts.add(cand.at(i));
        if (c.blocked(dist, step, tol, cand.at(i), cand.at(i + 1))) groups.last.push_back(groups.pts.size());
    }
    groups.pts.add(cand.at(nq));
    groups.last.push_back(groups.pts.size());
}

// The orientation of the contour for the retry decision: ch_orientation's,
// which probes beside the contour's edges. A sliver (see ch_degenerate) is
// narrower than the probe, whose points then all lie outside it whatever its
// turn, so that a counter-clockwise sliver would pass for a clockwise one and
// its offset, which vanishes, for loops on the material side that cannot be
// closed: a sliver turns the way its signed area says.
int retry_orientation(const ContourQueries& c) {
    int sliver = 0;
    ch_degenerate(c.n, c.x, c.y, 1, c.n, sliver);
    if (sliver) {
        double area = 0;
        for (int i = 0; i + 1 < c.n; ++i) area += double(c.x[i]) * c.y[i + 1] - double(c.x[i + 1]) * c.y[i];
        return area > 0 ? 1 : -1;
    }
    float probe = kRetryOrientationProbe;
    int orientation = 0;
    ch_orientation(c.n, c.x, c.y, probe, orientation);
    return orientation;
}

// Steps 8 and 9: groups chained into loops.
Attempt chain_groups(ContourQueries& c, float dist, float step, Groups& groups, Pts& out) {
    const int ng = groups.count();
    std::vector<char> used(std::size_t(ng), 0);
    auto copy_group = [&](int g) {
        for (int i = groups.first(g); i <= groups.last[g]; ++i) out.add(groups.pts.at(i));
    };
    int orientation = 0; // computed when first needed
    for (int g = 0; g < ng; ++g) {
        if (used[g] || groups.size(g) <= 1) continue;
        used[g] = 1;
        const int loop_begin = out.size();
        const Point2 loop_start = groups.pts.at(groups.first(g));
        copy_group(g);
        int cur = g;
        for (;;) {
            int best = -1;
            float best_cost = 0;
            const Point2 from = out.at(out.size());
            for (int h = 0; h < ng; ++h) {
                if (used[h] || h == cur - 1) continue;
                const Point2 s = groups.pts.at(groups.first(h));
                float len = 0;
                ch_dist2d(from, s, len);
                // Each move gets its own tolerance: twice the base for a move
                // shorter than D.
                const float tol = len < dist ? 2 * kChainTol : kChainTol;
                float h_scan = 0;
                if (c.blocked(dist, step, tol, from, s, &h_scan)) continue;
                // A move through a neck where the offsets of two stretches
                // of the contour meet passes the contour at D itself: only a
                // point closer by more than the move's tolerance is a
                // penalty, or a long clear move across the region would be
                // cheaper and the loop would cut through its own inside.
                float cost = len + (h_scan < dist - tol ? kNearPenalty : 0);
                if (c.along_one_segment(from, s, dist + kAlongSegment)) cost = 0;
                if (best < 0 || cost < best_cost) {
                    best = h;
                    best_cost = cost;
                }
            }
            if (best < 0) break;
            used[best] = 1;
            cur = best;
            if (!(groups.size(best) == 1 && agree(groups.pts.at(groups.first(best)), loop_start, kLoopStartSame)))
                copy_group(best);
        }
        const int points = out.size() - loop_begin;
        const Point2 last = out.at(out.size());
        if (!c.blocked(dist, step, kChainTol, last, loop_start) && points > kMinClosedLoop) {
            out.add(loop_start);
            out.add({kSeparator, kSeparator});
            continue;
        }
        int sliver = 0;
        if (points > kMinExaminedLoop)
            ch_degenerate(out.size(), out.x.data(), out.y.data(), loop_begin + 1, out.size(), sliver);
        if (points > kMinExaminedLoop && !sliver) {
            if (orientation == 0) orientation = retry_orientation(c);
            int a = 0, b = 0;
            ch_inside(0, loop_start, a, c.n, c.x, c.y);
            ch_inside(0, last, b, c.n, c.x, c.y);
            if ((orientation == 1 && a == 1 && b == 1) || (orientation != 1 && a == 0 && b == 0))
                return Attempt::Retry;
        }
        out.resize(loop_begin);
    }
    return Attempt::Done;
}

} // namespace

void ch_offset_one(float d, int n, const float* x, const float* y,
                   int& k, std::vector<float>& xo, std::vector<float>& yo, int& status) {
    status = kOffsetOk;
    Pts out;
    auto finish = [&]() {
        k = out.size();
        xo = std::move(out.x);
        yo = std::move(out.y);
    };
    if (d < kMinDistance) {
        status = kOffsetFailed;
        finish();
        return;
    }
    const bool big = d > kBigDistance;
    float e2 = kGroupTolStart;
    ContourQueries c{n, x, y, {}};
    ch_build_grid(n, x, y, d, c.grid);
    float dist = d;
    float corner = kCornerFactor * d;
    for (;;) {
        out.clear();
        const float slack = std::min(kSlackFactor * dist, kMaxSlack);
        corner /= 2;
        RawOffset raw;
        if (!raw_offset(c, dist, corner, raw)) {
            status = kOffsetFailed;
            break;
        }
        if (raw.size() == 0) break;
        mark_points_near(c, dist, slack, big, raw);
        Pts cand;
        candidate_points(c, dist, raw, cand);
        if (cand.size() == 0) break;
        cand.add(cand.at(1));
        const float step = std::min(kGroupStepFactor * dist, kMaxGroupStep);
        Groups groups;
        group_candidates(c, dist, step, 2 * e2, cand, groups);
        if (chain_groups(c, dist, step, groups, out) == Attempt::Done) {
            if (out.size() < kMinLoopPoints) out.clear();
            finish();
            return;
        }
        if (e2 <= kGroupTolFloor) {
            status = kOffsetFailed;
            break;
        }
        e2 -= kGroupTolDecrement;
        dist += kRetryGrowth;
    }
    out.clear();
    finish();
}

// ------------------------------------------------------- ch_offset_contours

namespace {

// Whether P lies at least `limit` from every segment of the contour c.
bool clear_of(const Pts& c, float limit, Point2 p) {
    for (int j = 1; j < c.size(); ++j) {
        const double ax = c.x[j - 1], ay = c.y[j - 1], dx = c.x[j] - ax, dy = c.y[j] - ay;
        const double l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0;
        t = std::min(std::max(t, 0.0), 1.0);
        if (std::hypot(p.x - ax - t * dx, p.y - ay - t * dy) < double(limit)) return false;
    }
    return true;
}

// The loops of every contour, assembled into closed pieces for the union.
class Assembly {
public:
    Pts pts;
    std::vector<int> ends; // last position of each kept piece

    // Adds the loops of one contour's offset; false on a budget overrun.
    bool add_loops(const Pts& o) {
        const int k = o.size();
        const int p = std::min(k - 3, kAssemblyWindow);
        for (int j = 1; j <= k; ++j) {
            const Point2 oj = o.at(j);
            if (is_separator(oj.x)) {
                close_piece();
                continue;
            }
            if (is_spike(o, j, p)) continue;
            const int m = pts.size();
            // Only a point of the same piece is replaced.
            if (m > 1 && m > piece_begin() && agree(oj, pts.at(m), kMergePoint)) {
                pts.x[m - 1] = oj.x;
                pts.y[m - 1] = oj.y;
            } else {
                pts.add(oj);
            }
            if (first_ == 0) first_ = pts.size();
            if (pts.size() > kMaxAssembledPoints || int(ends.size()) + 1 > kMaxPieces) return false;
        }
        return true;
    }
    // The pieces from the given one on lose the folds that take(edges,
    // length, X) lets go (see remove_folds); each piece ends on its first
    // point.
    template <class Take>
    void untwist_pieces(std::size_t from, Take take) {
        rework_pieces(from, [&](std::vector<Point2>& q, std::vector<std::vector<Point2>>& loops) {
            if (!remove_folds(q, take)) return false;
            loops.push_back(std::move(q));
            return true;
        });
    }
    // The pieces from the given one on that still cross themselves are split
    // at their crossings into simple loops turning their way (see
    // ch_split_crossing_loop); each loop ends on its first point. False when
    // the loops outgrow the budgets.
    bool split_crossing_pieces(std::size_t from) {
        rework_pieces(from, [](std::vector<Point2>& q, std::vector<std::vector<Point2>>& loops) {
            std::vector<std::vector<Point2>> split = ch_split_crossing_loop(q);
            if (split.size() == 1 && split.front().size() == q.size()) return false;
            for (std::vector<Point2>& l : split)
                if (int(l.size()) + 1 >= kMinPiecePoints) loops.push_back(std::move(l));
            return true;
        });
        return pts.size() <= kMaxAssembledPoints && int(ends.size()) <= kMaxPieces;
    }
    // After the last contour: a piece left open counts as it is.
    void finish() {
        if (pts.size() > piece_begin()) ends.push_back(pts.size());
    }

private:
    int first_ = 0; // position of the open piece's first point, 0 when unset

    // Hands each piece from the given one on to rework(q, loops), q its
    // points without the closing one: false keeps the piece as it is, true
    // puts the loops in its place (each without its closing point; each then
    // ends on its first point).
    template <class Rework>
    void rework_pieces(std::size_t from, Rework rework) {
        // The pieces kept as they are go to the new list only once a piece
        // has changed: until then the list stays the old one.
        Pts kept;
        std::vector<int> kept_ends;
        bool changed = false;
        std::vector<Point2> q;
        for (std::size_t e = from; e < ends.size(); ++e) {
            const int first = (e == 0 ? 0 : ends[e - 1]) + 1;
            q.clear();
            for (int i = first; i < ends[e]; ++i) q.push_back(pts.at(i));
            std::vector<std::vector<Point2>> loops;
            if (!rework(q, loops)) {
                if (changed) {
                    kept.append(pts, first, ends[e]);
                    kept_ends.push_back(kept.size());
                }
                continue;
            }
            if (!changed) {
                kept_ends.assign(ends.begin(), ends.begin() + std::ptrdiff_t(e));
                kept.append(pts, 1, first - 1);
            }
            changed = true;
            for (const std::vector<Point2>& l : loops) {
                for (const Point2& v : l) kept.add(v);
                kept.add(l.front());
                kept_ends.push_back(kept.size());
            }
        }
        if (!changed) return;
        pts = std::move(kept);
        ends = std::move(kept_ends);
    }

    int piece_begin() const { return ends.empty() ? 0 : ends.back(); }

    void close_piece() {
        if (first_ == 0 || pts.size() <= piece_begin()) {
            first_ = 0;
            return;
        }
        const int s = first_;
        int m = pts.size();
        const int len = m - s + 1;
        if (s + 2 < m && len > kOverlapCutPoints) m -= overlap_cut(s, m);
        pts.resize(m);
        const Point2 first = pts.at(s);
        if (!agree_closed(pts.at(m), first)) pts.add(first);
        int sliver = 0;
        ch_degenerate(pts.size(), pts.x.data(), pts.y.data(), piece_begin() + 1, pts.size(), sliver);
        if (len < kMinPiecePoints || sliver)
            pts.resize(piece_begin());
        else
            ends.push_back(pts.size());
        first_ = 0;
    }

    static bool agree_closed(Point2 a, Point2 b) {
        return !(std::fabs(a.x - b.x) > kClosedWithin || std::fabs(a.y - b.y) > kClosedWithin);
    }

    // How many last points of the piece s .. m overlap its first segment.
    int overlap_cut(int s, int m) const {
        const Point2 ps = pts.at(s), ps1 = pts.at(s + 1);
        auto crosses_far_from_start = [&](Point2 a, Point2 b) {
            int flag = 0;
            Point2 p{};
            ch_intersect_segments(flag, a, b, ps, ps1, p);
            if (flag != 1) return false;
            float dist = 0;
            ch_dist2d(p, ps, dist);
            return dist > kClosedWithin;
        };
        if (crosses_far_from_start(pts.at(m), pts.at(m - 1))) return 1;
        if (crosses_far_from_start(pts.at(m - 2), pts.at(m - 1))) return 2;
        return 0;
    }
};

// Step 2 of the reading: small back-steps of the input are put back in order.
void put_back_steps(Pts& c) {
    const int n = c.size();
    if (n <= 2) return;
    auto inside_box = [](Point2 p, Point2 a, Point2 b) {
        return std::min(a.x, b.x) < p.x && p.x < std::max(a.x, b.x) &&
               std::min(a.y, b.y) < p.y && p.y < std::max(a.y, b.y);
    };
    auto swap_points = [&](int i, int j) {
        std::swap(c.x[i - 1], c.x[j - 1]);
        std::swap(c.y[i - 1], c.y[j - 1]);
    };
    float angle = 0;
    Point2 p0 = c.at(n - 2), p1 = c.at(n - 1), p2 = c.at(n);
    if (agree(p1, p2, kBackStepGap) && inside_box(p2, p0, p1)) {
        ch_angle_between(p0, p2, p2, p1, angle);
        if (angle < kBackStepAngle) swap_points(n - 1, n);
    }
    p0 = c.at(n - 2), p1 = c.at(n - 1), p2 = c.at(n);
    if (agree(p0, p1, kBackStepGap) && inside_box(p0, p2, p1)) {
        ch_angle_between(p2, p0, p0, p1, angle);
        if (angle < kBackStepAngle) swap_points(n - 2, n - 1);
    }
}

// Where the contour folds back over a few points, the edges before and
// after the fold may cross: the contour then runs round a small twisted loop
// on the wrong side of itself (see remove_folds). A loop of one edge between
// the crossing edges goes whatever its size, one of two or three edges when
// they add up to less than kMaxFoldLength. The contour runs from position
// first to the end of out, its last point repeating the first.
void untwist_micro_loops(Pts& out, int first) {
    std::vector<Point2> q;
    for (int i = first; i < out.size(); ++i) q.push_back(out.at(i));
    const bool changed = remove_folds(q, [](std::size_t edges, float length, Point2) {
        return edges == 1 || length < kMaxFoldLength;
    });
    if (!changed || q.empty()) return;
    out.resize(first - 1);
    for (const Point2& p : q) out.add(p);
    out.add(q.front());
}

// Step 6: the final pass over the expanded result.
void final_pass(const Pts& e, Pts& out) {
    const int count = e.size();
    const int p = std::min(count - 3, kFinalWindow);
    int first = 0;
    for (int j = 1; j <= count; ++j) {
        const Point2 pj = e.at(j);
        if (is_separator(pj.x)) {
            if (first == 0) continue; // no points: no contour
            const Point2 f = out.at(first);
            const Point2 last = out.at(out.size());
            if (std::fabs(last.x - f.x) > kClosedWithin || std::fabs(last.y - f.y) > kClosedWithin) {
                out.add(f);
            } else if (out.size() > first) {
                // A last point left just short of the first would make the
                // last edge cross the first one: the contour ends on its
                // first point itself.
                out.x[std::size_t(out.size()) - 1] = f.x;
                out.y[std::size_t(out.size()) - 1] = f.y;
            }
            untwist_micro_loops(out, first);
            // A contour left with fewer than three distinct points encloses
            // nothing: a remnant of a loop that folded onto itself.
            if (out.size() - first + 1 < kMinPiecePoints) {
                out.resize(first - 1);
            } else {
                out.add({kSeparator, kSeparator});
            }
            first = 0;
            continue;
        }
        if (!(first == 0 || j == count || !is_spike(e, j, p))) continue;
        const int m = out.size();
        if (m > 0 && agree(pj, out.at(m), kMergePoint)) {
            out.x[m - 1] = pj.x;
            out.y[m - 1] = pj.y;
        } else {
            out.add(pj);
        }
        if (first == 0) first = out.size();
    }
}

// Counts, for each contour of a separated list, the crossings of its edges
// with the other edges of the list (a crossing strictly inside both edges).
std::vector<int> crossings_per_contour(const Pts& l) {
    const int n = l.size();
    std::vector<int> contour_of(std::size_t(n) + 1, -1); // by segment start (1-based)
    std::vector<SegmentBox> boxes(std::size_t(n) + 1);
    SegmentBox all{1e30f, -1e30f, 1e30f, -1e30f};
    int contours = 0;
    for (int i = 1; i <= n; ++i) {
        if (is_separator(l.x[i - 1])) {
            ++contours;
            continue;
        }
        if (i == n || is_separator(l.x[i])) continue;
        const Point2 a = l.at(i), b = l.at(i + 1);
        boxes[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
        contour_of[i] = contours;
        all = {std::min(all.x0, boxes[i].x0), std::max(all.x1, boxes[i].x1), std::min(all.y0, boxes[i].y0),
               std::max(all.y1, boxes[i].y1)};
    }
    std::vector<int> count(std::size_t(contours) + 1, 0);
    if (all.x0 > all.x1) return count;
    std::vector<int> segments;
    for (int i = 1; i <= n; ++i)
        if (contour_of[i] >= 0) segments.push_back(i);
    std::vector<std::pair<int, int>> pairs;
    ch_overlapping_pairs(segments, boxes, pairs);
    auto orient = [](Point2 a, Point2 b, Point2 c) {
        return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    };
    auto opposite = [](double u, double v) { return (u > 0 && v < 0) || (u < 0 && v > 0); };
    for (const auto& [i, j] : pairs) {
        const Point2 a = l.at(i), b = l.at(i + 1), c = l.at(j), d = l.at(j + 1);
        if (opposite(orient(a, b, c), orient(a, b, d)) && opposite(orient(c, d, a), orient(c, d, b))) {
            ++count[std::size_t(contour_of[i])];
            ++count[std::size_t(contour_of[j])];
        }
    }
    return count;
}

// Step 6 over the contours of the union, each in its refitted form unless
// that makes the result cross itself. Contours that nearly touch are each
// refitted within the arc tolerance, so two refitted stretches may overlap
// where the united contours stayed apart, and a refitted stretch may fold
// over its neighbours: such contours keep their united points, one round of
// contours after another as long as the result's crossings become fewer.
void refit_apart(const std::vector<Pts>& plain, const std::vector<Pts>& refitted, Pts& out) {
    const std::size_t n = plain.size();
    std::vector<char> keep_plain(n, 0);
    // Each contour of the result is the contour present[r] of the union (the
    // final pass gives one contour for each one that has points).
    std::vector<std::size_t> present;
    auto assemble = [&](Pts& result) {
        Pts e;
        present.clear();
        for (std::size_t c = 0; c < n; ++c) {
            const Pts& form = keep_plain[c] ? plain[c] : refitted[c];
            if (form.size() == 0) continue;
            present.push_back(c);
            e.append(form, 1, form.size());
            e.add({kSeparator, kSeparator});
        }
        result.clear();
        final_pass(e, result);
    };
    auto total_of = [](const std::vector<int>& v) {
        int t = 0;
        for (int c : v) t += c;
        return t;
    };
    assemble(out);
    std::vector<int> crossings = crossings_per_contour(out);
    int total = total_of(crossings);
    while (total > 0) {
        std::vector<char> next = keep_plain;
        bool changed = false;
        for (std::size_t r = 0; r < crossings.size() && r < present.size(); ++r) {
            if (crossings[r] == 0 || next[present[r]]) continue;
            next[present[r]] = 1;
            changed = true;
        }
        if (!changed) return;
        const std::vector<char> before = keep_plain;
        const std::vector<std::size_t> present_before = present;
        keep_plain = next;
        Pts again;
        assemble(again);
        const std::vector<int> now = crossings_per_contour(again);
        const int now_total = total_of(now);
        if (now_total >= total) {
            keep_plain = before;
            present = present_before;
            return;
        }
        out = std::move(again);
        crossings = now;
        total = now_total;
    }
}

// Whether the united contour at positions start .. end - 1 (0-based) keeps,
// with most of its vertices, closer than d - kStraySlack to the input: the
// grown offset of an island left alone where the boundary around it
// vanished, which lies on the far side of that boundary.
// The vote takes at most kStrayVotes vertices, evenly spread.
bool is_stray(ContourClearance& inputs, float d, const Pts& united, int start, int end) {
    const int step = std::max((end - start) / kStrayVotes, 1);
    int close = 0, votes = 0;
    for (int j = start; j < end; j += step, ++votes)
        if (inputs.closer_than(united.at(j + 1), d - kStraySlack)) ++close;
    return 2 * close > votes;
}

// Whether the kernel can offset the contours of (n, x, y) by d: every point
// of a contour that ends with a separator within the kernel's range, and d
// short of it (a NaN fails both).
bool can_offset(float d, int n, const float* x, const float* y) {
    if (!(d < kMaxCoordinate)) return false;
    int end = n;
    while (end > 0 && !is_separator(x[end - 1])) --end;
    for (int i = 0; i < end; ++i)
        if (!is_separator(x[i]) && !(ch_within_range(x[i]) && ch_within_range(y[i]))) return false;
    return true;
}

} // namespace

void ch_final_pass(int n, const float* x, const float* y,
                   int& m, std::vector<float>& xo, std::vector<float>& yo) {
    Pts e, out;
    for (int i = 0; i < n; ++i) e.add({x[i], y[i]});
    final_pass(e, out);
    m = out.size();
    xo = std::move(out.x);
    yo = std::move(out.y);
}

void ch_offset_contours(float d, int n, const float* x, const float* y,
                        int& m, std::vector<float>& xo, std::vector<float>& yo, int& status) {
    ch_name_module(kOffsetIdentification);
    status = kOffsetOk;
    Pts result;
    auto finish = [&]() {
        if (status != kOffsetOk) result.clear();
        m = result.size();
        xo = std::move(result.x);
        yo = std::move(result.y);
    };
    if (!can_offset(d, n, x, y)) {
        status = kOffsetFailed;
        return finish();
    }
    int mode = kMergeCopy;
    Assembly assembly;
    ContourClearance inputs; // every contour offset, for the stray test
    Pts contour, loops;
    for (int i = 0; i < n; ++i) {
        if (!is_separator(x[i])) {
            contour.add({x[i], y[i]});
            put_back_steps(contour);
            continue;
        }
        const int c = contour.size();
        if (c <= kMinContourPoints) {
            contour.clear();
            continue;
        }
        if (c > kMaxContourPoints) {
            status = kOffsetTooLong;
            return finish();
        }
        float gap = 0;
        ch_dist2d(contour.at(1), contour.at(c), gap);
        if (gap > kClosingGapMin && gap < kClosingGapMax) contour.add(contour.at(1));
        if (gap > kClosingGapMax) {
            status = kOffsetNotClosed;
            return finish();
        }
        if (mode == kMergeCopy) {
            float probe = kModeOrientationProbe;
            int o = 0;
            ch_orientation(contour.size(), contour.x.data(), contour.y.data(), probe, o);
            if (o == -1) mode = kMergeUnion;
        }
        int k = 0, one_status = 0;
        ch_offset_one(d, contour.size(), contour.x.data(), contour.y.data(), k, loops.x, loops.y, one_status);
        if (one_status != kOffsetOk) {
            status = one_status;
            return finish();
        }
        if (k > 0 && k < kSmallOffset) {
            int sliver = 0;
            ch_degenerate(k, loops.x.data(), loops.y.data(), 1, k, sliver);
            if (sliver) k = 0;
        }
        const std::size_t pieces = assembly.ends.size();
        if (k > 0 && !assembly.add_loops(loops)) {
            status = kOffsetTooManyPieces;
            return finish();
        }
        // Where two stretches of a piece run almost together, as where the
        // offsets of the two sides of a channel a little wider than 2 d
        // meet, the piece may fold over a few edges, however long, and cross
        // itself. Such a fold goes when its crossing lies no closer to the
        // contour than a crossing of the raw offset may (d - 2 x the loose
        // tolerance): the points kept are the piece's own and that crossing,
        // and the edges kept are parts of the piece's edges, so nothing
        // comes closer to the contour. Shorter folds are left to the small
        // loops of the final pass.
        assembly.untwist_pieces(pieces, [&](std::size_t edges, float length, Point2 p) {
            return edges > 1 && length >= kMaxFoldLength && clear_of(contour, d - 2 * kCandidateTolLoose, p);
        });
        // Where the channel between two islands closes, the offset may run
        // into the channel from one side and back out across itself, one
        // loop bridging two: each piece is split where it still crosses
        // itself.
        if (!assembly.split_crossing_pieces(pieces)) {
            status = kOffsetTooManyPieces;
            return finish();
        }
        inputs.add_contour(contour.x.data(), contour.y.data(), contour.size());
        contour.clear();
    }
    assembly.finish();
    if (assembly.ends.empty() || assembly.pts.size() <= kMinContourPoints) return finish();

    int k = 0, merge_status = 0;
    Pts united;
    ch_merge_contours(assembly.pts.size(), int(assembly.ends.size()), assembly.pts.x.data(),
                      assembly.pts.y.data(), assembly.ends.data(), k, united.x, united.y, mode, merge_status);
    if (merge_status != 0) {
        status = kOffsetUnionFailed;
        return finish();
    }
    // Each contour of the union, as united and as refitted by arc recognition.
    std::vector<Pts> plain, refitted;
    if (k > 0) {
        united.add({kSeparator, kSeparator});
        std::vector<float> xr, yr, rr, ex, ey;
        int start = 0;
        for (int i = 0; i < united.size(); ++i) {
            if (!is_separator(united.x[i])) continue;
            const int count = i - start;
            if (count > 0 && !is_stray(inputs, d, united, start, i)) {
                int records = 0, arcs_status = 0, points = 0;
                ch_find_arcs(count, united.x.data() + start, united.y.data() + start, kArcTol, kArcMaxRadius,
                             records, xr, yr, rr, arcs_status);
                if (arcs_status != 0) {
                    status = kOffsetTooLong;
                    return finish();
                }
                ch_expand_arcs(records, xr.data(), yr.data(), rr.data(), kArcTol, points, ex, ey);
                plain.emplace_back();
                refitted.emplace_back();
                plain.back().append(united, start + 1, i);
                refitted.back().x.assign(ex.begin(), ex.begin() + points);
                refitted.back().y.assign(ey.begin(), ey.begin() + points);
            }
            start = i + 1;
        }
    }
    refit_apart(plain, refitted, result);
    finish();
}
