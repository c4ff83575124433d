// The curve fitter and its segment store.
//
// Contents: process-wide state; one run (least squares with fixed ends);
// power basis to Bézier; the driver (halving and bisection); flattening and
// the small curve tools; the entry points.
#include "contour/bezier_fit.h"

#include <algorithm>
#include <array>

namespace {

// Initial room of the segment store and of the input buffer; both grow.
constexpr std::size_t kStoreSegments = 2000;
constexpr std::size_t kInputPoints = 10000;
// Starting tolerances, squared (mm^2): 0.01 for the data points and between
// them, 0.005 for flattening.
constexpr float kStartFitTol2 = 1e-4f;
constexpr float kStartMidTol2 = 1e-4f;
constexpr float kStartFlatTol2 = 2.5e-5f;
// An orthogonal polynomial whose squared norm over the run falls below this
// fraction of the run's point count vanishes at every parameter (too few
// distinct parameters, as with a repeated point): it and the higher degrees
// are left out of the fit.
constexpr double kVanishingNorm = 1e-20;
// Deepest halving of the flattening (at most 2^16 pieces per curve): a zero
// or negative tolerance must not recurse forever.
constexpr int kMaxFlattenDepth = 16;

struct FitterState {
    std::vector<BezierSegment> store;
    std::vector<Vec3> input;
    std::vector<float> chord;
    float fit_tol2 = kStartFitTol2;
    float mid_tol2 = kStartMidTol2;
    float flat_tol2 = kStartFlatTol2;

