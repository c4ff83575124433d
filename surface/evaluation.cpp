// Curve and surface evaluation.
#include "surface/evaluation.h"

#include <cmath>

#include "services/messages.h"
#include "surface/entity_table.h"
#include "surface/geometry_helpers.h"

namespace {

constexpr float kKnotStepFirst = 0.0000001f; // first step back from the last knot
constexpr int kKnotStepsMax = 200;           // a non-finite last knot cannot be reached
constexpr double kPowerZero = 0.001;         // |t| below this: t^0 set to 1 directly
constexpr float kOutsideSegment = 1000.0f;   // the thinning's distance of a foot off the segment
constexpr float kShortSegment2 = 0.0001f;    // squared length of a segment taken as a point
constexpr float kHalfChordMin = 0.002f;      // below: the three samples are taken as straight
constexpr float kSagittaMin = 0.0001f;
constexpr float kStraightRadius = 999999.0f;
constexpr float kComponentSlack = 0.0002f;   // a composite's component holds u up to its end + this

// The curve a surface refers to: a bloc (reference > 0, offset from the
// surface bloc) or the curve held by value of type `by_value_type`.
void surface_curve_point(int bloc, int ref, int by_value_type, float t, float point[3]) {
    if (ref > 0) evcrb(bloc + ref, t, point);
    else crbxyz(by_value_type, t, point);
}

struct RevolutionState {
    bool started = false;
    float profile[3] = {0, 0, 0};   // profile point in the axis system
    float c = 1.0f, s = 0.0f;       // rotation by v
};
RevolutionState g_revolution;

} // namespace

void bernstein_point(const CurveNet& net, float t, float point[3]) {
    int n = net.n;
    if (n <= 1) {
        for (int k = 0; k < 3; ++k) point[k] = n == 1 ? static_cast<float>(net.p[0][k]) : 0.0f;
        return;
    }
    // Triangular recurrence: after degree m the table holds the m + 1
    // Bernstein polynomials of degree m; B(m+1, j) = u B(m, j) + t B(m, j-1).
    double b[kNetPoints] = {1.0};
    double u = 1.0 - static_cast<double>(t);
    double tt = t;
    for (int m = 1; m < n; ++m) {
        double carry = 0.0;
        for (int j = 0; j < m; ++j) {
            double old = b[j];
            b[j] = carry + u * old;
            carry = tt * old;
        }
        b[m] = carry;
    }
    double sum[3] = {0, 0, 0};
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < 3; ++k) sum[k] += b[j] * net.p[j][k];
    for (int k = 0; k < 3; ++k) point[k] = static_cast<float>(sum[k]);
}

void power_point(const CurveNet& net, float t, float point[3]) {
    double sum[3] = {0, 0, 0};
    double power = 1.0;   // t^0 is 1, also at t = 0
    double tt = t;
    for (int j = 0; j < net.n; ++j) {
        if (j == 0 && std::fabs(tt) < kPowerZero) power = 1.0;
        for (int k = 0; k < 3; ++k) sum[k] += net.p[j][k] * power;
        power *= tt;
    }
    for (int k = 0; k < 3; ++k) point[k] = static_cast<float>(sum[k]);
}

void nurbs_point(const SplineStore& s, float t, float point[3]) {
    point[0] = point[1] = point[2] = 0.0f;
    int nk = s.nk;
    int d = s.d;
    if (nk < 2 || s.n < 1 || d < 0 || d > kMaxSplineDegree) return;
    const float* k = s.knots.data();            // knot i (1-based) is k[i - 1]
    auto knot = [&](int i) { return i >= 1 && i <= nk ? k[i - 1] : 0.0f; };
    // 1. Into the knot range: step back from the last knot by doubling steps.
    float last = k[nk - 1];
    float e = kKnotStepFirst;
    for (int guard = 0; !(t < last) && guard < kKnotStepsMax; ++guard) {
        t = last - e;
        e *= 2.0f;
    }
    if (t < k[0]) t = k[0];
    // 2. The span: the first i with k(i) <= t < k(i+1).
    int span = knot_span(k, nk, t);
    if (span == 0) return;
    // 3. Cox-de Boor from degree 0: n[j - (span - d)] holds N(j) for
    //    j = span - d .. span, one slot more for N(span + 1) = 0.
    float basis[kMaxSplineDegree + 2] = {};
    basis[d] = 1.0f;
    for (int p = 1; p <= d; ++p) {
        for (int idx = 0; idx <= d; ++idx) {
            int j = span - d + idx;
            float left = 0.0f, right = 0.0f;
            float dl = knot(j + p) - knot(j);
            if (basis[idx] != 0.0f && dl > 0.0f && j >= 1 && j + p <= nk)
                left = (t - knot(j)) / dl * basis[idx];
            float dr = knot(j + p + 1) - knot(j + 1);
            if (basis[idx + 1] != 0.0f && dr > 0.0f && j + 1 >= 1 && j + p + 1 <= nk)
                right = (knot(j + p + 1) - t) / dr * basis[idx + 1];
            basis[idx] = left + right;
        }
    }
    // 4. The weighted sum, divided by the sum of the weights when rational.
    float sum[3] = {0, 0, 0};
    float weight = 0.0f;
    for (int idx = 0; idx <= d; ++idx) {
        int j = span - d + idx;
        if (j < 1 || j > s.n || basis[idx] == 0.0f) continue;
        float nw = basis[idx] * s.w[static_cast<std::size_t>(j - 1)];
        sum[0] += nw * s.x[static_cast<std::size_t>(j - 1)];
        sum[1] += nw * s.y[static_cast<std::size_t>(j - 1)];
        sum[2] += nw * s.z[static_cast<std::size_t>(j - 1)];
        weight += nw;
    }
    if (s.rational == 1 && weight > 0.0f)
        for (float& c : sum) c /= weight;
    for (int c = 0; c < 3; ++c) point[c] = sum[c];
}

