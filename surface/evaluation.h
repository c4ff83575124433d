// Curve and surface evaluation: curves held by value in three bases
// (Bernstein, power, rational B-spline), the blocs of the Entity table
// (arcs with their frames, segments, composite curves) and the two surfaces
// (ruled, of revolution), with the small geometric helpers of the thinning
// and of the discretiser's measure.
//
// Arithmetic is in 32-bit reals except the control points and the power
// products of the Bernstein and power bases, which are double precision.
// A frame is 12 reals: a 3x3 matrix by columns, then a translation; applied
// to p it gives M p + o.
#pragma once

#include "surface/curve_stores.h"

// ---- bases
// Bernstein basis of degree n - 1 over the n points at t (n = 1: the point).
void bernstein_point(const CurveNet& net, float t, float point[3]);
// Power basis: the sum of C(j) t^(j - 1).
void power_point(const CurveNet& net, float t, float point[3]);
// Rational B-spline of the spline store at t (brought into the knot range).
void nurbs_point(const SplineStore& spline, float t, float point[3]);

// A point of the reader's curve held by value: 4, 5 power basis; 6, 2, 1
// Bernstein; 9 the spline store. Another type stops ("unknown type %").
void crbxyz(int type, float t, float point[3]);
// A point of a curve bloc: 14 arc, 27 segment, 15 composite.
void evcrb(int bloc, float t, float point[3]);
// A point of a surface bloc: 13 ruled, 11 of revolution; unew / vnew say
// whether u / v changed since the previous call.
void evsurf(int bloc, float u, float v, int unew, int vnew, float point[3]);
// The point of an arc bloc at angle t (its frame applied).
void arc_point(int bloc, float t, float point[3]);

// Ranges and values of blocs.
void crbpar(int bloc, float& t0, float& t1);
void srfdom(int bloc, float& u0, float& u1, float& v0, float& v1);
void srfval(int bloc, float& value);

// ---- frames
void frame_apply(const float frame[12], const float p[3], float out[3]);
// Applies the frame bloc (type 40, checked) to p.
void frame_bloc_apply(int bloc, const float p[3], float out[3]);
// out = a after b: out(p) = a(b(p)).
void frame_compose(const float a[12], const float b[12], float out[12]);
// The two frames of a surface of revolution from its three vectors: O a
// point of the axis, A the unit axis direction, B a point off the axis.
void revolution_frames(const float o[3], const float a[3], const float b[3],
                       float into_axis[12], float back[12]);

// ---- distances
[[nodiscard]] float point_distance(const float a[3], const float b[3]);
[[nodiscard]] float point_distance2(const float a[3], const float b[3]);
// Distance of p to the segment a b as the thinning measures it: to the foot
// of the perpendicular when it lies on the segment, 1000 when it falls
// outside, the distance to a when the squared length is at most 0.0001.
[[nodiscard]] float segment_distance(const float p[3], const float a[3], const float b[3]);
// Radius through three successive samples as the discretiser measures it:
// 999999 when half the chord a c is below 0.002 or b lies within 0.0001 of
// the chord; else (s^2 + h^2) / 2s.
[[nodiscard]] float sample_radius(const float a[3], const float b[3], const float c[3]);
