// Arc recognition and simplification of point lists.
//
// Arc record list: parallel x[], y[], r[] of 32-bit reals. A plain point is
// (x, y, 0). An arc is three consecutive records: its circle (xc, yc, R) with
// 0 < R < 90000, its start point (xs, ys, 99999) and its end point
// (xe, ye, 99999).
//
// Separators: ch_thin_angles and ch_simplify treat a point with x >= 99990 as
// a separator and never drop or merge it.
#pragma once

#include "contour/primitives.h"

#include <vector>

// Status 1 of ch_find_arcs: more records than this written before a point.
constexpr int kMaxArcRecords = 19990;

// The points of the arc from S to E about C (radius R), turning the way S
// turns to E about C, spaced so that the chord's sagitta stays within tol;
// the first point is S recomputed from its angle, the last is E itself. No
// points for R < 0.2 or R < tol, collinear S, E and C, and arcs of almost 0
// or almost pi.
void ch_arc_points(float tol, Point2 c, float r, Point2 s, Point2 e,
                   int& np, std::vector<float>& x, std::vector<float>& y);

// The list without its nearly straight points (turn below thr, reversals
// included), at most 9998 points: the pass restarts with a doubled threshold
// when 9999 points are kept. A list that cannot be thinned that far (once
// every point already counts as straight) is returned longer.
void ch_thin_angles(float thr, int n, const float* x, const float* y,
                    int& m, std::vector<float>& xo, std::vector<float>& yo);

// Thinning to fewer than 9900 points, then, when tol >= 0.01 and more than 2
// points remain, a greedy chord test at tol.
void ch_simplify(float tol, int n, const float* x, const float* y,
                 int& m, std::vector<float>& xo, std::vector<float>& yo);

// Arc records of the polyline: runs of points within tol of one circle of
// radius at most rmax become arcs of at most about 135 degrees. Status 0, or
// 1 when more than 19990 records were written before a point (the records so
// far stay in the output). Names this module in kmrsccs.
void ch_find_arcs(int n, const float* x, const float* y, float tol, float rmax,
                  int& m, std::vector<float>& xr, std::vector<float>& yr,
                  std::vector<float>& rr, int& status);

// The point list of an arc record list, arcs expanded at tol; points within
// 0.01 of the previous output point (in x and in y) are dropped.
void ch_expand_arcs(int na, const float* xr, const float* yr, const float* rr, float tol,
                    int& m, std::vector<float>& x, std::vector<float>& y);
