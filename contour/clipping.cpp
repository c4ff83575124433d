// Contour clipping.
//
// Contents: A's contours and boxes; crossings of a segment with A (with the
// nudge at end points); classifying a piece by scanline parity; assembling
// the kept pieces of one contour of B; the entry.
//
// The work storage (A's points and contours, crossing parameters, pieces,
// scanline crossings) grows with the input; nothing is kept between calls.
#include "contour/clipping.h"

#include "contour/primitives.h"

#include <algorithm>
#include <cmath>

namespace {

// Separators: x at or above this in A, above it in B.
constexpr float kSeparatorX = 99998.0f;
// A's contour boxes are tested against the segment's box widened by this (mm).
constexpr float kBoxMargin = 0.01f;
// Tolerance of the segment/edge intersection (parameter and cross product).
constexpr double kCrossTol = 1e-6;
// An end point of a crossing is moved this far (mm) sideways to decide it.
constexpr double kNudge = 0.01;
// Crossing parameters along one segment closer than this count once.
constexpr float kSameParameter = 0.001f;
// Pieces shorter than this (mm, total length) are dropped.
constexpr float kMinPieceLength = 0.05f;
// The test point is taken on the first segment with |dx| + |dy| above this (mm).
constexpr float kLongSegment = 0.1f;
// Scanlines: an edge end within 0.001 (mm) of the scanline counts as lying
// 0.001 beyond it; an edge whose ends are less than 1e-4 apart across the
// scanline does not cross it.
constexpr float kScanSnap = 0.001f;
constexpr float kScanFlatEdge = 1e-4f;
// Segments whose unit normal has |x| above this are nearly parallel to y.
constexpr float kNearlyVertical = 0.98f;
// Joining pieces: ends closer than 0.01 (|dx| + |dy|, mm) are the same point.
constexpr float kSamePoint = 0.01f;
// The last point written before any point: far from everything.
constexpr float kNoPoint = -99999.0f;
// Parity counts: a count of 4 marks an odd number of scanline crossings.
constexpr int kOddCrossings = 4;
constexpr int kUncertain = 3;

struct Box {
    float xmin, xmax, ymin, ymax;
};

struct ClipSet {
    std::vector<Point2> pts;          // A's points without separators
    std::vector<std::size_t> starts;  // first point of each contour, plus the end
    std::vector<Box> boxes;
};

ClipSet split_clip_set(const float* ax, const float* ay, int na) {
    ClipSet a;
    std::vector<Point2> cur;
    for (int i = 0; i < na; ++i) {
        if (ax[i] >= kSeparatorX) {
            if (i == 0) continue;
            if (!cur.empty()) {
                Box b{cur[0].x, cur[0].x, cur[0].y, cur[0].y};
                for (const Point2& p : cur) {
                    b.xmin = std::min(b.xmin, p.x);
                    b.xmax = std::max(b.xmax, p.x);
                    b.ymin = std::min(b.ymin, p.y);
                    b.ymax = std::max(b.ymax, p.y);
                }
                a.starts.push_back(a.pts.size());
                a.boxes.push_back(b);
                a.pts.insert(a.pts.end(), cur.begin(), cur.end());
            }
            cur.clear();
            continue;
        }
        cur.push_back({ax[i], ay[i]});
    }
    a.starts.push_back(a.pts.size());
    return a;
}

// ------------------------------------------------------------- crossings

// Parameters of P + t d = E1 + u e; false when parallel.
bool solve(double px, double py, double dx, double dy, double e1x, double e1y, double ex, double ey,
           double& t, double& u) {
    const double den = dx * ey - dy * ex;
    if (std::fabs(den) < kCrossTol) return false;
    const double wx = e1x - px, wy = e1y - py;
    t = (wx * ey - wy * ex) / den;
    u = (wx * dy - wy * dx) / den;
    return true;
}

// Does PQ cross the edge E1 E2? t is the parameter along PQ. A crossing at an
// end of either segment is decided by moving that end 0.01 sideways (along
// the other segment's unit normal, turned clockwise) and solving again.
bool crosses(Point2 p, Point2 q, Point2 e1, Point2 e2, double& t) {
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    const double ex = double(e2.x) - e1.x, ey = double(e2.y) - e1.y;
    double u = 0;
    if (!solve(p.x, p.y, dx, dy, e1.x, e1.y, ex, ey, t, u)) return false;
    if (t < -kCrossTol || t > 1 + kCrossTol || u < -kCrossTol || u > 1 + kCrossTol) return false;
    const double dlen = std::hypot(dx, dy);
    const double elen = std::hypot(ex, ey);
    // Not parallel, so neither segment is of length 0.
    const double nx = kNudge * dy / dlen, ny = -kNudge * dx / dlen;    // normal of PQ
    const double mx = kNudge * -ey / elen, my = kNudge * ex / elen;    // normal of E1 - E2
    double t2 = 0, u2 = 0;
    if (std::fabs(u) < kCrossTol) {
        const double x1 = e1.x + nx, y1 = e1.y + ny;
        if (!solve(p.x, p.y, dx, dy, x1, y1, e2.x - x1, e2.y - y1, t2, u2)) return false;
        return u2 >= 0;
    }
    if (std::fabs(1 - u) < kCrossTol) {
        const double x2 = e2.x + nx, y2 = e2.y + ny;
        if (!solve(p.x, p.y, dx, dy, e1.x, e1.y, x2 - e1.x, y2 - e1.y, t2, u2)) return false;
        return u2 <= 1;
    }
    if (std::fabs(t) < kCrossTol) {
        const double px = p.x + mx, py = p.y + my;
        if (!solve(px, py, q.x - px, q.y - py, e1.x, e1.y, ex, ey, t2, u2)) return false;
        return t2 >= 0;
    }
    if (std::fabs(1 - t) < kCrossTol) {
        const double qx = q.x + mx, qy = q.y + my;
        if (!solve(p.x, p.y, qx - p.x, qy - p.y, e1.x, e1.y, ex, ey, t2, u2)) return false;
        return t2 <= 1;
    }
    return true;
}

// Crossing parameters of PQ with A, ascending, near-equal ones once.
std::vector<float> crossings(const ClipSet& a, Point2 p, Point2 q) {
    const Box seg{std::min(p.x, q.x) - kBoxMargin, std::max(p.x, q.x) + kBoxMargin,
                  std::min(p.y, q.y) - kBoxMargin, std::max(p.y, q.y) + kBoxMargin};
    std::vector<float> ts;
    for (std::size_t c = 0; c < a.boxes.size(); ++c) {
        const Box& b = a.boxes[c];
        if (b.xmax < seg.xmin || b.xmin > seg.xmax || b.ymax < seg.ymin || b.ymin > seg.ymax) continue;
        for (std::size_t k = a.starts[c]; k + 1 < a.starts[c + 1]; ++k) {
            double t = 0;
            if (crosses(p, q, a.pts[k], a.pts[k + 1], t)) ts.push_back(float(t));
        }
    }
    std::sort(ts.begin(), ts.end());
    std::vector<float> kept;
    for (std::size_t k = 0; k < ts.size(); ++k)
        if (k + 1 == ts.size() || ts[k + 1] - ts[k] > kSameParameter) kept.push_back(ts[k]);
    return kept;
}

// --------------------------------------------------------- classification

// Parity of A along the scanline through T: vertical (x = T.x, counting the
// y of the crossings) or horizontal. 1 when T lies in a span between a pair
// of crossings, 0 when not, 4 when the crossings are odd in number.
int scanline_count(const ClipSet& a, Point2 t, bool vertical) {
    const float line = vertical ? t.x : t.y;
    const float at = vertical ? t.y : t.x;
    std::vector<float> hits;
    for (std::size_t c = 0; c + 1 < a.starts.size(); ++c)
        for (std::size_t k = a.starts[c]; k + 1 < a.starts[c + 1]; ++k) {
            const Point2 e1 = a.pts[k], e2 = a.pts[k + 1];
            float u1 = vertical ? e1.x : e1.y, u2 = vertical ? e2.x : e2.y;
            const float v1 = vertical ? e1.y : e1.x, v2 = vertical ? e2.y : e2.x;
            if (std::fabs(u1 - line) < kScanSnap) u1 = line + kScanSnap;
            if (std::fabs(u2 - line) < kScanSnap) u2 = line + kScanSnap;
            if (std::fabs(u1 - u2) < kScanFlatEdge) continue;
            if ((u1 - line) * (u2 - line) >= 0) continue;
            hits.push_back(v1 + (v2 - v1) * (line - u1) / (u2 - u1));
        }
    if (hits.size() % 2 != 0) return kOddCrossings;
    std::sort(hits.begin(), hits.end());
    for (std::size_t k = 0; k + 1 < hits.size(); k += 2)
        if (at >= hits[k] && at <= hits[k + 1]) return 1;
    return 0;
}

Point2 lerp(Point2 a, Point2 b, float t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

bool keep_count(int mode, int c) { return mode == kClipKeepInside ? c == 2 : c == 0; }

// Keeps the piece when it lies inside A (mode 0) or outside (other modes).
bool keep_piece(const ClipSet& a, const std::vector<Point2>& piece, int mode) {
    float length = 0;
    int first_long = -1, longest = 0;
    float longest_len = -1;
    for (std::size_t k = 0; k + 1 < piece.size(); ++k) {
        float d = 0;
        ch_dist2d(piece[k], piece[k + 1], d);
        length += d;
        if (first_long < 0 && std::fabs(piece[k + 1].x - piece[k].x) + std::fabs(piece[k + 1].y - piece[k].y) > kLongSegment)
            first_long = int(k);
        if (d > longest_len) {
            longest_len = d;
            longest = int(k);
        }
    }
    if (length < kMinPieceLength) return false;
    const Point2 test = first_long >= 0 ? lerp(piece[first_long], piece[first_long + 1], 0.5f)
                                        : piece[piece.size() / 2];
    const int c = scanline_count(a, test, true) + scanline_count(a, test, false);
    if (c < kUncertain) return keep_count(mode, c);

    // Second test at a third and two thirds of the first long segment (of the
    // longest one when no segment is long), one scanline each: across the
    // segment's direction where it is nearly parallel to y, else vertical.
    const int s = first_long >= 0 ? first_long : longest;
    const Point2 p = piece[s], q = piece[s + 1];
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    const double len = std::hypot(dx, dy); // > 0: the piece is not of length 0
    const bool horizontal = std::fabs(dy / len) > kNearlyVertical;
    const int c2 = scanline_count(a, lerp(p, q, 1.0f / 3), !horizontal) +
                   scanline_count(a, lerp(p, q, 2.0f / 3), !horizontal);
    return keep_count(mode, c2);
}

// -------------------------------------------------------------- assembly

float taxi(Point2 a, Point2 b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y); }

// The kept pieces of one contour of B, written from the first piece that does
// not continue the piece before it, round to the one before it, so that
// pieces joined across the contour's start come out as one contour.
void assemble(const std::vector<std::vector<Point2>>& pieces, std::vector<Point2>& out) {
    if (pieces.empty()) return;
    std::size_t first = 0;
    for (std::size_t k = 1; k < pieces.size(); ++k)
        if (taxi(pieces[k].front(), pieces[k - 1].back()) > kSamePoint) {
            first = k;
            break;
        }
    Point2 last{kNoPoint, kNoPoint};
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        const std::vector<Point2>& piece = pieces[(first + n) % pieces.size()];
        std::size_t from = 0;
        if (taxi(piece.front(), last) < kSamePoint) from = 1;
        else out.push_back({kSeparator, kSeparator});
        out.insert(out.end(), piece.begin() + from, piece.end());
        last = out.back();
    }
    out.push_back({kSeparator, kSeparator});
}

} // namespace

