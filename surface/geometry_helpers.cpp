// Small geometric helpers of the curve and surface library.
#include "surface/geometry_helpers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/recio.h"
#include "services/messages.h"

namespace {

constexpr float kShortEdge = 0.02f;          // a triangle edge below this gives no plane
constexpr float kVerticalNormalZ = 0.0001f;  // normal z below this: the plane is near vertical
constexpr float kCoincident = 0.0001f;       // points closer than this coincide (circle, direction)
// Twice the triangle's area below this fraction of the product of two of
// its edges (the sine of the angle between them): the points lie on a line.
constexpr float kCollinearSine = 0.000001f;
constexpr float kUnitSlack = 0.00000001f;    // an axis is unit when its length is 1 within this
constexpr float kTurnCosine = 0.9f;          // a turn sharper than acos(0.9) keeps its point
constexpr int kSimplifyRunMax = 20;          // a point is kept at least every 20 points
constexpr float kSeparatorZ = 90000.0f;      // a point whose z is above this separates pieces

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void sub(const float a[3], const float b[3], float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}
void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
float length(const float a[3]) { return std::sqrt(dot(a, a)); }

bool is_separator(const float* p) { return p[2] > kSeparatorZ; }

} // namespace

float line_distance(const float p[3], const float a[3], const float b[3]) {
    float d[3], ap[3], c[3];
    sub(b, a, d);
    sub(p, a, ap);
    float len = length(d);
    if (len <= 0.0f) return length(ap);
    // |d x ap| is the area of the parallelogram on d and ap: over |d|, its
    // height, the distance of p from the line.
    cross(d, ap, c);
    return length(c) / len;
}

void plane_normal(const float p1[3], const float p2[3], const float p3[3], float normal[3], int& ok) {
    normal[0] = normal[1] = normal[2] = 0.0f;
    ok = 0;
    float e1[3], e2[3], e3[3];
    sub(p2, p1, e1);
    sub(p3, p1, e2);
    sub(p3, p2, e3);
    if (length(e1) < kShortEdge || length(e2) < kShortEdge || length(e3) < kShortEdge) return;
    float n[3];
    cross(e1, e2, n);
    float len = length(n);
    // The edges are at least 0.02 long: a zero cross product means three
    // points on a line.
    if (len <= kCollinearSine * length(e1) * length(e2)) return;
    float sign = n[2] < 0.0f ? -1.0f : 1.0f;
    for (int k = 0; k < 3; ++k) normal[k] = sign * n[k] / len;
    ok = 1;
}

void plane_normal_facing_up(const float p1[3], const float p2[3], const float p3[3], float normal[3],
                            int& ok) {
    plane_normal(p1, p2, p3, normal, ok);
    if (ok && normal[2] < kVerticalNormalZ) ok = 0;
}

float circle_radius(const float p1[3], const float p2[3], const float p3[3]) {
    float a[3] = {p2[0] - p1[0], p2[1] - p1[1], 0.0f};
    float b[3] = {p3[0] - p2[0], p3[1] - p2[1], 0.0f};
    float c[3] = {p3[0] - p1[0], p3[1] - p1[1], 0.0f};
    float la = length(a), lb = length(b), lc = length(c);
    if (la < kCoincident || lb < kCoincident || lc < kCoincident) return kRadiusCoincident;
    // R = abc / (4 area), twice the area being |a x c|.
    float twice_area = std::fabs(a[0] * c[1] - a[1] * c[0]);
    if (twice_area <= kCollinearSine * la * lc) return kRadiusCollinear;
    return la * lb * lc / (2.0f * twice_area);
}

void direction_and_plane(const float a[3], const float b[3], float direction[3], float plane[4],
                         int& ok) {
    float d[3];
    sub(b, a, d);
    float len = length(d);
    ok = len >= kCoincident ? 1 : 0;
    for (int k = 0; k < 3; ++k) direction[k] = ok ? d[k] / len : 0.0f;
    for (int k = 0; k < 3; ++k) plane[k] = direction[k];
    plane[3] = -dot(direction, a);
}

void segment_at_coordinate(const float a[3], const float b[3], int axis, float value, float point[3],
                           int& ok) {
    ok = 0;
    if (axis < 0 || axis > 2) return;
    float span = b[axis] - a[axis];
    if (span == 0.0f) return;
    float t = (value - a[axis]) / span;
    if (!(t >= 0.0f && t <= 1.0f)) return;
    for (int k = 0; k < 3; ++k) point[k] = a[k] + t * (b[k] - a[k]);
    point[axis] = value;
    ok = 1;
}