    FitterState() {
        store.reserve(kStoreSegments);
        input.reserve(kInputPoints);
        chord.reserve(kInputPoints);
    }
};

FitterState& state() {
    static FitterState s;
    return s;
}

Vec3 eval(const FitRun& r, float t) {
    return r.c[0] + t * (r.c[1] + t * (r.c[2] + t * r.c[3]));
}

// Least-squares cubic over the parameters t[0..m-1] (t[0] = 0, t[m-1] = 1)
// that passes exactly through p[0] and p[m-1].
//
// With the polynomials phi_k orthogonal over the parameters (three-term
// recurrence), the unconstrained fit is sum a_k phi_k with
// a_k = <phi_k, P> / N_k, N_k = <phi_k, phi_k>. The error sum is then
// sum N_k (c_k - a_k)^2 + const, so fixing C(0) and C(1) by two Lagrange
// multipliers gives c_k = a_k + (l0 phi_k(0) + l1 phi_k(1)) / N_k, where
// (l0, l1) solves the 2x2 system G l = r with
// G_ij = sum phi_k(s_i) phi_k(s_j) / N_k (s_0 = 0, s_1 = 1) and r the misses
// of the unconstrained fit at both ends. G is singular only when phi_0 alone
// is left, which needs all parameters equal; the caller handles that case
// (t[0] = 0 and t[m-1] = 1 differ). Finally the phi_k are expanded in powers.
void constrained_cubic(const std::vector<double>& t, const Vec3* p, FitRun& run) {
    const int m = int(t.size());
    constexpr int kTerms = 4;
    // Values of phi_k at the parameters and its power coefficients.
    std::array<std::vector<double>, kTerms> phi;
    std::array<std::array<double, kTerms>, kTerms> power{};
    std::array<double, kTerms> norm{};
    int terms = 0;
    for (int k = 0; k < kTerms; ++k) {
        phi[k].assign(m, 0.0);
        if (k == 0) {
            std::fill(phi[0].begin(), phi[0].end(), 1.0);
            power[0][0] = 1;
        } else {
            double st = 0;
            for (int j = 0; j < m; ++j) st += t[j] * phi[k - 1][j] * phi[k - 1][j];
            const double alpha = st / norm[k - 1];
            const double beta = k >= 2 ? norm[k - 1] / norm[k - 2] : 0.0;
            for (int j = 0; j < m; ++j) {
                phi[k][j] = (t[j] - alpha) * phi[k - 1][j];
                if (k >= 2) phi[k][j] -= beta * phi[k - 2][j];
            }
            for (int e = 0; e < kTerms; ++e) {
                double v = -alpha * power[k - 1][e];
                if (e > 0) v += power[k - 1][e - 1];
                if (k >= 2) v -= beta * power[k - 2][e];
                power[k][e] = v;
            }
        }
        double nk = 0;
        for (int j = 0; j < m; ++j) nk += phi[k][j] * phi[k][j];
        if (nk <= kVanishingNorm * m) break;
        norm[k] = nk;
        terms = k + 1;
    }

    auto at = [&](int k, double s) { // phi_k(s) from its power coefficients
        double v = 0;
        for (int e = kTerms - 1; e >= 0; --e) v = v * s + power[k][e];
        return v;
    };
    double g00 = 0, g01 = 0, g11 = 0;
    for (int k = 0; k < terms; ++k) {
        const double f0 = at(k, 0), f1 = at(k, 1);
        g00 += f0 * f0 / norm[k];
        g01 += f0 * f1 / norm[k];
        g11 += f1 * f1 / norm[k];
    }
    const double det = g00 * g11 - g01 * g01;

    for (int axis = 0; axis < 3; ++axis) {
        auto coord = [axis](const Vec3& v) { return double(axis == 0 ? v.x : axis == 1 ? v.y : v.z); };
        std::array<double, kTerms> a{};
        for (int k = 0; k < terms; ++k) {
            double s = 0;
            for (int j = 0; j < m; ++j) s += phi[k][j] * coord(p[j]);
            a[k] = s / norm[k];
        }
        double c0 = 0, c1 = 0;
        for (int k = 0; k < terms; ++k) {
            c0 += a[k] * at(k, 0);
            c1 += a[k] * at(k, 1);
        }
        const double r0 = coord(p[0]) - c0;
        const double r1 = coord(p[m - 1]) - c1;
        double l0 = 0, l1 = 0;
        if (det > 0) {
            l0 = (g11 * r0 - g01 * r1) / det;
            l1 = (g00 * r1 - g01 * r0) / det;
        }
        std::array<double, kTerms> coef{};
        for (int k = 0; k < terms; ++k) {
            const double ck = a[k] + (l0 * at(k, 0) + l1 * at(k, 1)) / norm[k];
            for (int e = 0; e < kTerms; ++e) coef[e] += ck * power[k][e];
        }
        for (int e = 0; e < kTerms; ++e) {
            float& dst = axis == 0 ? run.c[e].x : axis == 1 ? run.c[e].y : run.c[e].z;
            dst = float(coef[e]);
        }
    }
}

// Squared distance of P to the segment from A to B (to A when they
// coincide). Worked in double from the cross product: the difference
// |e1|^2 - (e1 . e2)^2 / |e2|^2 cancels to nothing in 32-bit reals on a long
// segment, and a point whose foot lies beyond an end (a spike that folds
// back) is as far as from that end, not from the line through it.
float segment_dist2(const Vec3& p, const Vec3& a, const Vec3& b) {
    const double e1x = double(p.x) - a.x, e1y = double(p.y) - a.y, e1z = double(p.z) - a.z;
    const double e2x = double(b.x) - a.x, e2y = double(b.y) - a.y, e2z = double(b.z) - a.z;
    const double l2 = e2x * e2x + e2y * e2y + e2z * e2z;
    const double along = e1x * e2x + e1y * e2y + e1z * e2z;
    if (l2 <= 0 || along <= 0) return float(e1x * e1x + e1y * e1y + e1z * e1z);
    if (along >= l2) {
        const double fx = double(p.x) - b.x, fy = double(p.y) - b.y, fz = double(p.z) - b.z;
        return float(fx * fx + fy * fy + fz * fz);
    }
    const double cx = e1y * e2z - e1z * e2y, cy = e1z * e2x - e1x * e2z, cz = e1x * e2y - e1y * e2x;
    return float((cx * cx + cy * cy + cz * cz) / l2);
}

Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + t * (b - a); }

// Adaptive flattening of the control points c: a piece whose inner control
// points lie within the flattening tolerance of its chord adds its last
// control point, any other piece is halved.
//
// Distance of an inner point to the chord: with v from the first control
// point to it and w the chord, |v x w|^2 = |v|^2 |w|^2 - (v . w)^2, so
// dist^2 <= tol^2 reads |v|^2 |w|^2 - (v . w)^2 <= tol^2 |w|^2 without a
// division. A chord of length zero (a loop) measures |v| itself.
void nb_flatten(const std::vector<Vec3>& c, float tol2, int depth, std::vector<Vec3>& out) {
    const Vec3 w = c.back() - c.front();
    const float ww = dot(w, w);
    bool flat = true;
    for (std::size_t k = 1; k + 1 < c.size() && flat; ++k) {
        const Vec3 v = c[k] - c.front();
        const float vv = dot(v, v);
        const float vw = dot(v, w);
        flat = ww > 0 ? vv * ww - vw * vw <= tol2 * ww : vv <= tol2;
    }
    if (flat || depth >= kMaxFlattenDepth) {
        out.push_back(c.back());
        return;
    }
    // De Casteljau at t = 0.5.
    const std::size_t n = c.size();
    std::vector<Vec3> left(n), right(n), work(c);
    for (std::size_t level = 0; level < n; ++level) {
        left[level] = work[0];
        right[n - 1 - level] = work[n - 1 - level];
        for (std::size_t k = 0; k + 1 < n - level; ++k) work[k] = lerp(work[k], work[k + 1], 0.5f);
    }
    nb_flatten(left, tol2, depth + 1, out);
    nb_flatten(right, tol2, depth + 1, out);
}

