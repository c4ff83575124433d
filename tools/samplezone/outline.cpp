// The outline of a level by marching squares.
//
// Grid point (i, j) is inside when the ball centre's height there lies above
// the level less kLevelTouch (a point within that touch of the level counts
// as material, as the level slicing stage counts it). The grid is framed by
// a ring of outside points, so that every loop closes; on the frame's edges
// the crossing lies on the grid point itself, the part's box being the
// grid's. On the grid's own edges the crossing is found by bisection on the
// exact height along the edge when the part is given (so a vertical wall
// lands where it stands, not where a straight line between two heights
// would put it), else by linear interpolation. With the part given, each
// chord between two crossings is then split where the outline strays from
// it by more than 0.002 (the point found along the chord's normal through
// its middle), so that a corner between grid points, a sharp tip of the
// material above all, stays in the outline instead of being cut off.
//
// Material may also stand between the two ends of an edge that have none
// (a sliver narrower than the pitch that no grid point falls in): where the
// edge's peak (the highest drop along it, exact where the part can tell it)
// is material, the edge carries two crossings, found by bisection from
// either end towards the peak.
//
// Each cell's edges are walked counter-clockwise (bottom, right, top,
// left), the crossings in the order met: one where the walk leaves the
// inside is an exit, one where it comes back an entry. The outline inside
// a cell runs from an exit to an entry, which keeps the inside on its left.
// With four crossings the cell pairs each exit with the next entry when its
// inside joins across the cell, with the previous one when not: for a
// saddle (two opposite corners inside) the cell's centre decides; where an
// edge carries two crossings, whether the straight line from that edge's
// peak to the other stretch of material of the cell's boundary stays in
// the material (a sliver crossing the cell) decides. Since every crossing
// is an exit of one of its edge's two cells and an entry of the other, the
// segments chain through their crossings into loops.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

constexpr double kNoMaterialBound = 90000.0;  // heights above it: no material
constexpr int kCrossingBisections = 30;        // pitch / 2^30 at the most
constexpr int kMaxCrossingSteps = 90;          // steps of one crossing's search
constexpr double kNoContactRise = 1e6;         // the rise where nothing is touched
constexpr double kRefineTolerance = 0.002;     // chords within this of the outline
constexpr int kRefineDepth = 64;               // splits of one chord at the most
constexpr int kJoinSamples = 16;               // points tried on a line across a cell
// An edge's peak counts as material standing between its ends only when it
// rises this far above the level's threshold: on a floor lying at the
// threshold itself the drop's rounding would otherwise scatter slivers of
// no height over the floor.
constexpr double kPeakRise = 0.001;
constexpr int kMaxCellCrossings = 8;           // two on each edge of a cell

struct Outliner {
    const std::vector<double>& h;
    const GridSpec& g;
    double threshold;
    const Part* part;
    std::optional<Cutter> cutter;
    double lift;
    bool free_space = false;  // inside: no material (the frame never is)
    const std::vector<EdgePeak>* peaks = nullptr;

    bool real(int i, int j) const { return i >= 0 && j >= 0 && i < g.nx && j < g.ny; }
    double value(int i, int j) const { return h[static_cast<std::size_t>(j) * g.nx + i]; }
    bool inside_value(double v) const { return v < kNoMaterialBound && v > threshold; }
    bool inside(int i, int j) const { return real(i, j) && inside_value(value(i, j)) != free_space; }

    std::optional<double> exact(double x, double y) const {
        auto z = part->drop(*cutter, x, y);
        if (!z) return std::nullopt;
        return *z + lift;
    }
    bool inside_at(double x, double y) const {
        auto z = exact(x, y);
        return (z && inside_value(*z)) != free_space;
    }

    bool material_at(double x, double y) const { return inside_at(x, y) != free_space; }

    // The peak of the real edge from (i, j) along x (or y) when it is
    // material and neither end is: the edge then carries two crossings.
    std::optional<Vec2> hidden_peak(int i, int j, bool along_x) const {
        const int qi = along_x ? i + 1 : i, qj = along_x ? j : j + 1;
        if (!peaks || !part || !real(i, j) || !real(qi, qj)) return std::nullopt;
        // An end without contact (off the part, or a crack of a mesh)
        // leaves the edge as its ends say.
        const double va = value(i, j), vb = value(qi, qj);
        if (va >= kNoMaterialBound || vb >= kNoMaterialBound || va > threshold || vb > threshold) return std::nullopt;
        const EdgePeak& p = (*peaks)[2 * (static_cast<std::size_t>(j) * g.nx + i) + (along_x ? 0 : 1)];
        if (p.t < 0 || !(p.z < kNoMaterialBound && p.z > threshold + kPeakRise)) return std::nullopt;
        return Vec2{g.x(i) + (qi - i) * p.t * g.pitch, g.y(j) + (qj - j) * p.t * g.pitch};
    }

