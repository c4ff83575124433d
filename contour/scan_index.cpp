// The kernel's scan indexes.
//
// Distance bounds of a block against a query circle (centre C, radius r).
//
// The block's own circle (centre N, radius rn) gives them. (Its bounding box
// would too, but loosely on a dense arc: the box of a stretch at 45 degrees
// is as wide across the arc as along it.) Every point P
// of the block has |P - N| = dP within [rn - h, rn + h] and its direction
// u = (P - N) / dP within the cone of half angle b about the unit direction
// m. With D = C - N and a = dP - u.D,
//     P - C = a u - (D - (u.D) u),  so  |P - C|^2 = a^2 + |D|^2 - (u.D)^2,
// hence a <= |P - C| <= a + (|D|^2 - (u.D)^2) / (2 a) when a > 0. Over the cone, u.D
// reaches |D| when the angle g between m and D is at most b, and otherwise
// |D| cos(g - b) = (m.D) cos b + |m x D| sin b; its least value is the same
// with -D. So with umax and umin those extremes,
//     rn - h - umax <= a <= rn + h - umin,
// and |P - C| - r lies within
//     [rn - h - umax - r, rn + h - umin + (|D|^2 - w^2) / (2 (rn - h - umax)) - r],
// w the value of [umin, umax] nearest 0.
// A candidate circle of arc recognition passes close to a block's circle
// wherever the two stretches agree, so these bounds are about as wide as the
// block's stray h plus |D| times the cone's opening: narrow enough to pass
// whole stretches at once.
//
// Points off a candidate circle within a block. Let P and Q be points of a
// block, at radii rP, rQ within [rn - h, rn + h] about N and at an angle t
// (at most pi) between their directions from N, and f(X) = |X - C|. The
// point Q' at radius rP in Q's direction lies within 2 h of Q, so
// |f(Q) - f(Q')| <= 2 h. Along the circle of radius rP about N, f changes
// with the angle at the rate rP |u' . D| / f <= (rn + h) |D| / (rn - h - |D|)
// (f is at least rP - |D| there), so |f(Q') - f(P)| <= rate t. And
// |Q - P|^2 = rP^2 + rQ^2 - 2 rP rQ cos t >= 4 (rn - h)^2 sin^2(t / 2), so
// a polyline length S from P to Q bounds t by 2 asin(S / (2 (rn - h))).
// Hence Q is off the band as P is while 2 h + rate t stays below P's
// clearance: on a dense arc the candidate circle's deviation changes much
// more slowly along it than the polyline's length.
//
// The centre's foot on a segment P -> Q of length L lies no nearer to C than
// sqrt(min(dP, dQ)^2 - L^2 / 4) (one end lies within L / 2 of the foot) and
// no farther than max(dP, dQ).
//
// Everything here is computed in double from the float points, with margins
// far above the rounding of those computations.
#include "contour/scan_index.h"

#include <cmath>

namespace {

bool g_index_enabled = true;

// Relative margin (of the magnitudes involved) added to the bounds for the
// rounding of their double computation.
constexpr double kBoundMargin = 1e-9;
// A block's circle is kept only below this radius (mm); flatter stretches
// keep their box bounds, which are tight for them.
constexpr double kMaxBlockRadius = 1e6;
constexpr double kPi = 3.141592653589793;
// Relative rounding of one double operation, with a safety factor of 4.
constexpr double kAlongRounding = 4.5e-16;
// Three points whose circle's determinant is below this fraction of the
// square of their spread give no circle.
constexpr double kFlatTriangle = 1e-9;
// Points after Pi that first_beyond looks at one by one.
constexpr int kNearPoints = 8;

// |(dx, dy)|; the squares of float differences cannot overflow a double.
double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

} // namespace

bool ch_scan_index_enabled() { return g_index_enabled; }
void ch_set_scan_index(bool enabled) { g_index_enabled = enabled; }

