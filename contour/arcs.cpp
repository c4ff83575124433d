// Arc recognition (circle runs to arc records and back) and the two point
// reducers: angle thinning and the greedy chord test.
#include "contour/arcs.h"

#include "contour/identification.h"
#include "contour/scan_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace {

constexpr char kArcsIdentification[] = "@(#)ch_obj1\t1.3 10/29/99  VERSION \"";

constexpr float kTwoPi = 6.28318530717959f;

// --- ch_arc_points
// Smallest radius (mm) for which arc points are made.
constexpr float kMinArcRadius = 0.2f;
// Half turn (rad) below which an arc counts as empty.
constexpr float kMinHalfTurn = 1e-4f;
// Smallest angular step (rad) between arc points.
constexpr float kMinAngleStep = 0.01f;
// Angle slack (rad) when deciding whether a sweep wraps past 2 pi.
constexpr float kSweepSlack = 1e-5f;

// --- ch_thin_angles, ch_simplify
// x at or above this is a separator for the reducers.
constexpr float kReducerSeparator = 99990.0f;
// Smallest thinning threshold (rad).
constexpr float kMinThinThreshold = 1e-4f;
// Turn above this (rad) counts as straight: only the "no angle" value 99.
constexpr float kNoAngleTurn = 4.0f;
// Turning (rad, halved turns) that a run of dropped points may add up to.
constexpr float kMaxDroppedTurn = 0.005f;
// The thinning pass restarts with a doubled threshold when it keeps this
// many points, so it returns at most kThinLimit - 1.
constexpr int kThinLimit = 9999;
// Once the threshold exceeds every measurable turn (pi/2), doubling it again
// cannot drop another point.
constexpr float kAllStraight = 1.5707964f;
// ch_simplify: thin until fewer than this many points remain ...
constexpr int kSimplifyLimit = 9900;
// ... starting at this threshold (rad) and growing by the same step.
constexpr float kSimplifyThinStep = 0.005f;
// Chord tolerance (mm) below which ch_simplify only thins.
constexpr float kMinChordTolerance = 0.01f;
// Deviation of a point that cannot be measured against a chord.
constexpr float kNoDeviation = 1e7f;

// --- ch_find_arcs
// End points closer than this (mm, per coordinate) make the polyline closed.
constexpr float kClosedGap = 0.01f;
// Circles larger than this radius, and marker entries, carry this radius.
constexpr float kNoCircle = 99999.0f;
constexpr float kCircleLimit = 90000.0f;
// The shortest fitting run of a circle: trunc(1.05 R / wR) within 3 .. 7
// segments, wR the chord whose sagitta is tol.
constexpr float kRunFactor = 1.05f;
constexpr int kMinRunSegments = 3;
constexpr int kMaxRunSegments = 7;
// Chord length (mm) below which the chord of a circle counts as none.
constexpr float kTinyChord = 1e-5f;
// An arc is closed and a new one begun once its chord exceeds 1.85 R
// (about 135 degrees).
constexpr float kMaxArcChord = 1.85f;
// Chord used for the last point, so that the arc always closes there.
constexpr float kLastPointChord = 9999.0f;
// Radius (mm) below which a record counts as plain when the list is closed.
constexpr float kPlainRecord = 1e-4f;

// --- ch_expand_arcs
// Radius below which a record is a plain point.
constexpr float kPlainRadius = 1e-5f;
// Points within this (mm, per coordinate) of the previous one are dropped,
// and an arc whose ends lie closer than this gives no points.
constexpr float kExpandSamePoint = 0.01f;

bool is_reducer_separator(float x) { return x >= kReducerSeparator; }