    // The centre's height above the threshold at (x, y): positive on the
    // material, and far below where the ball touches nothing.
    double rise(double x, double y) const {
        auto z = exact(x, y);
        return z && *z < kNoMaterialBound ? *z - threshold : -kNoContactRise;
    }
    bool rise_inside(double r) const { return (r > 0) != free_space; }

    // The outline's crossing between a (on side a_inside) and b (on the
    // other side), to pitch / 2^30 on the exact drop. Regula falsi on the
    // rise with the Illinois step, which takes a few drops where the surface
    // is smooth; a bisection step wherever the bracket did not halve in two
    // steps (a wall, a point without contact), so it never takes longer
    // than about twice the plain bisection.
    Vec2 boundary_between(Vec2 a, bool a_inside, Vec2 b) const {
        auto at = [&](double t) { return Vec2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; };
        double lo = 0, hi = 1;  // lo on a's side
        double flo = rise(a.x, a.y), fhi = rise(b.x, b.y);
        const double precision = std::ldexp(1.0, -kCrossingBisections);
        if (rise_inside(flo) != a_inside || rise_inside(fhi) == a_inside) {
            // The ends disagree with the sides given (they come from the
            // grid's heights): plain bisection on the sides.
            for (int k = 0; k < kCrossingBisections; ++k) {
                double mid = 0.5 * (lo + hi);
                Vec2 p = at(mid);
                if (inside_at(p.x, p.y) == a_inside) lo = mid;
                else hi = mid;
            }
            return at(0.5 * (lo + hi));
        }
        int moved = 0;  // the end the last step moved: -1 lo, +1 hi
        double before1 = kNoContactRise, before2 = kNoContactRise;  // the bracket's width 1 and 2 steps back
        for (int k = 0; k < kMaxCrossingSteps && hi - lo > precision; ++k) {
            const double width = hi - lo;
            double t = 0.5 * (lo + hi);
            if (width <= 0.5 * before2 && flo > -kNoContactRise && fhi > -kNoContactRise) {
                double s = (lo * fhi - hi * flo) / (fhi - flo);
                if (s > lo && s < hi) t = s;
            }
            before2 = before1;
            before1 = width;
            Vec2 p = at(t);
            double f = rise(p.x, p.y);
            if (rise_inside(f) == a_inside) {
                lo = t;
                flo = f;
                if (moved == -1) fhi *= 0.5;  // hi kept twice: the Illinois step
                moved = -1;
            } else {
                hi = t;
                fhi = f;
                if (moved == 1) flo *= 0.5;
                moved = 1;
            }
        }
        return at(0.5 * (lo + hi));
    }

