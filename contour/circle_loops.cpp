// Circle loops along a path.
//
// Contents: counter-clockwise arc points; resampling the path; the circle
// against the extended path; one loop; the looping path.
#include "contour/circle_loops.h"

#include "contour/arcs.h"
#include "contour/identification.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kIdentification[] = "@(#)ch_cur_op\t1.1 3/26/99  VERSION \"";

// Radii (mm) below this give no arc points and no loops.
constexpr float kMinRadius = 0.2f;
// Smallest angular step (rad) of an arc.
constexpr float kMinAngleStep = 0.01f;
// The end of the first sweep of an arc that passes angle 0 (rad).
constexpr float kFullTurn = 6.28319f;
// The loops' chord tolerance: 0.005 R, kept within 0.01 .. 0.05 (mm).
constexpr float kLoopTolPerRadius = 0.005f;
constexpr float kLoopTolMin = 0.01f;
constexpr float kLoopTolMax = 0.05f;
// A loop is made whenever the resampled points add up to a quarter step.
constexpr float kLoopSpacing = 0.25f;
// The path is extended by 1.5 R at both ends for the circle intersections.
constexpr double kEndExtension = 1.5;
// Segments with a squared length below this (mm^2) give no intersection.
constexpr double kMinSegment2 = 1e-5;
// The second intersection must differ from the first by more than this
// (mm, in x or in y).
constexpr double kSameIntersection = 0.01;
// Distances of the two intersections to the next point that differ by less
// than this (mm) leave the loop's direction in doubt.
constexpr float kDoubtfulDistances = 1.0f;
// Connectors run from the last loop to the next one, shifted 0.1 (mm) to the
// right so that they are not exact half circles.
constexpr float kConnectorShift = 0.1f;
// Resampling: a path point turning by more than this (rad) is a corner;
// first points closer than 0.001 (mm, in x and y) give no direction; an
// excess of at most 1e-5 (mm) emits the path point itself.
constexpr float kCornerAngle = 0.8f;
constexpr float kSameStart = 0.001f;
constexpr float kExcessTol = 1e-5f;

float dist(Point2 a, Point2 b) {
    float d = 0;
    ch_dist2d(a, b, d);
    return d;
}

void arc_ccw(float tol, Point2 c, float r, Point2 s, Point2 e, std::vector<Point2>& out) {
    out.clear();
    if (r < kMinRadius || r < tol) return;
    // 1 - tol / R lies in [0, 1) for 0 < tol <= R; clamped for tol <= 0.
    const float q = std::max(-1.0f, std::min(1.0f, 1 - tol / r));
    const float h = std::max(2 * std::acos(q), kMinAngleStep);
    float as = 0, ae = 0;
    ch_vector_angle(s, c, as);
    ch_vector_angle(e, c, ae);
    auto sweep = [&](float from, float to) {
        const int k = int(std::trunc((to - from + h) / h));
        for (int j = 0; j < k; ++j) {
            const float a = from + j * h;
            out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
    };
    if (as < ae) {
        sweep(as, ae);
    } else {
        sweep(as, kFullTurn);
        sweep(0, ae);
    }
    out.push_back(e);
}

void to_lists(const std::vector<Point2>& pts, int& n, std::vector<float>& x, std::vector<float>& y) {
    n = int(pts.size());
    x.resize(pts.size());
    y.resize(pts.size());
    for (std::size_t k = 0; k < pts.size(); ++k) {
        x[k] = pts[k].x;
        y[k] = pts[k].y;
    }
}

// P moved `by` away from Q (P itself when they coincide).
Point2 away(Point2 p, Point2 q, double by) {
    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y;
    const double len = std::hypot(dx, dy);
    if (!(len > 0)) return p;
    return {float(p.x + by * dx / len), float(p.y + by * dy / len)};
}

// The circle (C, R) against the segments of the path extended by 1.5 R at
// both ends, in order: the first intersection, then the first that differs
// from it by more than 0.01 in x or in y.
//
// On the line A + t (B - A): |A - C + t (B - A)|^2 = R^2 reads
// a t^2 + b t + c = 0 with a = |B - A|^2, b = 2 (A - C).(B - A),
// c = |A - C|^2 - R^2; a tangent (discriminant 0) or a miss gives nothing,
// and a short segment (a below 1e-5) is skipped before the division.
bool circle_hits(const std::vector<Point2>& p, Point2 c, float r, Point2& i1, Point2& i2) {
    const int n = int(p.size());
    int found = 0;
    auto test = [&](Point2 a, Point2 b) {
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
        const double wx = double(a.x) - c.x, wy = double(a.y) - c.y;
        const double qa = ux * ux + uy * uy;
        if (qa < kMinSegment2) return false;
        const double qb = 2 * (wx * ux + wy * uy);
        const double qc = wx * wx + wy * wy - double(r) * r;
        const double disc = qb * qb - 4 * qa * qc;
        if (disc <= 0) return false;
        const double root = std::sqrt(disc);
        for (double t : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)}) {
            if (t < 0 || t > 1) continue;
            const Point2 hit{float(a.x + t * ux), float(a.y + t * uy)};
            if (found == 0) {
                i1 = hit;
                found = 1;
            } else if (std::fabs(hit.x - i1.x) > kSameIntersection || std::fabs(hit.y - i1.y) > kSameIntersection) {
                i2 = hit;
                return true;
            }
        }
        return false;
    };
    const double ext = kEndExtension * r;
    if (test(away(p[0], p[std::min(1, n - 1)], ext), p[0])) return true;
    for (int k = 0; k + 1 < n; ++k)
        if (test(p[k], p[k + 1])) return true;
    return test(p[n - 1], away(p[n - 1], p[std::max(0, n - 2)], ext));
}

} // namespace

