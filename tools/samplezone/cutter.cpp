// Cutters and the exact drop of a cutter onto one triangle.
//
// A cutter of outer radius R and corner radius r is the solid swept by a
// ball of radius r whose centre runs over the disc of radius a = R - r at
// height r above the tip (a flat end: r = 0, a disc of radius R; a ball end:
// a = 0, one ball). Its profile above the tip at radial distance d is
//   h(d) = 0                              for d <= a
//   h(d) = r - sqrt(r^2 - (d - a)^2)      for a < d <= R.
// h is convex and does not decrease, so everything below reduces to one
// statement: dropping the cutter at p onto a point q of the part stops the
// tip at  q.z - h(|q - p|_xy)  when |q - p|_xy <= R, and the drop height on
// a set of points is the largest of these values.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

// A facet whose unit normal has |nz| below this is vertical: its vertices
// and edges carry all its contacts.
constexpr double kVerticalNormal = 1e-12;
// Edges shorter than this in x, y are vertical: their upper vertex is the
// only contact that can count.
constexpr double kVerticalEdge = 1e-12;
// Barycentric slack of the inside test of facet contacts (mm^2 scale).
constexpr double kInsideSlack = 1e-12;
// Bisection steps of the bull-nose edge contact: the interval is at most
// 2R long, so 40 halvings leave it below 2R / 10^12; at the maximum f is
// flat, so its error is far smaller still.
constexpr int kEdgeBisections = 40;

double hypot2(double x, double y) { return std::sqrt(x * x + y * y); }

// Whether (x, y) lies in the x, y projection of the triangle.
bool inside_xy(const Triangle& t, double x, double y) {
    const Vec3& a = t.v[0];
    const Vec3& b = t.v[1];
    const Vec3& c = t.v[2];
    double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) <= kInsideSlack) return false;
    double s = area > 0 ? 1.0 : -1.0;
    double w0 = s * ((b.x - x) * (c.y - y) - (c.x - x) * (b.y - y));
    double w1 = s * ((c.x - x) * (a.y - y) - (a.x - x) * (c.y - y));
    double w2 = s * ((a.x - x) * (b.y - y) - (b.x - x) * (a.y - y));
    return w0 >= -kInsideSlack && w1 >= -kInsideSlack && w2 >= -kInsideSlack;
}

// Slope of the profile, h'(d): 0 on the flat bottom, (d - a) / sqrt(r^2 -
// (d - a)^2) on the corner; the corner's vertical tangent at d = R is given
// as a large finite slope so that the bisection below stays ordered.
double profile_slope(const Cutter& c, double d) {
    double a = c.flat_radius();
    double r = c.corner();
    if (d <= a || r <= 0) return 0.0;
    double e = std::min(d - a, r);
    double s = r * r - e * e;
    if (s <= 1e-300) return 1e300;
    return e / std::sqrt(s);
}

}  // namespace

Cutter Cutter::flat(double radius) { return Cutter(CutterKind::Flat, radius, 0.0); }
Cutter Cutter::ball(double radius) { return Cutter(CutterKind::Ball, radius, radius); }
Cutter Cutter::bull(double radius, double corner) {
    return Cutter(CutterKind::Bull, radius, std::min(corner, radius));
}
Cutter Cutter::of_kind(CutterKind kind, double radius, double corner) {
    switch (kind) {
    case CutterKind::Flat: return flat(radius);
    case CutterKind::Ball: return ball(radius);
    case CutterKind::Bull: return bull(radius, corner);
    }
    return flat(radius);
}

const char* Cutter::kind_name() const {
    switch (kind_) {
    case CutterKind::Flat: return "flat";
    case CutterKind::Ball: return "ball";
    case CutterKind::Bull: return "bull";
    }
    return "flat";
}

double Cutter::profile(double d) const {
    double a = flat_radius();
    if (d <= a || corner_ <= 0) return 0.0;
    double e = std::min(d - a, corner_);
    // e <= r, so the root's argument is never negative.
    return corner_ - std::sqrt(corner_ * corner_ - e * e);
}

std::optional<double> drop_on_triangle(const Cutter& cutter, const Triangle& t, double x, double y) {
    return drop_on_triangle_above(cutter, t, x, y, -std::numeric_limits<double>::infinity());
}

