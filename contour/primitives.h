// Contour lists and the 2D primitives of the contour kernel.
//
// Contour list
// - A count n and two parallel arrays of 32-bit reals x[] and y[]. The kernel
//   documentation numbers positions from 1; in C++ position i is x[i - 1].
// - Several contours share one list, each followed by the separator point
//   (99999, 99999). Writers put 99999 in both coordinates; readers look at x
//   only. Which x counts as a separator (x > 90000, x >= 90000, x >= 99990)
//   is part of each operation's contract; any x >= 99990 is one for all.
// - A closed contour repeats its first point as its last point. In a region
//   the first contour is the outer boundary, the following ones its islands.
// - Orientation +1: counter-clockwise with the y axis up (inside to the
//   left); -1 clockwise.
//
// Calling conventions of the kernel
// - Points are passed as Point2 values, lists as (n, x, y) with raw pointers
//   so that callers can hand over part of a larger list.
// - Results go to output arguments in the order the routines define; output
//   lists are std::vector<float> pairs, resized to the output count. An
//   output list may be the same storage as the input list: every routine
//   reads its whole input before it writes its outputs.
// - Nothing is kept from one call to the next.
#pragma once

#include <cstdint>
#include <vector>

struct Point2 {
    float x;
    float y;
};

// The separator point's coordinate written after every contour.
constexpr float kSeparator = 99999.0f;

// Coordinates (mm) the kernel can compute with lie strictly within
// +-kMaxCoordinate: below 2^14 the spacing of 32-bit reals is at most
// 2^-10 mm, within the 0.001 mm by which the kernel tells points apart and
// closes contours. A coordinate that is not finite is never within it.
constexpr float kMaxCoordinate = 16384.0f;
inline bool ch_within_range(float v) { return v > -kMaxCoordinate && v < kMaxCoordinate; }

// trunc(v) limited to lo .. hi, NaN giving lo: a count or an index computed
// from reals that may be huge or not finite becomes an integer safely.
inline int ch_trunc_within(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    return int(v);
}

// Distance |P2 - P1|.
void ch_dist2d(Point2 p1, Point2 p2, float& d);

// (P2 - P1) x (P3 - P1), computed in double: positive when P3 lies to the
// left of the directed line P1 -> P2.
void ch_cross2d(Point2 p1, Point2 p2, Point2 p3, float& c);

// Turn of P1 to P2 about C: +1 counter-clockwise, -1 clockwise or straight,
// 0 when |(P1 - C) x (P2 - C)| < 1e-5.
void ch_turn_sign(Point2 p1, Point2 p2, Point2 c, int& s);

// Distance of P to the infinite line through A and B; 99999 when
// |B - A| <= 1e-5.
void ch_line_dist(Point2 p, Point2 a, Point2 b, float& d);

// Chord of a circle of radius R whose sagitta is h: 2 R sqrt(1 - (1 - h/R)^2);
// 0 when h > R (and for a radius that is not positive).
void ch_chord_width(float r, float h, float& w);

// (w P2 + P1) / (w + 1): with w = s / (L - s), L = |P2 - P1|, the point at
// distance s from P1 towards P2.
void ch_weighted_point(Point2 p1, Point2 p2, float w, Point2& q);

// Projection of P onto the segment A -> B (in double). flag = 1 and F the
// foot only when |B - A|^2 > 1e-5 and 1e-5 < t < 1; otherwise flag = 0 and
// F = A.
void ch_project_segment(Point2 p, Point2 a, Point2 b, int& flag, Point2& f);

// The segment P1 -> P2 moved by |d| along its unit normal: to its left for
// side = +1, to its right for side = -1. A segment shorter than 1e-5 gives
// all four output coordinates 99999.
void ch_offset_segment(int side, Point2 p1, Point2 p2, float d, Point2& e1, Point2& e2);

// Angle of P - C in (0, 2 pi]; the direction +x gives 2 pi, a vector shorter
// than 1e-5 gives 0.
void ch_vector_angle(Point2 p, Point2 c, float& a);

// Angle in [0, pi/2] between the lines P1 -> P2 and P3 -> P4 (a reversal
// gives 0); 99 when |P2 - P1| |P4 - P3| < 1e-5.
void ch_angle_between(Point2 p1, Point2 p2, Point2 p3, Point2 p4, float& a);

// Monotone pseudo-angle of P1 - P2 in [0, 8), two units per quarter turn,
// counter-clockwise from +x; 9999 when both components are within 1e-5.
void ch_pseudo_angle(Point2 p1, Point2 p2, float& a);

// Circle through P1, P2, P3: centre (xc, yc) and radius r; r = 99999 (and
// centre 0, 0) when there is none: a point with x above 90000, P1 = P2 or
// P2 = P3 within 0.001, a coordinate step above the limit w, or nearly
// collinear points.
void ch_circle_3pts(Point2 p1, Point2 p2, Point2 p3, float w, float& xc, float& yc, float& r);

// Intersection of the segments A1 -> A2 and B1 -> B2 (in double, eps 1e-5).
// Shared end points first (A1 = B1, A2 = B1, A1 = B2, A2 = B2: flag 1, I the
// end point of A); otherwise flag 1 only for a crossing strictly inside B
// (eps < t < 1), inside A by its larger coordinate and within both x
// ranges. I is written whenever it was computed, flag or not.
void ch_intersect_segments(int& flag, Point2 a1, Point2 a2, Point2 b1, Point2 b2, Point2& i);

// Copy of the positions p, p + r, ... (loop count (q - p + r) / r) of the
// list (n, x, y) into (m, xo, yo); a point within 1e-4 in x and in y of the
// last copied point is dropped. A negative step copies backwards. Positions
// outside 1 .. n and a step of 0 copy nothing.
void list_copy_range(int n, const float* x, const float* y, int p, int q, int r,
                     int& m, std::vector<float>& xo, std::vector<float>& yo);
