// Readers of the kmr curve and surface text file.
//
// The file is a sequence of entities: a header record of four values,
// count1 (integer, the main count n), count2 (integer), type (integer) and
// value (real), then a body whose layout depends on the type:
//   100  scale record: one real, the factor of every following point
//   6    Bézier curve: n records x y z (double), the control points
//        (1 and 2 at top level read the same way)
//   4    power-basis curve on [0, 1]: n records of coefficients of t^0..t^(n-1)
//   5    power-basis curve on its own range: record t0 t1, then as 4
//   9    NURBS: n records x y z w; d; rational; tmin tmax; a skipped record;
//        nk; nk records of one knot; a skipped record
//   14   arc in a frame: t0 t1 (radians); r; cx cy cz; three rows of a 3x3
//        matrix; ox oy oz
//   22   3D polyline: n records x y z (at most 15000), thinned on reading
//   2    2D polyline (inside blocs): n records x y, z = 0, thinned
//   27   segment (inside blocs): t0 t1; x0 y0 z0; x1 y1 z1
//   15   composite (inside blocs): n entities (header and body), not 15
//   13   ruled surface: integer; integer; u0 u1; curve 1; u0 u1; curve 2
//   11   surface of revolution: a b; three vectors; the profile curve
// Every record is read list-directed: values separated by blanks or commas,
// a short record continues on the next lines, extra values are ignored.
//
// The readers of the discretiser's road read unit 15; the bloc readers the
// unit they are given. Bodies of types 22, 2, 4, 5, 6 and 9 are read
// without error handling of their own: a malformed number or a missing
// record ends the program through the record runtime's error report.
#pragma once

#include "surface/curve_stores.h"

constexpr int kCurveUnit = 15;

// Reads one header from unit 15 and normalises it: count1 = 0 becomes 1,
// count2 = 0 becomes 1, type 1 with count2 not 1 becomes type 2. eof = 1 at
// the end of the file. A read error stops the program through error_exit.
void li15(int& count1, int& count2, int& type, float& value, int& eof);
// The same read on any unit, without the normalisation; a read error shows
// the line and stops ("Erreur de lecture").
void litete(int unit, int& count1, int& count2, int& type, float& value, int& eof);
// n integers / reals from one record; a failure shows the line and stops.
void liints(int unit, int* values, int n);
void lirels(int unit, float* values, int n);
void liints(int unit, int& a);
void liints(int unit, int& a, int& b);
void lirels(int unit, float& a);
void lirels(int unit, float& a, float& b);
void lirels(int unit, float& a, float& b, float& c);

// Polyline bodies into the polyline store, thinned; n becomes the number of
// points kept. More than 15000 points stops the program.
void litype22(PolylineStore& xyz, int& n);
void litype2(PolylineStore& xy, int& n);
// n records of three double-precision values (types 1, 4, 6); litype5 reads
// the range record first. More than 21 stops the program.
void litype6(CurveNet& points, int n);
void litype5(CurveNet& points, int n, float& t0, float& t1);
// A NURBS body into the spline store; with swap = 1 the first two columns of
// each control point are exchanged.
void litype9(int swap, int n, SplineStore& spline);

// Bloc readers: the body of a 14, 27, 13 or 11 entity into a new bloc.
[[nodiscard]] int liarc(int unit);
[[nodiscard]] int liseg(int unit);
[[nodiscard]] int lirgl(int unit);
[[nodiscard]] int lirev(int unit);
// The body of a curve of a type allowed inside blocs: 2, 22, 4, 5, 1, 6 and
// 9 by value (22 reports itself as 1 through type), 14 and 27 as blocs.
// Returns the bloc's address or the negated type.
[[nodiscard]] int licorb(int unit, int count1, int count2, int& type, float value);
// A whole entity (header and body; 15 through liccmp); returns its reference.
[[nodiscard]] int licrba(int unit);
// A composite of n components into a new bloc; returns its address.
[[nodiscard]] int liccmp(int unit, int n);
// The body of a surface (11 or 13) whose header the caller has read.
void lisrfa(int unit, int type, float value, int& address);

// Thinning of n polyline points in place (the first n entries of the three
// columns); returns the number kept.
[[nodiscard]] int thin_polyline(float* x, float* y, float* z, int n, float tolerance);

// Module settings and state.
// Option flag: 1 leaves NURBS knot vectors unclamped.
void set_nurbs_unclamped(int flag);
// A fixed thinning tolerance of the 2D polyline reader (0: the library's
// rule, 0.00001 times the smaller extent, at most 0.0001).
void set_polyline2_tolerance(float tolerance);
// The angle range of the last arc read.
void current_arc_range(float& t0, float& t1);
// The start angle of the last arc profile of a surface of revolution.
[[nodiscard]] float current_arc_offset();