std::optional<double> drop_on_triangle_above(const Cutter& cutter, const Triangle& t, double x, double y,
                                             double floor) {
    const double R = cutter.radius();
    const double r = cutter.corner();
    const double a = cutter.flat_radius();
    double best = -std::numeric_limits<double>::infinity();
    bool found = false;
    auto take = [&](double z) {
        if (!found || z > best) best = z;
        found = true;
    };

    // Vertex contacts: a vertex q within R stops the tip at q.z - h(d).
    for (const Vec3& q : t.v) {
        double d = hypot2(q.x - x, q.y - y);
        if (d <= R) take(q.z - cutter.profile(d));
    }

    // Facet contact. With n the facet's unit normal turned upwards, the
    // cutter's lowest point in the direction -n is the point of the ball of
    // radius r whose centre lies on the centre disc's rim in the horizontal
    // direction u = -(nx, ny) / |(nx, ny)| (any centre of the disc for a
    // horizontal facet):
    //   centre C = (p + a u, t + r),   contact point K = C - r n.
    // K lies on the facet's plane n . (K - v0) = 0, which gives the tip
    //   t = (n . v0 - nx Kx - ny Ky) / nz - r + r nz.
    // The contact counts when K falls inside the triangle; otherwise the
    // touching point lies on an edge or a vertex, found below.
    {
        const Vec3& p0 = t.v[0];
        const Vec3& p1 = t.v[1];
        const Vec3& p2 = t.v[2];
        double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
        double vx = p2.x - p0.x, vy = p2.y - p0.y, vz = p2.z - p0.z;
        double nx = uy * vz - uz * vy;
        double ny = uz * vx - ux * vz;
        double nz = ux * vy - uy * vx;
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0) {
            nx /= len;
            ny /= len;
            nz /= len;
            if (nz < 0) {
                nx = -nx;
                ny = -ny;
                nz = -nz;
            }
            if (nz > kVerticalNormal) {
                double nh = hypot2(nx, ny);
                double kx = x, ky = y;
                if (nh > kVerticalNormal) {
                    kx = x - (a / nh + r) * nx;
                    ky = y - (a / nh + r) * ny;
                }
                if (inside_xy(t, kx, ky)) {
                    double kz = (nx * p0.x + ny * p0.y + nz * p0.z - nx * kx - ny * ky) / nz;
                    take(kz - r + r * nz);
                }
            }
        }
    }

    // Edge contacts. In the vertical plane of the edge P -> Q take s, the
    // distance along the edge's x, y direction from P, so that the edge is
    // z(s) = Pz + m s for 0 <= s <= L. The axis stands at s = s0 and at the
    // horizontal distance w from the edge's line, so the edge point s lies
    // at d(s) = sqrt((s - s0)^2 + w^2) from the axis and the drop on it is
    //   f(s) = z(s) - h(d(s)),   over the s where d(s) <= R.
    // h o d is convex (h convex and non-decreasing, d convex), so f is
    // concave and has one maximum on that interval.
    for (int e = 0; e < 3; ++e) {
        const Vec3& P = t.v[e];
        const Vec3& Q = t.v[(e + 1) % 3];
        double L = hypot2(Q.x - P.x, Q.y - P.y);
        if (L <= kVerticalEdge) continue;
        double ex = (Q.x - P.x) / L, ey = (Q.y - P.y) / L;
        double s0 = (x - P.x) * ex + (y - P.y) * ey;
        double w = std::fabs((x - P.x) * ey - (y - P.y) * ex);
        if (w > R) continue;
        // No point of the edge lies nearer the axis than w, so no contact on
        // it can stop the tip above its higher end less h(w).
        if (std::max(P.z, Q.z) - cutter.profile(w) <= std::max(floor, found ? best : floor)) continue;
        double m = (Q.z - P.z) / L;
        double half = std::sqrt(std::max(0.0, R * R - w * w));
        double lo = std::max(0.0, s0 - half);
        double hi = std::min(L, s0 + half);
        if (lo > hi) continue;
        auto z_at = [&](double s) { return P.z + m * s; };

        switch (cutter.kind()) {
        case CutterKind::Flat:
            // h = 0 within R: f is z(s) itself, highest at an end of the
            // interval.
            take(std::max(z_at(lo), z_at(hi)));
            break;
        case CutterKind::Ball: {
            // The plane of the edge cuts the ball (centre (s0, t + r)) in a
            // circle of radius r' = sqrt(r^2 - w^2). It rests on the line
            // z = Pz + m s when the centre lies r' sqrt(1 + m^2) above the
            // line at s0, touching it at s = s0 + m r' / sqrt(1 + m^2).
            double rp = std::sqrt(std::max(0.0, r * r - w * w));
            double k = std::sqrt(1.0 + m * m);
            double sc = s0 + m * rp / k;
            if (sc >= 0.0 && sc <= L) take(z_at(s0) + rp * k - r);
            break;
        }
        case CutterKind::Bull: {
            // No closed form for the torus: f is concave, so its slope
            //   f'(s) = m - h'(d(s)) (s - s0) / d(s)
            // decreases, and the maximum lies where it changes sign (or at
            // an end of the interval); bisection finds it.
            auto slope = [&](double s) {
                double d = hypot2(s - s0, w);
                if (d <= a || d <= 0) return m;
                return m - profile_slope(cutter, d) * (s - s0) / d;
            };
            double sm;
            if (slope(lo) <= 0) {
                sm = lo;
            } else if (slope(hi) >= 0) {
                sm = hi;
            } else {
                double u = lo, v = hi;
                for (int i = 0; i < kEdgeBisections; ++i) {
                    double mid = 0.5 * (u + v);
                    if (slope(mid) > 0) u = mid;
                    else v = mid;
                }
                sm = 0.5 * (u + v);
            }
            double d = hypot2(sm - s0, w);
            if (d <= R) take(z_at(sm) - cutter.profile(d));
            break;
        }
        }
    }
    if (!found) return std::nullopt;
    return best;
}

}  // namespace samplezone