// One thinning pass at threshold t; returns false when it stopped at
// kThinLimit kept points.
bool thin_pass(float t, int n, const float* x, const float* y, bool bounded,
               std::vector<float>& ox, std::vector<float>& oy) {
    ox.clear();
    oy.clear();
    float acc = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t m = ox.size();
        if (m >= 2 && !is_reducer_separator(ox[m - 2]) && !is_reducer_separator(ox[m - 1]) &&
            !is_reducer_separator(x[i])) {
            float a = 0;
            const Point2 prev{ox[m - 1], oy[m - 1]};
            ch_angle_between({ox[m - 2], oy[m - 2]}, prev, prev, {x[i], y[i]}, a);
            const bool straight = a < t || a > kNoAngleTurn;
            if (straight && acc < kMaxDroppedTurn) {
                ox.pop_back();
                oy.pop_back();
                acc += a / 2;
            } else {
                acc = 0;
            }
        }
        ox.push_back(x[i]);
        oy.push_back(y[i]);
        if (bounded && int(ox.size()) >= kThinLimit) return false;
    }
    return true;
}

void set_output(std::vector<float>& ox, std::vector<float>& oy, int& m,
                std::vector<float>& xo, std::vector<float>& yo) {
    m = int(ox.size());
    xo = std::move(ox);
    yo = std::move(oy);
}

} // namespace

// ------------------------------------------------------------ ch_arc_points

void ch_arc_points(float tol, Point2 c, float r, Point2 s, Point2 e,
                   int& np, std::vector<float>& x, std::vector<float>& y) {
    np = 0;
    x.clear();
    y.clear();
    if (r < kMinArcRadius || r < tol) return;
    int dir = 0;
    ch_turn_sign(s, e, c, dir);
    if (dir == 0) return;
    // The chord between points a angle 'step' apart has sagitta
    // R (1 - cos(step / 2)); setting it to tol gives step = 2 acos(1 - tol / R).
    // tol <= R here, so the argument lies in [0, 1).
    // The step depends on tol and R alone, and callers ask for many arcs
    // of one radius in a row: the last one is kept.
    thread_local float last_tol = -1, last_r = -1, last_step = 0;
    if (tol != last_tol || r != last_r) {
        last_tol = tol;
        last_r = r;
        last_step = 2 * std::acos(1 - tol / r);
    }
    float step = last_step;
    float half = 0;
    ch_angle_between(s, c, c, e, half);
    half /= 2;
    if (half < kMinHalfTurn) return;
    step = std::max(step, kMinAngleStep) * float(dir);

    float a1 = 0, a2 = 0;
    ch_vector_angle(s, c, a1);
    ch_vector_angle(e, c, a2);

    auto sweep = [&](float from, float to) {
        // step is not 0 (at least 0.01 in size) and has the sign of to - from.
        // A centre or a radius that is not finite gives no points.
        const int k = ch_trunc_within((to - from + step) / step, 0, std::numeric_limits<int>::max());
        for (int j = 0; j < k; ++j) {
            const float a = from + float(j) * step;
            x.push_back(c.x + r * std::cos(a));
            y.push_back(c.y + r * std::sin(a));
        }
    };
    if (dir > 0) {
        if (a1 < a2 + kSweepSlack) {
            sweep(a1, a2);
        } else {
            sweep(a1, kTwoPi);
            sweep(0, a2);
        }
    } else {
        if (a2 < a1) {
            sweep(a1, a2);
        } else {
            sweep(a1, 0);
            sweep(kTwoPi, a2);
        }
    }
    x.push_back(e.x);
    y.push_back(e.y);
    np = int(x.size());
}

// ----------------------------------------------------------- ch_thin_angles

void ch_thin_angles(float thr, int n, const float* x, const float* y,
                    int& m, std::vector<float>& xo, std::vector<float>& yo) {
    float t = std::max(thr, kMinThinThreshold);
    std::vector<float> ox, oy;
    // Restart with a doubled threshold while that can still drop points; a
    // list too long even then is returned whole rather than looping forever.
    while (!thin_pass(t, n, x, y, t <= kAllStraight, ox, oy)) t *= 2;
    set_output(ox, oy, m, xo, yo);
}

// -------------------------------------------------------------- ch_simplify

