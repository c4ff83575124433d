// Region passes: the contour-parallel passes of one region (an outer contour
// and its islands). The outer contour is offset inwards by the step B pass
// after pass until the passes reach the nearest island; the island is joined
// to the passes by a bridge, looped around and written, and the passes go on
// from the union of the last pass with the island's surroundings. Pieces a
// pass splits into are finished at once when they hold no island, parked as
// pending regions when they hold other islands, and followed when they hold
// the nearest one. After every pass the rest-material passes clean what it
// left behind.
#include "chain/passes/passes.h"

#include <algorithm>
#include <cmath>

#include "contour/contour.h"
#include "platform/recio.h"

namespace {

// Distance of an island that no pass can reach.
constexpr float kFarIsland = 1e6f;
// Islands whose distances differ by at most this count as equally near.
constexpr float kNearTie = 0.001f;
// Simplification of the passes the next offset starts from, and of a union.
constexpr float kPassSimplify = 0.03f;
constexpr float kUnionSimplify = 0.01f;
// Tolerances of the written curves.
constexpr float kPassTol = 0.025f;
constexpr float kIslandTol = 0.01f;
// Loop radii from which the union with an island's surroundings always
// classifies its contours.
constexpr float kClassifyLoops = 0.1f;
// Loop radius above which a mode-3 region's first pass is left out: the
// spiral entry already cut it.
constexpr float kSkipFirstLoops = 0.2f;
// Offsets of one piece finished at once.
constexpr int kMaxPieceRounds = 1000;
// Bridge factors: start, step and the last one tried.
constexpr float kBridgeFactor = 0.5f;
constexpr float kBridgeFactorStep = 0.1f;
constexpr float kBridgeLastFactor = 0.15f;
// Box containment tie of contour_in_box.
constexpr float kBoxTie = 0.001f;
// Closing and duplicate points of list_merge_indexed.
constexpr float kMergeClose = 0.001f;
constexpr float kMergeSame = 1e-5f;
// A list A of fewer points than this holds no contour: each of its points
// ends the current contour as a separator does.
constexpr int kMergeLeastPoints = 4;
// More points stored than this, a repeated point replaces the one before it.
constexpr int kMergeReplaceAfter = 2;
// Orientation probe of a pass's pieces.
constexpr float kPieceProbe = 0.2f;

// Islands already surrounded in the region being handled (index = contour
// number - 1; the outer contour counts as done).
std::vector<char> g_done;

PointList run_copy(const PointList& list, const ListRun& run) {
    PointList p;
    p.append_range(list, run.first, run.last);
    return p;
}

PointList with_separator(PointList p) {
    if (p.empty() || !is_separator(p.x.back())) p.add_separator();
    return p;
}

// The rest loop: the pass, then (when the step leaves material the last
// step A1 can reach) one rest-material curve of what lies between the pass
// and the contour `from` it was offset from.
struct RestLoop {
    const PassSink& sink;
    const PassOptions& o;
    float z;
    bool point_separators = true;

