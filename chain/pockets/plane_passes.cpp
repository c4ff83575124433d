// Step 2: plane passes.
//
//   residual points   residu.tnp and residu.tmp read once, then deleted
//   prep_plane_passes per level: passes until nothing changes, the final
//                     pass, the plan file deleted; then the bull-nose rebuild
//   plane_pass        read the plan file, close, pair, write back, bridge
//   shortest_link_path
#include "chain/pockets/plane_passes.h"

#include "chain/pockets/frame.h"
#include "chain/pockets/steps.h"

#include "platform/recio.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kResidualFromStep1 = 49999;  // entries taken while fewer than this
constexpr std::size_t kResidualFromOutside = 9999; // residu.tmp: while fewer than this
constexpr float kSamePoint = 1e-5f;          // a point this close (x and y) to the previous is not kept
constexpr float kTinyTriangle = 1e-4f;       // a 3-point piece whose ends are this close is dropped
constexpr float kFirstBest = 10000.0f;       // pairing: best distance before any candidate
constexpr float kNoPairPenalty = 100.0f;     // pairing: two short pieces meeting end to end
constexpr int kShortPairPiece = 4;           // pieces below this many segments do not pair end to end
constexpr int kShortReversedPiece = 5;       // a piece below this many segments may be written reversed
constexpr int kFinalPass = 50;               // pass number of the final (bridging) pass
constexpr int kBridgeShortPiece = 5;         // below this many segments a piece's own start is no target
constexpr float kBridgeOwnStartFar = 999.0f; // ... its distance then counts as this
constexpr float kLevelTolerance = 0.001f;    // a loose point belongs to the level within this height
constexpr std::size_t kMostBridgeNodes = 298;// nodes collected until their count exceeds this
constexpr float kWideGap = 10.0f;            // a closing gap of this much or more: bridge limit 4 r
constexpr float kLongestBridge = 99990.0f;   // a path longer than this is no bridge
constexpr int kMostPathNodes = 300;
constexpr float kNoEdge = 99999.0f;          // weight of an edge longer than the edge limit
constexpr float kLeastLimitStep = 0.2f;
constexpr float kFoldDistance = 0.05f;       // a point this close to its foot lies on a fold
constexpr float kFoldEndClearance = 0.002f;  // ... unless it is this close (|dx| + |dy|) to an end
// A level never needs this many passes; reaching it ends the level as when
// a final pass changes nothing (a guard against a pass sequence that
// would not end).
constexpr int kMostPassesPerLevel = 20000;
constexpr float kCornerAllowance = 0.001f;   // the bull-nose rebuild runs for an A1 above this

float dist(Point2 a, Point2 b) {
    float d = 0.0f;
    ch_dist2d(a, b, d);
    return d;
}

bool segments_cross(Point2 a1, Point2 a2, Point2 b1, Point2 b2, Point2& at) {
    int flag = 0;
    ch_intersect_segments(flag, a1, a2, b1, b2, at);
    return flag == 1;
}

struct Piece {
    int s = 0;       // first point (index into the pass's points)
    int e = 0;       // last point
    int a = 0;       // done: 0, 1, or 2 while pairing
    int c = 0;       // closed
    int b = -1;      // partner (a piece index) or -1
};

void write_point(int unit, Point2 p) { rt::write_raw(unit, p.x, p.y); }
void write_separator(int unit) { rt::write_raw(unit, kStageSeparator, kStageSeparator); }

void append_file(std::vector<ResidualPoint>& list, const char* name, std::size_t while_below) {
    const int unit = open_work_file(name);
    if (unit < 0) return;
    while (list.size() < while_below) {
        ResidualPoint q{};
        if (rt::read_raw(rt::checked(unit), q.x, q.y, q.z) != rt::kOk) break;
        list.push_back(q);
    }
    (void)rt::close(unit, true);
}

