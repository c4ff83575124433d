// Step 4 of qmt98b: the levels' contours linked into regions against the
// part's outer contour.
#include "chain/pockets/link_levels.h"

#include "chain/pockets/frame.h"
#include "chain/pockets/steps.h"
#include "contour/arcs.h"
#include "contour/offset.h"
#include "contour/orientation.h"
#include "platform/recio.h"

#include <algorithm>
#include <cmath>

namespace {

// Separator tests: a level file's piece ends at x >= 90000; pocket_mode
// and fit count x above 90000 as a separator.
constexpr float kPieceEnd = 90000.0f;
// Inward offset of the outer contour beyond A1: the reference contour O.
constexpr float kReferenceMargin = 0.2f;
// Added to min(B, R) + A2: the link distance d.
constexpr float kLinkMargin = 0.5f;
// Probe distance of the orientation tests.
constexpr float kOrientationProbe = 0.1f;
// The splice's distance is at least this.
constexpr float kMinSpliceDistance = 10.0f;
// Islands nearer than this (the set distance starts here) are candidates.
constexpr float kNoIsland = 100000.0f;
// Box gaps beyond the reach by more than this skip the distance.
constexpr float kBoxGapSlack = 0.01f;
// Below this link distance fit only copies.
constexpr float kFitMinDistance = 0.1f;
// Simplification tolerance of the offset region before the counter-offset.
constexpr float kFitSimplify = 0.01f;
// Added to the offset distance for the one retry of a failed counter-offset.
constexpr float kFitRetryStep = 0.5f;
// More than this many points on each side: the contour crosses O.
constexpr int kCrossingCount = 1;
// Fewer points outside than this, with some inside: the contour is inside O.
constexpr int kInsideOutsideLimit = 5;
// A point of a gathered region farther than this outside its fitted form
// is room that fit cut away.
constexpr float kRoomTolerance = 0.1f;
// Largest step between the points of a region's sides tested against the
// fitted form.
constexpr float kRoomStep = 0.5f;
// A level contour smaller than this in x and in y holds no room.
constexpr float kNoRoom = 0.05f;
// Level files exist only up to 999 (the name holds three digits).
constexpr int kMaxLevels = 999;

// The console record as it stands (its first blank included).
constexpr const char* kFitError = " error in subroutine fit";

bool is_separator_entry(float x) { return x > kPieceEnd; }

// The pieces of a list: runs of points ended by x >= 90000 (or by the end),
// empty runs left out.
std::vector<PieceRange> split_pieces(const PointList& points) {
    std::vector<PieceRange> pieces;
    int first = -1;
    for (int i = 0; i < points.size(); ++i) {
        if (points.x[i] >= kPieceEnd) {
            if (first >= 0) pieces.push_back({first, i - 1});
            first = -1;
        } else if (first < 0) {
            first = i;
        }
    }
    if (first >= 0) pieces.push_back({first, points.size() - 1});
    return pieces;
}

// The piece copied with list_copy_range (consecutive duplicates dropped).
PointList copy_piece(const PointList& points, const PieceRange& p) {
    PointList t;
    int m = 0;
    list_copy_range(points.size(), points.x.data(), points.y.data(), p.first + 1, p.last + 1, 1, m,
                    t.x, t.y);
    return t;
}

int orientation_of(const PointList& t) {
    float probe = kOrientationProbe;
    int o = 1;
    ch_orientation(t.size(), t.x.data(), t.y.data(), probe, o);
    return o;
}

// The piece as read, without any change.
PointList raw_piece(const PointList& points, const PieceRange& p) {
    PointList t;
    t.x.assign(points.x.begin() + p.first, points.x.begin() + p.last + 1);
    t.y.assign(points.y.begin() + p.first, points.y.begin() + p.last + 1);
    return t;
}

void offset_contours(float d, const PointList& in, PointList& out, int& status) {
    int m = 0;
    ch_offset_contours(d, in.size(), in.x.data(), in.y.data(), m, out.x, out.y, status);
}

[[noreturn]] void fit_failure() {
    rt::write_fmt(rt::kStar, "(a)", kFitError);
    stage_stop();
}

// Whether the piece lies inside the closed contour (its first point does;
// a piece that crosses the contour is never spliced, being 0 away).
bool piece_inside(const PointList& contour, const PointList& points, const PieceRange& piece) {
    int res = 0;
    ch_inside(0, points.at(piece.first), res, contour.size(), contour.x.data(), contour.y.data());
    return res == 1;
}

// Gathers into v, by splicing, the islands not done that lie nearer than
// 2 d to it, nearest first, until none is left. With an outer contour
// (outer not empty) only the islands inside it are taken: an island round
// it (the material around a pocket sunk into a boss) is no island of it,
// and splicing it in would join the two across the material.
void gather_islands(PointList& v, float d, const std::vector<PieceRange>& pieces,
                    const PointList& points, const std::vector<int>& orient,
                    std::vector<bool>& done, const PointList& outer = {}) {
    const float reach = 2.0f * d;
    const float splice = std::max(reach, kMinSpliceDistance);
    for (;;) {
        float smallest = kNoIsland;
        int chosen = -1;
        const Box4 vb = list_box(v);
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            if (done[j] || orient[j] != -1) continue;
            if (!outer.empty() && !piece_inside(outer, points, pieces[j])) continue;
            // Every distance between the two is at least the gap between
            // their boxes: an island whose box lies farther than the reach
            // cannot be a candidate, and its distance need not be measured.
            const Box4 ib = list_box(pieces[j].count(), points.x.data() + pieces[j].first,
                                     points.y.data() + pieces[j].first);
            const float gap = std::max({ib.xmin - vb.xmax, vb.xmin - ib.xmax, ib.ymin - vb.ymax, vb.ymin - ib.ymax});
            if (gap > reach + kBoxGapSlack) continue;
            const PointList island = raw_piece(points, pieces[j]);
            float dist = 0.0f;
            ch_set_distance(v.size(), v.x.data(), v.y.data(), island.size(), island.x.data(),
                            island.y.data(), dist);
            if (dist > 0.0f && dist < reach && dist < smallest) {
                smallest = dist;
                chosen = static_cast<int>(j);
            }
        }
        if (chosen < 0) return;
        const PointList island = raw_piece(points, pieces[static_cast<std::size_t>(chosen)]);
        PointList joined;
        int m = 0;
        ch_splice(v.size(), v.x.data(), v.y.data(), island.size(), island.x.data(), island.y.data(),
                  splice, m, joined.x, joined.y);
        v = std::move(joined);
        done[static_cast<std::size_t>(chosen)] = true;
    }
}