    void run(const PointList& whole, int direction, float v, bool start_as_rest, const PointList& from,
             bool no_rest = false) {
        // A pass that would leave the region or run into an island is
        // written as its pieces inside the region and outside the islands,
        // unrounded and without a rest pass.
        PointList cut;
        if (cut_to_region(whole, cut) || cut_at_islands(whole, cut)) {
            // Each piece a curve of its own: no move joins two of them.
            pieces_output(direction, cut, z, sink, kPassTol, 1, point_separators);
            return;
        }
        const PointList& pass = whole;
        int r = start_as_rest ? 1 : 0;
        PointList rest = start_as_rest ? pass : PointList{};
        while (true) {
            curve_open(sink, r == 1, 0, 1, kPassTol);
            if (r == 0)
                pass_output(direction, pass, z, sink, v, kPassTol, 1, 0);
            else
                pass_output(-1, rest, z, sink, 0, kPassTol, 1, 1);
            curve_close(sink, kPassTol);
            if (point_separators) point_separator(sink);
            if (no_rest || from.empty() || o.b <= o.a1 || r == 1) break;
            rest = rest_material(o.a1, from);
            r = 1;
            if (rest.empty()) break;
        }
    }
};

bool is_hole(const PointList& list, const ListRun& run) {
    float probe = kPieceProbe;
    int o = 1;
    ch_orientation(run.last - run.first + 1, list.px() + run.first - 1, list.py() + run.first - 1, probe, o);
    return o == -1;
}

bool point_in_run(const PointList& list, const ListRun& run, float x, float y) {
    int inside = 0;
    ch_inside(0, {x, y}, inside, run.last - run.first + 1, list.px() + run.first - 1, list.py() + run.first - 1);
    return inside == 1;
}

// A piece of a pass: one outer contour with the holes inside it (the grown
// outlines of islands already surrounded travel with their piece).
struct Piece {
    ListRun outer;
    std::vector<ListRun> holes;
    bool holds = false;
    bool nearest = false;
    bool parked = false;

    PointList points(const PointList& t) const {
        PointList p = with_separator(run_copy(t, outer));
        for (const ListRun& h : holes) p.append(with_separator(run_copy(t, h)));
        return p;
    }
};

std::vector<Piece> split_pieces(const PointList& t) {
    const std::vector<ListRun> runs = list_runs(t);
    std::vector<Piece> pieces;
    std::vector<ListRun> holes;
    for (const ListRun& run : runs) {
        if (runs.size() > 1 && is_hole(t, run))
            holes.push_back(run);
        else
            pieces.push_back({run, {}, false, false, false});
    }
    for (const ListRun& h : holes) {
        Piece* owner = nullptr;
        for (Piece& p : pieces)
            if (point_in_run(t, p.outer, t.x[h.first - 1], t.y[h.first - 1])) {
                owner = &p;
                break;
            }
        if (owner) owner->holes.push_back(h);
        else if (!pieces.empty()) pieces.back().holes.push_back(h);
        else pieces.push_back({h, {}, false, false, false});
    }
    return pieces;
}

bool island_done(int k) { return k - 1 < static_cast<int>(g_done.size()) && g_done[k - 1]; }

} // namespace

PointList contour_reorder_inside(const PointList& a, const PointList& w, int mode) {
    int k = 0;
    for (int i = 1; i <= a.n() && !k; ++i) {
        if (is_separator(a.x[i - 1])) continue;
        int inside = 0;
        ch_inside(0, {a.x[i - 1], a.y[i - 1]}, inside, w.n(), w.px(), w.py());
        if ((mode == 1) != (inside == 1)) k = i;
    }
    PointList out;
    if (!k) return out;
    out.add_separator();
    for (int i = k; i <= a.n(); ++i)
        if (!is_separator(a.x[i - 1])) out.add(a.x[i - 1], a.y[i - 1]);
    for (int i = 2; i < k; ++i)
        if (!is_separator(a.x[i - 1])) out.add(a.x[i - 1], a.y[i - 1]);
    // The restarted contour closes on its new first point, so that it stays
    // a closed contour for the offsets that follow.
    out.add(a.x[k - 1], a.y[k - 1]);
    out.add_separator();
    return out;
}

PointList contour_in_box(const PointList& a, const Box2& box) {
    const std::vector<ListRun> runs = list_runs(a);
    float xmin = 1e7f, xmax = -1e7f;
    int chosen = -1;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Box2 b = list_box(run_copy(a, runs[r]));
        if (!(b.xmin < box.xmin && b.xmax > box.xmax && b.ymin < box.ymin && b.ymax > box.ymax)) continue;
        xmin = std::min(xmin, b.xmin);
        xmax = std::max(xmax, b.xmax);
        if (std::fabs(b.xmin - xmin) <= kBoxTie && std::fabs(b.xmax - xmax) <= kBoxTie) chosen = static_cast<int>(r);
    }
    PointList out;
    if (chosen < 0) return out;
    const ListRun c = runs[chosen];
    out.append(run_copy(a, c));
    out.add_separator();
    for (int i = 1; i <= a.n(); ++i)
        if (i < c.first || i > c.last) out.add(a.x[i - 1], a.y[i - 1]);
    return out;
}

