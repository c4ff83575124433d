/*
 * Turns the text of kmr curves and of point lists into data a test can compare, and writes small
 * kmr inputs. Each parsed curve carries a function from its parameter to a point, valid over t0 to
 * t1, so later code can sample it without knowing its type. fit_path then measures a parsed path
 * against such a curve, and handles type 22 apart from the others.
 */
#include "tests/converters/support_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace kmrtest {

namespace {
// Adds up 400 chords between equally spaced parameters, so a bent curve comes out slightly short.
// It calls c.at, which must be set together with t0 and t1 beforehand.
double dense_length(const TrueCurve& c) {
    double len = 0;
    P3 prev = c.at(c.t0);
    for (int i = 1; i <= 400; ++i) {
        P3 p = c.at(c.t0 + (c.t1 - c.t0) * i / 400.0);
        len += distance(prev, p);
        prev = p;
    }
    return len;
}
} // namespace

std::vector<TrueCurve> parse_kmr(const std::string& text) {
    std::istringstream in(text);
    std::vector<TrueCurve> out;
    int n = 0, c2 = 0, type = 0;
    double value = 0;
    // The loop ends at the first curve head that cannot be read in full, so an empty text gives an
    // empty list.
    while (in >> n >> c2 >> type >> value) {
        TrueCurve c;
        c.type = type;
        if (type == 6) {
            std::vector<P3> ctl(static_cast<std::size_t>(n));
            for (P3& p : ctl) in >> p[0] >> p[1] >> p[2];
            // The points are captured by value because the function outlives this pass of the
            // loop.
            c.at = [ctl](double t) { return bezier(ctl, t); };
        } else if (type == 22) {
            std::vector<P3> pts(static_cast<std::size_t>(n));
            for (P3& p : pts) in >> p[0] >> p[1] >> p[2];
            // s holds the distance along the polyline up to each point, and its last value becomes
            // t1. Points (0,0,0), (3,0,0), (3,4,0) give s = 0, 3, 7; at(5) then picks the second
            // segment with u = (5 - 3) / 4 = 0.5 and returns (3,2,0).
            std::vector<double> s{0};
            for (std::size_t i = 1; i < pts.size(); ++i) s.push_back(s.back() + distance(pts[i - 1], pts[i]));
            c.t1 = s.back();
            c.vertices = pts;
            c.at = [pts, s](double t) {
                std::size_t i = 1;
                while (i + 1 < s.size() && s[i] < t) ++i;
                double len = s[i] - s[i - 1];
                // A repeated point makes a segment of length 0, where u stays 0 instead of
                // dividing by it. The clamp holds a t outside the range at an end of its segment.
                double u = len > 0 ? std::clamp((t - s[i - 1]) / len, 0.0, 1.0) : 0.0;
                P3 p;
                for (int k = 0; k < 3; ++k) p[k] = pts[i - 1][k] + u * (pts[i][k] - pts[i - 1][k]);
                return p;
            };
        } else if (type == 14) {
            double t0, t1, r, cx, cy, cz, m[3][3], o[3];
            in >> t0 >> t1 >> r >> cx >> cy >> cz;
            for (auto& row : m) in >> row[0] >> row[1] >> row[2];
            in >> o[0] >> o[1] >> o[2];
            c.t0 = t0;
            c.t1 = t1;
            std::array<std::array<double, 3>, 3> mm;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) mm[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = m[i][j];
            P3 org{o[0], o[1], o[2]};
            c.at = [=](double t) {
                // The circle is laid out around its centre in the local frame first, then turned
                // by the matrix rows and moved by org. The angle t is in radians.
                P3 q{r * std::cos(t) + cx, r * std::sin(t) + cy, cz}, p;
                for (std::size_t i = 0; i < 3; ++i)
                    p[i] = mm[i][0] * q[0] + mm[i][1] * q[1] + mm[i][2] * q[2] + org[i];
                return p;
            };
        } else {
            throw std::runtime_error("kmr type " + std::to_string(type) + " not handled by the test");
        }
        // Must come after the branches, since it samples the curve through at, t0 and t1.
        c.length = dense_length(c);
        out.push_back(c);
    }
    return out;
}

PointList parse_point_list(const std::string& text) {
    PointList pl;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    // One path is open from the start, so the first point has somewhere to go without a separator
    // before it.
    pl.paths.emplace_back();
    while (std::getline(in, line)) {
        // getline drops the LF but leaves the CR, hence 37 and not 36. The header line is held to
        // the same width.
        if (line.size() != 37 || line.back() != '\r') pl.widths_ok = false;
        if (first) {
            pl.header = line;
            first = false;
            continue;
        }
        std::istringstream f(line);
        double x, y, z;
        int code;
        f >> x >> y >> z >> code;
        ++pl.records;
        pl.codes.push_back(code);
        // Separators in a row leave empty paths between them; only the one opened after the last
        // separator is dropped at the end. Two points followed by three separators give three
        // paths, two of them empty.
        if (code == 9999) pl.paths.emplace_back();
        else pl.paths.back().push_back({x, y, z});
    }
    if (pl.paths.back().empty()) pl.paths.pop_back();
    return pl;
}

namespace {
// An empty polyline yields 1e300, so a path without points shows up as a huge distance and not as
// a perfect fit.
double to_polyline(const P3& p, const std::vector<P3>& poly) {
    double best = poly.size() == 1 ? distance(p, poly[0]) : 1e300;
    for (std::size_t i = 0; i + 1 < poly.size(); ++i) best = std::min(best, segment_distance(p, poly[i], poly[i + 1]));
    return best;
}
} // namespace

PolylineFit fit_path(const TrueCurve& c, const std::vector<P3>& path) {
    // The last argument is 2000 for paths of up to 50 points and 40 per point beyond that: 100
    // points give 4000.
    if (c.type != 22) return fit_polyline(c.at, c.t0, c.t1, path, std::max(2000, 40 * static_cast<int>(path.size())));
    PolylineFit fit;
    for (const P3& p : path) fit.off_curve = std::max(fit.off_curve, to_polyline(p, c.vertices));
    // A path that cuts out part of the polyline can still have its own points on it, so the
    // distance is also taken the other way round.
    for (std::size_t i = 0; i + 1 < c.vertices.size(); ++i)
        for (int m = 0; m <= 16; ++m) {
            P3 q;
            for (int k = 0; k < 3; ++k) q[k] = c.vertices[i][k] + (c.vertices[i + 1][k] - c.vertices[i][k]) * m / 16.0;
            fit.stray = std::max(fit.stray, to_polyline(q, path));
        }
    return fit;
}

std::string kmr_polyline(const std::vector<P3>& points) {
    std::ostringstream s;
    // The default of six significant digits would turn 12345.678 into 12345.7.
    s.precision(10);
    s << points.size() << " 1 22 0\n";
    for (const P3& p : points) s << p[0] << " " << p[1] << " " << p[2] << "\n";
    return s.str();
}

// The identity matrix and zero origin make the arc's frame the world frame; a0 and a1 are in
// radians.
std::string kmr_arc(double cx, double cy, double cz, double r, double a0, double a1) {
    std::ostringstream s;
    s.precision(10);
    s << "1 1 14 0\n" << a0 << " " << a1 << "\n" << r << "\n" << cx << " " << cy << " " << cz
      << "\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n";
    return s.str();
}

} // namespace kmrtest
