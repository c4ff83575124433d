// Helpers of the curve library tests: kmr text on a unit, and an
// independent evaluation of the curves in double precision.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kmrtest {

using P3 = std::array<double, 3>;

// Writes `text` to a file of `dir` and opens it on `unit` (closed by the
// destructor).
class UnitFile {
public:
    UnitFile(const TempDir& dir, int unit, const std::string& text);
    ~UnitFile();
    UnitFile(const UnitFile&) = delete;
    UnitFile& operator=(const UnitFile&) = delete;
    const std::string& path() const { return path_; }

private:
    int unit_;
    std::string path_;
};

// de Casteljau's construction of a Bézier curve at t.
P3 bezier(const std::vector<P3>& control, double t);
// A rational B-spline at t by de Boor's construction in homogeneous
// coordinates (knots 0-based, t inside [knots[d], knots[n]]).
P3 nurbs(const std::vector<P3>& control, const std::vector<double>& weights,
         const std::vector<double>& knots, int degree, double t);

double distance(const P3& a, const P3& b);
// Distance of p to the segment a b (clamped to its ends).
double segment_distance(const P3& p, const P3& a, const P3& b);

// How a polyline through points in the curve's order fits the curve:
// off_curve the largest distance of a point to the curve, stray the largest
// distance of the curve between two successive points from their chord.
// Points are placed on the curve by a forward search over `samples` even
// samples refined by golden sections; each chord is looked at in 32 steps.
struct PolylineFit {
    double off_curve = 0;
    double stray = 0;
};
PolylineFit fit_polyline(const std::function<P3(double)>& curve, double t0, double t1,
                         const std::vector<P3>& polyline, int samples = 2000);

} // namespace kmrtest
