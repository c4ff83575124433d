// Circle loops along a path: at points spaced along the path, the arc of a
// circle of radius R centred on the path from where the circle leaves the
// path behind to where it meets it ahead, consecutive arcs joined by half
// circles. Used for spiral entries and the passes around islands.
//
// Paths and results are point lists without separators; the path is used as
// an open polyline.
#pragma once

#include "contour/primitives.h"

#include <vector>

// Points of the arc of centre (cx, cy) and radius R from the start point
// counter-clockwise to the end point (equal angles give the full circle),
// spaced so that the sagitta stays within tol (an angular step of at least
// 0.01); the last point is the end point itself. No points for R < 0.2 or
// R < tol.
void ch_arc_points_ccw(float tol, float cx, float cy, float r, float xs, float ys, float xe, float ye,
                       int& n, std::vector<float>& x, std::vector<float>& y);

// The looping path of the n points (x, y): loops of radius R at points
// resampled every `step` along the path, joined by connectors. R < 0.2
// gives a copy of the path. The result may hold any number of points (its
// callers check the count). Names this module in kmrsccs.
void ch_round_corners(int n, const float* x, const float* y, float r, float step,
                      int& m, std::vector<float>& xo, std::vector<float>& yo);

// ------------------------------------------------------------------ internals
// Exposed for the tests.

// The path resampled every `step`, starting `step` before its first point
// (along its first segment) and keeping its corners (turns above 0.8 rad);
// the last point is appended once more at the end.
void ch_loop_resample(int n, const float* x, const float* y, float step, std::vector<Point2>& q);
