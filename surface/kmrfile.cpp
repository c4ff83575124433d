// Readers of the kmr curve and surface text file.
#include "surface/kmrfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "partbase/partbase.h"
#include "platform/recio.h"
#include "services/crashmarker.h"
#include "services/messages.h"
#include "surface/entity_table.h"
#include "surface/evaluation.h"

namespace {

constexpr float kThin22Tolerance = 0.001f;     // 3D polyline thinning
constexpr float kThin2Factor = 0.00001f;       // 2D: this times the smaller extent ...
constexpr float kThin2Max = 0.0001f;           // ... at most this
constexpr int kThinRunMax = 20;                // a run ends this many points after its anchor
constexpr float kKnotUnit = 1.0f;              // unit factor of the knots
constexpr int kLineShown = 80;                 // characters of an offending line shown

// Nonzero makes read_spline keep the end knots as they were read or generated instead of clamping
// them. It is read at the end of each spline, so set_nurbs_unclamped must be called before the
// read it should affect.
int g_nurbs_unclamped = 0;
// A value of zero or less makes read_polyline2 derive the tolerance from the extents of each
// polyline.
float g_polyline2_tolerance = 0.0f;
// Range of the last arc read by liarc, whether it stood alone or inside a surface or composite;
// both are zero until then.
float g_arc_t0 = 0.0f, g_arc_t1 = 0.0f;
// Start of the range of the arc last read as the curve of a surface of revolution. lirev leaves
// the old value in place when its curve is of another type.
float g_arc_offset = 0.0f;

// A body read that reaches the end of the file ends the program as the
// runtime ends it on a malformed number.
[[noreturn]] void body_end_of_file(int unit) {
    std::string name = rt::unit_name(unit);
    std::string line = "Run-time error " + std::to_string(rt::kEnd) + ": read on unit " + std::to_string(unit);
    if (!name.empty()) line += " (file \"" + name + "\")";
    line += ": end of file";
    rt::fatal(line);
}

// Reads one list of items of a body. The unit is passed without rt::checked, unlike in litete,
// liints and lirels, and end of file is the one status handled here.
template <class... Ts>
void read_body(int unit, Ts&&... items) {
    if (rt::read_list(unit, std::forward<Ts>(items)...) == rt::kEnd) body_end_of_file(unit);
}

void skip_body_record(int unit) {
    std::string line;
    if (rt::read_line(unit, line) == rt::kEnd) body_end_of_file(unit);
}

// Steps back one record and prints it as " line=[...]" (nothing when that
// read fails).
void show_last_line(int unit) {
    (void)rt::backspace(unit);
    char text[kLineShown];
    if (rt::read_fmt(rt::checked(unit), "(a)", rt::Text{text, sizeof text}) != rt::kOk) return;
    // The text has no terminator, so the length comes from dropping trailing blanks; a blank
    // record prints as empty brackets.
    int n = kLineShown;
    while (n > 0 && text[n - 1] == ' ') --n;
    (void)rt::write_fmt(rt::kStar, "(' line=[',A,']')", std::string(text, static_cast<std::size_t>(n)));
}

// Must run before the points are read, since the count from the file indexes the fixed arrays of
// the store. The message goes to both the listing and stderr, and the files are closed before the
// stop.
void check_polyline_count(int n) {
    if (n <= kPolylineStore) return;
    (void)rt::write_fmt(rt::kStar, "(a)", "Software error in subroutine litype2 ");
    (void)rt::write_list(rt::kStar, n, " : >", kPolylineStore);
    std::fprintf(stderr, "Software error in subroutine litype2 \n %12d : >%12d\n", n, kPolylineStore);
    std::fflush(stderr);
    bscloseall();
    rt::stop();
}

// Guards the fixed array of a CurveNet. read_net calls it before reading; licorb calls it again
// after thinning a polyline, before the copy into the net.
void check_net_count(const char* routine, int n) {
    if (n > kNetPoints)
        fatal_error(routine, "Curve of % control points: at most %", {n, kNetPoints});
}

// On return n is the count after thinning, not the count in the file; entries of the store past n
// are stale.
void read_polyline3(int unit, PolylineStore& s, int& n) {
    check_polyline_count(n);
    for (int i = 0; i < n; ++i) read_body(unit, s.x[i], s.y[i], s.z[i]);
    if (n > 0) n = thin_polyline(s.x, s.y, s.z, n, kThin22Tolerance);
}

// As read_polyline3, but with two coordinates per record and z set to 0, because the thinning
// measures its distances in 3D.
void read_polyline2(int unit, PolylineStore& s, int& n) {
    check_polyline_count(n);
    for (int i = 0; i < n; ++i) {
        read_body(unit, s.x[i], s.y[i]);
        s.z[i] = 0.0f;
    }
    if (n <= 0) return;
    float tol = g_polyline2_tolerance;
    // Extents of 50 by 3 give 0.00001 * 3 = 0.00003; 50 by 20 would give 0.0002 and is held to
    // 0.0001. A line parallel to an axis has a zero extent, hence tolerance 0: a run then grows
    // just while its inner points measure exactly 0 from the chord.
    if (tol <= 0.0f) {
        auto [xlo, xhi] = std::minmax_element(s.x, s.x + n);
        auto [ylo, yhi] = std::minmax_element(s.y, s.y + n);
        tol = std::min(kThin2Max, kThin2Factor * std::min(*xhi - *xlo, *yhi - *ylo));
    }
    n = thin_polyline(s.x, s.y, s.z, n, tol);
}

void read_net(int unit, CurveNet& net, int n, const char* routine) {
    check_net_count(routine, n);
    // A negative count passes the check above and leaves an empty net.
    net.n = std::max(n, 0);
    for (int i = 0; i < n; ++i) read_body(unit, net.p[i][0], net.p[i][1], net.p[i][2]);
}

// Reads a spline body in file order: the control points with their weights, the degree, the
// rational flag, the parameter range, one skipped record, the knot count, the knots and another
// skipped record. Each count is checked before it is used as an index. With swap = 1, x and y
// change places in each control point.
void read_spline(int unit, int swap, int n, SplineStore& s) {
    s.reserve_capacity();
    if (n > s.capacity)
        fatal_error("litype9", "NURBS curve of % control points: at most %", {n, s.capacity});
    if (n < 1) fatal_error("litype9", "NURBS curve of % control points", {n});
    s.n = n;
    for (int i = 0; i < n; ++i) {
        auto k = static_cast<std::size_t>(i);
        read_body(unit, s.x[k], s.y[k], s.z[k], s.w[k]);
        if (swap == 1) std::swap(s.x[k], s.y[k]);
    }
    read_body(unit, s.d);
    read_body(unit, s.rational);
    if (s.d < 0 || s.d > kMaxSplineDegree)
        fatal_error("litype9", "NURBS curve of degree %: at most %", {s.d, kMaxSplineDegree});
    // The weights are in the file even for a curve that is not rational, so they are read and then
    // replaced by 1.
    if (s.rational != 1)
        for (int i = 0; i < n; ++i) s.w[static_cast<std::size_t>(i)] = 1.0f;
    read_body(unit, s.tmin, s.tmax);
    skip_body_record(unit);
    read_body(unit, s.nk);
    int d = s.d;
    // A spline of degree d over n control points needs n + d + 1 knots. A count of 0 in the file
    // asks for a generated vector; any other count below this, negative ones included, stops the
    // program.
    int needed = n + d + 1;
    if (s.nk > s.capacity || needed > s.capacity)
        fatal_error("litype9", "NURBS curve of % knots: at most %", {std::max(s.nk, needed), s.capacity});
    if (s.nk != 0 && s.nk < needed)
        fatal_error("litype9", "NURBS curve of degree % with % control points has % knots, needs %",
                    {d, n, s.nk, needed});
    float* k = s.knots.data();
    for (int i = 0; i < s.nk; ++i) {
        read_body(unit, k[i]);
        k[i] *= kKnotUnit;
        if (i > 0 && k[i] < k[i - 1]) k[i] = k[i - 1];   // never decreasing
    }
    // Keeps the end of the range inside the knots read. With no knots in the file, tmax stays as
    // read, since the generated vector is built from it.
    if (s.nk > 0 && s.tmax > k[s.nk - 1]) s.tmax = k[s.nk - 1];
    skip_body_record(unit);
    // With n = 5, d = 3 and a range of 0 to 1, needed is 9 and step is 1 / (5 - 3) = 0.5, which
    // gives 0 0 0 0 0.5 1 1 1 1.
    if (s.nk == 0) {
        // A generated vector: d + 1 knots at tmin, d + 1 at tmax, the inner
        // ones evenly between.
        s.nk = needed;
        for (int i = 1; i <= d + 1; ++i) k[i - 1] = s.tmin;
        float step = n > d ? (s.tmax - s.tmin) / static_cast<float>(n - d) : 0.0f;
        for (int i = d + 2; i <= n; ++i) k[i - 1] = s.tmin + static_cast<float>(i - d - 1) * step;
        for (int i = n + 1; i <= n + d + 1; ++i) k[i - 1] = s.tmax;
    }
    // A vector that opens with -3 -2 -1 0 is kept as it is. Any other is clamped unless the flag
    // is set: the first d + 1 knots take the value of knot d + 1 and the last d + 1 that of knot
    // nk - d, so the curve starts and ends on its end control points. With d = 2, the knots 0 1 2
    // 3 4 5 6 7 become 2 2 2 3 4 5 5 5.
    bool special = s.nk >= 4 && k[0] == -3.0f && k[1] == -2.0f && k[2] == -1.0f && k[3] == 0.0f;
    if (!special && !g_nurbs_unclamped) {
        int nk = s.nk;
        for (int i = 1; i <= d + 1; ++i) k[i - 1] = k[d];
        for (int i = nk - d; i <= nk; ++i) k[i - 1] = k[nk - d - 1];
    }
}

// Reads an entity's header and body on `unit`; ref as licrba gives it, type
// the entity's type (1 for a polyline), range the curve's own range.
int read_entity(int unit, int& type, float& t0, float& t1) {
    int c1 = 0, c2 = 0, eof = 0;
    float value = 0.0f;
    litete(unit, c1, c2, type, value, eof);
    if (eof) {
        show_last_line(unit);
        fatal_error("licrba", "Unexpected EOF unit %", {unit});
    }
    int ref = 0;
    // Composites are handled here and not in licorb, which liccmp calls for its members; a
    // composite inside a composite therefore stops as an unknown type.
    if (type == kBlocComposite) ref = liccmp(unit, c1);
    else ref = licorb(unit, c1, c2, type, value);
    // A positive ref is a bloc address and the bloc holds its range. Otherwise the curve lies in
    // the current curve or the spline store, and type 5 is the one whose range is taken from
    // there.
    if (ref > 0) {
        crbpar(ref, t0, t1);
    } else if (type == 5) {
        t0 = srfcourb().t0;
        t1 = srfcourb().t1;
    } else {
        t0 = 0.0f;
        t1 = 1.0f;
    }
    return ref;
}

// A reference of a curve read after the bloc at `base`: an offset from it,
// or the negated type of a curve held by value. An offset that is not
// positive would read as a curve held by value: a curve bloc placed before
// the bloc that refers to it cannot be kept.
float relative_ref(int base, int ref) {
    if (ref > 0 && ref <= base)
        fatal_error("srflire", "Curve bloc @% lies before the bloc @% that refers to it", {ref, base});
    return static_cast<float>(ref > 0 ? ref - base : ref);
}

} // namespace