// Distance from p to the nearest segment of the contours of the list.
float distance_to_contours(const PointList& l, Point2 p) {
    double best = 1e30;
    for (int i = 0; i + 1 < l.size(); ++i) {
        if (!(l.x[i] < kPieceEnd) || !(l.x[i + 1] < kPieceEnd)) continue;
        const double ax = l.x[i], ay = l.y[i];
        const double dx = l.x[i + 1] - ax, dy = l.y[i + 1] - ay;
        const double l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0.0;
        t = std::min(std::max(t, 0.0), 1.0);
        best = std::min(best, std::hypot(p.x - ax - t * dx, p.y - ay - t * dy));
    }
    return static_cast<float>(best);
}

// Whether p lies in the region whose boundary the list holds: the
// contours holding p, counted +1 when counter-clockwise and -1 when
// clockwise, added to `outside` (1 for a region of islands only, whose
// room is everything around them; 0 for a region with an outer contour).
bool in_region(const std::vector<PointList>& contours, const std::vector<int>& orient, int outside,
               Point2 p) {
    int winding = outside;
    for (std::size_t c = 0; c < contours.size(); ++c) {
        int res = 0;
        ch_inside(0, p, res, contours[c].size(), contours[c].x.data(), contours[c].y.data());
        if (res == 1) winding += orient[c];
    }
    return winding > 0;
}

// True when the fitted region u has lost a part of the gathered region v:
// some point of v's contours (its corners and points at most kRoomStep
// apart along its sides) lies outside u and farther than kRoomTolerance
// from u's contours. The level's contours are positions the tool's axis
// can take, so what fit cut away (a stroke narrower than 2 d, a corner
// rounded with the radius d, a passage between two islands) is room the
// passes must still reach.
bool fit_loses_room(const PointList& v, const PointList& u, int outside) {
    std::vector<PointList> contours;
    std::vector<int> orient;
    for (const PieceRange& part : split_pieces(u)) {
        PointList ring = raw_piece(u, part);
        if (ring.size() < 3) continue;
        orient.push_back(orientation_of(ring));
        contours.push_back(std::move(ring));
    }
    // Islands that did not come back from fit (an offset that returned
    // nothing) are lost, not room gained.
    if (outside == 1 && contours.empty()) return !split_pieces(v).empty();
    auto lost = [&](Point2 p) {
        if (in_region(contours, orient, outside, p)) return false;
        return contours.empty() || distance_to_contours(u, p) > kRoomTolerance;
    };
    for (const PieceRange& part : split_pieces(v)) {
        if (part.count() < 3) continue;
        for (int i = part.first; i <= part.last; ++i) {
            const Point2 a = v.at(i);
            if (lost(a)) return true;
            if (i == part.last) break;
            const Point2 b = v.at(i + 1);
            const int steps = static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / kRoomStep));
            for (int k = 1; k < steps; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(steps);
                if (lost({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)})) return true;
            }
        }
    }
    return false;
}