    // Whether the straight line from p to q lies in the material.
    bool material_line(Vec2 p, Vec2 q) const {
        for (int k = 0; k <= kJoinSamples; ++k) {
            double t = static_cast<double>(k) / kJoinSamples;
            if (!material_at(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y))) return false;
        }
        return true;
    }

    // Crossing on the edge from grid point p (inside) to q (outside).
    Vec2 crossing(int pi, int pj, int qi, int qj) const {
        if (!real(qi, qj)) return {g.x(pi), g.y(pj)};
        if (!real(pi, pj)) return {g.x(qi), g.y(qj)};
        double px = g.x(pi), py = g.y(pj), qx = g.x(qi), qy = g.y(qj);
        if (part) return boundary_between({px, py}, true, {qx, qy});
        double vp = value(pi, pj), vq = value(qi, qj);
        double t = 0.5;
        if (vq < kNoMaterialBound && vp != vq) t = (vp - threshold) / (vp - vq);
        t = std::min(1.0, std::max(0.0, t));
        return {px + t * (qx - px), py + t * (qy - py)};
    }

    // The point where the outline crosses the line through m along the
    // unit vector n (from m, whose side is m_inside, up to reach away).
    std::optional<Vec2> boundary_along(Vec2 m, bool m_inside, Vec2 n, double reach) const {
        const Vec2 far{m.x + reach * n.x, m.y + reach * n.y};
        if (inside_at(far.x, far.y) == m_inside) return std::nullopt;
        return boundary_between(m, m_inside, far);
    }

    // The chord a -> b of a loop (inside on its left), with the points of
    // the outline that lie farther than the tolerance from it put in, so
    // that a corner of the material between two grid crossings (the tip of
    // a letter's V) is not cut off, nor a corner of the space.
    void refine(Vec2 a, Vec2 b, int depth, std::vector<Vec2>& out) const {
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (depth > 0 && len > kRefineTolerance) {
            const Vec2 m{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
            const Vec2 left{-(b.y - a.y) / len, (b.x - a.x) / len};
            const bool m_inside = inside_at(m.x, m.y);
            // The material across the chord lies to its left, space cut off
            // to its right.
            const Vec2 n = m_inside ? Vec2{-left.x, -left.y} : left;
            if (auto p = boundary_along(m, m_inside, n, g.pitch)) {
                if (std::hypot(p->x - m.x, p->y - m.y) > kRefineTolerance) {
                    refine(a, *p, depth - 1, out);
                    refine(*p, b, depth - 1, out);
                    return;
                }
            }
        }
        out.push_back(b);
    }

    bool centre_inside(int i, int j) const {
        double cx = g.x(i) + 0.5 * g.pitch, cy = g.y(j) + 0.5 * g.pitch;
        if (part) return inside_at(cx, cy);
        double s = 0;
        for (int di = 0; di < 2; ++di)
            for (int dj = 0; dj < 2; ++dj) {
                double v = value(i + di, j + dj);
                if (v >= kNoMaterialBound) return free_space;
                s += v;
            }
        return (s / 4 > threshold) != free_space;
    }
};

}  // namespace