void set_nurbs_unclamped(int flag) { g_nurbs_unclamped = flag; }
void set_polyline2_tolerance(float tolerance) { g_polyline2_tolerance = tolerance; }
void current_arc_range(float& t0, float& t1) {
    t0 = g_arc_t0;
    t1 = g_arc_t1;
}
float current_arc_offset() { return g_arc_offset; }

// Thins in place with point numbers from 1. From the anchor, the chord to point j is lengthened
// while the points between stay within the tolerance; when one does not, j - 1, the last end that
// passed, is kept and becomes the anchor. segment_distance gives 1000 when the foot falls off the
// chord, so a line that doubles back is cut there.
int thin_polyline(float* x, float* y, float* z, int n, float tolerance) {
    if (n <= 1) return n;
    auto at = [&](int i, float p[3]) { p[0] = x[i - 1]; p[1] = y[i - 1]; p[2] = z[i - 1]; };
    std::vector<int> kept{1};
    int anchor = 1;
    // Neighbouring points have nothing between them to test, so the first chord tried skips one
    // point.
    int j = anchor + 2;
    while (j <= n) {
        // On a straight line of 50 points this cuts at j = 22 and j = 42, so points 1, 21, 41 and
        // 50 are kept.
        bool cut = j - anchor > kThinRunMax;
        if (!cut) {
            float a[3], b[3], m[3];
            at(anchor, a);
            at(j, b);
            for (int i = anchor + 1; i < j; ++i) {
                at(i, m);
                if (segment_distance(m, a, b) > tolerance) { cut = true; break; }
            }
        }
        if (cut) {
            kept.push_back(j - 1);
            anchor = j - 1;
            j = anchor + 2;
        } else {
            ++j;
        }
    }
    // Inside the loop j - 1 is at most n - 1, so the last point is not entered twice.
    kept.push_back(n);
    int out = 0;
    // The kept numbers increase, so each write lands at or before the point being read and
    // overwrites none still to come.
    for (int i : kept) {
        x[out] = x[i - 1];
        y[out] = y[i - 1];
        z[out] = z[i - 1];
        ++out;
    }
    return out;
}