// A contour whose box is smaller than kNoRoom both ways encloses no room
// for the tool's axis (what is left of a slot exactly as wide as the tool
// after the bull-nose rebuild): it is no region.
bool holds_no_room(const std::vector<PieceRange>& pieces, const PointList& points, std::size_t i) {
    const Box4 b = list_box(pieces[i].count(), points.x.data() + pieces[i].first,
                            points.y.data() + pieces[i].first);
    return b.xmax - b.xmin < kNoRoom && b.ymax - b.ymin < kNoRoom;
}

} // namespace

float link_distance(float r, float b, float a2) {
    const float a2_clamped = std::min(a2, 2.0f * r);
    return std::min(b, r) + a2_clamped + kLinkMargin;
}

void pocket_mode(const PointList& o, int n, const float* x, const float* y, int& mode) {
    int inside = 0, outside = 0;
    auto count = [&](Point2 p) {
        int res = 0;
        ch_inside(0, p, res, o.size(), o.x.data(), o.y.data());
        if (res == 1)
            ++inside;
        else
            ++outside;
    };
    for (int i = 0; i < n; ++i) {
        if (!(x[i] < kPieceEnd)) continue;
        count({x[i], y[i]});
        if (inside > kCrossingCount && outside > kCrossingCount) {
            mode = 2;
            return;
        }
        if (i > 0 && x[i - 1] < kPieceEnd) {
            count({0.75f * x[i - 1] + 0.25f * x[i], 0.75f * y[i - 1] + 0.25f * y[i]});
            count({0.25f * x[i - 1] + 0.75f * x[i], 0.25f * y[i - 1] + 0.75f * y[i]});
        }
    }
    if (inside == 0)
        mode = 1;
    else if (outside < kInsideOutsideLimit)
        mode = 3;
    else
        mode = 2; // points on both sides: the contour crosses O
}

void fit(const PointList& t, float d, PointList& u) {
    fit_with(t, d, u, [](float dd, int n, const float* x, const float* y, int& m,
                         std::vector<float>& xo, std::vector<float>& yo, int& status) {
        ch_offset_contours(dd, n, x, y, m, xo, yo, status);
    });
}

void fit_with(const PointList& t, float d, PointList& u, const OffsetRoutine& offset) {
    u.clear();
    if (d < kFitMinDistance) {
        int m = 0;
        list_copy_range(t.size(), t.x.data(), t.y.data(), 1, t.size(), 1, m, u.x, u.y);
        return;
    }
    float dd = d;
    bool retried = false;
    for (;;) {
        u.clear();
        PointList r;
        int status = 0, m = 0;
        offset(dd, t.size(), t.x.data(), t.y.data(), m, r.x, r.y, status);
        if (status != 0) fit_failure();
        if (r.size() < 4) return;
        PointList s;
        ch_simplify(kFitSimplify, r.size(), r.x.data(), r.y.data(), m, s.x, s.y);

        // Walk S backwards: each contour reversed, so that its offset grows
        // it back by dd; the result is turned round again into U.
        PointList w;
        bool failed = false;
        for (int e = s.size() - 1; e >= 0 && !failed; --e) {
            w.push(s.x[e], s.y[e]);
            if (w.size() > 3 && (is_separator_entry(s.x[e]) || e == 0)) {
                w.push_separator();
                PointList q;
                offset(dd, w.size(), w.x.data(), w.y.data(), m, q.x, q.y, status);
                if (status != 0) {
                    failed = true;
                    break;
                }
                if (q.size() >= 3)
                    for (int i = q.size() - 1; i >= 0; --i) u.push(q.x[i], q.y[i]);
                u.push_separator();
                w.clear();
            }
        }
        if (!failed) return;
        if (retried) fit_failure();
        retried = true;
        dd += kFitRetryStep; // the whole region again, at the larger distance
    }
}

