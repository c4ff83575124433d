// Curve discretisation and point triplets.
//
// The measure of a piece: k + 1 samples S1..S(k+1) at even parameter steps.
// For each triple the radius R through it (sample_radius) gives the chord
// length whose sagitta is the tolerance e on a circle of radius R:
//     step = 2 sqrt(R^2 - (R - e)^2)
// (e a quarter of the tolerance for R above 50, R limited to [0.3, 9000],
// 20 for a straight run). The number of points needed is the larger of the
// polygon's length over the step of the tightest triple and the largest
// local need (the two chords around a sample over its step, times k / 2).
//
// The measure sees the curve only at its samples: a turn between two
// samples, or a parametrisation that crowds the samples at one end, can
// leave a chord farther off than the tolerance. Each chord of a curved piece
// is therefore checked against the curve between its ends and halved where
// it strays, which adds points only there.
//
// Surface mode (discrv with a mode other than 0): the curve lies in the
// parameter plane of a surface. Its point (a, b) becomes the parameters
//     u = u_offset + arc offset + u_scale a,   v = v_offset + v_scale b
// (a and b exchanged first when the settings say so; the arc offset is the
// start angle of the last arc profile of a surface of revolution), and the
// point is the surface's at (u, v) through the point-on-surface routine.
// The samples are measured on the surface points with the full chord
// tolerance at every radius, and a piece whose first point lies within
// 0.00001 of the last point of the path before a separator continues that
// path: the separator goes.
#include "surface/discretise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/recio.h"
#include "services/fileunits.h"
#include "services/fixtext.h"
#include "services/messages.h"
#include "services/pathsearch.h"
#include "surface/curve_stores.h"
#include "surface/entity_table.h"
#include "surface/evaluation.h"
#include "surface/kmrfile.h"
#include "surface/surface_point.h"