void PolylineBoxes::build(int n, const float* x, const float* y) {
    n_ = std::max(n, 0);
    x_ = x;
    y_ = y;
    usable_ = true;
    for (int i = 0; i < n_ && usable_; ++i) usable_ = std::isfinite(x[i]) && std::isfinite(y[i]);
    xd_.assign(x, x + n_);
    yd_.assign(y, y + n_);
    seg2_.assign(std::size_t(n_) + 1, 0.0);
    along_.assign(std::size_t(n_) + 1, 0.0);
    for (int j = 2; j <= n_ && usable_; ++j) {
        const double dx = xd_[std::size_t(j - 1)] - xd_[std::size_t(j - 2)];
        const double dy = yd_[std::size_t(j - 1)] - yd_[std::size_t(j - 2)];
        seg2_[std::size_t(j)] = dx * dx + dy * dy;
        along_[std::size_t(j)] = along_[std::size_t(j - 1)] + std::sqrt(seg2_[std::size_t(j)]);
    }
    // Each root and each sum rounds by half a unit of at most the total
    // length, the difference once more.
    along_margin_ = kAlongRounding * (n_ + 4) * (along_[std::size_t(n_)] + 1);
    blocks_.assign(usable_ ? std::size_t((n_ + kBlock - 1) / kBlock) : 0, Block{});
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        Block& b = blocks_[k];
        const int first = first_point(int(k)) - 1, last = last_point(int(k)) - 1; // 0-based
        b.x0 = b.x1 = x_[first];
        b.y0 = b.y1 = y_[first];
        double seg2 = 0;
        for (int i = first + 1; i <= last; ++i) {
            b.x0 = std::min(b.x0, x_[i]);
            b.x1 = std::max(b.x1, x_[i]);
            b.y0 = std::min(b.y0, y_[i]);
            b.y1 = std::max(b.y1, y_[i]);
            seg2 = std::max(seg2, seg2_[std::size_t(i) + 1]); // the segment ending at point i + 1 (1-based)
        }
        b.seg = std::sqrt(seg2) * (1 + kBoundMargin);
        b.fitted = false;
    }
}