// Reads an entity header from the curve unit and normalises it, which litete does not do. End of
// file is reported through eof; any other failure ends the program.
void li15(int& count1, int& count2, int& type, float& value, int& eof) {
    eof = 0;
    int st = rt::read_list(rt::checked(kCurveUnit), count1, count2, type, value);
    if (st == rt::kEnd) {
        eof = 1;
        return;
    }
    if (st != rt::kOk) {
        bscloseall();
        (void)rt::write_fmt(rt::kStar, "(a)", "   Software error in subroutine li15 ");
        (void)rt::write_fmt(rt::kStar, "(a)", "  whilst reading surface.dat or kmr file  ");
        error_note(" Software error in subroutine li15 ");
        error_exit(0, " ");
    }
    // The defaults come before the type test: a header with count2 = 0 and type 1 keeps type 1,
    // while count2 = 3 turns it into type 2.
    if (count1 == 0) count1 = 1;
    if (count2 == 0) count2 = 1;
    if (type == 1 && count2 != 1) type = 2;
}

// End of file is left to the caller, which must test eof before using the other values; any other
// failure shows the record and stops.
void litete(int unit, int& count1, int& count2, int& type, float& value, int& eof) {
    eof = 0;
    int st = rt::read_list(rt::checked(unit), count1, count2, type, value);
    if (st == rt::kEnd) {
        eof = 1;
        return;
    }
    if (st != rt::kOk) {
        show_last_line(unit);
        fatal_error("litete", "Erreur de lecture", {});
    }
}