void ch_arc_points_ccw(float tol, float cx, float cy, float r, float xs, float ys, float xe, float ye,
                       int& n, std::vector<float>& x, std::vector<float>& y) {
    std::vector<Point2> pts;
    arc_ccw(tol, {cx, cy}, r, {xs, ys}, {xe, ye}, pts);
    to_lists(pts, n, x, y);
}

// Walk with a remaining length r: while the current point is more than r from
// the next path point, emit the point at distance r towards it (the path
// point itself within 1e-5) and restart with r = step; a corner within reach
// is emitted as it is.
void ch_loop_resample(int n, const float* x, const float* y, float step, std::vector<Point2>& q) {
    q.clear();
    if (n < 1) return;
    std::vector<Point2> p(n);
    for (int i = 0; i < n; ++i) p[i] = {x[i], y[i]};
    Point2 cur = p[0];
    if (n > 1 && (std::fabs(p[0].x - p[1].x) > kSameStart || std::fabs(p[0].y - p[1].y) > kSameStart))
        cur = away(p[0], p[1], step);
    q.push_back(cur);
    float rest = step;
    for (int i = 0; i < n; ++i) {
        bool emitted = false;
        for (float d = dist(cur, p[i]); d > rest && step > 0; d = dist(cur, p[i])) {
            if (d - rest <= kExcessTol) {
                cur = p[i];
                emitted = true;
            } else {
                cur = {cur.x + rest / d * (p[i].x - cur.x), cur.y + rest / d * (p[i].y - cur.y)};
            }
            q.push_back(cur);
            rest = step;
        }
        if (!emitted && i > 0 && i < n - 1) {
            float turn = 0;
            ch_angle_between(p[i - 1], p[i], p[i], p[i + 1], turn);
            if (std::fabs(turn) > kCornerAngle) {
                cur = p[i];
                q.push_back(cur);
                rest = step;
            }
        }
        rest -= dist(cur, p[i]);
        cur = p[i];
    }
    q.push_back(p[n - 1]);
}

void ch_round_corners(int n, const float* x, const float* y, float r, float step,
                      int& m, std::vector<float>& xo, std::vector<float>& yo) {
    ch_name_module(kIdentification);
    std::vector<Point2> out;
    if (r < kMinRadius || n < 1) {
        for (int i = 0; i < n; ++i) out.push_back({x[i], y[i]});
        to_lists(out, m, xo, yo);
        return;
    }
    std::vector<Point2> path(n);
    for (int i = 0; i < n; ++i) path[i] = {x[i], y[i]};
    std::vector<Point2> q;
    ch_loop_resample(n, x, y, step, q);

    const float tol = std::min(kLoopTolMax, std::max(kLoopTolMin, kLoopTolPerRadius * r));
    std::vector<Point2> loop, connector;
    arc_ccw(tol, {0, 0}, r, {r, 0}, {0, r}, loop);
    const std::size_t quarter = loop.size();

    float run = 0;
    for (std::size_t i = 0; i + 1 < q.size(); ++i) {
        if (i > 0) {
            run += dist(q[i - 1], q[i]);
            if (run < kLoopSpacing * step) continue;
            run = 0;
        }
        Point2 i1{}, i2{};
        if (!circle_hits(path, q[i], r, i1, i2)) continue;
        // Behind first, ahead second: the intersection nearer to the next
        // point is the end of the counter-clockwise loop.
        const float d1 = dist(i1, q[i + 1]);
        const float d2 = dist(i2, q[i + 1]);
        auto make = [&](bool ahead_first) {
            if (ahead_first) arc_ccw(tol, q[i], r, i2, i1, loop);
            else arc_ccw(tol, q[i], r, i1, i2, loop);
        };
        make(d1 < d2);
        if (std::fabs(d1 - d2) < kDoubtfulDistances && loop.size() < quarter) {
            // Shorter than a quarter circle with the direction in doubt: the
            // loop is taken the other way round.
            make(!(d1 < d2));
        }
        if (loop.size() <= 1) continue;
        if (out.size() > 1) {
            const Point2 a = out.back(), b = loop.front();
            Point2 a2{}, b2{};
            ch_offset_segment(-1, a, b, kConnectorShift, a2, b2);
            int np = 0;
            std::vector<float> cx, cy;
            ch_arc_points(tol, {0.5f * (a.x + b.x), 0.5f * (a.y + b.y)}, 0.5f * dist(a, b), a2, b2, np, cx, cy);
            for (int k = 0; k < np; ++k) out.push_back({cx[k], cy[k]});
        }
        out.insert(out.end(), loop.begin(), loop.end());
    }
    to_lists(out, m, xo, yo);
}
