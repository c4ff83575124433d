// Passes that are not plain offsets: the spiral entry of a closed pocket,
// the looping passes around an island the region passes reached, and the
// rest-material passes that clean what a pass left behind.
//
// The loops are circles of radius P rolled along a path (ch_round_corners):
// the tool enters the material in a widening spiral instead of plunging
// the full step at once.
#include "chain/passes/passes.h"

#include <algorithm>
#include <cmath>

#include "contour/contour.h"
#include "platform/recio.h"
#include "services/fileunits.h"

namespace {

// Simplification before and after the spiral's first offset.
constexpr float kOutlineSimplify = 0.03f;
constexpr float kSpiralSimplify = 0.1f;
// Loop radii: below kNoLoops no loops are rolled (plain offset curves); the
// narrow-pocket step factor when there are none.
constexpr float kNoLoops = 0.2f;
constexpr float kNarrowFactor = 0.2f;
// Largest number of points of the loops of one path.
constexpr int kMaxLoopPoints = 50000;
// The first step q of the spiral entry's retries, "not retried".
constexpr float kNoRetry = 100000.0f;
// Rounding radius of the spiral's ring when it has no loops.
constexpr float kSpiralSmooth = 1.0f;
// Rounding of the ring around an island when it has no loops.
constexpr float kIslandSmooth = 0.5f;
// Loop radius up to which the island loops carry 'd' -2.
constexpr float kIslandLoopSmall = 0.5f;
// Tolerances of the written curves.
constexpr float kPassTol = 0.025f;
constexpr float kOutlineTol = 0.01f;
// Half circle closing the spiral: its flattening tolerance.
constexpr float kHalfCircleTol = 0.03f;
// Longest segment: lengths within this of the running maximum take over.
constexpr float kLongestTie = 0.001f;
// Where |m - c| vanishes the weighted point takes weight 1.
constexpr float kWeightGuard = 1e-5f;
// A pass point farther than this outside the region's outline has left
// the region.
constexpr float kLeavesRegion = 0.01f;
// A clipped piece counts as closed when its ends lie this close.
constexpr float kClosedEnds = 0.2f;
// Rotation of the island ring: its bound in length per piece.
constexpr float kRotateMin = 50.0f;
constexpr float kFarFoot = 100000.0f;
// Smallest distance of the island's surroundings.
constexpr float kMinSurround = 0.2f;
// An island closer than this to the spiral's ring is united with it.
constexpr float kIslandReach = 0.05f;
// How far the outline of a region whose islands cross it is moved in when
// they are taken into it.
constexpr float kIslandTrim = 0.01f;
constexpr float kIslandGrow = 0.02f;
// Parts of a pocket the spiral's ring misses: only those more than this
// beyond the tool's reach from the outline count, sampled this often along
// their outline.
constexpr float kCoreMargin = 0.5f;
constexpr float kCoreSample = 1.0f;
// Rest passes: the square around everything and the smallest rest kept.
constexpr float kRestSquare = 10000.0f;
constexpr float kRestMinBox = 0.05f;
// Small-contour filter: duplicate points and the orientation probe.
constexpr float kDropSame = 0.001f;
constexpr float kDropProbe = 0.5f;

PointList round_corners(const PointList& path, float r, float step) {
    PointList out;
    int m = 0;
    ch_round_corners(path.n(), path.px(), path.py(), r, step, m, out.x, out.y);
    out.x.resize(m);
    out.y.resize(m);
    if (m > kMaxLoopPoints) rt::stop(" too many point in spiral");
    return out;
}

// Run positions count from 1 and include both ends, and the separator is not copied.
PointList run_points(const PointList& list, const ListRun& run) {
    PointList p;
    p.append_range(list, run.first, run.last);
    return p;
}

// The parts of the loops (each run followed by a separator) inside or
// outside the contours of `by` (kClipKeepInside or kClipKeepOutside).
PointList clipped_by(const PointList& loops, const PointList& by, int mode) {
    PointList out;
    int n = 0;
    ch_clip_contours(by.px(), by.py(), by.n(), loops.px(), loops.py(), loops.n(), mode, out.x, out.y, n);
    out.x.resize(n);
    out.y.resize(n);
    if (!out.empty() && !is_separator(out.x.back())) out.add_separator();
    return out;
}

// The parts of the loops that lie outside the islands.
PointList outside_islands(const PointList& loops, const PointList& islands) {
    return clipped_by(loops, islands, kClipKeepOutside);
}

// Whether every point of the list lies inside the first contour of `outer`.
bool all_points_inside(const PointList& list, const PointList& outer) {
    const int n = first_contour_end(outer);
    for (int i = 0; i < list.n(); ++i) {
        if (is_separator(list.x[i])) continue;
        int inside = 0;
        ch_inside(0, {list.x[i], list.y[i]}, inside, n, outer.px(), outer.py());
        if (inside != 1) return false;
    }
    return true;
}

// The free space of the outline less the islands as the kernel's offset
// sees it: a bite where an island crosses the outline, nothing of an island
// outside it. The islands are grown by kIslandGrow first, so that no edge of
// theirs runs along one of the outline's, and the whole is moved in by
// kIslandTrim. Empty when an offset fails.
PointList islands_into_outline(const PointList& outline, const PointList& islands) {
    int status = 0;
    const PointList grown = offset_list(islands, kIslandGrow, status);
    if (status != 0) return {};
    PointList both = outline;
    if (both.empty() || !is_separator(both.x.back())) both.add_separator();
    both.append(grown);
    PointList out = offset_list(both, kIslandTrim, status);
    if (status != 0) out.clear();
    return out;
}

// Shared by the calls below and kept between them. The runs in island_boxes() are positions in
// this list, so the two must change together, as set_region_islands does.
PointList& region_islands() {
    static PointList islands;
    return islands;
}

PointList& region_outline() {
    static PointList outline;
    return outline;
}

// The parts of the loops (each run followed by a separator) inside the
// region's outer contour and outside its islands (scanline parity over both).
PointList inside_region(const PointList& loops) {
    PointList region = region_outline();
    region.append(region_islands());
    return clipped_by(loops, region, kClipKeepInside);
}

PointList& small_islands() {
    static PointList islands;
    return islands;
}

// Each island of region_islands() with its box, for the quick rejections.
struct IslandBox {
    ListRun run;
    Box2 box;
};
std::vector<IslandBox>& island_boxes() {
    static std::vector<IslandBox> boxes;
    return boxes;
}

} // namespace