void ch_simplify(float tol, int n, const float* x, const float* y,
                 int& m, std::vector<float>& xo, std::vector<float>& yo) {
    std::vector<float> tx, ty;
    int k = 0;
    if (n < 1) {
        set_output(tx, ty, m, xo, yo);
        return;
    }
    float t = kSimplifyThinStep;
    ch_thin_angles(t, n, x, y, k, tx, ty);
    // Beyond pi/2 a larger threshold cannot thin further.
    while (k >= kSimplifyLimit && t <= kAllStraight) {
        t += kSimplifyThinStep;
        ch_thin_angles(t, n, x, y, k, tx, ty);
    }
    if (k <= 2 || tol < kMinChordTolerance) {
        set_output(tx, ty, m, xo, yo);
        return;
    }

    auto at = [&](int i) { return Point2{tx[i - 1], ty[i - 1]}; };
    std::vector<float> ox, oy;
    auto emit = [&](Point2 p) {
        ox.push_back(p.x);
        oy.push_back(p.y);
    };
    int a = 1;
    emit(at(a));
    for (int j = a + 1; j <= k; ++j) {
        const Point2 pa = at(a), pb = at(j);
        const bool ends_real = !is_reducer_separator(pa.x) && !is_reducer_separator(pb.x);
        bool deviates = false;
        for (int l = a + 1; l < j && !deviates; ++l) {
            float dev = kNoDeviation;
            int inside = 0;
            Point2 foot{};
            ch_project_segment(at(l), pa, pb, inside, foot);
            if (inside == 1 && ends_real) ch_dist2d(at(l), foot, dev);
            deviates = dev > tol;
        }
        if (deviates) {
            a = j - 1;
            emit(at(a));
        } else if (j == k) {
            emit(pb);
        }
    }
    const Point2 last = at(k);
    if (ox.empty() || ox.back() != last.x || oy.back() != last.y) emit(last);
    set_output(ox, oy, m, xo, yo);
}

// ------------------------------------------------------------- ch_find_arcs

namespace {

// One entry of the circle candidate table.
struct Candidate {
    float xc = 0, yc = 0, r = kNoCircle;
    int marker_point = 0; // point index of a marker entry, 0 for a circle
    int count = 0;        // segments of its fitting run
    int first = 0;        // first and last point of the run (0: none)
    int last = 0;
    bool is_marker() const { return r > kCircleLimit; }
};

// The tests of a segment P -> Q against the circle, in the order of
// segment_fits: whether an end lies where a fitting segment may end (within
// R + tol of the centre in x and in y, its distance within tol of R), and
// whether the centre's foot on the segment, when strictly inside, lies
// within tol of R too. A coordinate that is not a number fails no
// comparison, so such a point passes its own tests.
bool point_fits(const Candidate& c, Point2 p, float tol) {
    const float box = c.r + tol;
    if (std::fabs(p.x - c.xc) > box || std::fabs(p.y - c.yc) > box) return false;
    float dp = 0;
    ch_dist2d(p, {c.xc, c.yc}, dp);
    return !(std::fabs(dp - c.r) > tol);
}

bool foot_fits(const Candidate& c, Point2 p, Point2 q, float tol) {
    const Point2 centre{c.xc, c.yc};
    int inside = 0;
    Point2 foot{};
    ch_project_segment(centre, p, q, inside, foot);
    if (inside != 1) return true;
    float df = 0;
    ch_dist2d(foot, centre, df);
    return !(std::fabs(df - c.r) > tol);
}

// Whether the segment P -> Q lies on the circle within tol: both ends, and
// the centre's foot on it.
bool segment_fits(const Candidate& c, Point2 p, Point2 q, float tol) {
    return point_fits(c, p, tol) && point_fits(c, q, tol) && foot_fits(c, p, q, tol);
}

// The fitting run of circle c over the segments P(j-1) -> Pj, j = from ..
// to: a fit lengthens the run, a miss ends the scan once the run has nmin
// segments and otherwise starts it again; a run still open at the end keeps
// its count.
void fit_run_plain(Candidate& c, const float* x, const float* y, int from, int to, int nmin, float tol) {
    auto at = [&](int i) { return Point2{x[i - 1], y[i - 1]}; };
    for (int j = from; j <= to; ++j) {
        if (segment_fits(c, at(j - 1), at(j), tol)) {
            ++c.count;
            if (c.first == 0) c.first = j - 1;
            c.last = j;
        } else {
            if (c.count >= nmin) break;
            if (c.count > 0) c.count = c.first = c.last = 0;
        }
    }
}

// Rounding slack of the float tests of a circle, relative to the magnitudes
// of its centre and radius: a float distance |P - C| is good to 3 units of
// 2^-24 of itself (the difference, the squares, their sum, the root), and the
// centre's foot on a segment, rounded to float, moves by another unit of its
// coordinates; 1e-6 is well above the sum. The fixed part is for the rounding
// of the double bounds.
constexpr double kFixedSlack = 1e-9;
constexpr double kRelativeSlack = 1e-6;
// Segments past a window tested one by one before the blocks are asked for
// the end of the run.
constexpr int kRunProbe = 4;
// Windows in a row whose end lies off the circle after which the blocks'
// circles are asked for the next point that may be on it.
constexpr int kOffWindowsBeforeBlocks = 8;

// What the float point tests of one circle gave, point by point; stamp tells
// which circle judged the point last. Shared by the circles of one call.
struct JudgedPoint {
    int stamp = 0;
    signed char verdict = 0; // the band's: -1 surely off, 1 surely on, 0 unsure
    bool on = false;         // the float tests' answer
    double d2 = 0;           // |P - C|^2 when the point lies in the box
};

// The tests of the plain scan for one circle, each point judged once: the
// band's exact bounds decide where they surely agree with the float tests,
// which decide everything else.
// The per-segment routines are forced inline: they run once for each
// segment looked at, and a call costs about as much as their common case.
class CircleTests {
public:
    CircleTests(const Candidate& c, int stamp, const PolylineBoxes& boxes, std::vector<JudgedPoint>& judged,
                const float* x, const float* y, float tol)
        : c_(c), stamp_(stamp), boxes_(boxes), judged_(judged.data()), x_(x), y_(y), xd_(boxes.x_double()),
          yd_(boxes.y_double()), tol_(tol) {
        band_.xc = c.xc;
        band_.yc = c.yc;
        band_.r = c.r;
        band_.tol = tol;
        band_.box = c.r + tol; // as point_fits rounds it
        band_.slack =
            kFixedSlack + kRelativeSlack * (std::fabs(band_.xc) + std::fabs(band_.yc) + band_.r + band_.tol);
        band_.settle();
    }
    const CircleBand& band() const { return band_; }