void list_merge_indexed(const PointList& a, const PointList& k, PointList& merged, std::vector<int>& ends) {
    merged.clear();
    ends.clear();
    int start = 1; // position of the current contour's first point
    // A contour with points is closed on its first point when its ends lie
    // apart, and its last position recorded; an empty one is not counted.
    auto end_contour = [&]() {
        if (merged.n() >= start) {
            const float fx = merged.x[start - 1], fy = merged.y[start - 1];
            if (std::fabs(fx - merged.x.back()) > kMergeClose || std::fabs(fy - merged.y.back()) > kMergeClose)
                merged.add(fx, fy);
            ends.push_back(merged.n());
        }
        start = merged.n() + 1;
    };
    auto take = [&](float x, float y) {
        if (merged.n() > kMergeReplaceAfter && std::fabs(x - merged.x.back()) <= kMergeSame &&
            std::fabs(y - merged.y.back()) <= kMergeSame) {
            merged.x.back() = x;
            merged.y.back() = y;
            return;
        }
        merged.add(x, y);
    };
    for (int which = 0; which < 2; ++which) {
        const PointList& list = which == 0 ? a : k;
        const bool points_end = which == 0 && a.n() < kMergeLeastPoints;
        for (int i = 0; i < list.n(); ++i) {
            if (points_end || is_separator(list.x[i])) {
                end_contour();
                continue;
            }
            take(list.x[i], list.y[i]);
        }
        end_contour(); // a list's last contour ends with the list
    }
}

PointList offset_bridge(float b, const PointList& c, const PointList& island) {
    const PointList u = offset_or_stop(c, b);
    for (int i = 4; i < u.n() - 3; ++i)
        if (is_separator(u.x[i - 1])) return {};
    PointList v = u.reversed();
    float f = kBridgeFactor;
    while (true) {
        PointList w = offset_or_stop(island, b * f);
        v = contour_reorder_inside(v, w, 1);
        w = contour_reorder_inside(w, v, -1);
        if (v.empty() || w.empty()) return {};
        int found = 0, i1 = 0, j1 = 0, i2 = 0, j2 = 0;
        Point2 x1{}, x2{};
        bool unclean = false;
        for (int i = 1; i < v.n() && !unclean; ++i) {
            if (is_separator(v.x[i - 1]) || is_separator(v.x[i])) continue;
            for (int j = 1; j < w.n(); ++j) {
                if (is_separator(w.x[j - 1]) || is_separator(w.x[j])) continue;
                int flag = 0;
                Point2 cross{};
                ch_intersect_segments(flag, {v.x[i - 1], v.y[i - 1]}, {v.x[i], v.y[i]}, {w.x[j - 1], w.y[j - 1]},
                                      {w.x[j], w.y[j]}, cross);
                if (!flag) continue;
                ++found;
                if (found == 1) {
                    x1 = cross;
                    i1 = i;
                    j1 = j;
                } else if (found == 2) {
                    x2 = cross;
                    i2 = i;
                    j2 = j;
                } else {
                    unclean = true;
                    break;
                }
            }
        }
        if (unclean) {
            if (f <= kBridgeLastFactor) return {};
            f -= kBridgeFactorStep;
            continue;
        }
        if (found != 2) return {};
        PointList t;
        t.append_range(v, 1, i1);
        t.add(x1.x, x1.y);
        for (int j = j1 + 1; j <= j2; ++j)
            if (!is_separator(w.x[j - 1])) t.add(w.x[j - 1], w.y[j - 1]);
        t.add(x2.x, x2.y);
        t.append_range(v, i2 + 1, v.n());
        return t;
    }
}