// Has no effect on the passes until set_region_islands runs next, because that is where these
// islands are joined to the region's.
void set_small_islands(const PointList& islands) { small_islands() = islands; }

PointList islands_within_outline(const PointList& region) {
    const int e = first_contour_end(region);
    PointList outline, islands;
    outline.append_range(region, 1, e);
    if (outline.empty() || !is_separator(outline.x.back())) outline.add_separator();
    if (e < region.n()) islands.append_range(region, e + 1, region.n());
    if (list_runs(islands).empty() || all_points_inside(islands, outline)) return region;
    PointList united = islands_into_outline(outline, islands);
    if (united.empty()) return region;
    // The list as regions are loaded: a separator first.
    PointList out;
    out.add_separator();
    out.append(united);
    return out;
}

void set_region_outline(const PointList& outline) {
    region_outline() = outline;
    if (!outline.empty() && !is_separator(outline.x.back())) region_outline().add_separator();
}

// Replaces the islands that cut_at_islands and spiral_finish test against, so it has to run before
// them for each region. The boxes are built after the small islands are appended; otherwise those
// would be clipped against but never found by the quick test.
void set_region_islands(const PointList& islands) {
    region_islands() = islands;
    region_islands().append(small_islands());
    island_boxes().clear();
    const PointList& all = region_islands();
    for (const ListRun& run : list_runs(all)) {
        PointList one;
        one.append_range(all, run.first, run.last);
        island_boxes().push_back({run, list_box(one)});
    }
}