namespace {

std::vector<std::vector<Vec2>> trace_outline(const std::vector<double>& centre_heights, const GridSpec& grid,
                                             double level, const Part* refine_part, double ball, bool free_space,
                                             const std::vector<EdgePeak>* peaks) {
    // The material's outline counts a point within the touch of the level as
    // material; the space the tool may enter counts it as free, so that at a
    // flat level the floor the tool stands on is space to enter, not an
    // island over everything.
    const double threshold = free_space ? level + kLevelTouch : level - kLevelTouch;
    Outliner o{centre_heights, grid, threshold, refine_part, std::nullopt, ball, free_space, peaks};
    if (refine_part) o.cutter = ball > 0 ? Cutter::ball(ball) : Cutter::flat(0.0);

    const long long W = grid.nx + 2;
    // Edge ids: the horizontal edge from (i, j) to (i + 1, j) and the
    // vertical one from (i, j) to (i, j + 1), for i, j from -1. An edge's
    // crossings are 2 id (the one nearer its start) and 2 id + 1.
    auto hedge = [W](int i, int j) { return ((static_cast<long long>(j) + 1) * W + (i + 1)) * 2; };
    auto vedge = [W](int i, int j) { return ((static_cast<long long>(j) + 1) * W + (i + 1)) * 2 + 1; };

    struct Segment {
        long long from, to;
    };
    std::unordered_map<long long, Segment> by_exit;
    std::unordered_map<long long, Vec2> points;
    std::vector<long long> order;  // exits in the order found, for a stable result

    struct Crossing {
        long long key;
        bool exit;
        int edge;  // the cell's edge it lies on
    };
    for (int j = -1; j < grid.ny; ++j) {
        for (int i = -1; i < grid.nx; ++i) {
            // Corners counter-clockwise: a (i, j), b (i+1, j), c (i+1, j+1), d (i, j+1).
            const int ci[4] = {i, i + 1, i + 1, i};
            const int cj[4] = {j, j, j + 1, j + 1};
            bool in[4];
            int count = 0;
            for (int k = 0; k < 4; ++k) count += (in[k] = o.inside(ci[k], cj[k]));
            // Edge k runs from corner k to corner k + 1; edges 0 and 1 in
            // their own direction, 2 and 3 against it.
            const long long edge_id[4] = {hedge(i, j), vedge(i + 1, j), hedge(i, j + 1), vedge(i, j)};
            const int start[4] = {0, 1, 3, 0};  // the corner each edge starts from
            std::optional<Vec2> peak[4];
            bool hidden = false;
            for (int k = 0; k < 4; ++k) {
                if (in[k] != in[(k + 1) % 4]) continue;
                peak[k] = o.hidden_peak(ci[start[k]], cj[start[k]], k % 2 == 0);
                hidden = hidden || peak[k];
            }
            if ((count == 0 || count == 4) && !hidden) continue;
            Crossing x[kMaxCellCrossings];
            int n = 0;
            for (int k = 0; k < 4; ++k) {
                int q = (k + 1) % 4;
                if (in[k] != in[q]) {
                    long long key = edge_id[k] * 2;
                    if (!points.count(key)) {
                        int p_in = in[k] ? k : q, p_out = in[k] ? q : k;
                        points[key] = o.crossing(ci[p_in], cj[p_in], ci[p_out], cj[p_out]);
                    }
                    x[n++] = {key, in[k], k};
                } else if (peak[k]) {
                    // Two crossings, from the edge's start to its peak and
                    // from the peak to its end; the walk meets them in that
                    // order on edges 0 and 1.
                    const int s0 = start[k], s1 = start[k] == k ? q : k;
                    long long key = edge_id[k] * 2;
                    if (!points.count(key)) {
                        const bool end_inside = in[k];
                        points[key] = o.boundary_between({grid.x(ci[s0]), grid.y(cj[s0])}, end_inside, *peak[k]);
                        points[key + 1] =
                            o.boundary_between({grid.x(ci[s1]), grid.y(cj[s1])}, end_inside, *peak[k]);
                    }
                    bool forward = start[k] == k;
                    x[n++] = {forward ? key : key + 1, in[k], k};
                    x[n++] = {forward ? key + 1 : key, !in[k], k};
                }
            }
            auto add = [&](int ex, int en) {
                by_exit[x[ex].key] = {x[ex].key, x[en].key};
                order.push_back(x[ex].key);
            };
            // The crossings alternate exits and entries round the cell.
            bool joined = true;  // the inside joins across the cell
            if (n > 2) {
                joined = o.centre_inside(i, j);
                for (int e = 0; n == 4 && hidden && e < 4; ++e) {
                    if (!peak[x[e].edge] || x[(e + 1) % 4].edge != x[e].edge) continue;
                    // x[e], x[e + 1]: the material stretch of a hidden edge;
                    // x[e + 2], x[e + 3] bound the other one, on an edge of
                    // its own or round a corner.
                    const Crossing& other = x[(e + 2) % 4];
                    Vec2 to;
                    if (peak[other.edge] && x[(e + 3) % 4].edge == other.edge) {
                        to = *peak[other.edge];
                    } else {
                        int corner = (other.edge + 1) % 4;
                        to = {grid.x(ci[corner]), grid.y(cj[corner])};
                    }
                    joined = o.material_line(*peak[x[e].edge], to) != free_space;
                    break;
                }
            }
            for (int e = 0; e < n; ++e)
                if (x[e].exit) add(e, n == 2 ? (e + 1) % 2 : (joined ? (e + 1) % n : (e + n - 1) % n));
        }
    }

    std::vector<std::vector<Vec2>> loops;
    std::unordered_map<long long, bool> used;
    for (long long start : order) {
        if (used[start]) continue;
        std::vector<Vec2> loop;
        long long e = start;
        while (!used[e]) {
            used[e] = true;
            loop.push_back(points[e]);
            auto it = by_exit.find(by_exit[e].to);
            if (it == by_exit.end()) break;
            e = it->first;
        }
        // Drop repeated points (two crossings on one grid point).
        std::vector<Vec2> clean;
        for (const Vec2& p : loop) {
            if (!clean.empty() && std::fabs(clean.back().x - p.x) < 1e-9 && std::fabs(clean.back().y - p.y) < 1e-9)
                continue;
            clean.push_back(p);
        }
        while (clean.size() > 1 && std::fabs(clean.back().x - clean.front().x) < 1e-9 &&
               std::fabs(clean.back().y - clean.front().y) < 1e-9)
            clean.pop_back();
        if (refine_part && clean.size() >= 3) {
            std::vector<Vec2> fine;
            for (std::size_t k = 0; k < clean.size(); ++k)
                o.refine(clean[k], clean[(k + 1) % clean.size()], kRefineDepth, fine);
            // fine ends with the first point again; the loop is closed.
            fine.pop_back();
            fine.insert(fine.begin(), clean.front());
            clean = std::move(fine);
        }
        if (clean.size() >= 3) loops.push_back(std::move(clean));
    }
    return loops;
}

}  // namespace

