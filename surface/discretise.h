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
// Reads the body of the curve whose header was just read and discretises it
// into the curve point arrays (mode and submode 0: the curve-file road).
void discrv(int n, int type, int mode, int submode);
// The point of the curve in hand at t, times the point multiplier.
void calpoc(int type, float t, float point[3]);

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