// End of file is an error here, as in lirels, because these values belong to an entity whose
// header has already been read.
void liints(int unit, int* values, int n) {
    if (rt::read_list(rt::checked(unit), rt::array(values, static_cast<std::size_t>(n))) != rt::kOk) {
        show_last_line(unit);
        fatal_error("liints", "erreur de lecture de % entiers", {n});
    }
}

void lirels(int unit, float* values, int n) {
    if (rt::read_list(rt::checked(unit), rt::array(values, static_cast<std::size_t>(n))) != rt::kOk) {
        show_last_line(unit);
        fatal_error("lirels", "erreur de lecture de % reels", {n});
    }
}

void liints(int unit, int& a) { liints(unit, &a, 1); }
void liints(int unit, int& a, int& b) {
    // The array starts from the caller's values, so an item the read leaves untouched comes back
    // unchanged.
    int v[2] = {a, b};
    liints(unit, v, 2);
    a = v[0];
    b = v[1];
}
void lirels(int unit, float& a) { lirels(unit, &a, 1); }
void lirels(int unit, float& a, float& b) {
    float v[2] = {a, b};
    lirels(unit, v, 2);
    a = v[0];
    b = v[1];
}
void lirels(int unit, float& a, float& b, float& c) {
    float v[3] = {a, b, c};
    lirels(unit, v, 3);
    a = v[0];
    b = v[1];
    c = v[2];
}

void litype22(PolylineStore& xyz, int& n) { read_polyline3(kCurveUnit, xyz, n); }
void litype2(PolylineStore& xy, int& n) { read_polyline2(kCurveUnit, xy, n); }
void litype6(CurveNet& points, int n) { read_net(kCurveUnit, points, n, "litype6"); }
// The range comes on its own ahead of the points, in the same order as in licorb.
void litype5(CurveNet& points, int n, float& t0, float& t1) {
    read_body(kCurveUnit, t0, t1);
    read_net(kCurveUnit, points, n, "litype5");
}
void litype9(int swap, int n, SplineStore& spline) { read_spline(kCurveUnit, swap, n, spline); }