PointList island_passes(int nearest, const PassSink& sink, const PassOptions& o, const PointList& region,
                        const std::vector<ListRun>& contours, const PointList& t, float z) {
    std::vector<Piece> pieces = split_pieces(t);
    PointList c;
    if (contours.size() <= 1 || pieces.size() <= 1) {
        c = with_separator(t);
        return c;
    }
    for (Piece& piece : pieces) {
        for (std::size_t j = 2; j <= contours.size(); ++j) {
            const ListRun& island = contours[j - 1];
            if (island_done(static_cast<int>(j))) continue;
            const int second = std::min(island.first + 1, island.last);
            if (!point_in_run(t, piece.outer, region.x[second - 1], region.y[second - 1])) continue;
            piece.holds = true;
            if (static_cast<int>(j) == nearest) piece.nearest = true;
        }
        if (piece.holds && !piece.nearest) {
            pending_region_push(run_copy(t, piece.outer), region, contours);
            piece.parked = true;
        }
    }
    RestLoop loop{sink, o, z, true};
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const Piece& piece = *it;
        if (!piece.holds) {
            PointList w = piece.points(t);
            // Offsets by B while they leave anything, then by A1 until
            // fewer than 4 points are left.
            for (int round = 0; round < kMaxPieceRounds; ++round) {
                PointList v = offset_or_stop(w, o.b);
                if (v.empty()) {
                    if (o.b <= o.a1) break;
                    v = offset_or_stop(w, o.a1);
                    if (v.n() < 4) break;
                    w.clear();
                }
                loop.run(v, -1, w.empty() ? 0.0f : o.s, false, w);
                w = with_separator(simplify_list(v, kPassSimplify));
            }
        } else if (piece.nearest && !piece.parked) {
            c.append(piece.points(t));
        }
    }
    return c;
}

