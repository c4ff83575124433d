// Small geometric helpers of the curve and surface library: distances to a
// line, plane normals, circle radii, directions and planes of two points, a
// segment cut at a coordinate, rotation frames about an axis, a frame
// printer, the simplification and chaining of polylines, and the knot span
// search of the rational B-splines.
//
// Points are three 32-bit reals; a frame is 12 reals, a 3x3 matrix by
// columns followed by a translation (applied to p it gives M p + o).
// A point list is xyz triplets in which a point whose z is above 90000
// separates pieces.
#pragma once

#include <string_view>

// Returned by circle_radius when the circle cannot be formed.
constexpr float kRadiusCoincident = 9999900.0f; // two of the points coincide
constexpr float kRadiusCollinear = 9999999.0f;  // the three points lie on a line

// Distance of p to the line through a and b (to a when a and b coincide).
[[nodiscard]] float line_distance(const float p[3], const float a[3], const float b[3]);

// Unit normal of the plane through three points, turned so that its z is
// not negative; ok = 0 (normal left zero) when an edge of the triangle is
// shorter than 0.02 or the points lie on a line.
void plane_normal(const float p1[3], const float p2[3], const float p3[3], float normal[3], int& ok);
// The same, and ok = 0 too for a near-vertical plane (normal z below 0.0001).
void plane_normal_facing_up(const float p1[3], const float p2[3], const float p3[3], float normal[3],
                            int& ok);

// Radius of the circle through three points of the xy plane (z ignored).
[[nodiscard]] float circle_radius(const float p1[3], const float p2[3], const float p3[3]);

// Unit direction from a to b and the plane through a across it:
// plane[0..2] = direction, plane[3] = -(direction . a), so that the plane
// holds the points p with direction . p + plane[3] = 0. ok = 0 when a and b
// coincide.
void direction_and_plane(const float a[3], const float b[3], float direction[3], float plane[4],
                         int& ok);

// The point of the segment a b whose coordinate `axis` (0, 1, 2) equals
// value; ok = 0 when the segment does not reach that value or lies across
// the axis (both ends at the same coordinate).
void segment_at_coordinate(const float a[3], const float b[3], int axis, float value, float point[3],
                           int& ok);

// The frame that rotates by `angle` (radians) about the unit axis n through
// the point c. Stops with "vector non-unitaire" when n is not unit within
// 0.00000001; an angle of 0 prints "CRTMAX - n=" with the axis' length and
// gives the identity.
void crtmax(const float n[3], const float c[3], float angle, float frame[12]);

// Prints the label and ":" on one line, then the frame's four groups of
// three (the matrix' columns, then the translation) with "(3f10.6)".
void print_frame(std::string_view label, const float frame[12]);

// Simplifies a point list in place: a point is kept where the direction
// turns by more than the angle whose cosine is 0.9, next to a separator, or
// when 20 points have passed since the last one kept; the first and last
// points and the separators are kept. Returns the number kept.
[[nodiscard]] int simplify_polyline(float* xyz, int n);

// Orders the pieces of a point list by nearest ends: starting with the
// first piece, the next piece is the one with an end nearest to the last
// point so far, reversed when its last point is the nearer end. Separators
// stay between the pieces; n points are still n points.
void chain_polyline_pieces(float* xyz, int n);

// The span of t in the knots k(1)..k(nk) (knots[0..nk-1]): the first i with
// k(i) <= t < k(i + 1); 0 when there is none.
[[nodiscard]] int knot_span(const float* knots, int nk, float t);