// Reads an arc and stores it as two blocs, the arc and its frame, tied by an offset in word 8 of
// the arc. The blocs are allocated after the whole body has been read. Returns the address of the
// arc bloc.
int liarc(int unit) {
    float t0 = 0, t1 = 0, r = 0, c[3] = {0, 0, 0}, m[3][3] = {}, o[3] = {0, 0, 0};
    lirels(unit, t0, t1);
    lirels(unit, r);
    lirels(unit, c, 3);
    for (auto& row : m) lirels(unit, row, 3);
    lirels(unit, o, 3);
    int arc = 0, frame = 0;
    alltyp(kBlocArc, arc);
    alltyp(kBlocFrame, frame);
    set_bloc_word(arc, 2, t0);
    set_bloc_word(arc, 3, t1);
    set_bloc_word(arc, 4, r);
    for (int k = 0; k < 3; ++k) set_bloc_word(arc, 5 + k, c[k]);
    set_bloc_word(arc, 8, static_cast<float>(frame - arc));
    // The file gives the matrix by rows, the bloc keeps it by columns.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) set_bloc_word(frame, 1 + i + 3 * (j - 1), m[i - 1][j - 1]);
    for (int k = 0; k < 3; ++k) set_bloc_word(frame, 11 + k, o[k]);
    g_arc_t0 = t0;
    g_arc_t1 = t1;
    return arc;
}

// Words 2 and 3 take the range, 4 to 6 the first point and 7 to 9 the second.
int liseg(int unit) {
    float t0 = 0, t1 = 0, p0[3] = {0, 0, 0}, p1[3] = {0, 0, 0};
    lirels(unit, t0, t1);
    lirels(unit, p0, 3);
    lirels(unit, p1, 3);
    int seg = 0;
    alltyp(kBlocSegment, seg);
    set_bloc_word(seg, 2, t0);
    set_bloc_word(seg, 3, t1);
    for (int k = 0; k < 3; ++k) {
        set_bloc_word(seg, 4 + k, p0[k]);
        set_bloc_word(seg, 7 + k, p1[k]);
    }
    return seg;
}

// The surface bloc is allocated before its curves are read, because relative_ref stops on a curve
// bloc that does not lie after its owner.
int lirgl(int unit) {
    int surface = 0;
    alltyp(kBlocRuled, surface);
    int i1 = 0, i2 = 0;
    liints(unit, i1);
    liints(unit, i2);
    set_bloc_word(surface, 9, static_cast<float>(i1));
    set_bloc_word(surface, 10, static_cast<float>(i2));
    // The first curve fills words 3, 4 and 7, the second 5, 6 and 8. The range stored is the one
    // the surface gives ahead of each curve; the curve's own range from read_entity is not kept.
    for (int c = 0; c < 2; ++c) {
        float u0 = 0, u1 = 0, t0 = 0, t1 = 0;
        int type = 0;
        lirels(unit, u0, u1);
        int ref = read_entity(unit, type, t0, t1);
        set_bloc_word(surface, 3 + 2 * c, u0);
        set_bloc_word(surface, 4 + 2 * c, u1);
        set_bloc_word(surface, 7 + c, relative_ref(surface, ref));
    }
    return surface;
}

// Stores the three vectors in words 7 to 15 and the two frames derived from them in 16 to 27 and
// 28 to 39. The frames are computed once here, so changing a vector in the bloc later means
// recomputing them.
int lirev(int unit) {
    int surface = 0;
    alltyp(kBlocRevolution, surface);
    float a = 0, b = 0, vo[3], va[3], vb[3];
    lirels(unit, a, b);
    lirels(unit, vo, 3);
    lirels(unit, va, 3);
    lirels(unit, vb, 3);
    set_bloc_word(surface, 5, a);
    set_bloc_word(surface, 6, b);
    for (int k = 0; k < 3; ++k) {
        set_bloc_word(surface, 7 + k, vo[k]);
        set_bloc_word(surface, 10 + k, va[k]);
        set_bloc_word(surface, 13 + k, vb[k]);
    }
    float into[12], back[12];
    revolution_frames(vo, va, vb, into, back);
    for (int k = 0; k < 12; ++k) {
        set_bloc_word(surface, 16 + k, into[k]);
        set_bloc_word(surface, 28 + k, back[k]);
    }
    int type = 0;
    float t0 = 0, t1 = 1;
    int ref = read_entity(unit, type, t0, t1);
    // Unlike in a ruled surface, the range here is the curve's own, as read_entity returns it.
    set_bloc_word(surface, 3, t0);
    set_bloc_word(surface, 4, t1);
    // The type is negated for a curve held by value. It is the type after reading, so a 3D
    // polyline, 22 in the file, is stored as -1.
    set_bloc_word(surface, 40, static_cast<float>(ref > 0 ? type : -type));
    set_bloc_word(surface, 41, relative_ref(surface, ref));
    if (ref > 0 && type == kBlocArc) g_arc_offset = t0;
    return surface;
}

