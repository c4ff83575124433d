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
// Each cell's edges are walked counter-clockwise (bottom, right, top,
// left): an edge from an inside to an outside corner is an exit, the other
// way round an entry. The outline inside a cell runs from an exit to an
// entry, which keeps the inside on its left; a saddle (two opposite corners
// inside) pairs each exit with the next entry when the cell's centre is
// inside and with the previous one when it is not. Since every edge is an
// exit of one of its two cells and an entry of the other, the segments
// chain through their edges into loops.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

constexpr double kNoMaterialBound = 90000.0;  // heights above it: no material
constexpr int kCrossingBisections = 30;        // pitch / 2^30 at the most
constexpr double kRefineTolerance = 0.002;     // chords within this of the outline
constexpr int kRefineDepth = 64;               // splits of one chord at the most

struct Outliner {
    const std::vector<double>& h;
    const GridSpec& g;
    double threshold;
    const Part* part;
    std::optional<Cutter> cutter;
    double lift;
    bool free_space = false;  // inside: no material (the frame never is)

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

    // Crossing on the edge from grid point p (inside) to q (outside).
    Vec2 crossing(int pi, int pj, int qi, int qj) const {
        if (!real(qi, qj)) return {g.x(pi), g.y(pj)};
        if (!real(pi, pj)) return {g.x(qi), g.y(qj)};
        double px = g.x(pi), py = g.y(pj), qx = g.x(qi), qy = g.y(qj);
        if (part) {
            double lo = 0, hi = 1;  // lo inside, hi outside
            for (int k = 0; k < kCrossingBisections; ++k) {
                double mid = 0.5 * (lo + hi);
                if (inside_at(px + mid * (qx - px), py + mid * (qy - py))) lo = mid;
                else hi = mid;
            }
            double t = 0.5 * (lo + hi);
            return {px + t * (qx - px), py + t * (qy - py)};
        }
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
        double lo = 0, hi = 1;  // lo on m's side
        for (int k = 0; k < kCrossingBisections; ++k) {
            double mid = 0.5 * (lo + hi);
            if (inside_at(m.x + mid * (far.x - m.x), m.y + mid * (far.y - m.y)) == m_inside) lo = mid;
            else hi = mid;
        }
        double t = 0.5 * (lo + hi);
        return Vec2{m.x + t * (far.x - m.x), m.y + t * (far.y - m.y)};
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
                                             double level, const Part* refine_part, double ball, bool free_space) {
    // The material's outline counts a point within the touch of the level as
    // material; the space the tool may enter counts it as free, so that at a
    // flat level the floor the tool stands on is space to enter, not an
    // island over everything.
    const double threshold = free_space ? level + kLevelTouch : level - kLevelTouch;
    Outliner o{centre_heights, grid, threshold, refine_part, std::nullopt, ball, free_space};
    if (refine_part) o.cutter = ball > 0 ? Cutter::ball(ball) : Cutter::flat(0.0);

    const long long W = grid.nx + 2;
    // Edge ids: the horizontal edge from (i, j) to (i + 1, j) and the
    // vertical one from (i, j) to (i, j + 1), for i, j from -1.
    auto hedge = [W](int i, int j) { return ((static_cast<long long>(j) + 1) * W + (i + 1)) * 2; };
    auto vedge = [W](int i, int j) { return ((static_cast<long long>(j) + 1) * W + (i + 1)) * 2 + 1; };

    struct Segment {
        long long from, to;
    };
    std::unordered_map<long long, Segment> by_exit;
    std::unordered_map<long long, Vec2> points;
    std::vector<long long> order;  // exits in the order found, for a stable result

    for (int j = -1; j < grid.ny; ++j) {
        for (int i = -1; i < grid.nx; ++i) {
            // Corners counter-clockwise: a (i, j), b (i+1, j), c (i+1, j+1), d (i, j+1).
            const int ci[4] = {i, i + 1, i + 1, i};
            const int cj[4] = {j, j, j + 1, j + 1};
            bool in[4];
            int count = 0;
            for (int k = 0; k < 4; ++k) count += (in[k] = o.inside(ci[k], cj[k]));
            if (count == 0 || count == 4) continue;
            // Edge k runs from corner k to corner k + 1.
            const long long edge_id[4] = {hedge(i, j), vedge(i + 1, j), hedge(i, j + 1), vedge(i, j)};
            int exits[2], entries[2], ne = 0, nn = 0;
            for (int k = 0; k < 4; ++k) {
                int q = (k + 1) % 4;
                if (in[k] == in[q]) continue;
                if (!points.count(edge_id[k])) {
                    int p_in = in[k] ? k : q, p_out = in[k] ? q : k;
                    points[edge_id[k]] = o.crossing(ci[p_in], cj[p_in], ci[p_out], cj[p_out]);
                }
                if (in[k]) exits[ne++] = k;
                else entries[nn++] = k;
            }
            auto add = [&](int ex, int en) {
                by_exit[edge_id[ex]] = {edge_id[ex], edge_id[en]};
                order.push_back(edge_id[ex]);
            };
            if (ne == 1) {
                add(exits[0], entries[0]);
            } else {
                // A saddle: exits at edges 0 and 2 (a, c inside) or 1 and 3.
                bool centre = o.centre_inside(i, j);
                for (int e = 0; e < 2; ++e) {
                    int ex = exits[e];
                    int next = (ex + 1) % 4, prev = (ex + 3) % 4;
                    add(ex, centre ? next : prev);
                }
            }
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
                                                       const GridSpec& grid, double level,
                                                       const Part* refine_part, double ball) {
    return trace_outline(centre_heights, grid, level, refine_part, ball, false);
}

std::vector<std::vector<Vec2>> free_space_outline_from_grid(const std::vector<double>& centre_heights,
                                                            const GridSpec& grid, double level,
                                                            const Part* refine_part, double ball) {
    auto loops = trace_outline(centre_heights, grid, level, refine_part, ball, true);
    if (loops.empty()) {
        loops = trace_outline(centre_heights, grid, level, refine_part, ball, false);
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

std::vector<std::vector<Vec2>> level_outline(const Part& part, double ball, double level,
                                             const GridSpec& grid, int threads) {
    return level_outline_from_grid(centre_heights(part, ball, grid, threads), grid, level, &part, ball);
}

std::vector<std::vector<Vec2>> free_space_outline(const Part& part, double ball, double level,
                                                  const GridSpec& grid, int threads) {
    return free_space_outline_from_grid(centre_heights(part, ball, grid, threads), grid, level, &part, ball);
}

}  // namespace samplezone