// Returns false and leaves kept untouched when the pass meets no island, so the caller can go on
// with its own list. On true, kept holds the parts outside and may be empty if nothing is left.
bool cut_at_islands(const PointList& pass, PointList& kept) {
    const PointList& islands = region_islands();
    if (islands.empty()) return false;
    // A pass enters an island when one of its points lies inside it or one
    // of its segments crosses the island's outline.
    auto enters_at = [&](int i) {
        const float x = pass.x[i], y = pass.y[i];
        // The last point of a run has no segment after it; its second end is then set to the point
        // itself, so the box test below works for both cases.
        const bool segment = i + 1 < pass.n() && !is_separator(pass.x[i + 1]);
        const float x2 = segment ? pass.x[i + 1] : x, y2 = segment ? pass.y[i + 1] : y;
        for (const IslandBox& ib : island_boxes()) {
            const Box2& b = ib.box;
            // Compares the segment's extent with the island's box. A segment from x 0 to 10 is
            // skipped for a box starting at x 12, while one that just touches the box still gets
            // the exact tests.
            if (std::max(x, x2) < b.xmin || std::min(x, x2) > b.xmax || std::max(y, y2) < b.ymin ||
                std::min(y, y2) > b.ymax)
                continue;
            const ListRun& run = ib.run;
            int inside = 0;
            // The run counts from 1 and the arrays from 0, hence the offset of first - 1.
            ch_inside(0, {x, y}, inside, run.last - run.first + 1, islands.px() + run.first - 1,
                      islands.py() + run.first - 1);
            if (inside == 1) return true;
            if (!segment) continue;
            // A run of 5 points gives 4 edges, k-1 to k. No edge from the last point back to the
            // first is tested, so an island has to repeat its first point at the end.
            for (int k = run.first; k < run.last; ++k) {
                int flag = 0;
                Point2 cross{};
                ch_intersect_segments(flag, {x, y}, {x2, y2}, {islands.x[k - 1], islands.y[k - 1]},
                                      {islands.x[k], islands.y[k]}, cross);
                if (flag) return true;
            }
        }
        return false;
    };
    bool enters = false;
    // Stops at the first hit, since one entry is enough to have the whole pass clipped.
    for (int i = 0; i < pass.n() && !enters; ++i)
        if (!is_separator(pass.x[i])) enters = enters_at(i);
    if (!enters) return false;
    kept = outside_islands(pass, islands);
    return true;
}

bool cut_to_region(const PointList& pass, PointList& kept) {
    const PointList& outline = region_outline();
    if (outline.empty()) return false;
    const Box2 b = list_box(outline);
    const int n = first_contour_end(outline);
    // A point beyond the outline's box has left the region; one inside the
    // box has when it lies outside the outline farther than kLeavesRegion
    // from each of its segments (so not on it).
    auto leaves_at = [&](float x, float y) {
        if (x < b.xmin - kLeavesRegion || x > b.xmax + kLeavesRegion || y < b.ymin - kLeavesRegion ||
            y > b.ymax + kLeavesRegion)
            return true;
        int inside = 0;
        ch_inside(0, {x, y}, inside, n, outline.px(), outline.py());
        if (inside == 1) return false;
        for (int k = 1; k < n; ++k) {
            if (is_separator(outline.x[k - 1]) || is_separator(outline.x[k])) continue;
            const float ax = outline.x[k - 1], ay = outline.y[k - 1];
            const float dx = outline.x[k] - ax, dy = outline.y[k] - ay;
            const float len2 = dx * dx + dy * dy;
            float t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0f;
            t = std::min(1.0f, std::max(0.0f, t));
            if (std::hypot(x - (ax + t * dx), y - (ay + t * dy)) <= kLeavesRegion) return false;
        }
        return true;
    };
    bool leaves = false;
    for (int i = 0; i < pass.n() && !leaves; ++i)
        if (!is_separator(pass.x[i])) leaves = leaves_at(pass.x[i], pass.y[i]);
    if (!leaves) return false;
    kept = inside_region(pass);
    return true;
}

// Returns the position, counted from 1, of the separator behind the first contour with more than 4
// points, or the list's length if there is none. With 3 points, a separator, 5 points and a
// separator the answer is 10. A closed rectangle, with its first corner repeated, has 5 points and
// just qualifies.
int first_contour_end(const PointList& list) {
    int count = 0;
    for (int i = 1; i <= list.n(); ++i) {
        if (is_separator(list.x[i - 1])) {
            if (count > 4) return i;
            count = 0;
        } else {
            ++count;
        }
    }
    return list.n();
}

