// Surface save and load, and the point file.
#include "converters/surface_save.h"

#include <string>

#include "platform/recio.h"
#include "services/messages.h"
#include "surface/curve_stores.h"
#include "surface/entity_table.h"
#include "surface/evaluation.h"
#include "surface/kmrfile.h"

namespace {

// Address of the bloc loaded by chsurf; 0 means none, and srfcur then refuses to evaluate.
int g_surface = 0;       // the current surface
// Set by oprsdt and used by chrest; the writing routines take their unit as an argument instead.
int g_point_unit = 0;    // the unit of the point file
// Advanced only by ecpts and not reset when a point file is opened, so successive curves take
// consecutive record ranges.
int g_next_record = 1;   // the next free record of the point file

template <class... Ts>
void read_values(int unit, const char* routine, Ts&&... items) {
    if (rt::read_list(rt::checked(unit), std::forward<Ts>(items)...) != rt::kOk)
        fatal_error(routine, "Read error on unit %", {unit});
}

// Writes the count, then one record per point. The two-column form drops the third component,
// which load_net restores as 0, so both sides must be given the same flag.
void save_net(int unit, const CurveNet& net, bool two_columns) {
    (void)rt::write_list(unit, net.n);
    for (int i = 0; i < net.n; ++i) {
        if (two_columns) (void)rt::write_list(unit, net.p[i][0], net.p[i][1]);
        else (void)rt::write_list(unit, net.p[i][0], net.p[i][1], net.p[i][2]);
    }
}

void load_net(int unit, CurveNet& net, bool two_columns) {
    int n = 0;
    read_values(unit, "chcorb", n);
    // Checked before net.n is set, so the loop cannot run past the kNetPoints points of the net.
    if (n < 0 || n > kNetPoints) fatal_error("chcorb", "Curve of % control points: at most %", {n, kNetPoints});
    net.n = n;
    for (int i = 0; i < n; ++i) {
        // Cleared first, so that a two-column curve does not keep the third component of the curve
        // loaded before it.
        net.p[i][2] = 0.0;
        if (two_columns) read_values(unit, "chcorb", net.p[i][0], net.p[i][1]);
        else read_values(unit, "chcorb", net.p[i][0], net.p[i][1], net.p[i][2]);
    }
}

int read_type(int unit) {
    int type = 0;
    read_values(unit, "chcrba", type);
    return type;
}

// A bloc of `type` read after its type record; returns its address.
int load_bloc(int unit, int type) {
    int a = 0;
    // A composite is allocated with a count that lincmp gets from the unit, so that call must come
    // before libloc; the other types need only their type number.
    if (type == kBlocComposite) {
        int n = lincmp(unit);
        alltyp_composite(n, a);
    } else {
        alltyp(type, a);
    }
    libloc(unit, a, type);
    return a;
}

// The offset from the bloc at `base` to a curve bloc loaded after it; a
// curve placed before would read as a curve held by value.
float offset_to(int base, int curve) {
    if (curve <= base)
        fatal_error("srfcharg", "Curve bloc @% lies before the bloc @% that refers to it", {curve, base});
    // Offsets are relative to the referring bloc: a curve at 260 referred to from 100 is stored as
    // 160, and eccrbr adds the base again to find it.
    return static_cast<float>(curve - base);
}

} // namespace

int current_surface() { return g_surface; }
int point_file_next() { return g_next_record; }

// Writes the current curve in the record order that chcorb reads back, so the two must change
// together. The type goes out negated: type 2 gives -2, then the count, then one pair per point.
void eccorb(int unit, int type) {
    CurrentCurve& cur = srfcourb();
    switch (type) {
    case 1:
    case 4:
    case 6:
        (void)rt::write_list(unit, -type);
        save_net(unit, cur.net, false);
        return;
    case 2:
        (void)rt::write_list(unit, -type);
        save_net(unit, cur.net, true);
        return;
    case 5:
        (void)rt::write_list(unit, -type);
        (void)rt::write_list(unit, cur.net.n);
        (void)rt::write_list(unit, cur.t0, cur.t1);
        // save_net writes the count again, so a type 5 curve carries it twice, before and after
        // the t0, t1 record; chcorb reads both.
        save_net(unit, cur.net, false);
        return;
    case 9: {
        const SplineStore& s = spline_store();
        (void)rt::write_list(unit, -type);
        (void)rt::write_list(unit, s.n);
        for (int i = 0; i < s.n; ++i) {
            auto k = static_cast<std::size_t>(i);
            (void)rt::write_list(unit, s.x[k], s.y[k], s.z[k], s.w[k]);
        }
        (void)rt::write_list(unit, s.d);
        (void)rt::write_list(unit, s.rational);
        (void)rt::write_list(unit, s.tmin, s.tmax);
        // A spline has n + d + 1 knots: 4 points of degree 3 give 8. The number is not written,
        // since chcorb derives it from n and d.
        for (int i = 0; i < s.n + s.d + 1; ++i) (void)rt::write_list(unit, s.knots[static_cast<std::size_t>(i)]);
        return;
    }
    default: fatal_error("eccorb", "Unknown curve type: %", {type});
    }
}

