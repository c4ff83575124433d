// Curve discretisation: a kmr curve file becomes one array of point
// triplets. Every curve is discretised adaptively so that the chord between
// successive points stays within a tolerance of the curve; the curves follow
// each other separated by separator points (100000, 100000, 100000).
#pragma once

#include <string_view>

constexpr int kCurvePointsMax = 30000;     // points of one curve, separators included
constexpr float kCurveSeparator = 100000.0f;
constexpr float kSeparatorMagnitude = 90000.0f; // |z| from which a triplet separates curves

// Statuses of trtcrv.
constexpr int kTrtcrvDone = 0;
constexpr int kTrtcrvCannotOpen = 1;
constexpr int kTrtcrvFull = 2;

// Reads the curve file `name` (opened on unit 15 through opensq) and fills
// xyz (capacity triplets) with the points of all its curves; count is the
// number of triplets filled. Points are divided by `scale` (the point
// multiplier starts at `scale`, a scale record sets it to scale x value);
// tol is the chord tolerance. status: 0 done, 1 the file could not be
// opened (count 0), 2 the array is full (the points so far are returned).
void trtcrv(float scale, std::string_view name, int capacity, float* xyz, int& count, float tol,
            int& status);
// trtcrv with the tolerance 0.001.
void trtcrd(float scale, std::string_view name, int capacity, float* xyz, int& count, int& status);
// The one-time set-up: the option flag is 1 when "?CFG/nurbsopt.dat" exists.
void trtini();
// Compaction: a separator between two curves that meet end to start
// (within 0.001) is dropped with the first curve's last point; m becomes the
// number of points kept.
void trtcmp(float* xyz, int& m);
// Reads headers until the next curve and discretises it; eof = 1 at the end.
void nxtcrv(float scale, int& eof);
// Reads the body of the curve whose header was just read (on unit 15) and
// discretises it, appending to the curve point arrays. Mode 0 is the
// curve-file road; any other mode takes the curve in the parameter plane of
// a surface: its points (a, b) become the surface's points at
//     u = u_offset + current_arc_offset() + u_scale a,  v = v_offset + v_scale b
// (a and b exchanged first when the settings say so) through calpon, the
// samples are measured with the full tolerance at every radius, and a piece
// that begins within 0.00001 of the last point of the path before a
// separator continues that path. The submode is not looked at.
void discrv(int n, int type, int mode, int submode);
// The point of the curve in hand at t: times the point multiplier in mode
// 0, the surface point of the parameters in surface mode.
void calpoc(int type, float t, float point[3]);
// The parameter settings of the surface mode (at the start: no exchange,
// offsets 0, scales 1).
void set_surface_parameters(int exchange, float u_offset, float v_offset, float u_scale, float v_scale);
// Empties the curve point arrays (trtcrv does it before each curve; a
// caller of discrv in surface mode does it before each path it builds).
void clear_curve_points();

// The curve point arrays of the curve in hand.
[[nodiscard]] int curve_point_count();
void curve_point(int i, float point[3]);   // i from 0

// The library as curvepts links it: no option file, no compaction, full at
// the capacity itself, separators divided by the scale, a spline store of
// 10000, the 2D polyline thinned with 0.0001.
void use_curvepts_variant();
// Extra points where a chord strays farther than the tolerance from the
// curve (on by default; off gives the measure's points alone).
void set_chord_refinement(bool on);