namespace {

constexpr float kDefaultTolerance = 0.005f; // chord tolerance until trtcrv sets it
constexpr float kTrtcrdTolerance = 0.001f;
constexpr int kCompactMargin = 10;          // compaction when count exceeds capacity - this
constexpr int kFullMargin = 20;             // full when count still exceeds capacity - this
constexpr float kMeetTolerance = 0.001f;    // curves meeting end to start
constexpr int kInitialIntervals = 10;
constexpr int kPolylineIntervals = 4;
constexpr int kFinalIntervals = 94;         // above: the sampling is final
constexpr int kMaxIntervals = 98;
constexpr int kMaxPiecePoints = 500;
constexpr float kShortPiece = 0.003f;       // a piece shorter than this is dropped
constexpr float kStraightAbove = 90000.0f;  // radius taken as straight
constexpr float kStraightStep = 20.0f;
constexpr float kRadiusMin = 0.3f;
constexpr float kRadiusMax = 9000.0f;
constexpr float kWideRadius = 50.0f;        // above: a quarter of the tolerance
constexpr float kStepMin = 0.02f;
constexpr float kSeparatorZ = 90000.0f;     // trtcmp: z above this separates
constexpr int kChordChecks = 8;             // the curve is looked at in 8ths of each chord
constexpr int kChordDepthMax = 20;
constexpr int kOptionNameField = 200;
constexpr float kJoinDistance = 0.00001f;   // surface mode: a piece continues the path before a separator

struct Variant {
    bool option_file = true;
    bool compact = true;
    bool full_at_capacity = false;
    bool scale_separators = false;
};
Variant g_variant;
bool g_refine = true;
bool g_initialised = false;
float g_tolerance = kDefaultTolerance;
float g_multiplier = 1.0f;

// Surface mode: the mode of the curve in hand and the parameter settings.
int g_mode = 0;
struct SurfaceParameters {
    int exchange = 0;
    float u_offset = 0.0f, v_offset = 0.0f;
    float u_scale = 1.0f, v_scale = 1.0f;
};
SurfaceParameters g_surface;

// The curve point arrays.
struct CurvePoints {
    float x[kCurvePointsMax];
    float y[kCurvePointsMax];
    float z[kCurvePointsMax];
    int count = 0;
};
CurvePoints& dimcour() {
    static auto* store = new CurvePoints();
    return *store;
}

// The discretiser's own curve held by value and the arc in hand.
CurveNet g_net;
int g_arc = 0;

void append_point(const float p[3]) {
    CurvePoints& c = dimcour();
    if (c.count >= kCurvePointsMax)
        fatal_error("discrv", "Curve of more than % points", {kCurvePointsMax});
    c.x[c.count] = p[0];
    c.y[c.count] = p[1];
    c.z[c.count] = p[2];
    ++c.count;
}

void append_separator() {
    const float s[3] = {kCurveSeparator, kCurveSeparator, kCurveSeparator};
    append_point(s);
}

float step_for(float r, float tol, bool quarter_when_wide) {
    if (r > kStraightAbove) return kStraightStep;
    r = std::clamp(r, kRadiusMin, kRadiusMax);
    float e = tol;
    if (quarter_when_wide && r > kWideRadius) e = tol / 4.0f;
    float step = 2.0f * std::sqrt(r * r - (r - e) * (r - e));
    return std::max(step, kStepMin);
}

// The integer part of a number of points; a curve whose samples are not
// finite needs none, and a count beyond any piece's is cut.
int point_count(float v) {
    constexpr float kCountMax = 1.0e6f;
    if (!(v >= 0.0f)) return 0;
    return static_cast<int>(std::min(v, kCountMax));
}

// The measure of k + 1 samples: the points needed and the polygon's length.
void measure(const std::vector<std::array<float, 3>>& s, int k, int& needed, float& length) {
    const bool quarter_when_wide = g_mode == 0;
    length = 0.0f;
    float largest_need = 0.0f;
    float smallest_r = 0.0f;
    for (int i = 0; i + 2 <= k; ++i) {
        float r = sample_radius(s[i].data(), s[i + 1].data(), s[i + 2].data());
        float step = step_for(r, g_tolerance, quarter_when_wide);
        float d1 = point_distance(s[i].data(), s[i + 1].data());
        float d2 = point_distance(s[i + 1].data(), s[i + 2].data());
        float need = (d1 + d2) / step / 2.0f * static_cast<float>(k);
        largest_need = std::max(largest_need, need);
        length += d1;
        smallest_r = i == 0 ? r : std::min(smallest_r, r);
    }
    length += point_distance(s[k - 1].data(), s[k].data());
    float global = step_for(smallest_r, g_tolerance, false);
    needed = std::max(point_count(length / global) + 2, 2);
    needed = std::max(needed, point_count(largest_need));
}

// Largest distance (double precision) of the curve between ta and tb from
// the chord pa pb, looked at in kChordChecks steps.
double chord_error(int type, float ta, float tb, const float pa[3], const float pb[3]) {
    double d[3], len2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        d[k] = static_cast<double>(pb[k]) - pa[k];
        len2 += d[k] * d[k];
    }
    double worst = 0.0;
    for (int m = 1; m < kChordChecks; ++m) {
        float t = ta + (tb - ta) * static_cast<float>(m) / static_cast<float>(kChordChecks);
        float q[3];
        calpoc(type, t, q);
        double u = 0.0;
        if (len2 > 0.0) {
            for (int k = 0; k < 3; ++k) u += (static_cast<double>(q[k]) - pa[k]) * d[k];
            u = std::clamp(u / len2, 0.0, 1.0);
        }
        double e2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            double c = static_cast<double>(q[k]) - (pa[k] + u * d[k]);
            e2 += c * c;
        }
        worst = std::max(worst, e2);
    }
    return std::sqrt(worst);
}

// Appends the points strictly between (ta, pa) and (tb, pb) that bring the
// chords within the tolerance, halving the parameter interval.
void refine_chord(int type, float ta, float tb, const float pa[3], const float pb[3], int depth) {
    double error = chord_error(type, ta, tb, pa, pb);
    // A curve that gives no finite points cannot be brought closer.
    if (depth >= kChordDepthMax || !std::isfinite(error) || error <= g_tolerance) return;
    float tm = ta + (tb - ta) / 2.0f;
    float pm[3];
    calpoc(type, tm, pm);
    refine_chord(type, ta, tm, pa, pm, depth + 1);
    append_point(pm);
    refine_chord(type, tm, tb, pm, pb, depth + 1);
}

struct PieceState {
    bool first_seen = false;
    bool pending = false;
};

bool keeps_path(int type) { return type == 1 || type == 2 || type == 9; }

// Surface mode: a piece beginning at p continues the path stored before the
// last separator when p lies within kJoinDistance of that path's last point;
// the separator and that point go (p, appended next, takes its place).
void join_path_before_separator(const float p[3]) {
    CurvePoints& c = dimcour();
    if (c.count < 2 || c.z[c.count - 1] != kCurveSeparator) return;
    const float last[3] = {c.x[c.count - 2], c.y[c.count - 2], c.z[c.count - 2]};
    if (point_distance(p, last) <= kJoinDistance) c.count -= 2;
}