void ch_clip_contours(const float* ax, const float* ay, int na, const float* bx, const float* by,
                      int nb, int mode, std::vector<float>& ox, std::vector<float>& oy, int& nout) {
    const ClipSet a = split_clip_set(ax, ay, na);
    std::vector<Point2> out;
    int i = 0;
    while (i < nb) {
        if (bx[i] > kSeparatorX) { // a leading (or repeated) separator
            ++i;
            continue;
        }
        int end = i;
        while (end < nb && bx[end] <= kSeparatorX) ++end;

        std::vector<std::vector<Point2>> kept;
        auto classify = [&](std::vector<Point2> piece) {
            if (keep_piece(a, piece, mode)) kept.push_back(std::move(piece));
        };
        std::vector<Point2> piece{{bx[i], by[i]}};
        for (int k = i; k + 1 < end; ++k) {
            const Point2 p{bx[k], by[k]}, q{bx[k + 1], by[k + 1]};
            const std::vector<float> ts = crossings(a, p, q);
            if (ts.empty()) {
                piece.push_back(q);
                continue;
            }
            std::vector<Point2> xs;
            for (float t : ts) xs.push_back(lerp(p, q, t));
            piece.push_back(xs.front());
            classify(piece);
            for (std::size_t j = 0; j + 1 < xs.size(); ++j) classify({xs[j], xs[j + 1]});
            piece = {xs.back(), q};
        }
        if (piece.size() > 1) classify(piece);
        assemble(kept, out);
        i = end + 1;
    }
    nout = int(out.size());
    ox.resize(out.size());
    oy.resize(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        ox[k] = out[k].x;
        oy[k] = out[k].y;
    }
}
