/*
 * Builds closed test polygons, computed in double and stored as floats, and measures them. The
 * first point is repeated as the last, and subdivide, signed_area and winding depend on that: they
 * walk edges from point i to i + 1 without wrapping round. split takes apart the separated lists
 * that ContourList::add puts together.
 */
#include "support_shapes.h"

#include "contour/offset.h"

#include <algorithm>
#include <cmath>

namespace shapes {

Offset offset(const ContourList& l, float d) {
    Offset r;
    ch_offset_contours(d, l.n(), l.x.data(), l.y.data(), r.m, r.x, r.y, r.status);
    return r;
}

namespace {
constexpr double kPi = 3.141592653589793;
}

// Needs at least one corner. Reversing happens before closing, so a clockwise square starts at
// (x0, y0 + side).
Poly polygon(const std::vector<std::pair<double, double>>& corners, bool reverse) {
    std::vector<std::pair<double, double>> c = corners;
    if (reverse) std::reverse(c.begin(), c.end());
    Poly p;
    for (const auto& q : c) p.add(q.first, q.second);
    p.add(c.front().first, c.front().second);
    return p;
}

Poly square(double x0, double y0, double side, bool clockwise) {
    return polygon({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}, clockwise);
}

Poly circle(double cx, double cy, double r, int count, bool clockwise) {
    Poly p;
    for (int i = 0; i <= count; ++i) {
        // i % count brings the last point back to angle 0, making it equal to the first bit for
        // bit; the sine of a rounded 2 pi would not be exactly 0.
        const double a = 2 * kPi * (i % count) / count * (clockwise ? -1 : 1);
        p.add(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

Poly subdivide(const Poly& p, double step) {
    Poly out;
    for (int i = 0; i + 1 < p.n(); ++i) {
        const double dx = p.x[i + 1] - p.x[i], dy = p.y[i + 1] - p.y[i];
        // An edge of 10 with step 3 gives 4 parts of 2.5. The minimum of 1 keeps the start of an
        // edge of length zero.
        const int parts = std::max(1, int(std::ceil(std::hypot(dx, dy) / step)));
        for (int k = 0; k < parts; ++k) out.add(p.x[i] + dx * k / parts, p.y[i] + dy * k / parts);
    }
    out.add(p.x.back(), p.y.back());
    return out;
}

Poly wavy_boundary(int points, double r) {
    Poly p;
    for (int i = 0; i <= points; ++i) {
        const double a = 2 * kPi * (i % points) / points;
        // The two waves add up to at most 0.2, so the radius stays within 0.8 r to 1.2 r and the
        // outline cannot cross itself.
        const double rr = r * (1 + 0.15 * std::sin(5 * a) + 0.05 * std::cos(17 * a));
        p.add(rr * std::cos(a), rr * std::sin(a));
    }
    return p;
}

Poly random_star(std::mt19937& rng, double cx, double cy, double r0, int nv, bool clockwise) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < nv; ++i) {
        const double a = 2 * kPi * i / nv, r = r0 * (0.6 + 0.4 * u(rng));
        corners.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return polygon(corners, clockwise);
}

double signed_area(const float* x, const float* y, int n) {
    double a = 0;
    for (int i = 0; i + 1 < n; ++i) a += double(x[i]) * y[i + 1] - double(x[i + 1]) * y[i];
    return a / 2;
}

int winding(const Poly& p, double px, double py) {
    int w = 0;
    for (int i = 0; i + 1 < p.n(); ++i) {
        const double ax = p.x[i], ay = p.y[i], bx = p.x[i + 1], by = p.y[i + 1];
        const double side = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
        // For a counter-clockwise square from 0 to 2 and the point (1, 1), the right edge goes up
        // with side = 2 and adds 1; the left edge goes down with side = 2 and adds nothing.
        if (ay <= py && by > py && side > 0) ++w;
        if (ay > py && by <= py && side < 0) --w;
    }
    return w;
}

std::vector<Poly> split(const std::vector<float>& x, const std::vector<float>& y) {
    std::vector<Poly> out;
    Poly cur;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Any x from 90000 up is taken as a separator, so real coordinates must stay below it.
        // Consecutive separators give no empty polygon.
        if (x[i] >= 90000) {
            if (cur.n() > 0) out.push_back(cur);
            cur = Poly{};
            continue;
        }
        cur.add(x[i], y[i]);
    }
    // Keeps a last contour that has no separator after it.
    if (cur.n() > 0) out.push_back(cur);
    return out;
}

} // namespace shapes
