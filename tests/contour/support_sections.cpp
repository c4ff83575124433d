#include "support_sections.h"

#include <algorithm>

namespace sections {

namespace {

// Crossings of the loops with the line u = c, where u is x (vertical lines)
// or y: the other coordinate of each crossing, sorted. Half-open test, so
// that a vertex on the line counts once.
std::vector<double> crossings(const std::vector<shapes::Poly>& loops, bool vertical, double c) {
    std::vector<double> out;
    for (const shapes::Poly& p : loops)
        for (int i = 0; i + 1 < p.n(); ++i) {
            const double u1 = vertical ? p.x[i] : p.y[i], u2 = vertical ? p.x[i + 1] : p.y[i + 1];
            const double v1 = vertical ? p.y[i] : p.x[i], v2 = vertical ? p.y[i + 1] : p.x[i + 1];
            if ((u1 <= c) == (u2 <= c)) continue;
            out.push_back(v1 + (v2 - v1) * (c - u1) / (u2 - u1));
        }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

Sections cut(const std::vector<shapes::Poly>& loops, double x0, double y0, double h) {
    double xmax = -1e30, ymax = -1e30;
    for (const shapes::Poly& p : loops)
        for (int i = 0; i < p.n(); ++i) {
            xmax = std::max(xmax, double(p.x[i]));
            ymax = std::max(ymax, double(p.y[i]));
        }
    Sections s;
    for (int k = 0; x0 + k * h < xmax; ++k) {
        const double c = x0 + k * h;
        const std::vector<double> v = crossings(loops, true, c);
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            s.ax.insert(s.ax.end(), {float(c), float(c)});
            s.ay.insert(s.ay.end(), {float(v[i]), float(v[i + 1])});
        }
    }
    for (int k = 0; y0 + k * h < ymax; ++k) {
        const double c = y0 + k * h;
        const std::vector<double> v = crossings(loops, false, c);
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            s.bx.insert(s.bx.end(), {float(v[i]), float(v[i + 1])});
            s.by.insert(s.by.end(), {float(c), float(c)});
        }
    }
    return s;
}

} // namespace sections