// Opens a closed contour in the middle of its longest segment, so that the loops begin and end on
// a straight stretch. The contour must repeat its first point and hold no separators. radius
// receives l, or less if the segment is too short for it.
PointList contour_start_longest(const PointList& c, float l, float& radius) {
    const int n = c.n();
    int k = 1;
    float m = -1;
    for (int i = 1; i < n; ++i) {
        float len = 0;
        ch_dist2d({c.x[i - 1], c.y[i - 1]}, {c.x[i], c.y[i]}, len);
        // Nearly equal lengths go to the later segment. After 10, a length of 9.9995 takes over k
        // while m stays 10; keeping the maximum stops a row of slightly shorter segments from
        // dragging the threshold down.
        if (len > m - kLongestTie) {
            k = i;
            m = std::max(m, len);
        }
    }
    PointList out;
    // With fewer than two points there is no segment k to k+1 to read below.
    if (n < 2) {
        radius = l;
        return c;
    }
    // Measured again, because after a near tie m may be the length of a different segment than k.
    ch_dist2d({c.x[k - 1], c.y[k - 1]}, {c.x[k], c.y[k]}, m);
    // For l = 3 a segment of 10 keeps radius 3, while one of 4 is shorter than 6 and gives radius
    // 2.
    radius = m < 2 * l ? m / 2 : l;
    // For m = 10 and radius 3 the cut is 5 - 2.25 = 2.75, and the weight 2.75 / 7.25 is the ratio
    // in which a point 2.75 from one end divides the segment. As radius is at most m / 2, the cut
    // stays at or above m / 8, and the guard matters just for a segment of almost no length.
    const float cut = m / 2 - 0.75f * radius;
    const float w = std::fabs(m - cut) <= kWeightGuard ? 1.0f : cut / (m - cut);
    const Point2 pk{c.x[k - 1], c.y[k - 1]}, pk1{c.x[k], c.y[k]};
    Point2 a{}, e{};
    ch_weighted_point(pk1, pk, w, a);
    ch_weighted_point(pk, pk1, w, e);
    out.add(a.x, a.y);
    for (int i = k + 1; i <= n; ++i) out.add(c.x[i - 1], c.y[i - 1]);
    // Starts at 2 because point 1 repeats point n, which the loop before has already added.
    for (int i = 2; i <= k; ++i) out.add(c.x[i - 1], c.y[i - 1]);
    out.add(e.x, e.y);
    return out;
}

// The gap itself is the diameter: ends 3 apart with r = 2 give an arc of radius 1.5. Ends more
// than 2 * r apart give an empty list, and appending that leaves the loops open.
PointList closing_half_circle(float x1, float y1, float x2, float y2, float r) {
    PointList out;
    float d = 0;
    ch_dist2d({x1, y1}, {x2, y2}, d);
    if (d > 2 * r) return out;
    int m = 0;
    ch_arc_points_ccw(kHalfCircleTol, (x1 + x2) / 2, (y1 + y2) / 2, d / 2, x1, y1, x2, y2, m, out.x, out.y);
    out.x.resize(m);
    out.y.resize(m);
    return out;
}

void pocket_outline_output(const PointList& outline, float z, const PassSink& sink) {
    curve_open(sink, false, 1, 1, kOutlineTol);
    pass_output(1, outline, z, sink, 0, kOutlineTol, 1, 0);
    curve_close(sink, kOutlineTol);
}

