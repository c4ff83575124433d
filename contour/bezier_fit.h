// The curve fitter: a run of points becomes a chain of straight and cubic
// Bézier segments that stays within a tolerance of the points and of the
// straight lines between them.
//
// Each fit refills the process-wide segment store, which the caller then
// reads segment by segment (segment numbers are 1-based). The entry points
// take every argument by reference, like the numeric modules' own routines;
// coordinates come as three parallel arrays X, Y, Z of 32-bit reals.
//
// Tolerances are process-wide and kept squared: the data-point tolerance and
// the between-points tolerance start at 0.01 (1e-4 squared), the flattening
// tolerance at 0.005 (2.5e-5 squared).
//
// The store starts with room for 2000 segments and the input buffer for 10000
// points; both grow when a caller passes more.
#pragma once

#include "contour/vec3.h"

#include <cstdint>
#include <vector>

struct BezierSegment {
    std::int32_t count = 0; // 2 for a straight segment, 4 for a cubic
    Vec3 p[4];
};

// The data-point tolerance becomes tol squared.
void nb_set_fit_tol(const float& tol);
// The between-points tolerance becomes tol squared.
void nb_set_mid_tol(const float& tol);

// Fits the n points (X, Y, Z); the store holds the result.
void nb_fit_points(const int& n, const float* x, const float* y, const float* z);

// Number of segments of the last fit.
void nb_segment_count(int& count);
// Number of control points (2 or 4) of segment i; 0 for a segment number
// outside 1 .. count.
void nb_segment_order(const int& i, int& order);
// The control points of segment i (up to 4 values per array); count 0 for a
// segment number outside 1 .. count.
void nb_segment_points(const int& i, int& count, float* x, float* y, float* z);

// Polyline of the Bézier curve with the n control points (X, Y, Z), flattened
// until every inner control point of a piece lies within tol of its chord
// (tol becomes the flattening tolerance). n <= 0 gives no point.
void nb_flatten_bezier(const int& n, const float* x, const float* y, const float* z,
                       const float& tol, int& count, std::vector<float>& xo,
                       std::vector<float>& yo, std::vector<float>& zo);
// Polyline of stored segment i (no point for a number outside 1 .. count).
void nb_flatten_segment(const int& i, const float& tol, int& count, std::vector<float>& xo,
                        std::vector<float>& yo, std::vector<float>& zo);

// The cubic A1, A1 + c (A1 - A0), A2 - d (A3 - A2), A2 that links A1 to A2,
// leaving A1 along A0 -> A1 and arriving at A2 along A2 -> A3. The points come
// as arrays of 4, the control points go to arrays of 4.
void nb_link_curve(const float* ax, const float* ay, const float* az, const float& c,
                   const float& d, float* bx, float* by, float* bz);

// De Casteljau split at t of the curve of degree n (n + 1 control points):
// the left and right curves' n + 1 control points each.
void nb_split_bezier(const int& n, const float* x, const float* y, const float* z,
                     const float& t, float* lx, float* ly, float* lz, float* rx, float* ry,
                     float* rz);

// ------------------------------------------------------------------ internals
// Exposed for the tests; the stage programs use the entry points above.

// One fitted run: degree 1 (a line) or 3, power-basis coefficients
// C(t) = c[0] + c[1] t + c[2] t^2 + c[3] t^3 over t in [0, 1].
struct FitRun {
    int degree = 0;
    Vec3 c[4];
};

// Fits the points first .. last of pts (chord parameters u) as one run;
// false when it leaves a tolerance.
[[nodiscard]] bool nb_fit_run(const std::vector<Vec3>& pts, const std::vector<float>& u,
                              int first, int last, FitRun& run);
// Bézier control points of the power-basis polynomial of degree m (m + 1
// coefficients a, m + 1 control points b).
void nb_power_to_bezier(int m, const Vec3* a, Vec3* b);
// Splits the n points into runs and fits each into the store.
void nb_fit_driver(const std::vector<Vec3>& pts, int n);
// The store's segments (read-only view, for tests).
const std::vector<BezierSegment>& nb_segments();