std::vector<std::vector<Vec2>> level_outline_from_grid(const std::vector<double>& centre_heights,
                                                       const GridSpec& grid, double level, const Part* refine_part,
                                                       double ball, const std::vector<EdgePeak>* peaks) {
    std::vector<EdgePeak> own;
    if (refine_part && !peaks) peaks = &(own = edge_peaks(*refine_part, ball, grid));
    return trace_outline(centre_heights, grid, level, refine_part, ball, false, peaks);
}

std::vector<std::vector<Vec2>> free_space_outline_from_grid(const std::vector<double>& centre_heights,
                                                            const GridSpec& grid, double level,
                                                            const Part* refine_part, double ball,
                                                            const std::vector<EdgePeak>* peaks) {
    std::vector<EdgePeak> own;
    if (refine_part && !peaks) peaks = &(own = edge_peaks(*refine_part, ball, grid));
    auto loops = trace_outline(centre_heights, grid, level, refine_part, ball, true, peaks);
    if (loops.empty()) {
        loops = trace_outline(centre_heights, grid, level, refine_part, ball, false, peaks);
        for (auto& loop : loops) std::reverse(loop.begin(), loop.end());
    }
    return loops;
}

std::vector<double> centre_heights(const Part& part, double ball, const GridSpec& grid, int threads) {
    Cutter c = ball > 0 ? Cutter::ball(ball) : Cutter::flat(0.0);
    std::vector<double> h = drop_grid(part, c, grid, threads);
    for (double& z : h)
        if (z < kNoMaterialBound) z += ball;
    return h;
}

std::vector<EdgePeak> edge_peaks(const Part& part, double ball, const GridSpec& grid, int threads) {
    const Cutter c = ball > 0 ? Cutter::ball(ball) : Cutter::flat(0.0);
    std::vector<EdgePeak> peaks(2 * static_cast<std::size_t>(grid.nx) * grid.ny);
    for_each_row(grid.ny, threads, [&](int j) {
        for (int i = 0; i < grid.nx; ++i) {
            for (int along_y = 0; along_y < 2; ++along_y) {
                const int qi = along_y ? i : i + 1, qj = along_y ? j + 1 : j;
                if (qi >= grid.nx || qj >= grid.ny) continue;
                const Vec2 a{grid.x(i), grid.y(j)}, b{grid.x(qi), grid.y(qj)};
                auto t = part.highest_drop_along(c, a, b);
                if (!t) continue;
                EdgePeak& p = peaks[2 * (static_cast<std::size_t>(j) * grid.nx + i) + along_y];
                p.t = *t;
                auto z = part.drop(c, a.x + *t * (b.x - a.x), a.y + *t * (b.y - a.y));
                if (z) p.z = *z + ball;
            }
        }
    });
    return peaks;
}

std::vector<std::vector<std::vector<Vec2>>> free_space_outlines(const Part& part, double ball,
                                                                const std::vector<double>& levels,
                                                                const GridSpec& grid, int threads) {
    const std::vector<double> heights = centre_heights(part, ball, grid, threads);
    const std::vector<EdgePeak> peaks = edge_peaks(part, ball, grid, threads);
    std::vector<std::vector<std::vector<Vec2>>> out(levels.size());
    // One level a task: a level's tracing is independent of the others'.
    for_each_row(static_cast<int>(levels.size()), threads, [&](int k) {
        out[static_cast<std::size_t>(k)] =
            free_space_outline_from_grid(heights, grid, levels[static_cast<std::size_t>(k)], &part, ball, &peaks);
    }, 1);
    return out;
}

std::vector<std::vector<Vec2>> level_outline(const Part& part, double ball, double level,
                                             const GridSpec& grid, int threads) {
    return level_outline_from_grid(centre_heights(part, ball, grid, threads), grid, level, &part, ball,
                                   nullptr);
}

std::vector<std::vector<Vec2>> free_space_outline(const Part& part, double ball, double level,
                                                  const GridSpec& grid, int threads) {
    return free_space_outline_from_grid(centre_heights(part, ball, grid, threads), grid, level, &part, ball,
                                        nullptr);
}

}  // namespace samplezone