// The pass's points and pieces read from the plan file.
void read_plan(const std::string& name, std::vector<Point2>& pts, std::vector<Piece>& pieces) {
    pts.clear();
    pieces.clear();
    const int unit = open_work_file(name);
    if (unit < 0) return;
    int start = -1;
    auto end_piece = [&]() {
        if (start < 0) return;
        const int last = static_cast<int>(pts.size()) - 1;
        if (last > start) {
            Piece q;
            q.s = start;
            q.e = last;
            pieces.push_back(q);
        } else {
            pts.resize(static_cast<std::size_t>(start));  // a single point is no piece
        }
        start = -1;
    };
    for (;;) {
        float x = 0.0f, y = 0.0f;
        if (rt::read_raw(rt::checked(unit), x, y) != rt::kOk) break;
        if (x >= kSeparatorLimit) {
            end_piece();
            continue;
        }
        if (start >= 0 && std::fabs(x - pts.back().x) < kSamePoint && std::fabs(y - pts.back().y) < kSamePoint)
            continue;
        if (start < 0) start = static_cast<int>(pts.size());
        pts.push_back({x, y});
    }
    end_piece();  // the end of the file ends an open piece
    (void)rt::close(unit);
}

int piece_near_others(int j, const std::vector<Piece>& pieces, const std::vector<Point2>& pts, float x) {
    const Point2 sj = pts[pieces[j].s], ej = pts[pieces[j].e];
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        if (i == j) continue;
        const Point2 si = pts[pieces[i].s], ei = pts[pieces[i].e];
        if (dist(sj, si) <= x || dist(sj, ei) <= x || dist(ej, si) <= x || dist(ej, ei) <= x) return 1;
    }
    return 0;
}

// Closes piece q: its ends meet at the crossing of its end segments when
// they cross, its points go to the level file without the fold points,
// then its first point again and a separator.
void close_piece(Piece& q, std::vector<Point2>& pts, float r, int level_unit) {
    q.c = 1;
    q.a = 1;
    int s = q.s, e = q.e;
    Point2 at{};
    if (segments_cross(pts[s], pts[s + 1], pts[e], pts[e - 1], at)) {
        pts[s] = at;
        pts[e] = at;
    } else if (segments_cross(pts[s + 2], pts[s + 1], pts[e], pts[e - 1], at)) {
        if (dist(pts[s], pts[e - 1]) < r) e = e - 1;
        if (e - 2 >= s && s + 1 <= e && segments_cross(pts[e - 2], pts[e - 1], pts[s + 1], pts[s], at) &&
            dist(pts[e], pts[s + 1]) < r)
            s = s + 1;
    }
    bool previous_left_out = false;
    for (int k = s; k <= e; ++k) {
        bool left_out = false;
        if (!previous_left_out) {
            // Against the two points after k (wrapping round the closing
            // point), then against the two before it.
            Point2 a = k == e - 1 ? pts[e] : (k == e ? pts[s] : pts[k + 1]);
            Point2 b = k == e - 1 ? pts[s + 1] : (k == e ? pts[s + 1] : pts[k + 2]);
            left_out = point_on_fold(pts[k], a, b) == 1;
            if (!left_out && k > s) {
                a = k == s + 1 ? pts[s] : pts[k - 1];
                b = k == s + 1 ? pts[e - 1] : pts[k - 2];
                left_out = point_on_fold(pts[k], a, b) == 1;
            }
        }
        previous_left_out = left_out;
        if (!left_out) write_point(level_unit, pts[k]);
    }
    write_point(level_unit, pts[s]);
    write_separator(level_unit);
}

} // namespace

// ---------------------------------------------------------- residual points

std::vector<ResidualPoint> read_residual_points() {
    std::vector<ResidualPoint> list;
    list.push_back({kStageSeparator, kStageSeparator, kStageSeparator});
    append_file(list, "$TMP/residu.tnp", kResidualFromStep1);
    append_file(list, "$TMP/residu.tmp", kResidualFromOutside);
    return list;
}

// ---------------------------------------------------------------- helpers

int pass_min_points(int p) {
    if (p <= 0) return 4;
    if (p == 1) return 10;
    if (p == 2) return 6;
    return 3;
}

int point_on_fold(Point2 q, Point2 a, Point2 b) {
    int flag = 0;
    Point2 foot{};
    ch_project_segment(q, a, b, flag, foot);
    if (flag != 1) return 0;
    if (dist(q, foot) >= kFoldDistance) return 0;
    const float da = std::fabs(q.x - a.x) + std::fabs(q.y - a.y);
    const float db = std::fabs(q.x - b.x) + std::fabs(q.y - b.y);
    return da > kFoldEndClearance && db > kFoldEndClearance ? 1 : 0;
}