void crtmax(const float n[3], const float c[3], float angle, float frame[12]) {
    float len = length(n);
    if (!(std::fabs(len - 1.0f) <= kUnitSlack)) fatal_error("crtmax", "vector non-unitaire", {});
    if (angle == 0.0f) (void)rt::write_list(rt::kStar, "CRTMAX - n=", len);
    // Rodrigues: R = cos a I + sin a [n]x + (1 - cos a) n n^T; the frame
    // turns about the axis through c, so its translation is c - R c.
    float co = std::cos(angle), si = std::sin(angle), v = 1.0f - co;
    float r[3][3] = {
        {co + v * n[0] * n[0], v * n[0] * n[1] - si * n[2], v * n[0] * n[2] + si * n[1]},
        {v * n[1] * n[0] + si * n[2], co + v * n[1] * n[1], v * n[1] * n[2] - si * n[0]},
        {v * n[2] * n[0] - si * n[1], v * n[2] * n[1] + si * n[0], co + v * n[2] * n[2]},
    };
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) frame[3 * j + i] = r[i][j];
    for (int i = 0; i < 3; ++i) frame[9 + i] = c[i] - (r[i][0] * c[0] + r[i][1] * c[1] + r[i][2] * c[2]);
}

void print_frame(std::string_view label, const float frame[12]) {
    (void)rt::write_fmt(rt::kStar, "(a,a)", std::string(label), ":");
    for (int g = 0; g < 4; ++g)
        (void)rt::write_fmt(rt::kStar, "(3f10.6)", frame[3 * g], frame[3 * g + 1], frame[3 * g + 2]);
}

int simplify_polyline(float* xyz, int n) {
    if (n <= 2) return n;
    auto at = [&](int i) { return xyz + 3 * static_cast<std::ptrdiff_t>(i); };
    std::vector<int> kept{0};
    for (int i = 1; i + 1 < n; ++i) {
        const float* p = at(i);
        const float* last = at(kept.back());
        bool keep = is_separator(p) || is_separator(at(i - 1)) || is_separator(at(i + 1)) ||
                    i - kept.back() >= kSimplifyRunMax;
        if (!keep) {
            // The turn at p: the direction from the last point kept to p
            // against the direction from p to the next point. A point on a
            // zero-length step gives no direction and is not kept for it.
            float in[3], out[3];
            sub(p, last, in);
            sub(at(i + 1), p, out);
            float li = length(in), lo = length(out);
            if (li > 0.0f && lo > 0.0f) keep = dot(in, out) / (li * lo) < kTurnCosine;
        }
        if (keep) kept.push_back(i);
    }
    kept.push_back(n - 1);
    int m = 0;
    for (int i : kept) {
        std::copy(at(i), at(i) + 3, at(m));
        ++m;
    }
    return m;
}

void chain_polyline_pieces(float* xyz, int n) {
    using Point = std::vector<float>;
    std::vector<std::vector<Point>> pieces;
    std::vector<Point> separators;
    std::vector<Point> current;
    for (int i = 0; i < n; ++i) {
        const float* p = xyz + 3 * static_cast<std::ptrdiff_t>(i);
        Point q(p, p + 3);
        if (is_separator(p)) {
            separators.push_back(q);
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(q);
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    if (pieces.size() < 2) return;
    auto distance2 = [](const Point& a, const Point& b) {
        float s = 0.0f;
        for (int k = 0; k < 3; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
        return s;
    };
    std::vector<std::vector<Point>> order;
    std::vector<bool> used(pieces.size(), false);
    order.push_back(pieces[0]);
    used[0] = true;
    for (std::size_t round = 1; round < pieces.size(); ++round) {
        const Point& end = order.back().back();
        std::size_t best = 0;
        bool reverse = false;
        float best_d = 0.0f;
        bool found = false;
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            if (used[j]) continue;
            float ds = distance2(end, pieces[j].front());
            float de = distance2(end, pieces[j].back());
            float d = std::min(ds, de);
            if (!found || d < best_d) {
                found = true;
                best = j;
                best_d = d;
                reverse = de < ds;
            }
        }
        used[best] = true;
        order.push_back(pieces[best]);
        if (reverse) std::reverse(order.back().begin(), order.back().end());
    }
    float* out = xyz;
    auto put = [&](const Point& p) {
        std::copy(p.begin(), p.end(), out);
        out += 3;
    };
    std::size_t s = 0;
    for (const auto& piece : order) {
        for (const Point& p : piece) put(p);
        if (s < separators.size()) put(separators[s++]);
    }
    for (; s < separators.size(); ++s) put(separators[s]);
}

int knot_span(const float* knots, int nk, float t) {
    for (int i = 1; i < nk; ++i)
        if (knots[i - 1] <= t && t < knots[i]) return i;
    return 0;
}