// Writes the composite bloc first, then its curves in order. Curve j has its reference in word 3j
// + 2, so words 5, 8 and 11 for the first three. A positive reference is an offset to another
// bloc; otherwise its negative is the type of a curve held by value.
void eccmp(int unit, int address) {
    ecbloc(unit, address);
    int n = bloc_int(address, 4);
    for (int j = 1; j <= n; ++j) {
        int ref = bloc_int(address, 3 * j + 2);
        if (ref > 0) eccrbr(unit, address, ref);
        else eccorb(unit, -ref);
    }
}

// Resolves a reference relative to base. A composite goes back through eccmp, so composites may be
// nested.
void eccrbr(int unit, int base, int ref) {
    if (ref <= 0) {
        eccorb(unit, -ref);
        return;
    }
    int a = base + ref;
    int type = typblc(a);
    switch (type) {
    case kBlocComposite: eccmp(unit, a); return;
    case kBlocArc:
        ecbloc(unit, a);
        // Word 8 of the arc is the offset to its frame bloc, which must follow the arc directly in
        // the file because chcrba expects it there.
        ecbloc(unit, a + bloc_int(a, 8));
        return;
    case kBlocSegment: ecbloc(unit, a); return;
    default: fatal_error("eccrbr", "Unknown curve type: %", {type});
    }
}

// The surface bloc goes out before its curves, the order in which chsrev reads a surface of
// revolution. That type has one reference, in word 41; a ruled surface has two, in words 7 and 8.
void ecsurf(int unit, int address) {
    int type = typblc(address);
    if (type == kBlocRevolution) {
        ecbloc(unit, address);
        eccrbr(unit, address, bloc_int(address, 41));
    } else if (type == kBlocRuled) {
        ecbloc(unit, address);
        eccrbr(unit, address, bloc_int(address, 7));
        eccrbr(unit, address, bloc_int(address, 8));
    } else {
        fatal_error("ecsurf", "Unknown type: %, @%", {type, address});
    }
}

void ecrsdt(int point_unit, int record, float x, float y) {
    // Two fields of 16 make 32 characters per record; chrest reads with the same format.
    if (rt::write_fmt(rt::checked(rt::rec(point_unit, record)), "(2F16.6)", x, y) != rt::kOk)
        fatal_error("ecrsdt", "Write error, rec=%", {record});
}

void ecpts(int unit, int point_unit, const float* x, const float* y, int n) {
    // Fewer than two points take no records, and the range 0, 0 makes chsurf return ok = 0.
    if (n < 2) {
        (void)rt::write_list(unit, 0, 0);
        return;
    }
    // With the next free record at 1, five points give the range 1 to 5 and leave 6 as the next
    // free one.
    int first = g_next_record;
    int last = first + n - 1;
    (void)rt::write_list(unit, first, last);
    for (int i = 0; i < n; ++i) ecrsdt(point_unit, g_next_record++, x[i], y[i]);
}

void oprsdt(int unit, std::string_view name, int& ok) {
    rt::OpenOptions o;
    o.status = rt::Status::Unknown;
    o.access = rt::Access::Direct;
    o.recl = kPointFileRecord;
    ok = rt::open(rt::checked(unit), name, o) == rt::kOk ? 1 : 0;
    // Remembered only after a successful open, so a failed one leaves chrest on the earlier unit.
    if (ok) g_point_unit = unit;
}

void chrest(int type, int index, float& x, float& y) {
    if (type != kBlocRevolution) fatal_error("chrest", "Unknown surface type: %", {type});
    if (rt::read_fmt(rt::checked(rt::rec(g_point_unit, index)), "(2F16.6)", x, y) != rt::kOk)
        fatal_error("chrest", "Read error, idx=%", {index});
}