void shortest_link_path(float r, float limit, int n, const std::vector<Point2>& nodes, std::vector<int>& path,
                        float& length) {
    length = 0.0f;
    if (n > kMostPathNodes) stage_stop(" n > 300");
    path.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
    if (n < 1) return;
    const float step = std::max(std::fabs(limit - r) / 4.0f, kLeastLimitStep);
    const int attempts = static_cast<int>((limit - r + step) / step);
    float edge_limit = r;
    std::vector<float> d(static_cast<std::size_t>(n));
    std::vector<int> pred(static_cast<std::size_t>(n));
    std::vector<char> done(static_cast<std::size_t>(n));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::fill(path.begin(), path.end(), 0);
        auto weight = [&](int a, int b) {
            const float w = dist(nodes[a], nodes[b]);
            return w <= edge_limit ? w : kNoEdge;
        };
        std::fill(d.begin(), d.end(), kNoEdge);
        std::fill(pred.begin(), pred.end(), 0);
        std::fill(done.begin(), done.end(), 0);
        d[0] = 0.0f;
        done[0] = 1;
        int c = 0;
        bool reached = n == 1;
        while (!reached) {
            int next = -1;
            for (int v = 0; v < n; ++v) {
                if (done[v]) continue;
                const float cand = weight(v, c) + d[c];
                const float old = d[v];
                d[v] = std::min(d[v], cand);
                if (d[v] < kNoEdge) {
                    if (cand < old) pred[v] = c;
                    if (next < 0 || d[v] < d[next]) next = v;
                }
            }
            if (next < 0) break;
            done[next] = 1;
            c = next;
            reached = next == n - 1;
        }
        if (reached) {
            length = d[n - 1];
            int v = n - 1;
            for (int at = n - 1; at >= 0; --at) {
                path[at] = v + 1;
                if (v == 0) break;
                v = pred[v];
            }
            return;
        }
        edge_limit += step;
    }
}

// -------------------------------------------------------------------- pass

