// Orientation of a closed contour, the inside test, distances between a
// contour list and a polyline, re-sampling and the contour splice.
//
// Separators: ch_inside skips points with x > 90000; ch_set_distance and
// ch_resample treat x >= 90000 as a separator.
#pragma once

#include "contour/primitives.h"

#include <vector>

// Distance returned when no distance was found.
constexpr float kNoPolylineDistance = 1e7f;

// +1 when the closed contour runs counter-clockwise, -1 clockwise (also when
// no segment could be tested). d is the probe distance: below 0.001 it is set
// to 0.2, in the caller's variable too.
void ch_orientation(int n, const float* x, const float* y, float& d, int& o);

// mode 0: res = 1 when P lies inside the closed contour; any other mode:
// res = 1 when P does not lie inside. res = 0 otherwise.
void ch_inside(int mode, Point2 p, int& res, int n, const float* x, const float* y);

// ch_inside(mode, p[k], res[k], n, x, y) for every point of p, in one pass
// over the contour's edges for all of them: each edge is tried at the points
// whose x it spans, found among the points sorted by x. A point on an edge
// takes the plain test, and so does every point while the scan indexes are
// off (ch_set_scan_index(false)), or when an x of the contour is not a
// number.
void ch_inside_points(int mode, const std::vector<Point2>& p, std::vector<int>& res, int n, const float* x,
                      const float* y);

// +1 when the segment A -> B crosses the vertical line through P above P, -1
// below P, 0 otherwise (also for a vertical segment).
void ch_ray_crossing(Point2 a, Point2 b, Point2 p, int& s);

// Smallest ch_polyline_distance between a contour of the list (x, y) and the
// polyline (px, py); 1e7 when none is found.
void ch_set_distance(int n, const float* x, const float* y, int np, const float* px,
                     const float* py, float& dist);

// Smallest perpendicular distance between the two polylines (point to the
// inside of a segment, both ways); 1e7 when none exists.
void ch_polyline_distance(int n, const float* x, const float* y, int np, const float* px,
                          const float* py, float& dist);

// The polyline with points inserted along each segment at exactly step from
// the previous one; every input point is kept and the input's last entry is
// appended once more. A separator inside the list is copied and the walk
// starts again at the point after it. Where a step is lost in the precision
// of the coordinates (a point placed no nearer to the segment's end), and
// for a step that is not positive, the rest of the segment gets no points,
// so that a segment of length L gets at most 2 L / step of them.
void ch_resample(int n, const float* x, const float* y, float step,
                 int& m, std::vector<float>& xo, std::vector<float>& yo);

// Contour (x, y) re-sampled, with the closed contour (px, py) inserted at
// their closest points (out and back along the same bridge), then thinned.
void ch_splice(int n, const float* x, const float* y, int np, const float* px, const float* py,
               float d, int& m, std::vector<float>& xo, std::vector<float>& yo);
