// 2D primitives of the contour kernel. Coordinates are 32-bit reals; the cross
// product, the projection and the segment intersection work in double and
// round their results back to 32 bits.
#include "contour/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Shortest vector or segment length (mm) that still has a direction.
constexpr float kTinyLength = 1e-5f;
// |cross product| (mm^2) below which a turn counts as straight.
constexpr float kTinyCross = 1e-5f;
// Value reported when a distance or angle cannot be measured.
constexpr float kNoDistance = 99999.0f;
constexpr float kNoAngle = 99.0f;
constexpr float kNoPseudoAngle = 9999.0f;
// x above this is a separator for the circle through three points.
constexpr float kCircleSeparator = 90000.0f;
// Points closer than this (mm, per coordinate) give no circle.
constexpr float kCircleSamePoint = 0.001f;
// Length (mm) of the bisector direction vectors of the circle construction.
constexpr float kBisectorLength = 5.0f;
// |D| below which the two bisectors count as parallel.
constexpr float kParallelBisectors = 1e-5f;
// Tolerance of the segment intersection (mm and parameter units).
constexpr double kIntersectEps = 1e-5;
// Copies closer than this (mm, per coordinate) to the last copied point are
// dropped by the range copy.
constexpr float kCopySamePoint = 1e-4f;

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

bool same_within(double a1x, double a1y, double b1x, double b1y, double eps) {
    return std::fabs(a1x - b1x) <= eps && std::fabs(a1y - b1y) <= eps;
}

} // namespace

void ch_dist2d(Point2 p1, Point2 p2, float& d) {
    const float dx = p2.x - p1.x;
    const float dy = p2.y - p1.y;
    d = std::sqrt(dx * dx + dy * dy);
}

void ch_cross2d(Point2 p1, Point2 p2, Point2 p3, float& c) {
    const double ax = double(p2.x) - p1.x;
    const double ay = double(p2.y) - p1.y;
    const double bx = double(p3.x) - p1.x;
    const double by = double(p3.y) - p1.y;
    c = float(ax * by - bx * ay);
}

void ch_turn_sign(Point2 p1, Point2 p2, Point2 c, int& s) {
    float cross = 0;
    ch_cross2d(c, p1, p2, cross); // (P1 - C) x (P2 - C)
    s = cross > 0 ? 1 : -1;
    if (std::fabs(cross) < kTinyCross) s = 0;
}

void ch_line_dist(Point2 p, Point2 a, Point2 b, float& d) {
    float len = 0;
    ch_dist2d(a, b, len);
    if (len <= kTinyLength) {
        d = kNoDistance;
        return;
    }
    const float cross = (p.x - a.x) * (b.y - a.y) - (b.x - a.x) * (p.y - a.y);
    d = std::fabs(cross) / len;
}

void ch_chord_width(float r, float h, float& w) {
    // A radius that is not positive has no chord (and h / r would divide by 0).
    if (h > r || r <= 0) {
        w = 0;
        return;
    }
    const float q = 1 - h / r;
    w = 2 * r * std::sqrt(std::max(1 - q * q, 0.0f));
}

void ch_weighted_point(Point2 p1, Point2 p2, float w, Point2& q) {
    // Callers pass w = s / (L - s) with 0 <= s < L, so w + 1 >= 1.
    q.x = (w * p2.x + p1.x) / (w + 1);
    q.y = (w * p2.y + p1.y) / (w + 1);
}

void ch_project_segment(Point2 p, Point2 a, Point2 b, int& flag, Point2& f) {
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double l2 = dx * dx + dy * dy;
    flag = 0;
    f = a;
    if (l2 <= 1e-5) return;
    const double t = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / l2;
    if (t > 1e-5 && t < 1) {
        flag = 1;
        f.x = float(a.x + t * dx);
        f.y = float(a.y + t * dy);
    }
}