int chcorb(int unit) {
    int negated = 0;
    read_values(unit, "chcorb", negated);
    int type = -negated;
    CurrentCurve& cur = srfcourb();
    switch (type) {
    case 1:
    case 4:
    case 6: load_net(unit, cur.net, false); break;
    case 2: load_net(unit, cur.net, true); break;
    case 5: {
        // The first of the two counts is read only to step over it; load_net takes the second.
        int n = 0;
        read_values(unit, "chcorb", n);
        read_values(unit, "chcorb", cur.t0, cur.t1);
        load_net(unit, cur.net, false);
        break;
    }
    case 9: {
        SplineStore& s = spline_store();
        read_values(unit, "chcorb", s.n);
        // Checked before the loop, which fills arrays of fixed capacity.
        if (s.n < 1 || s.n > s.capacity)
            fatal_error("chcorb", "NURBS curve of % control points: at most %", {s.n, s.capacity});
        for (int i = 0; i < s.n; ++i) {
            auto k = static_cast<std::size_t>(i);
            read_values(unit, "chcorb", s.x[k], s.y[k], s.z[k], s.w[k]);
        }
        read_values(unit, "chcorb", s.d);
        read_values(unit, "chcorb", s.rational);
        read_values(unit, "chcorb", s.tmin, s.tmax);
        // Derived here and checked against the capacity before the knots are read, because n alone
        // may fit while n + d + 1 does not.
        s.nk = s.n + s.d + 1;
        if (s.d < 0 || s.d > kMaxSplineDegree || s.nk > s.capacity)
            fatal_error("chcorb", "NURBS curve of degree % with % knots", {s.d, s.nk});
        for (int i = 0; i < s.nk; ++i) read_values(unit, "chcorb", s.knots[static_cast<std::size_t>(i)]);
        break;
    }
    default: fatal_error("chcorb", "Unknown curve type: %", {type});
    }
    return type;
}

int chcmp(int unit) {
    int comp = load_bloc(unit, kBlocComposite);
    int n = bloc_int(comp, 4);
    for (int j = 1; j <= n; ++j) {
        int ref = bloc_int(comp, 3 * j + 2);
        // Offsets in the file describe the memory layout at the time of the save. Only their sign
        // is used: a positive one means that a curve bloc follows, and it is replaced by the
        // offset to where that bloc now lies.
        if (ref > 0) set_bloc_word(comp, 3 * j + 2, offset_to(comp, chcrba(unit)));
        else (void)chcorb(unit);
    }
    return comp;
}

int chcrba(int unit) {
    int type = read_type(unit);
    switch (type) {
    case kBlocComposite: return chcmp(unit);
    case kBlocArc: {
        int arc = load_bloc(unit, kBlocArc);
        // The frame must come next; word 8 is then rewritten with its new offset from the arc.
        int next = read_type(unit);
        if (next != kBlocFrame) fatal_error("chcrba", "Reading arc - expected % got %", {kBlocFrame, next});
        int frame = load_bloc(unit, kBlocFrame);
        set_bloc_word(arc, 8, static_cast<float>(frame - arc));
        return arc;
    }
    case kBlocSegment: return load_bloc(unit, kBlocSegment);
    default: fatal_error("chcrba", "Unknown curve type: %", {type});
    }
}

int chsrev(int unit) {
    int type = read_type(unit);
    if (type != kBlocRevolution) fatal_error("chsrev", "Unknown surface type: %", {type});
    int surface = 0;
    alltyp(kBlocRevolution, surface);
    libloc(unit, surface, kBlocRevolution);
    // Word 40 holds the profile's type and word 41 its reference. For a profile held by value the
    // type is negative: -2 in word 40 must meet a 2 from chcorb. A mismatch means the file is out
    // of step, and loading stops.
    int ptype = bloc_int(surface, 40);
    int ref = bloc_int(surface, 41);
    if (ref > 0) {
        int profile = chcrba(unit);
        int read = typblc(profile);
        if (read != ptype) fatal_error("chsrev", "Curve type - expected % read %", {ptype, read});
        set_bloc_word(surface, 41, offset_to(surface, profile));
    } else {
        int read = chcorb(unit);
        if (read != -ptype) fatal_error("chsrev", "Curve type - expected % read %", {-ptype, read});
    }
    return surface;
}

void chsurf(int unit, int type, int& ok, int& first, int& last) {
    // The earlier surface goes to libblc before the new one is read, and its address is cleared so
    // that it cannot be used again.
    if (g_surface != 0) {
        libblc(g_surface);
        g_surface = 0;
    }
    if (type != kBlocRevolution) fatal_error("chsurf", "Unknown surface type: %", {type});
    g_surface = chsrev(unit);
    first = last = 0;
    // These are the two numbers ecpts writes, so the point range must follow the surface and its
    // profile in the file.
    read_values(unit, "chsurf", first, last);
    ok = first > 0 ? 1 : 0;
}

void srfcur(int type, float& u0, float& u1, float& v0, float& v1, float& value) {
    // A surface must have been loaded by chsurf first; its type is then checked before the domain
    // and value are asked for.
    if (g_surface == 0) fatal_error("srfcur", "Bloc type % <> %", {0, type});
    chktpb(g_surface, type);
    srfdom(g_surface, u0, u1, v0, v1);
    srfval(g_surface, value);
}