void crbxyz(int type, float t, float point[3]) {
    switch (type) {
    case 4:
    case 5: power_point(srfcourb().net, t, point); return;
    case 6:
    case 2:
    case 1: bernstein_point(srfcourb().net, t, point); return;
    case 9: nurbs_point(spline_store(), t, point); return;
    default: fatal_error("srfeval crbxyz", "unknown type %", {type});
    }
}

void arc_point(int bloc, float t, float point[3]) {
    chktpb(bloc, kBlocArc);
    float r = bloc_word(bloc, 4);
    float p[3] = {r * std::cos(t) + bloc_word(bloc, 5), r * std::sin(t) + bloc_word(bloc, 6),
                  bloc_word(bloc, 7)};
    int frame = bloc_int(bloc, 8);
    if (frame != 0) frame_bloc_apply(bloc + frame, p, point);
    else for (int k = 0; k < 3; ++k) point[k] = p[k];
}

void evcrb(int bloc, float t, float point[3]) {
    int type = typblc(bloc);
    switch (type) {
    case kBlocArc: arc_point(bloc, t, point); return;
    case kBlocSegment:
        for (int k = 0; k < 3; ++k) {
            float p0 = bloc_word(bloc, 4 + k);
            float p1 = bloc_word(bloc, 7 + k);
            point[k] = p0 + (p1 - p0) * t;
        }
        return;
    case kBlocComposite: {
        int n = bloc_int(bloc, 4);
        float start = 0.0f;
        for (int j = 1; j <= n; ++j) {
            float end = bloc_word(bloc, 3 * j + 4);
            if (end + kComponentSlack >= t) {
                int ref = bloc_int(bloc, 3 * j + 2);
                float span = end - start;
                float local = span != 0.0f ? (t - start) / span : 0.0f;
                if (ref > 0) evcrb(bloc + ref, local, point);
                else crbxyz(-ref, local, point);
                return;
            }
            start = end;
        }
        fatal_error("evcrb", "Component curve not found,u*100=%", {word_to_int(t * 100.0f)});
    }
    default: fatal_error("evcrb", "Unknown curve type : %", {type});
    }
}

void evsurf(int bloc, float u, float v, int unew, int vnew, float point[3]) {
    int type = typblc(bloc);
    if (type == kBlocRuled) {
        float p1[3], p2[3];
        float u1 = bloc_word(bloc, 3) + (bloc_word(bloc, 4) - bloc_word(bloc, 3)) * u;
        float u2 = bloc_word(bloc, 5) + (bloc_word(bloc, 6) - bloc_word(bloc, 5)) * u;
        int r1 = bloc_int(bloc, 7);
        int r2 = bloc_int(bloc, 8);
        surface_curve_point(bloc, r1, -r1, u1, p1);
        surface_curve_point(bloc, r2, -r2, u2, p2);
        for (int k = 0; k < 3; ++k) point[k] = (1.0f - v) * p1[k] + v * p2[k];
        return;
    }
    if (type == kBlocRevolution) {
        RevolutionState& st = g_revolution;
        float into[12], back[12];
        for (int k = 0; k < 12; ++k) {
            into[k] = bloc_word(bloc, 16 + k);
            back[k] = bloc_word(bloc, 28 + k);
        }
        if (unew || !st.started) {
            float p[3];
            int ref = bloc_int(bloc, 41);
            int ptype = bloc_int(bloc, 40);
            surface_curve_point(bloc, ref, -ptype, u, p);
            frame_apply(into, p, st.profile);
        }
        if (vnew || !st.started) {
            st.c = std::cos(v);
            st.s = std::sin(v);
        }
        st.started = true;
        float r[3] = {st.c * st.profile[0] - st.s * st.profile[1],
                      st.s * st.profile[0] + st.c * st.profile[1], st.profile[2]};
        frame_apply(back, r, point);
        return;
    }
    fatal_error("evsurf", "type % unknown", {type});
}