    // Whether point i passes the point tests.
    bool on(int i) { return judge(i).on; }

    // How far point i, off the circle, lies outside its band (see
    // CircleBand::clearance).
    double clearance(int i) { return band_.clearance(judge(i).d2); }

    // Whether segment j (P(j-1) -> Pj) fits: the tests of segment_fits.
    // Mostly both ends lie surely on the circle and the segment is short
    // enough that the centre's foot on it surely passes too.
    __attribute__((always_inline)) bool fits(int j) {
        const JudgedPoint& q = judge(j);
        if (!q.on) return false;
        const JudgedPoint& p = judge(j - 1);
        if (!p.on) return false;
        if (p.verdict > 0 && q.verdict > 0 &&
            band_.foot_holds_squares(std::min(p.d2, q.d2), boxes_.segment_squared(j)))
            return true;
        return foot_passes(j, p.verdict > 0 && q.verdict > 0);
    }

    // fits(j), told whether both ends lie surely on the circle and, if so,
    // the lesser of their squared distances to the centre.
    bool fits_given(int j, bool both_sure, double dmin2) {
        if (!both_sure) return fits(j);
        return band_.foot_holds_squares(dmin2, boxes_.segment_squared(j)) || foot_passes(j, true);
    }

    // The last segment in lo .. hi (from hi down) that misses, lo - 1 when
    // all fit; and the first in lo .. hi that misses, hi + 1 when all fit.
    // Both test each segment as fits does, taking the common case of two
    // ends surely on the circle and a short segment from the squares alone.
    __attribute__((always_inline)) int last_miss(int lo, int hi) {
        double dq = 0;
        bool q_on = surely_on(hi, dq);
        for (int k = hi; k >= lo; --k) {
            if (!q_on && !on(k)) return k;
            double dp = 0;
            const bool p_on = surely_on(k - 1, dp);
            if (!fits_given(k, p_on && q_on, std::min(dp, dq))) return k;
            dq = dp;
            q_on = p_on;
        }
        return lo - 1;
    }
    __attribute__((always_inline)) int first_miss(int lo, int hi) {
        double dp = 0;
        bool p_on = surely_on(lo - 1, dp);
        for (int k = lo; k <= hi; ++k) {
            double dq = 0;
            const bool q_on = surely_on(k, dq);
            if (!fits_given(k, p_on && q_on, std::min(dp, dq))) return k;
            dp = dq;
            p_on = q_on;
        }
        return hi + 1;
    }

private:
    const Candidate& c_;
    const int stamp_;
    const PolylineBoxes& boxes_;
    JudgedPoint* const judged_;
    const float* x_;
    const float* y_;
    const double* xd_; // the points in double
    const double* yd_;
    const float tol_;
    CircleBand band_;