int PolylineBoxes::first_beyond(int i, double reach) const {
    const double limit = along_[std::size_t(i)] + reach - along_margin_;
    auto within = [&](int j) { return along_[std::size_t(j)] < limit; };
    // Most skips end a few points on: those points are looked at one by
    // one. Then doubling steps up to a point at or beyond the limit, and
    // halving ones back to the first such point: lo is within, hi is not (or
    // past n).
    const int near_end = std::min(i + kNearPoints, n_);
    for (int j = i + 1; j <= near_end; ++j)
        if (!within(j)) return j;
    int lo = near_end, step = 1;
    while (lo + step <= n_ && within(lo + step)) {
        lo += step;
        step *= 2;
    }
    int hi = std::min(lo + step, n_ + 1);
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (within(mid))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

int PolylineBoxes::first_maybe_on(int i, double clearance, const CircleBand& band) const {
    int p = first_beyond(i, clearance);
    const int block = (i - 1) / kBlock, last = last_point(block);
    if (p <= last) {
        const Block& b = fitted(block);
        if (!b.circle || !(clearance > 2 * b.h)) return p;
        const double d = length(band.xc - b.cx, band.yc - b.cy);
        const double inner = b.rn - b.h - d;
        const double spare = clearance - 2 * b.h - kBoundMargin * (b.rn + d + band.r);
        if (!(inner > 0) || !(spare > 0)) return p;
        const double rate = (b.rn + b.h) * d; // times 1 / inner
        // The turn t with rate t / inner = spare, and the length that surely
        // turns less (the whole block when even a half turn does).
        if (rate * kPi >= spare * inner) {
            const double turn = spare * inner / rate;
            const double reach = 2 * (b.rn - b.h) * std::sin(turn / 2) * (1 - kBoundMargin);
            p = std::max(p, std::min(first_beyond(i, reach), last + 1));
            if (p <= last) return p;
        } else {
            p = last + 1;
        }
    }
    // Whole blocks off the band.
    const int blocks = int(blocks_.size());
    for (int k = (p - 1) / kBlock; p == first_point(k) && k < blocks && surely_off(k, band); ++k)
        p = last_point(k) + 1;
    return p;
}

const PolylineBoxes::Block& PolylineBoxes::fitted(int block) const {
    Block& b = blocks_[std::size_t(block)];
    if (!b.fitted) {
        fit_circle(b, first_point(block) - 1, last_point(block) - 1);
        b.fitted = true;
    }
    return b;
}

// The block's circle: through three of its points spread along it, with the
// stray and the cone measured over all of its points.
void PolylineBoxes::fit_circle(Block& b, int first, int last) const {
    b.circle = false;
    const int count = last - first + 1;
    if (count < 3) return;
    // First, middle and last point, unless the stretch comes back near its
    // start (a whole loop): then its thirds.
    int i1 = first + (last - first) / 2, i2 = last;
    const double span = length(double(b.x1) - b.x0, double(b.y1) - b.y0);
    if (length(double(x_[last]) - x_[first], double(y_[last]) - y_[first]) < span / 4) {
        i1 = first + (last - first) / 3;
        i2 = first + 2 * (last - first) / 3;
    }
    // Circumcentre of A, B, C relative to A.
    const double ax = x_[first], ay = y_[first];
    const double bx = double(x_[i1]) - ax, by = double(y_[i1]) - ay;
    const double cx = double(x_[i2]) - ax, cy = double(y_[i2]) - ay;
    const double det = 2 * (bx * cy - by * cx);
    const double spread2 = std::max(bx * bx + by * by, cx * cx + cy * cy);
    if (!(std::fabs(det) > kFlatTriangle * spread2)) return;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ox = (cy * b2 - by * c2) / det, oy = (bx * c2 - cx * b2) / det;
    b.cx = ax + ox;
    b.cy = ay + oy;

    // The cone's axis: towards the first, middle and last points together
    // (any axis gives a true cone; this one is about the narrowest for an
    // arc).
    double mx = 0, my = 0;
    for (const int i : {first, first + (last - first) / 2, last}) {
        const double dx = x_[i] - b.cx, dy = y_[i] - b.cy, d = length(dx, dy);
        if (!(d > 0)) return; // a point at the centre has no direction
        mx += dx / d;
        my += dy / d;
    }
    const double m = length(mx, my);
    if (m > kBoundMargin) {
        b.mx = mx / m;
        b.my = my / m;
    } else {
        b.mx = 1;
        b.my = 0;
    }
    double dmin = HUGE_VAL, dmax = 0, cmin = 1;
    for (int i = first; i <= last; ++i) {
        const double dx = x_[i] - b.cx, dy = y_[i] - b.cy, d = length(dx, dy);
        if (!(d > 0)) return;
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
        cmin = std::min(cmin, (dx * b.mx + dy * b.my) / d);
    }
    b.rn = (dmin + dmax) / 2;
    b.h = (dmax - dmin) / 2 + kBoundMargin * dmax;
    if (!(b.rn < kMaxBlockRadius)) return;
    b.cosb = std::max(cmin - kBoundMargin, -1.0);
    b.sinb = std::min(std::sqrt(std::max(1 - b.cosb * b.cosb, 0.0)) + kBoundMargin, 1.0);
    b.circle = true;
}

namespace {

// Bounds [lo, hi] of |P - C| - r over the points of a block, from its circle
// (see the top of the file); false when the circle gives none.
template <class Block>
bool circle_bounds(const Block& b, const CircleBand& band, double& lo, double& hi) {
    if (!b.circle) return false;
    const double dx = band.xc - b.cx, dy = band.yc - b.cy;
    const double d = length(dx, dy);
    const double p = b.mx * dx + b.my * dy, q = std::fabs(b.mx * dy - b.my * dx);
    const double umax = p >= d * b.cosb ? d : p * b.cosb + q * b.sinb;
    const double umin = -p >= d * b.cosb ? -d : p * b.cosb - q * b.sinb;
    const double amin = b.rn - b.h - umax, amax = b.rn + b.h - umin;
    const double margin = kBoundMargin * (b.rn + d + band.r);
    if (!(amin > margin)) return false;
    // |D|^2 - (u.D)^2, largest where u.D is nearest 0.
    const double least_dot2 = umin > 0 ? umin * umin : umax < 0 ? umax * umax : 0;
    const double across2 = std::max(d * d - least_dot2, 0.0);
    lo = amin - band.r - margin;
    hi = amax + across2 / (2 * amin) - band.r + margin;
    return true;
}

} // namespace

bool PolylineBoxes::surely_off(int block, const CircleBand& band) const {
    const Block& b = fitted(block);
    const double near = band.tol_out;
    double least = 0, most = 0;
    return circle_bounds(b, band, least, most) && (least > near || most < -near);
}

// The box needs no test of its own: points within r + tol_in of the centre
// lie within box_in of it in x and in y (see CircleBand::judge).
bool PolylineBoxes::surely_on(int block, const CircleBand& band) const {
    const Block& b = fitted(block);
    const double within = band.tol_in;
    double least = 0, most = 0;
    if (!circle_bounds(b, band, least, most) || least < -within || most > within) return false;
    return band.foot_holds(band.r + least, b.seg);
}