void ch_offset_segment(int side, Point2 p1, Point2 p2, float d, Point2& e1, Point2& e2) {
    float len = 0;
    ch_dist2d(p1, p2, len);
    if (len < kTinyLength) {
        e1 = {kSeparator, kSeparator};
        e2 = {kSeparator, kSeparator};
        return;
    }
    // Left unit normal (-dy, dx) / len, scaled by |d|; mirrored for the right.
    const float dist = std::fabs(d);
    float nx = -(p2.y - p1.y) / len * dist;
    float ny = (p2.x - p1.x) / len * dist;
    if (side < 0) {
        nx = -nx;
        ny = -ny;
    }
    e1 = {p1.x + nx, p1.y + ny};
    e2 = {p2.x + nx, p2.y + ny};
}

void ch_vector_angle(Point2 p, Point2 c, float& a) {
    float len = 0;
    ch_dist2d(c, p, len);
    if (len < kTinyLength) {
        a = 0;
        return;
    }
    const float q = std::min(std::max(std::fabs(p.x - c.x) / len, 0.0f), 1.0f);
    const float a0 = std::acos(q);
    const bool above = c.y < p.y;
    const bool left = c.x > p.x;
    if (above)
        a = left ? kPi - a0 : a0;
    else
        a = left ? kPi + a0 : kTwoPi - a0;
}

void ch_angle_between(Point2 p1, Point2 p2, Point2 p3, Point2 p4, float& a) {
    const float ux = p2.x - p1.x, uy = p2.y - p1.y;
    const float vx = p4.x - p3.x, vy = p4.y - p3.y;
    const float lens = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    if (lens < kTinyLength) {
        a = kNoAngle;
        return;
    }
    a = std::acos(std::min(std::fabs(ux * vx + uy * vy) / lens, 1.0f));
}

void ch_pseudo_angle(Point2 p1, Point2 p2, float& a) {
    const float dx = p1.x - p2.x;
    const float dy = p1.y - p2.y;
    if (std::fabs(dx) <= kTinyLength && std::fabs(dy) <= kTinyLength) {
        a = kNoPseudoAngle;
        return;
    }
    // The larger component is the divisor, so it is above 1e-5.
    if (std::fabs(dx) >= std::fabs(dy)) {
        if (dx > 0) {
            a = dy / dx;
            if (a < 0) a += 8;
        } else {
            a = 4 + dy / dx;
        }
    } else {
        a = (dy > 0 ? 2 : 6) - dx / dy;
    }
}

// The centre is the crossing of the two chords' perpendicular bisectors. Each
// bisector is the line through the chord's midpoint M and the midpoint N of
// the chord shifted left by 5, so N - M is the bisector's direction, of length
// 5. With u = N1 - M1, v = N2 - M2 and w = M2 - M1, the crossing M1 + a u
// solves a u - b v = w, hence a = (w x v) / (u x v); D below is -(u x v) and
// t = -a, so C = M1 - u t.
void ch_circle_3pts(Point2 p1, Point2 p2, Point2 p3, float w, float& xc, float& yc, float& r) {
    xc = 0;
    yc = 0;
    r = kSeparator;
    if (p1.x > kCircleSeparator || p2.x > kCircleSeparator || p3.x > kCircleSeparator) return;
    if (std::fabs(p1.x - p2.x) < kCircleSamePoint && std::fabs(p1.y - p2.y) < kCircleSamePoint) return;
    if (std::fabs(p2.x - p3.x) < kCircleSamePoint && std::fabs(p2.y - p3.y) < kCircleSamePoint) return;
    if (std::fabs(p2.x - p1.x) > w || std::fabs(p2.y - p1.y) > w ||
        std::fabs(p3.x - p2.x) > w || std::fabs(p3.y - p2.y) > w)
        return;

    // The bisector of P1 -> P2 is that of the last call's P2 -> P3 when a
    // caller walks along a polyline, as arc recognition does: the last one
    // is kept, keyed by the bits of its two points.
    struct Bisector {
        std::uint32_t key[4];
        Point2 m, n; // the segment's midpoint and a point of its bisector
    };
    thread_local Bisector last{{0, 0, 0, 0}, {0, 0}, {0, 0}};
    thread_local bool last_set = false;
    auto key_of = [](Point2 a, Point2 b, std::uint32_t (&key)[4]) {
        std::memcpy(&key[0], &a.x, 4);
        std::memcpy(&key[1], &a.y, 4);
        std::memcpy(&key[2], &b.x, 4);
        std::memcpy(&key[3], &b.y, 4);
    };
    auto bisector = [](Point2 a, Point2 b, Point2& m, Point2& n) {
        Point2 e1{}, e2{};
        ch_offset_segment(1, a, b, kBisectorLength, e1, e2);
        m = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        n = {(e1.x + e2.x) / 2, (e1.y + e2.y) / 2};
    };
    std::uint32_t key1[4];
    key_of(p1, p2, key1);
    Point2 m1{}, n1{};
    if (last_set && std::memcmp(key1, last.key, sizeof key1) == 0) {
        m1 = last.m;
        n1 = last.n;
    } else {
        bisector(p1, p2, m1, n1);
    }
    Point2 m2{}, n2{};
    bisector(p2, p3, m2, n2);
    key_of(p2, p3, last.key);
    last.m = m2;
    last.n = n2;
    last_set = true;

    const float d = (n1.x - m1.x) * (m2.y - n2.y) - (n1.y - m1.y) * (m2.x - n2.x);
    if (std::fabs(d) <= kParallelBisectors) return;
    const float t = ((m2.y - m1.y) * (m2.x - n2.x) - (m2.x - m1.x) * (m2.y - n2.y)) / d;
    xc = m1.x - (n1.x - m1.x) * t;
    yc = m1.y - (n1.y - m1.y) * t;
    ch_dist2d({xc, yc}, p1, r);
}

