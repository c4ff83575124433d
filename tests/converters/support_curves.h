// The curves of a kmr file as true curves, and the paths of a point list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/surface/support_kmr.h"

namespace kmrtest {

struct TrueCurve {
    int type = 0;
    std::function<P3(double)> at;
    double t0 = 0, t1 = 1;
    double length = 0;      // of a dense sampling
    std::vector<P3> vertices; // type 22: the polyline's own points
};

// Types 6 (Bézier), 22 (polyline, by arc length) and 14 (arc in its
// frame); any other type throws.
std::vector<TrueCurve> parse_kmr(const std::string& text);

struct PointList {
    std::string header;
    std::vector<std::vector<P3>> paths;   // split at code 9999
    std::vector<int> codes;               // every record's code
    std::size_t records = 0;
    bool widths_ok = true;                // every line 36 characters + CR LF
};
PointList parse_point_list(const std::string& text);

// The fit of a path to a curve. A polyline (which may run over its own
// track, as a plunge and a retract do) is measured without following the
// parameter: off_curve the farthest path point from the polyline, stray the
// farthest point of the polyline (vertices and 16 steps per segment) from
// the path. Other curves through fit_polyline.
PolylineFit fit_path(const TrueCurve& curve, const std::vector<P3>& path);

// Writes the kmr text of a polyline and of an arc in the plane z = cz.
std::string kmr_polyline(const std::vector<P3>& points);
std::string kmr_arc(double cx, double cy, double cz, double r, double a0, double a1);

} // namespace kmrtest