void crbpar(int bloc, float& t0, float& t1) {
    t0 = bloc_word(bloc, 2);
    t1 = bloc_word(bloc, 3);
}

void srfdom(int bloc, float& u0, float& u1, float& v0, float& v1) {
    u0 = bloc_word(bloc, 3);
    u1 = bloc_word(bloc, 4);
    v0 = bloc_word(bloc, 5);
    v1 = bloc_word(bloc, 6);
}

void srfval(int bloc, float& value) { value = bloc_word(bloc, 2); }

void frame_apply(const float f[12], const float p[3], float out[3]) {
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = f[i] * p[0] + f[3 + i] * p[1] + f[6 + i] * p[2] + f[9 + i];
    for (int i = 0; i < 3; ++i) out[i] = r[i];
}

void frame_bloc_apply(int bloc, const float p[3], float out[3]) {
    chktpb(bloc, kBlocFrame);
    float f[12];
    for (int k = 0; k < 12; ++k) f[k] = bloc_word(bloc, 2 + k);
    frame_apply(f, p, out);
}

void frame_compose(const float a[12], const float b[12], float out[12]) {
    float r[12];
    // Columns: a's matrix times b's columns; translation a(b's origin).
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            r[3 * j + i] = a[i] * b[3 * j] + a[3 + i] * b[3 * j + 1] + a[6 + i] * b[3 * j + 2];
    frame_apply(a, b + 9, r + 9);
    for (int k = 0; k < 12; ++k) out[k] = r[k];
}

void revolution_frames(const float o[3], const float a[3], const float b[3],
                       float into_axis[12], float back[12]) {
    // F = O - (A . (O - B)) A is the foot of B on the axis through O;
    // D = (B - F)/|B - F| the direction of the profile's plane.
    float ob = a[0] * (o[0] - b[0]) + a[1] * (o[1] - b[1]) + a[2] * (o[2] - b[2]);
    float f[3], dvec[3];
    for (int k = 0; k < 3; ++k) f[k] = o[k] - ob * a[k];
    for (int k = 0; k < 3; ++k) dvec[k] = b[k] - f[k];
    float len = std::sqrt(dvec[0] * dvec[0] + dvec[1] * dvec[1] + dvec[2] * dvec[2]);
    if (len > 0.0f)  // B on the axis leaves D zero: the frames are then degenerate
        for (float& c : dvec) c /= len;
    float ad[3] = {a[1] * dvec[2] - a[2] * dvec[1], a[2] * dvec[0] - a[0] * dvec[2],
                   a[0] * dvec[1] - a[1] * dvec[0]};
    const float* cols[3] = {dvec, ad, a};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            back[3 * j + i] = cols[j][i];
            into_axis[3 * i + j] = cols[j][i];   // the transpose: rows D, A x D, A
        }
    for (int k = 0; k < 3; ++k) back[9 + k] = f[k];
    for (int j = 0; j < 3; ++j)
        into_axis[9 + j] = -(cols[j][0] * f[0] + cols[j][1] * f[1] + cols[j][2] * f[2]);
}

float point_distance2(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

float point_distance(const float a[3], const float b[3]) { return std::sqrt(point_distance2(a, b)); }

float segment_distance(const float p[3], const float a[3], const float b[3]) {
    float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (len2 <= kShortSegment2) return point_distance(p, a);
    float u = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / len2;
    if (u < 0.0f || u > 1.0f) return kOutsideSegment;
    float foot[3] = {a[0] + u * d[0], a[1] + u * d[1], a[2] + u * d[2]};
    return point_distance(p, foot);
}

float sample_radius(const float a[3], const float b[3], const float c[3]) {
    float h = point_distance(a, c) / 2.0f;
    if (h < kHalfChordMin) return kStraightRadius;
    float s = segment_distance(b, a, c);
    if (s < kSagittaMin) return kStraightRadius;
    return (s * s + h * h) / (2.0f * s);
}