// A1 + s dA = B1 + t dB. Crossing with dA gives t = (w x dA) / (dA x dB) with
// w = B1 - A1; D below is -(dA x dB).
void ch_intersect_segments(int& flag, Point2 a1, Point2 a2, Point2 b1, Point2 b2, Point2& i) {
    const double eps = kIntersectEps;
    flag = 0;
    i = {0, 0};
    const Point2* shared = nullptr;
    if (same_within(a1.x, a1.y, b1.x, b1.y, eps))
        shared = &a1;
    else if (same_within(a2.x, a2.y, b1.x, b1.y, eps))
        shared = &a2;
    else if (same_within(a1.x, a1.y, b2.x, b2.y, eps))
        shared = &a1;
    else if (same_within(a2.x, a2.y, b2.x, b2.y, eps))
        shared = &a2;
    if (shared) {
        flag = 1;
        i = *shared;
        return;
    }

    const double dax = double(a2.x) - a1.x, day = double(a2.y) - a1.y;
    const double dbx = double(b2.x) - b1.x, dby = double(b2.y) - b1.y;
    const double d = day * dbx - dax * dby;
    if (std::fabs(d) <= eps) return;
    const double t = (dax * (double(b1.y) - a1.y) - day * (double(b1.x) - a1.x)) / d;
    if (!(t > eps && t < 1)) return;
    const double ix = b1.x + t * dbx;
    const double iy = b1.y + t * dby;
    i = {float(ix), float(iy)};

    // Parameter along A, by each coordinate of dA that has a size.
    const double sx = std::fabs(dax) > eps ? (ix - a1.x) / dax : -1;
    const double sy = std::fabs(day) > eps ? (iy - a1.y) / day : -1;
    const bool inside_a = (sx > eps && sx < 1) || (sy > eps && sy < 1);
    if (!inside_a) return;
    if ((ix - a1.x) * (ix - a2.x) < eps && (ix - b2.x) * (ix - b1.x) < eps) flag = 1;
}

void list_copy_range(int n, const float* x, const float* y, int p, int q, int r,
                     int& m, std::vector<float>& xo, std::vector<float>& yo) {
    std::vector<float> ox, oy;
    const int count = r == 0 ? 0 : (q - p + r) / r;
    for (int k = 0, i = p; k < count; ++k, i += r) {
        if (i < 1 || i > n) continue; // never read outside the list
        const float xi = x[i - 1], yi = y[i - 1];
        if (!ox.empty() && std::fabs(ox.back() - xi) < kCopySamePoint &&
            std::fabs(oy.back() - yi) < kCopySamePoint)
            continue;
        ox.push_back(xi);
        oy.push_back(yi);
    }
    m = int(ox.size());
    xo = std::move(ox);
    yo = std::move(oy);
}