    Point2 at(int i) const { return {x_[i - 1], y_[i - 1]}; }
    bool surely_on(int i, double& d2) const {
        const double dx = xd_[i - 1] - band_.xc, dy = yd_[i - 1] - band_.yc;
        d2 = dx * dx + dy * dy;
        return band_.surely_on_squared(d2);
    }
    const JudgedPoint& judge(int i) {
        JudgedPoint& p = judged_[i];
        if (p.stamp != stamp_) {
            p.stamp = stamp_;
            p.verdict = static_cast<signed char>(band_.judge(xd_[i - 1], yd_[i - 1], p.d2));
            p.on = p.verdict > 0 || (p.verdict == 0 && point_passes(i));
        }
        return p;
    }
    // The float tests where the band's bounds leave them unsure, kept out
    // of the common path.
    __attribute__((noinline)) bool point_passes(int i) const { return point_fits(c_, at(i), tol_); }
    __attribute__((noinline)) bool foot_passes(int j, bool both_sure) const {
        if (both_sure) {
            const int foot = band_.judge_foot(x_[j - 2], y_[j - 2], x_[j - 1], y_[j - 1]);
            if (foot != 0) return foot > 0;
        }
        return foot_fits(c_, at(j - 1), at(j), tol_);
    }
};

// The same run as fit_run_plain, found with fewer tests. The plain scan
// stops at the first miss after a run of nmin fits, so its run is the first
// window of nmin consecutive fitting segments, carried on to the next miss
// (or to `to`); without such a window, it is the stretch of fits that
// reaches `to`, if any. Each window is tested from its end backwards: a miss
// at k rules out every window that holds segment k, so the next one starts
// at k + 1, and the fits already seen past k are not tested again. A point
// off the circle rules out both segments at it, and every point that lies
// nearer to it than its clearance (going by the length of the polyline
// between them) as well. Past a window, a long run is followed block by block
// (see PolylineBoxes).
void fit_run_indexed(Candidate& c, CircleTests& tests, const PolylineBoxes& boxes, int from, int to, int nmin) {
    int s = from;        // first start still possible: segment s - 1 misses, or s = from
    int good = from - 1; // segments s .. good are known to fit
    int off_windows = 0; // windows in a row whose end lies off the circle
    while (s + nmin - 1 <= to) {
        const int e = s + nmin - 1;
        const int k = tests.last_miss(good + 1, e);
        if (k == good) {
            // Segments s .. e fit: the run goes on to the first miss.
            const int probe_end = std::min(e + kRunProbe, to);
            int end = tests.first_miss(e + 1, probe_end);
            if (end > probe_end && end <= to) {
                auto scan = [&](int lo, int hi) { return tests.first_miss(lo, hi); };
                const int m = boxes.first_miss(end, to, tests.band(), scan);
                end = m == 0 ? to + 1 : m;
            }
            c.count = end - s;
            c.first = s - 1;
            c.last = end - 1;
            return;
        }
        good = e;
        if (k < e || tests.on(e)) {
            off_windows = 0;
            s = k + 1;
            continue;
        }
        // Point e is off the circle, and so is every point until the
        // polyline has gone its clearance from it: the next start follows
        // the first point that may be on.
        // After a few such windows in a row the blocks' circles are asked
        // too: where the candidate runs alongside the polyline, off it by
        // a little, they pass much more at once.
        const int p = ++off_windows < kOffWindowsBeforeBlocks
                          ? boxes.first_beyond(e, tests.clearance(e))
                          : boxes.first_maybe_on(e, tests.clearance(e), tests.band());
        s = p + 1;
        good = p;
    }
    if (s > to) return;
    // No window: the fits that reach `to`.
    const int k = tests.last_miss(good + 1, to);
    const int start = k > good ? k + 1 : s;
    if (start > to) return;
    c.count = to - start + 1;
    c.first = start - 1;
    c.last = to;
}

// A chosen entry keeps the points lo .. hi of its run and is cleared, so
// that it is chosen once; no entry (0) keeps none (lo = hi = 0).
void take_run(std::vector<Candidate>& table, int cur, int& lo, int& hi) {
    lo = hi = 0;
    if (cur == 0) return;
    Candidate& c = table[std::size_t(cur)];
    lo = c.first;
    hi = c.last;
    c.count = c.first = c.last = 0;
}

// Step 5 of the recognition: each point takes the entry whose run covers it
// with the largest count (the later entry among equals); a chosen entry keeps
// its points up to the end of its run and is never chosen again. The plain
// form scans the whole table for each point that asks.
std::vector<int> assign_points_plain(int n, std::vector<Candidate>& table) {
    std::vector<int> entry(std::size_t(n) + 2, 0); // entry[0], entry[n+1]: 0
    int cur = 0, lo = 0, hi = 0;
    for (int i = 1; i <= n; ++i) {
        if (cur != 0 && lo != 0 && hi != 0 && lo <= i && i <= hi) {
            entry[i] = cur;
            continue;
        }
        cur = 0;
        for (std::size_t e = 1; e < table.size(); ++e) {
            const Candidate& c = table[e];
            if (c.count > 0 && c.first <= i && i <= c.last && (cur == 0 || c.count >= table[std::size_t(cur)].count))
                cur = int(e);
        }
        take_run(table, cur, lo, hi);
        entry[i] = cur;
    }
    return entry;
}

// The same assignment by a sweep. Entries whose runs end before the point
// can never cover a later one, so a sweep over the points with a set of the
// runs begun so far finds the same entry as a scan of the whole table.
std::vector<int> assign_points(int n, std::vector<Candidate>& table) {
    std::vector<int> entry(std::size_t(n) + 2, 0); // entry[0], entry[n+1]: 0
    // The entries with a run, by the first point of their run (a counting
    // sort: first lies in 1 .. n).
    auto has_run = [&](const Candidate& c) { return c.count > 0 && c.first > 0; };
    std::vector<int> starts(std::size_t(n) + 2, 0);
    for (std::size_t e = 1; e < table.size(); ++e)
        if (has_run(table[e])) ++starts[std::size_t(table[e].first) + 1];
    for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    std::vector<int> by_first(std::size_t(starts.back()));
    for (std::size_t e = 1; e < table.size(); ++e)
        if (has_run(table[e])) by_first[std::size_t(starts[std::size_t(table[e].first)]++)] = int(e);
    // The runs that may cover a later point, keyed by (count, entry), the
    // largest on top; the keys are distinct. The runs that begin by a point
    // that asks for one are weighed there against the top; of those not
    // chosen, only the ones that outlast the chosen run go to the heap,
    // since the next point to ask lies just past it.
    auto key = [](int count, int e) { return std::uint64_t(std::uint32_t(count)) << 32 | std::uint32_t(e); };
    auto entry_of = [](std::uint64_t k) { return int(k & 0xffffffffu); };
    std::vector<std::uint64_t> heap;
    heap.reserve(by_first.size());
    std::priority_queue<std::uint64_t> active(std::less<std::uint64_t>(), std::move(heap));
    std::vector<std::uint64_t> arrived;
    std::size_t next = 0;
    int cur = 0, lo = 0, hi = 0;
    for (int i = 1; i <= n; ++i) {
        if (cur != 0 && lo != 0 && hi != 0 && lo <= i && i <= hi) {
            entry[i] = cur;
            continue;
        }
        // The runs begun by i that still cover it, and the best of them.
        arrived.clear();
        std::uint64_t best = 0;
        for (; next < by_first.size() && table[by_first[next]].first <= i; ++next) {
            const int e = by_first[next];
            if (table[e].last < i) continue;
            arrived.push_back(key(table[e].count, e));
            best = std::max(best, arrived.back());
        }
        // The heap's best that still covers i (the ones below it that no
        // longer do go when they come up).
        while (!active.empty()) {
            const Candidate& c = table[std::size_t(entry_of(active.top()))];
            if (c.count > 0 && c.first <= i && i <= c.last) break;
            active.pop(); // its run ended before i
        }
        if (!active.empty() && active.top() > best) {
            best = active.top();
            active.pop();
        }
        cur = entry_of(best);
        take_run(table, cur, lo, hi);
        for (const std::uint64_t k : arrived)
            if (k != best && table[std::size_t(entry_of(k))].last > hi) active.push(k);
        entry[i] = cur;
    }
    return entry;
}

} // namespace