int plane_pass(PassState& st, const std::vector<ResidualPoint>& residual, const std::string& plan_name,
               int level_unit, float z) {
    const int p = st.p;
    const float r = st.r;
    const float d_link = std::max(std::min(static_cast<float>(p) * r, 4.0f * r), 1.5f * r);
    int minpts = pass_min_points(p);
    const float g_closed = std::max(4.0f * r * static_cast<float>(st.f), 1.5f * d_link);

    std::vector<Point2> pts;
    std::vector<Piece> pieces;
    read_plan(plan_name, pts, pieces);
    const int m = static_cast<int>(pieces.size());
    if (m == 0) return 0;
    const int n = static_cast<int>(pts.size());
    if (m == 1) minpts = std::min(minpts, n - 2);
    const int plan = create_work_file(plan_name);
    if (m == 1 && n < 4) {
        write_separator(plan);
        (void)rt::close(plan);
        return 0;
    }

    // Closing.
    for (int j = 0; j < m; ++j) {
        Piece& q = pieces[j];
        if (q.s == q.e) q.a = 1;
        if (p > 1 && q.e - q.s == 2 && dist(pts[q.s], pts[q.e]) < kTinyTriangle) q.a = 1;
        const float g = m == 1 ? g_closed : dist(pts[q.s], pts[q.e]);
        if (g <= g_closed && q.e - q.s >= minpts) {
            const float x_near = std::max(2.5f * r, d_link);
            if (piece_near_others(j, pieces, pts, x_near) == 0 || p > 3) close_piece(q, pts, r, level_unit);
        }
    }

    int changed = 0;
    if (p != kFinalPass) {
        // Pairing: i's end meets j's start; i goes first.
        for (int j = 0; j < m; ++j) {
            Piece& q = pieces[j];
            if (q.a != 0) continue;
            float best = kFirstBest;
            for (int i = 0; i < m; ++i) {
                if (i == j || pieces[i].a != 0) continue;
                float d1 = dist(pts[q.s], pts[pieces[i].e]);
                if (d1 > d_link) continue;
                const float d2 = dist(pts[q.e], pts[pieces[i].e]);
                if (d2 <= d1 && q.e - q.s < kShortPairPiece && pieces[i].e - pieces[i].s < kShortPairPiece)
                    d1 = best + kNoPairPenalty;
                best = std::min(best, d1);
                if (best == d1) q.b = i;
            }
            if (q.b >= 0) {
                pieces[q.b].a = 1;
                q.a = 2;
                changed = 1;
            }
        }
        for (Piece& q : pieces)
            if (q.a == 2) q.a = 0;

        // Writing back.
        Point2 last{kStageSeparator, kStageSeparator};
        for (Piece& q : pieces) {
            if (q.a != 0) continue;
            q.a = 1;
            write_separator(plan);
            if (q.b < 0) {
                bool reversed = false;
                if (last.x < kSeparatorLimit) {
                    const float ds = dist(last, pts[q.s]), de = dist(last, pts[q.e]);
                    reversed = de < ds && de <= g_closed && g_closed < ds && q.e - q.s < kShortReversedPiece;
                }
                if (reversed)
                    for (int k = q.e; k >= q.s; --k) write_point(plan, pts[k]);
                else
                    for (int k = q.s; k <= q.e; ++k) write_point(plan, pts[k]);
                last = reversed ? pts[q.s] : pts[q.e];
            } else {
                const Piece& first = pieces[q.b];
                for (int k = first.s; k <= first.e; ++k) write_point(plan, pts[k]);
                Point2 at{};
                const bool cross = segments_cross(pts[first.e - 1], pts[first.e], pts[q.s], pts[q.s + 1], at);
                for (int k = cross ? q.s + 1 : q.s; k <= q.e; ++k) write_point(plan, pts[k]);
                last = pts[q.e];
            }
            write_separator(plan);
        }
        (void)rt::close(plan);
        return changed;
    }

    // Bridging: each open piece's end to the nearest later start (or its
    // own) by a shortest path through the level's loose points.
    std::vector<Point2> nodes;
    std::vector<int> path;
    for (int j = 0; j < m; ++j) {
        Piece& q = pieces[j];
        if (q.c != 0) continue;
        write_separator(plan);
        for (int k = q.s; k <= q.e; ++k) write_point(plan, pts[k]);
        const Point2 e_pt = pts[q.e];
        int target = j;
        float dbest = q.e - q.s < kBridgeShortPiece ? kBridgeOwnStartFar : dist(pts[q.s], e_pt);
        for (int i = j + 1; i < m; ++i) {
            if (pieces[i].a != 0) continue;
            const float d = dist(e_pt, pts[pieces[i].s]);
            if (d < dbest) {
                target = i;
                dbest = d;
            }
        }
        if (pieces[target].a != 0) continue;
        const Point2 t_pt = pts[pieces[target].s];
        pieces[target].a = 1;
        const Point2 mid{(e_pt.x + t_pt.x) / 2.0f, (e_pt.y + t_pt.y) / 2.0f};
        const float h = dist(e_pt, mid);
        nodes.assign(1, e_pt);
        for (const ResidualPoint& rp : residual) {
            if (nodes.size() > kMostBridgeNodes) break;
            if (std::fabs(rp.z - z) <= kLevelTolerance && dist({rp.x, rp.y}, mid) <= 0.5f * r + h)
                nodes.push_back({rp.x, rp.y});
        }
        nodes.push_back(t_pt);
        const float limit = g_closed >= kWideGap ? 4.0f * r : g_closed;
        float length = 0.0f;
        shortest_link_path(r, limit, static_cast<int>(nodes.size()), nodes, path, length);
        if (length != 0.0f && length <= kLongestBridge) {
            changed = 1;
            st.p = 1;
            for (int v : path)
                if (v != 0) write_point(plan, nodes[static_cast<std::size_t>(v - 1)]);
        }
    }
    write_separator(plan);
    (void)rt::close(plan);
    return changed;
}

// ------------------------------------------------------------------ step 2

void prep_plane_passes() {
    const float r = read_r1();
    const std::vector<ResidualPoint> residual = read_residual_points();
    const LevelList levels = read_level_list();
    for (std::int32_t k = 1; k <= levels.last_k && k <= 999; ++k) {
        const std::string plan = plan_path(k);
        if (!work_file_exists(plan)) break;
        const int level_unit = create_work_file(niv_path(k));
        write_separator(level_unit);
        PassState st;
        st.r = r;
        for (int passes = 0; passes < kMostPassesPerLevel; ++passes) {
            st.p += 1;
            if (plane_pass(st, residual, plan, level_unit, levels.height(k)) == 0 && st.p > 2) {
                st.p = kFinalPass;
                if (plane_pass(st, residual, plan, level_unit, levels.height(k)) == 0) break;
                st.f = 1;
            }
        }
        delete_work_file(plan);
        (void)rt::close(level_unit);
    }
    const float a1 = read_a1();
    if (a1 > kCornerAllowance) bullnose_levels(a1);
}