void write_list(int unit, const PointList& list) {
    rt::write_raw(unit, kSeparator, kSeparator);
    write_xy_records(unit, list);
    rt::write_raw(unit, kSeparator, kSeparator);
}

void write_ccw_first(int unit, const std::vector<PieceRange>& pieces, const PointList& points) {
    rt::write_raw(unit, kSeparator, kSeparator);
    std::vector<int> orient(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        orient[i] = orientation_of(copy_piece(points, pieces[i]));
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if ((orient[i] == 1) != (pass == 0)) continue;
            for (int p = pieces[i].first; p <= pieces[i].last; ++p)
                rt::write_raw(unit, points.x[p], points.y[p]);
            rt::write_raw(unit, kSeparator, kSeparator);
        }
    }
    (void)rt::close(unit);
}

void link_level_pieces(float d, int unit, const std::vector<PieceRange>& pieces,
                       const PointList& points, const PointList& o, bool keep_room) {
    const Box4 ob = list_box(o);
    const std::size_t count = pieces.size();
    std::vector<int> orient(count), klass(count);
    std::vector<bool> done(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (keep_room && holds_no_room(pieces, points, i)) {
            done[i] = true;
            continue;
        }
        const PointList t = copy_piece(points, pieces[i]);
        orient[i] = orientation_of(t);
        if (orient[i] == 1) {
            int mode = 1;
            pocket_mode(o, t, mode);
            const Box4 tb = list_box(t);
            if (mode == 1 && (std::fabs(tb.xmin - ob.xmin) > d || std::fabs(tb.xmax - ob.xmax) > d ||
                              std::fabs(tb.ymin - ob.ymin) > d || std::fabs(tb.ymax - ob.ymax) > d))
                mode = 2;
            klass[i] = mode;
        } else {
            klass[i] = 3;
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (done[i]) continue;
        PointList t = copy_piece(points, pieces[i]);
        t.push_separator();
        if (orient[i] == 1 && klass[i] == 1) {
            done[i] = true;
            write_list(unit, t);
        } else if (orient[i] == 1) {
            // An outer contour that is not the stock's outline (class 2, or
            // class 3 when it lies inside O): it takes its islands.
            PointList v = t;
            done[i] = true;
            gather_islands(v, d, pieces, points, orient, done, t);
            PointList closed = v;
            closed.push_separator();
            PointList u;
            fit(closed, d, u);
            if (keep_room && fit_loses_room(closed, u, 0)) {
                // Fitting cut away room the tool's axis can reach: the
                // region is written as it was gathered, the way the
                // stock's outline is written as it was read.
                write_list(unit, v);
                continue;
            }
            if (!u.empty()) write_list(unit, u);
        } else {
            done[i] = true;
            gather_islands(t, d, pieces, points, orient, done);
            t.push_separator();
            PointList u;
            fit(t, d, u);
            // The islands' region is the room around them.
            if (keep_room && fit_loses_room(t, u, 1)) u = t;
            u.push_separator();
            write_list(unit, u);
        }
    }
}

void prep_link_levels() {
    PointList c;
    const int ccv = open_tmp_records("$TMP/qmt.ccv");
    if (ccv >= 0) {
        c = read_xy_records(ccv);
        (void)rt::close(ccv);
    }
    c.push_separator();
    Opt02Values opt2;
    Opt00Values opt0;
    (void)read_opt02(opt2);
    (void)read_opt00(opt0);
    const float d = link_distance(opt2.r, opt2.b, opt0.a2);

    PointList o;
    int status = 0;
    offset_contours(opt0.a1 + kReferenceMargin, c, o, status);
    if (status != 0) stage_stop("bug_qmt98b_2b");

    for (int k = 1; k <= kMaxLevels; ++k) {
        const std::string name = niv_path(k);
        // A level without a level file (emptied by an earlier step) does
        // not end the step: the levels below it are linked all the same.
        int unit = open_tmp_records(name);
        if (unit < 0) continue;
        PointList points = read_xy_records(unit);
        (void)rt::close(unit, true);
        std::vector<PieceRange> pieces = split_pieces(points);

        unit = create_tmp_records(name);
        write_ccw_first(unit, pieces, points);
        unit = open_tmp_records(name);
        points = unit >= 0 ? read_xy_records(unit) : PointList{};
        if (unit >= 0) (void)rt::close(unit, true);
        pieces = split_pieces(points);

        if (!points.empty() && !pieces.empty()) {
            unit = create_tmp_records(name);
            link_level_pieces(d, unit, pieces, points, o, true);
            (void)rt::close(unit);
        }
    }
}