void flatten_points(const std::vector<Vec3>& c, const float& tol, int& count, std::vector<float>& xo,
                    std::vector<float>& yo, std::vector<float>& zo) {
    FitterState& s = state();
    s.flat_tol2 = tol * tol;
    std::vector<Vec3> out;
    if (!c.empty()) {
        out.push_back(c.front());
        nb_flatten(c, s.flat_tol2, 0, out);
    }
    count = int(out.size());
    xo.resize(out.size());
    yo.resize(out.size());
    zo.resize(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        xo[k] = out[k].x;
        yo[k] = out[k].y;
        zo[k] = out[k].z;
    }
}

std::vector<Vec3> gather(int n, const float* x, const float* y, const float* z) {
    std::vector<Vec3> v(std::max(n, 0));
    for (int k = 0; k < n; ++k) v[k] = {x[k], y[k], z[k]};
    return v;
}

const BezierSegment* segment(int i) {
    const std::vector<BezierSegment>& store = state().store;
    if (i < 1 || i > int(store.size())) return nullptr;
    return &store[i - 1];
}

} // namespace

// ------------------------------------------------------------------- one run

bool nb_fit_run(const std::vector<Vec3>& pts, const std::vector<float>& u, int first, int last,
                FitRun& run) {
    const FitterState& s = state();
    const int m = last - first + 1;
    const Vec3& pa = pts[first];
    const Vec3& pb = pts[last];
    run = FitRun{};
    if (m <= 2) {
        run.degree = 1;
        run.c[0] = pa;
        run.c[1] = pb - pa;
        return true;
    }
    if (m == 3) {
        run.degree = 1;
        run.c[0] = pa;
        run.c[1] = pb - pa;
        return segment_dist2(pts[first + 1], pa, pb) <= s.mid_tol2;
    }

    run.degree = 3;
    const float span = u[last] - u[first];
    if (!(span > 0)) {
        // Every point of the run is the same point.
        run.c[0] = pa;
        return true;
    }
    std::vector<double> t(m);
    for (int j = 0; j < m - 1; ++j) t[j] = (double(u[first + j]) - u[first]) / span;
    t[m - 1] = 1;
    constrained_cubic(t, &pts[first], run);
    run.c[0] = pa; // C(0) = Pa by the end condition; exact, not rounded

    for (int j = 0; j < m; ++j)
        if (nb_squared_distance(eval(run, float(t[j])), pts[first + j]) > s.fit_tol2) return false;
    for (int j = 1; j < m; ++j) {
        const Vec3& p0 = pts[first + j - 1];
        const Vec3& p1 = pts[first + j];
        const double t0 = t[j - 1], t1 = t[j];
        if (nb_squared_distance(eval(run, float(0.5 * (t0 + t1))), lerp(p0, p1, 0.5f)) > s.mid_tol2)
            return false;
        if (nb_squared_distance(eval(run, float(0.75 * t0 + 0.25 * t1)), lerp(p0, p1, 0.25f)) >
            s.mid_tol2)
            return false;
        if (nb_squared_distance(eval(run, float(0.25 * t0 + 0.75 * t1)), lerp(p0, p1, 0.75f)) >
            s.mid_tol2)
            return false;
    }
    return true;
}

// b_i = sum_{k=0..i} a_k C(i, k) / C(m, k), evaluated by the nested form
// t = a_i; for k = i .. 1: t = a_{k-1} + t (i - k + 1) / (m - k + 1).
void nb_power_to_bezier(int m, const Vec3* a, Vec3* b) {
    b[0] = a[0];
    for (int i = 1; i <= m; ++i) {
        Vec3 t = a[i];
        for (int k = i; k >= 1; --k) t = a[k - 1] + t * (float(i - k + 1) / float(m - k + 1));
        b[i] = t;
    }
}

// -------------------------------------------------------------------- driver