// Whether part of the pocket lies beyond the reach of the spiral's ring and
// of the passes inside it: a point of the pocket farther than `reach` from
// its outline (so not cut by the outline's pass) that the opening of the
// outline by `depth` (the outline shrunk by depth and grown back) leaves
// out. Such a part is narrower than 2 depth but wider than the tool.
bool spiral_leaves_parts(const PointList& os, float depth, float reach) {
    int status = 0;
    const PointList core = offset_list(os, reach + kCoreMargin, status);
    if (status != 0 || contour_count(core) == 0) return false;
    const PointList inner = offset_list(os, depth, status);
    if (status != 0) return false;
    PointList back = inner.reversed();
    back.add_separator();
    const PointList grown = offset_list(back, depth, status);
    if (status != 0) return false;
    const PointList opening = grown.reversed();
    const std::vector<ListRun> held = list_runs(opening);
    auto covered = [&](float x, float y) {
        for (const ListRun& run : held) {
            int inside = 0;
            ch_inside(0, {x, y}, inside, run.last - run.first + 1, opening.px() + run.first - 1,
                      opening.py() + run.first - 1);
            if (inside == 1) return true;
        }
        return false;
    };
    for (const ListRun& run : list_runs(core))
        for (int i = run.first; i < run.last; ++i) {
            const float x0 = core.x[i - 1], y0 = core.y[i - 1], x1 = core.x[i], y1 = core.y[i];
            const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) / kCoreSample));
            for (int k = 0; k < steps; ++k) {
                const float t = static_cast<float>(k) / steps;
                if (!covered(x0 + t * (x1 - x0), y0 + t * (y1 - y0))) return true;
            }
        }
    return false;
}

PointList spiral_prepass(const PointList& region, float z, const PassSink& sink, const PassOptions& o, int mode,
                         bool& entered) {
    entered = true;
    const int e = first_contour_end(region);
    PointList outline;
    outline.append_range(region, 1, e);
    PointList os = outline;
    if (os.empty() || !is_separator(os.x.back())) os.add_separator();
    os = simplify_list(os, kOutlineSimplify);
    const Box2 box = list_box(os);
    const float bw = box.xmax - box.xmin, bh = box.ymax - box.ymin;

    float q = kNoRetry;
    float d = std::min(o.b, o.r) + o.p;
    float narrow_step = 0;
    if (o.p < kNoLoops && (bw < 4 * o.r || bh < 4 * o.r)) {
        d = kNarrowFactor * d;
        narrow_step = d;
    }
    int status = 0;
    PointList ring = offset_list(os, d, status);
    const int pieces = contour_count(os);
    if (contour_count(ring) > pieces && o.p < kNoLoops) {
        const int tries = static_cast<int>(d - 1);
        float t = d - 1;
        for (int k = 0; k < tries; ++k, t -= 1) {
            q = std::max(t, 1.0f);
            ring = offset_list(os, q, status);
            if (contour_count(ring) == pieces) break;
        }
    }
    PointList o2 = simplify_list(ring, kSpiralSimplify);
    if (status != 0) return {};
    if (o2.n() < 5) {
        // No loop fits: the pocket is narrower than the spiral's ring. Its
        // contours are positions the tool's axis can take, so the offset
        // passes cut it from its outline on.
        entered = false;
        pocket_outline_output(outline, z, sink);
        return region;
    }
    float d2 = 2 * o.p - o.l / 2;
    if (mode == 2) d2 += o.b;
    if (o.p < kNoLoops) d2 = narrow_step > 0 ? narrow_step : std::min({o.b, o.r, q});
    // Where the ring and the region left inside it miss a part of the
    // pocket wider than the tool, the ring's loops are still the entry, and
    // the offset passes then cut the whole pocket from its outline on.
    const bool leaves_parts = spiral_leaves_parts(os, std::max(q < kNoRetry ? q : d, d2), o.r);
    if (o.p < kNoLoops) {
        PointList s2 = contour_smooth(kSpiralSmooth, o2);
        if (contour_count(s2) == 1) o2 = s2;
    }

    // The islands of the pocket: the loops keep out of them.
    PointList islands;
    for (const ListRun& run : list_runs(region))
        if (run.first > e) {
            islands.append_range(region, run.first, run.last);
            islands.add_separator();
        }
    const int dvalue = o.p >= kNoLoops ? -1 : -2;
    for (const ListRun& run : list_runs(o2)) {
        PointList path = run_points(o2, run);
        float step = o.b;
        if (o.p > kNoLoops) path = contour_start_longest(path, o.l, step);
        PointList loops = round_corners(path, o.p, step);
        if (o.p > kNoLoops && !loops.empty()) {
            loops.append(closing_half_circle(loops.x.back(), loops.y.back(), loops.x[0], loops.y[0], o.p));
            if (loops.n() > kMaxLoopPoints) rt::stop(" too many point in spiral");
        }
        loops.add_separator();
        if (!islands.empty()) loops = outside_islands(loops, islands);
        pieces_output(1, loops, z, sink, kPassTol, dvalue, false);
    }
    pocket_outline_output(outline, z, sink);
    if (leaves_parts) {
        entered = false;
        return region;
    }

    PointList o3 = offset_list(os, d2, status);
    PointList result;
    if (o3.n() > 4 && status == 0 && bw >= 2 * o.r && bh >= 2 * o.r) {
        result = o3;
        if (region.n() - e >= 6) {
            // An island that the spiral's ring reaches, crosses or leaves
            // outside becomes part of the ring's outline (or is left out):
            // the passes then go round it instead of running over it, and
            // the region keeps only islands inside its outer contour.
            float reach = kNoPolylineDistance;
            ch_set_distance(o3.n(), o3.px(), o3.py(), islands.n(), islands.px(), islands.py(), reach);
            PointList united;
            if (reach < kIslandReach)
                united = merge_closed(o3, islands, kMergeAlwaysClassify);
            else if (!all_points_inside(islands, o3))
                united = islands_into_outline(o3, islands);
            if (!united.empty()) {
                result = united;
            } else {
                result.append_range(region, e + 1, region.n());
            }
        }
    }
    return result;
}

