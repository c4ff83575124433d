// Indexes private to the kernel that answer the queries of its plain scans
// with the same results without looking at every point: the circle runs of
// arc recognition and the near-contour queries of the offsetting. The plain
// scans stay, for the tests that compare both.
#pragma once

#include "contour/primitives.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

// Whether the kernel answers its scans through the indexes (the default) or
// through the plain scans.
bool ch_scan_index_enabled();
void ch_set_scan_index(bool enabled);

// A circle as arc recognition tests points and segments against it: a point
// lies on it when it is within `box` of the centre in x and in y and its
// distance to the centre differs from r by at most tol. The tests are made
// in float; slack bounds their rounding, so that what the index decides from
// exact bounds holds for the float tests too.
struct CircleBand {
    double xc = 0, yc = 0, r = 0;
    double tol = 0;
    double box = 0;
    double slack = 0;
    // The bounds the tests compare with, set by settle() from the fields
    // above: box and tol widened and narrowed by slack, and the least
    // distance of the centre's foot (r - tol + slack) with its square.
    double box_out = 0, box_in = 0, tol_out = 0, tol_in = 0;
    double least_foot = 0, least_foot2 = 0;
    // The least square that dmin^2 - seg^2 / 4 must reach for the foot to
    // pass surely (see foot_holds): least_foot2, and positive; -infinity
    // when least_foot <= 0, where every foot passes.
    double foot_bound2 = 0;
    // The rings of squared distances: farther than r + tol_out or nearer
    // than r - tol_out is surely off, within r -+ tol_in surely on; each
    // bound moved by kSquareMargin of itself towards the band's edge, far
    // above the rounding of a double square and far below slack. A bound
    // of -1 holds for every point.
    static constexpr double kSquareMargin = 1e-12;
    double off_out2 = 0, off_in2 = 0, on_out2 = 0, on_in2 = 0;

    // Sets the bounds once the fields above are set.
    void settle() {
        box_out = box + slack;
        box_in = box - slack;
        tol_out = tol + slack;
        tol_in = tol - slack;
        least_foot = r - tol + slack;
        least_foot2 = least_foot * least_foot;
        foot_bound2 = least_foot > 0 ? std::max(least_foot2, DBL_MIN) : -HUGE_VAL;
        off_out2 = square(r + tol_out) * (1 + kSquareMargin);
        off_in2 = r > tol_out ? square(r - tol_out) * (1 - kSquareMargin) : -1;
        if (tol_in > 0) {
            on_out2 = square(r + tol_in) * (1 - kSquareMargin);
            on_in2 = r > tol_in ? square(r - tol_in) * (1 + kSquareMargin) : -1;
        } else {
            on_out2 = -1; // no point is surely on
            on_in2 = 0;
        }
    }

    // Where the float tests put the point P: -1 surely off the circle, 1
    // surely on it, 0 when only the tests can tell. d2: |P - C|^2, set
    // unless P lies outside the box. The rings decide most points from the
    // square alone; only a point near one of their edges needs the root.
    //
    // The box needs no test of its own where the rings decide: a point
    // within r + tol_in of the centre lies inside box_in = r + tol - slack
    // in x and in y, and one farther than r + tol_out is off anyway.
    int judge(float px, float py, double& d2) const { return judge(double(px), double(py), d2); }
    // The same for a float point given in double.
    int judge(double px, double py, double& d2) const {
        const double dx = px - xc, dy = py - yc;
        d2 = dx * dx + dy * dy;
        if (d2 > off_out2 || d2 < off_in2) return -1;
        if (surely_on_squared(d2)) return 1;
        const double ax = std::fabs(dx), ay = std::fabs(dy);
        if (ax > box_out || ay > box_out) return -1;
        const double e = std::fabs(std::sqrt(d2) - r);
        if (e > tol_out) return -1;
        return e <= tol_in && ax <= box_in && ay <= box_in ? 1 : 0;
    }

    // How far a point at |P - C|^2 = d2 lies outside the band, less the
    // rounding: every point nearer to P than this surely fails the float
    // tests (its distance to C differs from |P - C| by at most the distance
    // between the points). 0 or less for a point in the band.
    double clearance(double d2) const { return std::fabs(std::sqrt(d2) - r) - tol_out - slack; }

    // Where the float test of the centre's foot on the segment A -> B puts
    // it, for a segment whose ends both lie surely on the circle: 1 surely
    // passes (or the foot lies outside the segment, so that there is no such
    // test), -1 surely fails, 0 when only the test can tell. The projection
    // of the centre is taken as ch_project_segment takes it: none on a
    // segment shorter than kProjectMinSquared (squared), inside for a
    // parameter strictly between kProjectMinParameter and 1; a parameter or
    // length near those limits is left to the test.
    static constexpr double kProjectMinSquared = 1e-5;
    static constexpr double kProjectMinParameter = 1e-5;
    static constexpr double kProjectUnsure = 1e-9;
    int judge_foot(float ax, float ay, float bx, float by) const {
        const double dx = double(bx) - ax, dy = double(by) - ay;
        const double l2 = dx * dx + dy * dy;
        if (std::fabs(l2 - kProjectMinSquared) <= kProjectUnsure * kProjectMinSquared) return 0;
        if (l2 < kProjectMinSquared) return 1;
        const double t = ((xc - ax) * dx + (yc - ay) * dy) / l2;
        if (std::fabs(t - kProjectMinParameter) <= kProjectUnsure || std::fabs(t - 1) <= kProjectUnsure) return 0;
        if (!(t > kProjectMinParameter && t < 1)) return 1;
        const double fx = ax + t * dx - xc, fy = ay + t * dy - yc;
        const double e = std::fabs(std::sqrt(fx * fx + fy * fy) - r);
        return e > tol_out ? -1 : e <= tol_in ? 1 : 0;
    }