void ch_find_arcs(int n, const float* x, const float* y, float tol, float rmax,
                  int& m, std::vector<float>& xr, std::vector<float>& yr,
                  std::vector<float>& rr, int& status) {
    ch_name_module(kArcsIdentification);
    status = 0;
    std::vector<float> ox, oy, orr;
    auto finish = [&]() {
        m = int(ox.size());
        xr = std::move(ox);
        yr = std::move(oy);
        rr = std::move(orr);
    };
    if (n < 1) {
        finish();
        return;
    }
    auto at = [&](int i) { return Point2{x[i - 1], y[i - 1]}; };
    const bool closed = std::fabs(x[0] - x[n - 1]) < kClosedGap && std::fabs(y[0] - y[n - 1]) < kClosedGap;
    float w = 0;
    ch_chord_width(rmax, tol, w);

    // Candidate table, 1-based (entry 0 unused): markers stand for the points
    // where no circle passes, real circles for the triples that have one.
    std::vector<Candidate> table(2);
    table.reserve(std::size_t(n) + 2);
    table[1].marker_point = 2;
    for (int i = 3; i <= n; ++i) {
        Candidate c;
        ch_circle_3pts(at(i - 2), at(i - 1), at(i), w, c.xc, c.yc, c.r);
        if (c.r > rmax) c.r = kNoCircle;
        if (c.is_marker() && table.back().is_marker()) continue;
        if (c.is_marker()) {
            c.xc = c.yc = 0;
            c.marker_point = i;
        }
        table.push_back(c);
    }
    {
        Candidate last;
        last.marker_point = n;
        table.push_back(last);
    }

    // Fitting runs, each circle tested between its enclosing markers.
    const int entries = int(table.size()) - 1;
    std::vector<int> marker_before(entries + 1, 0), marker_after(entries + 1, 0);
    for (int e = 1, mk = 0; e <= entries; ++e) {
        marker_before[e] = mk;
        if (table[e].is_marker()) mk = table[e].marker_point;
    }
    for (int e = entries, mk = 0; e >= 1; --e) {
        marker_after[e] = mk;
        if (table[e].is_marker()) mk = table[e].marker_point;
    }
    PolylineBoxes boxes;
    bool indexed = ch_scan_index_enabled();
    if (indexed) {
        boxes.build(n, x, y);
        indexed = boxes.usable();
    }
    std::vector<JudgedPoint> judged(indexed ? std::size_t(n) + 1 : 0);
    for (int e = 1; e <= entries; ++e) {
        Candidate& c = table[e];
        if (c.is_marker()) continue;
        const int lo = marker_before[e], hi = marker_after[e];
        float wr = 0;
        ch_chord_width(c.r, tol, wr);
        const int nmin =
            ch_trunc_within(wr < kTinyChord ? 0.0f : kRunFactor * c.r / wr, kMinRunSegments, kMaxRunSegments);
        if (indexed) {
            CircleTests tests(c, e, boxes, judged, x, y, tol);
            fit_run_indexed(c, tests, boxes, std::max(lo, 2), hi, nmin);
        } else
            fit_run_plain(c, x, y, std::max(lo, 2), hi, nmin, tol);
    }

    std::vector<int> entry = ch_scan_index_enabled() ? assign_points(n, table) : assign_points_plain(n, table);

    // Short runs (2 or 3 points) are no arcs, except at the very end.
    for (int i = 1; i <= n;) {
        int j = i;
        while (j < n && entry[j + 1] == entry[i]) ++j;
        const int len = j - i + 1;
        if (entry[i] != 0 && len >= 2 && len <= 3 && j < n)
            for (int l = i; l <= j; ++l) entry[l] = 0;
        i = j + 1;
    }

    // Records.
    auto push = [&](float px, float py, float pr) {
        ox.push_back(px);
        oy.push_back(py);
        orr.push_back(pr);
    };
    // After an arc, its end point is repeated as the plain point it also is.
    auto repeat_arc_end = [&]() {
        if (!orr.empty() && orr.back() > kCircleLimit && ox.size() > 1) push(ox.back(), oy.back(), 0);
    };
    int s = 0, e = 0;
    for (int i = 1; i <= n; ++i) {
        if (int(ox.size()) > kMaxArcRecords) {
            status = 1;
            finish();
            return;
        }
        const int c = entry[i];
        if (c == 0) {
            repeat_arc_end();
            push(x[i - 1], y[i - 1], 0);
            s = e = 0;
            continue;
        }
        const Candidate& circle = table[c];
        auto push_arc = [&]() {
            push(circle.xc, circle.yc, circle.r);
            push(x[s - 1], y[s - 1], kNoCircle);
            push(x[e - 1], y[e - 1], kNoCircle);
        };
        if (entry[i - 1] != c) {
            repeat_arc_end();
            push(x[i - 1], y[i - 1], 0);
        }
        if (s == 0) s = i;
        e = i;
        if (e > s) {
            float d = kLastPointChord;
            if (i != n) ch_dist2d(at(s), at(i), d);
            if (kMaxArcChord * circle.r < d) {
                push_arc();
                s = e;
            }
        }
        if (entry[i + 1] != c) {
            if (e != s) push_arc();
            s = e = 0;
        }
    }
    if (closed) {
        // The first record is always the plain first point.
        if (orr[0] < kPlainRecord)
            push(ox[0], oy[0], orr[0]);
        else
            push(ox[1], oy[1], 0);
    }
    finish();
}

