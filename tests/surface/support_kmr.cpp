/*
 * Puts kmr text on a numbered unit, evaluates Bézier and rational B-spline curves in plain double
 * arithmetic, and measures how far a polyline lies from a curve. fit_polyline takes the curve as a
 * function of its parameter, so bezier, nurbs or a closed formula can serve as the reference. It
 * first gives each point a parameter, then uses these to compare the curve with the chords.
 */
#include "tests/surface/support_kmr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/recio.h"

namespace kmrtest {

UnitFile::UnitFile(const TempDir& dir, int unit, const std::string& text)
    : unit_(unit), path_(dir.file("unit" + std::to_string(unit) + ".kmr")) {
    write_file(path_, text);
    // write_file has closed its stream by now, so the unit finds the complete text.
    rt::OpenOptions o;
    o.status = rt::Status::Old;
    (void)rt::open(unit, path_, o);
}
UnitFile::~UnitFile() { (void)rt::close(rt::checked(unit_)); }

P3 bezier(const std::vector<P3>& control, double t) {
    std::vector<P3> q = control;
    // Works in place: with i rising, q[i + 1] still holds the previous level when q[i] is
    // replaced. For x values 0, 10, 20 at t = 0.5, level 1 gives 5 and 15, and level 2 gives 10.
    for (std::size_t level = 1; level < q.size(); ++level)
        for (std::size_t i = 0; i + level < q.size(); ++i)
            for (int k = 0; k < 3; ++k) q[i][k] = (1 - t) * q[i][k] + t * q[i + 1][k];
    return q.empty() ? P3{0, 0, 0} : q[0];
}

P3 nurbs(const std::vector<P3>& control, const std::vector<double>& weights,
         const std::vector<double>& knots, int d, double t) {
    int n = static_cast<int>(control.size());
    // Takes the last knot not above t, so a repeated knot yields the interval after its last copy:
    // with d = 3 and knots 0 0 0 0 0.25 0.5 0.5 0.5 0.75 ..., t = 0.5 gives span 7. At t =
    // knots[n] the span stays at n - 1 or below, which keeps the control index in range.
    int span = d;
    for (int i = d; i < n; ++i)
        if (knots[static_cast<std::size_t>(i)] <= t) span = i;
    std::vector<std::array<double, 4>> h(static_cast<std::size_t>(d + 1));
    for (int j = 0; j <= d; ++j) {
        auto c = static_cast<std::size_t>(span - d + j);
        double w = weights[c];
        h[static_cast<std::size_t>(j)] = {control[c][0] * w, control[c][1] * w, control[c][2] * w, w};
    }
    // j runs downwards so that h[j - 1] is still the value of the previous round.
    for (int r = 1; r <= d; ++r)
        for (int j = d; j >= r; --j) {
            auto i = static_cast<std::size_t>(span - d + j);
            // This knot range contains the chosen span, so it is zero only when that span itself
            // is empty; the test then avoids 0 / 0.
            double den = knots[i + static_cast<std::size_t>(d - r + 1)] - knots[i];
            double a = den > 0 ? (t - knots[i]) / den : 0.0;
            for (int k = 0; k < 4; ++k)
                h[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] =
                    (1 - a) * h[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k)] +
                    a * h[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
        }
    const auto& e = h[static_cast<std::size_t>(d)];
    // Back from homogeneous coordinates. For the quarter circle of radius 50 with weights 1,
    // 0.7071, 1 at t = 0.5, x is 30.18 / 0.8536 = 35.36. The blended weight must not be zero.
    return {e[0] / e[3], e[1] / e[3], e[2] / e[3]};
}

double distance(const P3& a, const P3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double segment_distance(const P3& p, const P3& a, const P3& b) {
    double d[3], len2 = 0, u = 0;
    for (int k = 0; k < 3; ++k) {
        d[k] = b[k] - a[k];
        len2 += d[k] * d[k];
        u += (p[k] - a[k]) * d[k];
    }
    // u turns from a dot product into a fraction of the segment; when a and b coincide it is 0 and
    // the distance is that to a.
    u = len2 > 0 ? std::clamp(u / len2, 0.0, 1.0) : 0.0;
    P3 f{a[0] + u * d[0], a[1] + u * d[1], a[2] + u * d[2]};
    return distance(p, f);
}

PolylineFit fit_polyline(const std::function<P3(double)>& curve, double t0, double t1,
                         const std::vector<P3>& poly, int samples) {
    PolylineFit fit;
    std::vector<P3> dense;
    for (int s = 0; s <= samples; ++s) dense.push_back(curve(t0 + (t1 - t0) * s / samples));
    const double h = (t1 - t0) / samples;
    const double g = (std::sqrt(5.0) - 1) / 2;
    std::vector<double> at;
    // Each search starts at the sample found for the previous point. On a closed curve this keeps
    // the last point from being matched to the start, and the strict comparison below takes the
    // earliest of equal samples.
    std::size_t from = 0;
    for (const P3& p : poly) {
        std::size_t best_i = from;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = from; i < dense.size(); ++i) {
            double e = distance(p, dense[i]);
            if (e < best) {
                best = e;
                best_i = i;
            }
        }
        from = best_i;
        // The bracket reaches one sample step to each side: for 0 to 1 in 2000 steps and best_i =
        // 0 it is -0.0005 to 0.0005, clamped to 0 to 0.0005.
        double a = t0 + h * (static_cast<double>(best_i) - 1), b = t0 + h * (static_cast<double>(best_i) + 1);
        double lo = std::min(t0, t1), hi = std::max(t0, t1);
        a = std::clamp(a, lo, hi);
        b = std::clamp(b, lo, hi);
        // Each round keeps 0.618 of the bracket, so 60 rounds shrink it by a factor of about
        // 3e-13.
        for (int it = 0; it < 60; ++it) {
            double c = b - g * (b - a), d = a + g * (b - a);
            if (distance(p, curve(c)) < distance(p, curve(d))) b = d;
            else a = c;
        }
        double t = (a + b) / 2;
        double e = distance(p, curve(t));
        // Golden sections assume a single minimum in the bracket; where that fails, the plain
        // sample is the better answer.
        if (e > best) {
            e = best;
            t = t0 + h * static_cast<double>(best_i);
        }
        fit.off_curve = std::max(fit.off_curve, e);
        at.push_back(t);
    }
    for (std::size_t i = 0; i + 1 < poly.size(); ++i)
        for (int m = 1; m < 32; ++m) {
            // m leaves out 0 and 32, because the distance at the chord's ends is already measured
            // by off_curve.
            P3 q = curve(at[i] + (at[i + 1] - at[i]) * m / 32.0);
            fit.stray = std::max(fit.stray, segment_distance(q, poly[i], poly[i + 1]));
        }
    return fit;
}

} // namespace kmrtest

namespace {
// The option file of the curve reader is looked for in the path list CFG:
// the tests give that list a directory of their own (none by default).
struct CfgPathList {
    CfgPathList() { setenv("CFGPATH", "/nonexistent/kmr-test-cfg", 0); }
} g_cfg_path_list;
} // namespace