void nb_fit_driver(const std::vector<Vec3>& pts, int n) {
    FitterState& s = state();
    s.store.clear();
    if (n <= 1) return;
    if (n <= 3) {
        for (int i = 0; i + 1 < n; ++i) {
            BezierSegment seg;
            seg.count = 2;
            seg.p[0] = pts[i];
            seg.p[1] = pts[i + 1];
            s.store.push_back(seg);
        }
        return;
    }
    std::vector<float>& u = s.chord;
    u.assign(n, 0.0f);
    for (int i = 1; i < n; ++i) u[i] = u[i - 1] + nb_distance(pts[i], pts[i - 1]);

    int a = 0;
    while (a < n - 1) {
        // Halving: a run of two points always fits, so this ends.
        int lo = n - 1;
        int hi = n;
        FitRun kept;
        while (!nb_fit_run(pts, u, a, lo, kept)) {
            hi = lo;
            lo = (a + lo) / 2;
        }
        // Bisection for the longest run that still fits.
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            FitRun trial;
            if (nb_fit_run(pts, u, a, mid, trial)) {
                kept = trial;
                lo = mid;
            } else {
                hi = mid;
            }
        }
        BezierSegment seg;
        seg.count = kept.degree + 1;
        nb_power_to_bezier(kept.degree, kept.c, seg.p);
        s.store.push_back(seg);
        a = lo;
    }
    // Neighbours share their joint exactly.
    for (std::size_t k = 1; k < s.store.size(); ++k)
        s.store[k].p[0] = s.store[k - 1].p[s.store[k - 1].count - 1];
}

const std::vector<BezierSegment>& nb_segments() { return state().store; }

// --------------------------------------------------------------- entry points

void nb_set_fit_tol(const float& tol) { state().fit_tol2 = tol * tol; }

void nb_set_mid_tol(const float& tol) { state().mid_tol2 = tol * tol; }

void nb_fit_points(const int& n, const float* x, const float* y, const float* z) {
    FitterState& s = state();
    s.input = gather(n, x, y, z);
    nb_fit_driver(s.input, std::max(n, 0));
}

void nb_segment_count(int& count) { count = int(state().store.size()); }

void nb_segment_order(const int& i, int& order) {
    const BezierSegment* seg = segment(i);
    order = seg ? seg->count : 0;
}

void nb_segment_points(const int& i, int& count, float* x, float* y, float* z) {
    const BezierSegment* seg = segment(i);
    count = seg ? seg->count : 0;
    for (int k = 0; k < count; ++k) {
        x[k] = seg->p[k].x;
        y[k] = seg->p[k].y;
        z[k] = seg->p[k].z;
    }
}

void nb_flatten_bezier(const int& n, const float* x, const float* y, const float* z,
                       const float& tol, int& count, std::vector<float>& xo,
                       std::vector<float>& yo, std::vector<float>& zo) {
    flatten_points(gather(n, x, y, z), tol, count, xo, yo, zo);
}

void nb_flatten_segment(const int& i, const float& tol, int& count, std::vector<float>& xo,
                        std::vector<float>& yo, std::vector<float>& zo) {
    const BezierSegment* seg = segment(i);
    std::vector<Vec3> c;
    if (seg) c.assign(seg->p, seg->p + seg->count);
    flatten_points(c, tol, count, xo, yo, zo);
}

void nb_link_curve(const float* ax, const float* ay, const float* az, const float& c,
                   const float& d, float* bx, float* by, float* bz) {
    const std::vector<Vec3> a = gather(4, ax, ay, az);
    const Vec3 b[4] = {a[1], a[1] + c * (a[1] - a[0]), a[2] - d * (a[3] - a[2]), a[2]};
    for (int k = 0; k < 4; ++k) {
        bx[k] = b[k].x;
        by[k] = b[k].y;
        bz[k] = b[k].z;
    }
}

void nb_split_bezier(const int& n, const float* x, const float* y, const float* z,
                     const float& t, float* lx, float* ly, float* lz, float* rx, float* ry,
                     float* rz) {
    if (n < 0) return;
    std::vector<Vec3> work = gather(n + 1, x, y, z);
    for (int level = 0; level <= n; ++level) {
        const Vec3& l = work[0];
        const Vec3& r = work[n - level];
        lx[level] = l.x;
        ly[level] = l.y;
        lz[level] = l.z;
        rx[n - level] = r.x;
        ry[n - level] = r.y;
        rz[n - level] = r.z;
        for (int k = 0; k < n - level; ++k) work[k] = lerp(work[k], work[k + 1], t);
    }
}