    // Whether the centre's foot on a segment no longer than seg, whose ends
    // both lie surely on the circle and at least dmin from the centre,
    // surely passes the float test: the foot lies no nearer to the centre
    // than sqrt(dmin^2 - seg^2 / 4) (one end is within seg / 2 of it) and no
    // farther than the farther end. The second form takes the squares of
    // dmin and seg.
    bool foot_holds(double dmin, double seg) const {
        return foot_holds_squares(dmin > 0 ? dmin * dmin : 0, seg * seg);
    }
    bool foot_holds_squares(double dmin2, double seg2) const { return dmin2 - seg2 / 4 >= foot_bound2; }

    // Whether a point at |P - C|^2 = d2 lies surely on the circle (judge's 1).
    bool surely_on_squared(double d2) const { return d2 <= on_out2 && d2 >= on_in2; }

private:
    static double square(double v) { return v * v; }
};

// The points of a polyline in blocks of consecutive points. Each block
// keeps the bounding box of its points, the longest segment between two of
// its consecutive points and, where its points lie about a circle, that
// circle with how far they stray from it and the cone of their directions
// from its centre. Against a query circle a block then gives tight bounds on
// the distances of its points to the query centre (see scan_index.cpp).
//
// The query: the first segment at or after a given one that may miss a
// circle. Blocks whose segments surely fit it are passed in one step; the
// caller's own test decides every other segment, so the answer is that of
// a scan that tests them all. The blocks also measure the polyline's length
// between two points, for the caller's skips over points off a circle.
class PolylineBoxes {
public:
    // Points 1 .. n of (x, y); the arrays must outlive the blocks. A
    // polyline with a coordinate that is not finite gets no index (usable()
    // is false).
    void build(int n, const float* x, const float* y);
    bool usable() const { return usable_; }
    // The square of the length of segment j (P(j-1) -> Pj, 2 <= j <= n).
    double segment_squared(int j) const { return seg2_[std::size_t(j)]; }
    // The points' coordinates in double, 0-based as x and y.
    const double* x_double() const { return xd_.data(); }
    const double* y_double() const { return yd_.data(); }

    // The first point j after i (i < j <= n) that may lie `reach` or more
    // from Pi, going by the length of the polyline between them; n + 1 when
    // there is none. Every point between lies surely nearer than reach to
    // Pi. Found by steps that double, then halve, from i.
    int first_beyond(int i, double reach) const;

    // The first point after i (i < j <= n + 1) that may lie on the band,
    // for a point i that lies `clearance` outside it (see
    // CircleBand::clearance), going by the circles of the blocks: within
    // i's block, the points whose direction from the block's centre turns
    // by less than the clearance allows are off (see scan_index.cpp), and
    // so are all the points of the blocks after it whose circles keep them
    // off. At least first_beyond(i, clearance).
    int first_maybe_on(int i, double clearance, const CircleBand& band) const;

    // The first segment j in from .. to (P(j-1) -> Pj, 2 <= j <= n) that
    // misses the circle, 0 when all fit. scan(lo, hi) tests segments lo ..
    // hi in order and gives the first that misses, hi + 1 when all fit. It
    // is not asked of the segments of a block whose points all lie within
    // the band by slack, with segments short enough that the centre's foot
    // on them does too; they must fit.
    template <class Scan>
    int first_miss(int from, int to, const CircleBand& band, Scan scan) const {
        if (from < 2) from = 2;
        if (to > n_) to = n_;
        // A block's own segments end at its points after the first; the one
        // that ends at its first point lies between two blocks.
        for (int j = from; j <= to;) {
            const int block = (j - 1) / kBlock;
            const int p0 = first_point(block), p1 = std::min(last_point(block), to);
            if (j == p0) {
                if (scan(j, j) == j) return j;
                ++j;
                continue;
            }
            if (!surely_on(block, band)) {
                const int m = scan(j, p1);
                if (m <= p1) return m;
            }
            j = p1 + 1;
        }
        return 0;
    }

private:
    static constexpr int kBlock = 64;
    struct Block {
        float x0, x1, y0, y1;      // bounding box
        double seg;                // longest segment inside the block
        bool fitted;               // whether the circle below was looked for
        bool circle;               // whether the circle below is set
        double cx, cy, rn, h;      // every point within h of radius rn about (cx, cy)
        double mx, my, cosb, sinb; // and within the cone about direction m of half angle b
    };
    bool usable_ = false;
    int n_ = 0;
    // A block's circle is fitted when a query first needs it.
    mutable std::vector<Block> blocks_;
    std::vector<double> seg2_; // 1-based by the segment's end point
    std::vector<double> xd_, yd_;
    // The length of the polyline from point 1 to each point, 1-based, and a
    // bound on the rounding of a difference of two of them.
    std::vector<double> along_;
    double along_margin_ = 0;
    const float* x_ = nullptr;
    const float* y_ = nullptr;

    void fit_circle(Block& b, int first, int last) const;
    int first_point(int block) const { return block * kBlock + 1; }
    int last_point(int block) const { return std::min((block + 1) * kBlock, n_); }
    const Block& fitted(int block) const;
    bool surely_on(int block, const CircleBand& band) const;
    bool surely_off(int block, const CircleBand& band) const;
};