void discretise_piece(int type, float t0, float t1, bool polyline, PieceState& state) {
    if (t0 == t1) return;
    int k = polyline ? kPolylineIntervals : kInitialIntervals;
    int needed = 0;
    float length = 0.0f;
    std::vector<std::array<float, 3>> samples;
    while (true) {
        samples.assign(static_cast<std::size_t>(k + 1), {0, 0, 0});
        float h = (t1 - t0) / static_cast<float>(k);
        float t = t0 - h;
        for (int i = 0; i <= k; ++i) {
            t += h;
            calpoc(type, t, samples[static_cast<std::size_t>(i)].data());
        }
        measure(samples, k, needed, length);
        if (needed <= k || k > kFinalIntervals) break;
        k = std::min(needed, kMaxIntervals);
    }
    needed = std::min(needed, kMaxPiecePoints);
    float threshold = keeps_path(type) && !state.first_seen ? 0.0f : kShortPiece;
    state.first_seen = true;
    CurvePoints& c = dimcour();
    if (length < threshold) {
        if (keeps_path(type) && state.pending) {
            ++c.count;
            state.pending = false;
        }
        return;
    }
    float h = (t1 - t0) / static_cast<float>(needed - 1);
    float t = t0 - h;
    float previous[3] = {0, 0, 0};
    float previous_t = t0;
    for (int i = 0; i < needed; ++i) {
        t += h;
        float p[3];
        calpoc(type, t, p);
        if (i == 0 && g_mode != 0) join_path_before_separator(p);
        // A straight piece needs no checks on the curve-file road; on a
        // surface it maps to a curve like any other.
        if (i > 0 && g_refine && (!polyline || g_mode != 0)) refine_chord(type, previous_t, t, previous, p, 0);
        append_point(p);
        std::memcpy(previous, p, sizeof p);
        previous_t = t;
    }
    if (keeps_path(type)) {
        --c.count;                   // the next piece's first point replaces it
        state.pending = true;
    } else {
        append_separator();
    }
}

} // namespace

int curve_point_count() { return dimcour().count; }
void curve_point(int i, float point[3]) {
    const CurvePoints& c = dimcour();
    point[0] = c.x[i];
    point[1] = c.y[i];
    point[2] = c.z[i];
}

void use_curvepts_variant() {
    g_variant.option_file = false;
    g_variant.compact = false;
    g_variant.full_at_capacity = true;
    g_variant.scale_separators = true;
    set_spline_capacity(kSplineStoreCurvepts);
    set_polyline2_tolerance(0.0001f);
    set_nurbs_unclamped(0);
}

void set_chord_refinement(bool on) { g_refine = on; }

void trtini() {
    char field[kOptionNameField];
    int status = 0;
    expand_file_name_f("?CFG/nurbsopt.dat", field, kOptionNameField, status);
    set_nurbs_unclamped(status == 0 ? 1 : 0);
}

void trtcmp(float* xyz, int& m) {
    if (m <= 1) return;
    auto at = [&](int i) { return xyz + 3 * static_cast<std::ptrdiff_t>(i - 1); };
    int kept = 1;
    for (int i = 2; i <= m - 1; ++i) {
        const float* p = at(i);
        const float* next = at(i + 1);
        const float* last = kept > 0 ? at(kept) : nullptr;
        bool meets = last && std::fabs(next[0] - last[0]) <= kMeetTolerance &&
                     std::fabs(next[1] - last[1]) <= kMeetTolerance &&
                     std::fabs(next[2] - last[2]) <= kMeetTolerance;
        if (p[2] > kSeparatorZ && meets) {
            --kept;                  // the separator goes, and the last point with it
            continue;
        }
        ++kept;
        std::memmove(at(kept), p, 3 * sizeof(float));
    }
    ++kept;
    std::memmove(at(kept), at(m), 3 * sizeof(float));
    m = kept;
}

void calpoc(int type, float t, float point[3]) {
    switch (type) {
    case 9: nurbs_point(spline_store(), t, point); break;
    case 4: power_point(g_net, t, point); break;
    case 14: arc_point(g_arc, t, point); break;
    case 1:
    case 2:
    case 6: bernstein_point(g_net, t, point); break;
    default: fatal_error("calpoc", "type de courbe % inconnu", {type});
    }
    if (g_mode == 0) {
        for (int k = 0; k < 3; ++k) point[k] *= g_multiplier;
        return;
    }
    float a = point[0], b = point[1];
    if (g_surface.exchange) std::swap(a, b);
    float u = g_surface.u_offset + current_arc_offset() + g_surface.u_scale * a;
    float v = g_surface.v_offset + g_surface.v_scale * b;
    point[0] = u;
    point[1] = v;
    point[2] = 0.0f;
    calpon(u, v, point);
}