// Picks the first contour of a with at least three points of k inside it, so one or two stray
// points do not decide. The whole list is the answer for a single contour and also when no contour
// qualifies.
ListRun contour_holding_points(const PointList& a, const PointList& k) {
    const std::vector<ListRun> runs = list_runs(a);
    if (runs.size() <= 1) return {1, a.n()};
    for (const ListRun& run : runs) {
        int count = 0;
        const int n = run.last - run.first + 1;
        for (int i = 0; i < k.n(); ++i) {
            if (is_separator(k.x[i])) continue;
            int inside = 0;
            ch_inside(0, {k.x[i], k.y[i]}, inside, n, a.px() + run.first - 1, a.py() + run.first - 1);
            if (inside == 1 && ++count > 2) return run;
        }
    }
    return {1, a.n()};
}

// Returns the parts of u inside the first usable contour of c. Up to t = 0.1 c is taken as it is;
// above that, the chosen contour is turned round and offset by t first.
PointList clip_to_rings(float t, const PointList& c, const PointList& u) {
    PointList w;
    if (t <= 0.1f) {
        w = c;
        w.add_separator();
    } else {
        const ListRun held = contour_holding_points(c, u);
        PointList back;
        for (int i = held.last; i >= held.first; --i) back.add(c.x[i - 1], c.y[i - 1]);
        back.add_separator();
        w = offset_or_stop(back, t);
    }
    PointList a;
    int count = 0;
    for (int i = 0; i < w.n(); ++i) {
        if (is_separator(w.x[i])) {
            // Collecting ends at the first separator after more than 4 points. An earlier
            // separator is skipped without resetting the count.
            if (count > 4) break;
            continue;
        }
        a.add(w.x[i], w.y[i]);
        ++count;
    }
    a.add_separator();
    PointList k = u;
    k.add_separator();
    PointList out;
    int nout = 0;
    ch_clip_contours(a.px(), a.py(), a.n(), k.px(), k.py(), k.n(), kClipKeepInside, out.x, out.y, nout);
    out.x.resize(nout);
    out.y.resize(nout);
    return out;
}

// Tests each axis separately, and a run needs at least three points, so a short two-point piece
// does not pass as closed.
int closed_contour_any(const PointList& list) {
    for (const ListRun& run : list_runs(list)) {
        if (run.last - run.first < 2) continue;
        if (std::fabs(list.x[run.first - 1] - list.x[run.last - 1]) <= kClosedEnds &&
            std::fabs(list.y[run.first - 1] - list.y[run.last - 1]) <= kClosedEnds)
            return 1;
    }
    return 0;
}