// Reads the body of a single curve once its header is known. Arcs and segments return a positive
// bloc address; the other types fill shared stores and return the negated type. type is changed
// for the caller when a polyline of type 22 becomes 1.
int licorb(int unit, int count1, int /*count2*/, int& type, float /*value*/) {
    CurrentCurve& cur = srfcourb();
    switch (type) {
    case 2:
    case 22: {
        PolylineStore& s = polyline_store();
        int n = count1;
        if (type == 2) read_polyline2(unit, s, n);
        else read_polyline3(unit, s, n);
        // The net limit applies to the thinned count, so a polyline with more points in the file
        // than the net can hold is accepted if enough of them drop out.
        check_net_count("licorb", n);
        cur.net.n = n;
        for (int i = 0; i < n; ++i) {
            cur.net.p[i][0] = s.x[i];
            cur.net.p[i][1] = s.y[i];
            cur.net.p[i][2] = s.z[i];
        }
        if (type == 22) type = 1;
        return -type;
    }
    case 1:
    case 4:
    case 6:
        read_net(unit, cur.net, count1, "licorb");
        return -type;
    case 5:
        read_body(unit, cur.t0, cur.t1);
        read_net(unit, cur.net, count1, "licorb");
        return -type;
    case 9:
        read_spline(unit, 0, count1, spline_store());
        return -type;
    case kBlocArc: return liarc(unit);
    case kBlocSegment: return liseg(unit);
    default: fatal_error("licorb", "Type de courbe % inconnu", {type});
    }
}

int licrba(int unit) {
    int type = 0;
    float t0 = 0, t1 = 0;
    return read_entity(unit, type, t0, t1);
}

// Builds a composite of n curves: the total length in word 3, the count in word 4, then three
// words per curve from word 5 on, namely reference, type and running total.
int liccmp(int unit, int n) {
    int comp = 0;
    int size = bloc_size(kBlocComposite, n);
    // comp stays 0 when the count is out of range, so a bad count and a failed allocation end in
    // the same message.
    if (n >= 0 && n < kEntityWords) allblc(size, comp);
    if (comp == 0) fatal_error("liccmp", "Not enough memory (% needed) for % curves", {size, n});
    // allblc is given a size and no type, so the type word is written here; the readers that use
    // alltyp do not write it.
    set_bloc_word(comp, 1, static_cast<float>(kBlocComposite));
    set_bloc_word(comp, 2, 0.0f);
    set_bloc_word(comp, 4, static_cast<float>(n));
    float total = 0.0f;
    for (int j = 1; j <= n; ++j) {
        int type = 0;
        float t0 = 0, t1 = 1;
        int c1 = 0, c2 = 0, eof = 0;
        float value = 0;
        litete(unit, c1, c2, type, value, eof);
        if (eof) {
            show_last_line(unit);
            fatal_error("licrba", "Unexpected EOF unit %", {unit});
        }
        int ref = licorb(unit, c1, c2, type, value);
        // In parameter terms a curve held by value counts as 1 and a bloc as the width of its
        // range. An arc over 0 to 2, a curve by value and a segment over 1 to 4 give running
        // totals of 2, 3 and 6.
        float length = 1.0f;
        if (ref > 0) {
            crbpar(ref, t0, t1);
            length = t1 - t0;
        }
        total += length;
        set_bloc_word(comp, 3 * j + 2, relative_ref(comp, ref));
        set_bloc_word(comp, 3 * j + 3, static_cast<float>(type));
        set_bloc_word(comp, 3 * j + 4, total);
    }
    set_bloc_word(comp, 3, total);
    return comp;
}

// Dispatches on a header the caller has already read. The header's value goes into word 2, which
// lirev and lirgl leave unset, so they should be reached through here.
void lisrfa(int unit, int type, float value, int& address) {
    if (type == kBlocRevolution) address = lirev(unit);
    else if (type == kBlocRuled) address = lirgl(unit);
    else fatal_error("lisrfa", "Surface type % unknown", {type});
    set_bloc_word(address, 2, value);
}