// ----------------------------------------------------------- ch_expand_arcs

void ch_expand_arcs(int na, const float* xr, const float* yr, const float* rr, float tol,
                    int& m, std::vector<float>& x, std::vector<float>& y) {
    std::vector<float> ox, oy;
    auto near_previous = [&]() {
        const std::size_t k = ox.size();
        return k > 1 && std::fabs(ox[k - 1] - ox[k - 2]) < kExpandSamePoint &&
               std::fabs(oy[k - 1] - oy[k - 2]) < kExpandSamePoint;
    };
    auto drop_last = [&]() {
        ox.pop_back();
        oy.pop_back();
    };
    std::vector<float> ax, ay;
    for (int i = 0; i < na; ++i) {
        const float r = rr[i];
        if (r < kPlainRadius) {
            ox.push_back(xr[i]);
            oy.push_back(yr[i]);
            if (i != na - 1 && near_previous()) drop_last();
        } else if (r < kCircleLimit) {
            if (i + 2 >= na) continue; // a circle without its two end records
            const Point2 s{xr[i + 1], yr[i + 1]}, e{xr[i + 2], yr[i + 2]};
            float gap = 0;
            ch_dist2d(s, e, gap);
            if (gap < kExpandSamePoint) continue;
            int np = 0;
            ch_arc_points(tol, {xr[i], yr[i]}, r, s, e, np, ax, ay);
            for (int j = 0; j < np; ++j) {
                ox.push_back(ax[j]);
                oy.push_back(ay[j]);
                if (near_previous()) drop_last();
            }
        }
    }
    set_output(ox, oy, m, x, y);
}