// Replaces the clipped pieces v by the whole ring u when clipping removed little, which saves
// breaking the pass. The new ring starts and ends at the point of u nearest to the start of v.
PointList contour_rotate_near(const PointList& u, const PointList& v, float w) {
    const float lim = std::max(w, kRotateMin);
    float lv = 0;
    Point2 q{0, 0};
    bool have_q = false;
    int nv = 1;
    bool previous = false;
    for (int i = 1; i < v.n(); ++i) {
        const bool seg = !is_separator(v.x[i - 1]) && !is_separator(v.x[i]);
        if (seg) {
            float len = 0;
            ch_dist2d({v.x[i - 1], v.y[i - 1]}, {v.x[i], v.y[i]}, len);
            lv += len;
            if (!have_q) {
                q = {v.x[i - 1], v.y[i - 1]};
                have_q = true;
            }
        } else if (previous) {
            // Counts up where a row of segments ends before the list does.
            ++nv;
        }
        previous = seg;
    }
    float lu = 0, best = kFarFoot;
    Point2 f{0, 0};
    int j = 0;
    for (int i = 1; i < u.n(); ++i) {
        if (is_separator(u.x[i - 1]) || is_separator(u.x[i])) continue;
        const Point2 a{u.x[i - 1], u.y[i - 1]}, b{u.x[i], u.y[i]};
        float len = 0;
        ch_dist2d(a, b, len);
        lu += len;
        int flag = 0;
        Point2 foot{};
        ch_project_segment(q, a, b, flag, foot);
        float dist = 0;
        ch_dist2d(q, foot, dist);
        if (dist < best) {
            best = dist;
            f = foot;
            // Position, counted from 1, of the far end of the nearest segment; the rebuilt ring
            // continues there after the foot point.
            j = i + 1;
        }
    }
    // With lu = 400, lv = 320 and nv = 2 the removed length per count is 40, within the limit of
    // 50, so the whole ring is used. At lv = 280 it is 60 and the pieces stay.
    if (j == 0 || (lu - lv) / nv > lim) return v;
    PointList out;
    out.add(f.x, f.y);
    for (int i = j; i <= u.n(); ++i)
        if (!is_separator(u.x[i - 1])) out.add(u.x[i - 1], u.y[i - 1]);
    for (int i = 1; i < j; ++i)
        if (!is_separator(u.x[i - 1])) out.add(u.x[i - 1], u.y[i - 1]);
    out.add(f.x, f.y);
    out.add_separator();
    return out;
}

PointList spiral_finish(const PassOptions& o, const PassSink& sink, const PointList& c, const PointList& island,
                        float z, float gap) {
    const float g = o.p > kNoLoops ? 0.0f : gap;
    float w = std::min(o.b, o.r) + o.p + g;
    if (o.p < kNoLoops) w = std::max(std::min(o.b, o.r), g) + 0.1f;
    const bool forwards = w <= 2 * o.r;
    const float dist = forwards ? w : std::max(o.p / 2, g) + o.r;
    PointList u = offset_or_stop(island, dist);
    float t = o.b;
    if (o.p < kNoLoops) {
        u = contour_smooth(kIslandSmooth, u);
        t = 0;
    }
    PointList v = clip_to_rings(t, c, u);
    if (o.p > kNoLoops && closed_contour_any(v)) v = clip_to_rings(0, c, u);
    if (v.empty()) return {};
    if (o.p < kNoLoops) v = contour_rotate_near(u, v, 5 * o.r);

    const PointList walked = forwards ? v : v.reversed();
    const int dvalue = o.p <= kIslandLoopSmall ? -2 : -1;
    for (const ListRun& run : list_runs(walked)) {
        PointList loops = round_corners(run_points(walked, run), o.p, o.l);
        loops.add_separator();
        // Circles of radius P rolled along a path that may come within P of
        // the region's outline: what reaches beyond it is cut off.
        if (!region_outline().empty())
            loops = inside_region(loops);
        else if (!region_islands().empty())
            loops = outside_islands(loops, region_islands());
        pieces_output(1, loops, z, sink, kPassTol, dvalue, false);
    }
    float us = o.p < kNoLoops ? w : o.p + w - o.l / 2;
    us = std::max(us, kMinSurround);
    return offset_or_stop(island, us);
}