void region_passes(const StockRings& rings, const PointList& region, float z, const PassSink& sink, int mode,
                   const PassOptions& o) {
    const int m = mode == 4 ? 3 : mode;
    bool stock = m == 1;
    // Only the spiral entry of a closed pocket has cut its first pass: a
    // region taken back from a pending-region file (mode 4) has had no
    // spiral run over it, so its first pass is written.
    bool skip_first = mode == 3 && o.p > kSkipFirstLoops;
    const std::vector<ListRun> contours = list_runs(region);
    if (contours.empty()) return;
    const int nc = static_cast<int>(contours.size());
    g_done.assign(nc, 0);
    g_done[0] = 1;
    PointList islands;
    for (int k = 2; k <= nc; ++k) islands.append(with_separator(run_copy(region, contours[k - 1])));
    set_region_islands(islands);
    set_region_outline(run_copy(region, contours[0]));

    PointList outer = with_separator(run_copy(region, contours[0]));
    PointList out_pass = outer;
    bool narrow = true;
    {
        const Box2 b = list_box(outer);
        if (nc == 1 && o.a1 < o.b && (b.xmax - b.xmin < 2 * o.a1 || b.ymax - b.ymin < 2 * o.a1)) narrow = false;
    }
    RestLoop loop{sink, o, z, true};
    if (m == 1 || mode == 4) {
        point_separator(sink);
        curve_open(sink, false, 0, 1, kPassTol);
        pass_output(-1, out_pass, z, sink, o.s, kPassTol, 1, 0);
        point_separator(sink);
        curve_close(sink, kPassTol);
    }
    PointList c = simplify_list(out_pass, kPassSimplify);

    while (true) {
        float dmin = kFarIsland;
        int nearest = 0;
        for (int k = 2; k <= nc; ++k) {
            if (g_done[k - 1]) continue;
            const PointList island = run_copy(region, contours[k - 1]);
            float dist = kNoPolylineDistance;
            ch_set_distance(c.n(), c.px(), c.py(), island.n(), island.px(), island.py(), dist);
            dmin = std::min(dmin, dist);
            if (std::fabs(dist - dmin) <= kNearTie) nearest = k;
        }
        c = with_separator(c);
        float s = o.b;
        if (o.b < dmin) {
            // The passes strictly short of the island: one at exactly dmin
            // would run along the island's own outline.
            long turns = static_cast<long>((dmin - o.b + o.b) / o.b);
            if (nearest != 0 && turns > 0 && turns * o.b >= dmin) --turns;
            int passes = 0;
            for (long turn = 0; turn < turns; ++turn, s += o.b) {
                ++passes;
                bool start_as_rest = false;
                const bool offset_turn = !stock || passes > rings.count();
                if (offset_turn) {
                    PointList t = offset_or_stop(c, o.b);
                    out_pass = t;
                    if (out_pass.empty()) {
                        if (o.b < o.a1) return;
                        t = offset_or_stop(c, o.a1);
                        if (t.n() < 4 && !narrow) {
                            t = c;
                            narrow = true;
                            start_as_rest = true;
                        }
                        if (t.n() < 4) return;
                        out_pass = t;
                        c.clear();
                    }
                } else {
                    const ListRun ring = rings.table[passes - 1];
                    out_pass.clear();
                    out_pass.append_range(rings.points, ring.first, ring.last);
                    if (passes == 1) {
                        c = outer;
                    } else {
                        const ListRun before = rings.table[passes - 2];
                        c.clear();
                        c.append_range(rings.points, before.first, before.last);
                    }
                    if (passes == rings.switch_ring) c = out_pass;
                    c.add_separator();
                    out_pass.add_separator();
                }
                if (skip_first) {
                    skip_first = false;
                } else {
                    const bool at_switch = stock && passes == rings.switch_ring;
                    const float v = (c.empty() || at_switch) ? 0.0f : o.s;
                    loop.run(out_pass, -1, v, start_as_rest, c, at_switch);
                }
                if (stock && passes == rings.count()) c = out_pass;
                if (offset_turn) {
                    const PointList t = simplify_list(out_pass, kPassSimplify);
                    c = island_passes(nearest, sink, o, region, contours, t, z);
                    if (dmin - o.b < s && !c.empty()) out_pass = c;
                }
            }
        } else {
            out_pass = island_passes(nearest, sink, o, region, contours, c, z);
        }
        stock = false;
        if (nearest == 0 || out_pass.empty()) return;

        g_done[nearest - 1] = 1;
        float gap = dmin <= o.b ? dmin : std::fabs(dmin - s + o.b);
        const PointList island = with_separator(run_copy(region, contours[nearest - 1]));
        c = contour_in_box(out_pass, list_box(island));
        out_pass = island;

        bool blocked = false;
        for (int k = 2; k <= nc && !blocked; ++k) {
            if (g_done[k - 1]) continue;
            const PointList other = run_copy(region, contours[k - 1]);
            float dist = kNoPolylineDistance;
            ch_set_distance(c.n(), c.px(), c.py(), other.n(), other.px(), other.py(), dist);
            blocked = dist < o.b;
        }
        if (!blocked && !c.empty()) {
            const PointList bridge = offset_bridge(o.b, c, out_pass);
            if (!bridge.empty()) {
                RestLoop bridge_loop{sink, o, z, false};
                bridge_loop.run(bridge, 1, o.s, false, c);
                c = bridge.reversed();
                gap = std::max(gap - o.b, 0.0f);
            }
        }
        const PointList t = simplify_list(out_pass, kPassSimplify);
        const PointList rest = spiral_finish(o, sink, c, t, z, gap);

        point_separator(sink);
        curve_open(sink, false, -1, 1, kIslandTol);
        pass_output(1, out_pass, z, sink, 0, kIslandTol, 1, 0);
        curve_close(sink, kIslandTol);

        if (rest.empty()) return;
        const PointList united =
            merge_closed(c, rest, o.p >= kClassifyLoops ? kMergeAlwaysClassify : kMergeUnion);
        c = simplify_list(united, kUnionSimplify);
    }
}