void set_surface_parameters(int exchange, float u_offset, float v_offset, float u_scale, float v_scale) {
    g_surface.exchange = exchange;
    g_surface.u_offset = u_offset;
    g_surface.v_offset = v_offset;
    g_surface.u_scale = u_scale;
    g_surface.v_scale = v_scale;
}

void clear_curve_points() { dimcour().count = 0; }

void discrv(int n, int type, int mode, int /*submode*/) {
    g_mode = mode;
    float t0 = 0.0f, t1 = 1.0f;
    PieceState state;
    switch (type) {
    case 14:
        g_arc = liarc(kCurveUnit);
        current_arc_range(t0, t1);
        discretise_piece(14, t0, t1, false, state);
        libblc(g_arc);
        g_arc = 0;
        return;
    case 22: {
        PolylineStore& s = polyline_store();
        int count = n;
        litype22(s, count);
        g_net.n = 2;
        for (int i = 0; i + 1 < count; ++i) {
            g_net.p[0][0] = s.x[i];
            g_net.p[0][1] = s.y[i];
            g_net.p[0][2] = s.z[i];
            g_net.p[1][0] = s.x[i + 1];
            g_net.p[1][1] = s.y[i + 1];
            g_net.p[1][2] = s.z[i + 1];
            discretise_piece(1, 0.0f, 1.0f, true, state);
        }
        break;
    }
    case 6:
    case 4:
        litype6(g_net, n);
        discretise_piece(type, t0, t1, false, state);
        return;
    case 5:
        litype5(g_net, n, t0, t1);
        discretise_piece(4, t0, t1, false, state);
        return;
    case 9: {
        SplineStore& s = spline_store();
        litype9(0, n, s);
        const float* k = s.knots.data();
        for (int j = 1; j <= s.nk - 1 && k[j - 1] <= s.tmax && j < s.n + s.d; ++j) {
            float a = k[j - 1], b = k[j];
            if (b < s.tmin) continue;
            discretise_piece(9, std::max(a, s.tmin), std::min(b, s.tmax), false, state);
        }
        break;
    }
    default:
        discretise_piece(type, t0, t1, false, state);
        return;
    }
    // A polyline or a spline: one path through all its pieces.
    if (state.pending) ++dimcour().count;
    append_separator();
}

void nxtcrv(float scale, int& eof) {
    while (true) {
        int c1 = 0, c2 = 0, type = 0;
        float value = 0.0f;
        li15(c1, c2, type, value, eof);
        if (eof) return;
        if (type == 100) {
            float v = 0.0f;
            lirels(kCurveUnit, v);
            g_multiplier = scale * v;
            continue;
        }
        if (type == 1 || type == 2) type = 6;
        discrv(c1, type, 0, 0);
        return;
    }
}

void trtcrv(float scale, std::string_view name, int capacity, float* xyz, int& count, float tol,
            int& status) {
    if (!g_initialised && g_variant.option_file) trtini();
    g_initialised = true;
    count = 0;
    status = kTrtcrvDone;
    g_tolerance = tol;
    std::string field(name);
    left_adjust(field.data(), static_cast<int>(field.size()));
    int st = 0;
    opensq(kCurveUnit, field, kOpenRead, st);
    if (st != 0) {
        status = kTrtcrvCannotOpen;
        return;
    }
    g_multiplier = scale;
    CurvePoints& c = dimcour();
    bool full = false;
    while (!full) {
        c.count = 0;
        int eof = 0;
        nxtcrv(scale, eof);
        if (eof) break;
        for (int i = 0; i < c.count; ++i) {
            float p[3] = {c.x[i], c.y[i], c.z[i]};
            bool separator = std::fabs(p[2]) >= kSeparatorMagnitude;
            if (!separator || g_variant.scale_separators)
                for (float& v : p) v /= scale;
            if (g_variant.full_at_capacity && count + 1 > capacity) {
                status = kTrtcrvFull;
                full = true;
                break;
            }
            ++count;
            std::memcpy(xyz + 3 * static_cast<std::ptrdiff_t>(count - 1), p, sizeof p);
            if (!g_variant.full_at_capacity && count > capacity - kCompactMargin) {
                if (g_variant.compact) trtcmp(xyz, count);
                if (count > capacity - kFullMargin) {
                    --count;
                    status = kTrtcrvFull;
                    full = true;
                    break;
                }
            }
        }
    }
    if (g_variant.compact && count > kCompactMargin) trtcmp(xyz, count);
    (void)rt::close(kCurveUnit);
}

void trtcrd(float scale, std::string_view name, int capacity, float* xyz, int& count, int& status) {
    trtcrv(scale, name, capacity, xyz, count, kTrtcrdTolerance, status);
}