// Returns the closed square followed by the stored points. If the file cannot be opened, the
// square is all there is, and reading ends at the first failed read.
PointList rest_passes_read() {
    PointList q;
    q.add(-kRestSquare, -kRestSquare);
    q.add(kRestSquare, -kRestSquare);
    q.add(kRestSquare, kRestSquare);
    q.add(-kRestSquare, kRestSquare);
    q.add(-kRestSquare, -kRestSquare);
    q.add_separator();
    int status = 0;
    open_unformatted(kUnitLastPass, "$TMP/ch_tmp.tmp", kOpenRead, status);
    if (status == 0) {
        while (true) {
            float x = 0, y = 0;
            if (rt::read_raw(rt::checked(kUnitLastPass), x, y) != rt::kOk) break;
            q.add(x, y);
        }
        (void)rt::close(rt::checked(kUnitLastPass));
    }
    return q;
}

// Offsets the stored passes and the contour c by the same a1 and merges them; what remains are the
// rest areas. Empty when there are no stored passes or the merge yields nothing.
PointList rest_material(float a1, const PointList& c) {
    PointList rest;
    const PointList q = rest_passes_read();
    const PointList q1 = offset_or_stop(q, a1);
    if (q1.n() <= 8) return rest;
    PointList q2;
    // The square was an outer contour for the offset alone. Its five points come first and are
    // left out here, so it must stay at the front of the list.
    q2.append_range(q1, 6, q1.n());
    const PointList c1 = offset_or_stop(c, a1);
    const PointList u = merge_closed(c1, q2, kMergeAlwaysClassify);
    if (u.empty()) return rest;
    for (const ListRun& run : list_runs(u)) {
        PointList piece = run_points(u, run);
        const Box2 b = list_box(piece);
        // One direction is enough: 0.04 by 0.3 is kept, 0.04 by 0.04 is dropped.
        if (b.xmax - b.xmin > kRestMinBox || b.ymax - b.ymin > kRestMinBox) {
            rest.append(piece);
            rest.add_separator();
        }
    }
    return rest;
}

// Keeps the first outer contour and the large enough contours of the other orientation, each
// followed by a separator. The outer one has to come before the others.
PointList contour_drop_small(const PointList& list, float w) {
    PointList out;
    bool outer_kept = false;
    PointList run;
    const int n = list.n();
    for (int i = 1; i <= n; ++i) {
        const bool sep = is_separator(list.x[i - 1]);
        if (!sep) {
            const float x = list.x[i - 1], y = list.y[i - 1];
            if (run.empty() || std::fabs(x - run.x.back()) > kDropSame || std::fabs(y - run.y.back()) > kDropSame)
                run.add(x, y);
        }
        // A run is judged at its separator, or at the last entry if the list ends without one.
        if (!sep && i != n) continue;
        if (run.n() >= 4) {
            const Box2 b = list_box(run);
            const float bw = b.xmax - b.xmin, bh = b.ymax - b.ymin;
            float probe = kDropProbe;
            int o = 1;
            ch_orientation(run.n(), run.px(), run.py(), probe, o);
            // A box under 2 * w both ways is marked -1 and then fails the size test below: with w
            // = 1, 1.5 by 1.5 goes and 1.5 by 3 can stay. Contours ending in the last five entries
            // are exempt from the marking.
            if (bw < 2 * w && bh < 2 * w && i < n - 4) o = -1;
            if (o == 1) {
                if (!outer_kept) {
                    out.append(run);
                    out.add_separator();
                    outer_kept = true;
                }
            } else if (bw >= 2 * w || bh >= 2 * w) {
                // An inner contour with no outer one kept before it has nothing to belong to, so
                // the calculation stops.
                if (!outer_kept) calc_error_stop();
                out.append(run);
                out.add_separator();
            }
        }
        run.clear();
    }
    return out;
}
