// Step 5 of qmt98b, second half: parent links, pocket chains and start
// points.
#include "chain/pockets/pocket_chains.h"

#include "contour/arcs.h"
#include "contour/orientation.h"
#include "platform/recio.h"
#include "services/fileunits.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The start point and box tests of a candidate, in R1.
constexpr float kCandidateBoxWidening = 2.0f;
// Compared with the sum of all four side differences: with R1 = 1, boxes that differ by 0.5 on
// each side (sum 2) pass, by 0.8 (sum 3.2) they fail.
constexpr float kCandidateBoxSum = 3.0f;
// Starts the search for the nearest box side.
constexpr float kNoSide = 99999.0f;
// Parent value of a pocket: parent level x 100 + parent pocket.
constexpr int kParentScale = 100;
// Records of the chain form from this level on end a chain.
constexpr std::int32_t kEndLevel = 1000;
// Entries of a region with x above this are separators.
constexpr float kRegionSeparator = 99990.0f;
// Region sizes region_start_point searches.
constexpr int kMinRegionEntries = 3;
constexpr int kMaxRegionEntries = 5000;
// Simplification: from 0.05 in steps of 0.02 until at most 499 entries.
constexpr float kSimplifyStart = 0.05f;
// Added before each call, the first included, so the tolerances tried are 0.07, 0.09 and so on.
constexpr float kSimplifyStep = 0.02f;
constexpr int kMaxPolygonEntries = 499;
// The radial grid.
constexpr float kFirstRadius = 0.005f;  // of the box's larger side
constexpr float kRadiusSteps = 30.0f;   // steps over the half diagonal
constexpr int kMaxRadii = 1000;
constexpr int kDirections = 73;         // 0, 5, ..., 360 degrees
constexpr float kDirectionStep = 5.0f;
constexpr float kPiApprox = 3.14159f;
// Lies below any distance, so the first inside grid point replaces it and a caller can tell
// failure by dist < 0.
constexpr float kNoClearance = -1000000.0f;
// Box margin under which two segments may still meet.
constexpr float kMeetMargin = 0.001f;
// Levels whose pockets take children on the level below.
constexpr int kLinkedLevels = 999;

bool pocket_file_exists(int k, int j) {
    int flag = 0;
    file_exists(pocket_path(k, j), flag);
    return flag == 1;
}

// Every record of a pocket file, separators included (empty when missing).
PointList read_pocket_region(int k, int j) {
    const int unit = open_tmp_records(pocket_path(k, j));
    if (unit < 0) return {};
    PointList region = read_xy_records(unit);
    (void)rt::close(unit);
    return region;
}

// Only result 1 counts as inside; the initial 0 and any other value mean outside.
bool inside_region(Point2 p, const PointList& region) {
    int res = 0;
    ch_inside(0, p, res, region.size(), region.x.data(), region.y.data());
    return res == 1;
}

// q's box must first fit into p's box widened by 2 R1 on each side. After that either q's start
// point inside p's region is enough, or nearly equal boxes, which also accepts a q whose start
// point falls outside that region.
bool is_candidate(const PocketEntry& q, const PocketEntry& p, const PointList& region_p, float r1) {
    const float w = kCandidateBoxWidening * r1;
    const bool within = q.box.xmin >= p.box.xmin - w && q.box.ymin >= p.box.ymin - w &&
                        q.box.xmax <= p.box.xmax + w && q.box.ymax <= p.box.ymax + w;
    if (!within) return false;
    if (inside_region(q.start, region_p)) return true;
    const float sum = std::fabs(q.box.xmax - p.box.xmax) + std::fabs(q.box.xmin - p.box.xmin) +
                      std::fabs(q.box.ymax - p.box.ymax) + std::fabs(q.box.ymin - p.box.ymin);
    return sum < kCandidateBoxSum * r1;
}

void write_links(int unit, int k, int j, int pk, int pj) {
    (void)rt::write_list(unit, std::int32_t(k), std::int32_t(j), std::int32_t(pk), std::int32_t(pj));
}

} // namespace

void pocket_parent_links(const PocketTable& table, float r1) {
    const int unit = step_unit();
    int status = 0;
    opensq(unit, "$TMP/qmt.opt", kOpenWrite, status);
    // Level 1 is found from the pocket files, not from the table, and the run ends at the first
    // missing number.
    for (int q = 1; q <= kMaxPocketNumber && pocket_file_exists(1, q); ++q) write_links(unit, 1, q, 1, q);

    for (int k = 1; k <= kLinkedLevels; ++k) {
        if (!table.exists(k, 1)) continue;
        // Nothing above can be a parent here, so these pockets point at themselves and will head
        // chains. Level 1 is left out because its records are already written.
        if (k > 1 && !table.exists(k - 1, 1))
            for (int p = 1; p <= kMaxPocketNumber; ++p)
                if (table.exists(k, p)) write_links(unit, k, p, k, p);

        // cand[q][p]: q of level k + 1 is a candidate below p of level k.
        std::vector<std::vector<bool>> cand(kMaxPocketNumber + 1,
                                            std::vector<bool>(kMaxPocketNumber + 1, false));
        // Pocket numbers are taken to run from 1 without gaps: this loop and the two below stop at
        // the first number the table lacks. The region of p is read once and serves every q.
        for (int p = 1; p <= kMaxPocketNumber && table.exists(k, p); ++p) {
            const PointList region = read_pocket_region(k, p);
            for (int q = 1; q <= kMaxPocketNumber && table.exists(k + 1, q); ++q)
                cand[q][p] = is_candidate(table.at(k + 1, q), table.at(k, p), region, r1);
        }
        for (int q = 1; q <= kMaxPocketNumber && table.exists(k + 1, q); ++q) {
            const Box4& bq = table.at(k + 1, q).box;
            float smallest = kNoSide;
            int parent = 0;
            for (int p = 1; p <= kMaxPocketNumber && table.exists(k, p); ++p) {
                if (!cand[q][p]) continue;
                const Box4& bp = table.at(k, p).box;
                // One close side is enough: side differences of 4, 0.1, 6 and 5 give 0.1, however
                // far apart the other sides are.
                const float e = std::min({std::fabs(bp.xmin - bq.xmin), std::fabs(bp.xmax - bq.xmax),
                                          std::fabs(bp.ymin - bq.ymin), std::fabs(bp.ymax - bq.ymax)});
                // Among equal distances the higher pocket number wins, because a later p replaces
                // an earlier one.
                if (e <= smallest) {
                    smallest = e;
                    parent = p;
                }
            }
            // Without a candidate the parent pocket is 0, but the parent level is still k.
            // pocket_chains reads that as 100 k, which is not 0, so the pocket is kept and heads a
            // chain of its own.
            write_links(unit, k + 1, q, k, parent);
        }
    }
    (void)rt::close(unit);
}

namespace {

// The region's points without separators, and each contour's last position.
void region_points(const PointList& region, PointList& c, std::vector<int>& ends) {
    // Set only while points are being collected, so leading or repeated separators add no empty
    // contour. A separator, 4 points, a separator and 3 points give ends 3 and 6.
    bool in_contour = false;
    for (int i = 0; i < region.size(); ++i) {
        if (region.x[i] > kRegionSeparator) {
            if (in_contour) ends.push_back(c.size() - 1);
            in_contour = false;
        } else {
            c.push(region.x[i], region.y[i]);
            in_contour = true;
        }
    }
    // Closes a last contour that has no separator after it.
    if (in_contour) ends.push_back(c.size() - 1);
}

// Fallback start point: the last point of a list with one or two points, the origin for an empty
// one.
Point2 third_point(const PointList& l) {
    if (l.size() >= 3) return l.at(2);
    if (!l.empty()) return l.at(l.size() - 1);
    return {0.0f, 0.0f};
}

// qmt.pnt from the chain form of qmt.opt.
void write_start_points(const LevelList& levels) {
    const int opt = open_tmp_records("$TMP/qmt.opt");
    if (opt < 0) return;
    const int pcont = step_unit();
    int status = 0;
    // Nothing is read from pcont.tmp; it is opened so that the close at the end can remove it. If
    // it cannot be opened, qmt.pnt is not written either.
    opensq(pcont, "$TMP/pcont.tmp", kOpenRead, status);
    if (status != kOpensqOk) {
        (void)rt::close(opt);
        return;
    }
    const int pnt = create_tmp_records("$TMP/qmt.pnt");
    std::int32_t last_k = 0, last_j = 0, c = 0;
    for (;;) {
        std::int32_t k = 0, j = 0, chain = 0;
        if (rt::read_raw(opt, k, j, chain) != rt::kOk) break;
        // Each pocket record overwrites the one before, so at the end record last_k and last_j
        // hold the lowest pocket of the chain.
        if (k < kEndLevel) {
            last_k = k;
            last_j = j;
            continue;
        }
        // An end record with no pocket since the previous one gets no start point and uses up no
        // number.
        if (last_k == 0) continue;
        const PointList region = read_pocket_region(last_k, last_j);
        PointList points;
        std::vector<int> ends;
        region_points(region, points, ends);
        ++c;
        Point2 p = third_point(points);
        if (region_self_crossing(points, ends) == 0) {
            // The region is searched with its separators, so that each of
            // its contours is closed on its own and the islands stay out.
            float dist = 0.0f;
            Point2 found{};
            region_start_point(region.size(), region.x.data(), region.y.data(), found, dist);
            // A negative dist means that no grid point was inside; the third point then stays.
            if (dist >= 0.0f) p = found;
        }
        const float z = levels.height(last_k);
        rt::write_raw(pnt, c, last_k, last_j, p.x, p.y, z);
        last_k = last_j = 0;
    }
    (void)rt::close(pcont, true);
    (void)rt::close(opt);
    (void)rt::close(pnt);
}

struct SegmentBox {
    float xmin, xmax, ymin, ymax;
};

SegmentBox segment_box(Point2 a, Point2 b) {
    return {std::min(a.x, b.x) - kMeetMargin, std::max(a.x, b.x) + kMeetMargin,
            std::min(a.y, b.y) - kMeetMargin, std::max(a.y, b.y) + kMeetMargin};
}

// Both boxes already carry the margin, so segments up to 0.002 apart in x and in y still go on to
// the exact test.
bool boxes_meet(const SegmentBox& a, const SegmentBox& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

} // namespace

// The order is fixed: pocket_parent_links writes qmt.opt as text, pocket_chains replaces it with
// the chain form, and write_start_points reads that form. pcont_unit is closed before
// write_start_points opens the same file on a unit of its own.
void link_pocket_levels(const PocketTable& table, float r1, const LevelList& levels, int pcont_unit) {
    pocket_parent_links(table, r1);
    (void)rt::close(pcont_unit);
    pocket_chains();
    write_start_points(levels);
}

// Builds each chain greedily: the first unused pocket heads it, then the first unused child of the
// current pocket is added until there is none. With pockets 1 and 2 of level 2 both below pocket 1
// of level 1, chain 1 is (1, 1), (2, 1) and chain 2 is (2, 2) alone.
void pocket_chains() {
    const int text = step_unit();
    int status = 0;
    opensq(text, "$TMP/qmt.opt", kOpenRead, status);
    if (status != kOpensqOk) return;
    // parent[k][j] = 100 parent level + parent pocket; 0 empty.
    std::map<std::int32_t, std::map<std::int32_t, std::int32_t>> parent;
    std::int32_t kmax = 0;
    for (;;) {
        std::int32_t k = 0, j = 0, pk = 0, pj = 0;
        if (rt::read_list(rt::checked(text), k, j, pk, pj) != rt::kOk) break;
        // Level 3, pocket 7 becomes 307. Values stay distinct only while pocket numbers are below
        // 100.
        if (k >= 1 && j >= 1) parent[k][j] = kParentScale * pk + pj;
        // The last record gives the highest level, because pocket_parent_links writes the levels
        // in rising order.
        kmax = k;
    }
    (void)rt::close(text);

    // The same name is written anew, so the text form must be fully in memory and closed by now.
    const int unit = create_tmp_records("$TMP/qmt.opt");
    // Entries in level order, levels 1 to kmax, pockets ascending.
    auto first_entry = [&](std::int32_t from, auto&& wanted, std::int32_t& fk, std::int32_t& fj) {
        // The maps are sorted, so the hit is the lowest level from `from` on and, within it, the
        // lowest pocket. Entries set to 0 are already used and are passed over.
        for (auto it = parent.lower_bound(from); it != parent.end() && it->first <= kmax; ++it)
            for (const auto& [j, v] : it->second)
                if (v != 0 && wanted(v)) {
                    fk = it->first;
                    fj = j;
                    return true;
                }
        return false;
    };
    for (std::int32_t chain = 1;; ++chain) {
        std::int32_t k = 0, j = 0;
        if (!first_entry(1, [](std::int32_t) { return true; }, k, j)) break;
        for (;;) {
            // Must come before the search for a child: a pocket that is its own parent, such as
            // (1, 1) with value 101, would otherwise find itself again and the chain would not
            // end.
            parent[k][j] = 0;
            rt::write_raw(unit, k, j, chain);
            const std::int32_t self = kParentScale * k + j;
            std::int32_t nk = 0, nj = 0;
            if (!first_entry(k, [&](std::int32_t v) { return v == self; }, nk, nj)) break;
            k = nk;
            j = nj;
        }
        rt::write_raw(unit, kChainEnd, kChainEnd, kChainEnd);
    }
    (void)rt::close(unit);
}

// Only pairs of different contours are compared, so a contour that crosses itself is not reported.
// `ends` must be in rising order, since each contour starts right after the end of the one before.
int region_self_crossing(const PointList& points, const std::vector<int>& ends) {
    const int contours = static_cast<int>(ends.size());
    std::vector<Box4> boxes(static_cast<std::size_t>(contours));
    for (int c = 0, start = 0; c < contours; start = ends[static_cast<std::size_t>(c)] + 1, ++c)
        for (int i = start; i <= ends[static_cast<std::size_t>(c)]; ++i)
            boxes[static_cast<std::size_t>(c)].add(points.x[i], points.y[i]);
    auto start_of = [&](int c) { return c == 0 ? 0 : ends[static_cast<std::size_t>(c - 1)] + 1; };
    for (int a = 0; a < contours; ++a) {
        for (int b = a + 1; b < contours; ++b) {
            const Box4& ba = boxes[static_cast<std::size_t>(a)];
            const Box4& bb = boxes[static_cast<std::size_t>(b)];
            if (ba.xmin > bb.xmax + kMeetMargin || bb.xmin > ba.xmax + kMeetMargin ||
                ba.ymin > bb.ymax + kMeetMargin || bb.ymin > ba.ymax + kMeetMargin)
                continue;
            // Stops one short of the end, as each segment takes points i and i + 1. The closing
            // side is therefore tested only if the contour repeats its first point.
            for (int i = start_of(a); i < ends[static_cast<std::size_t>(a)]; ++i) {
                const Point2 a1 = points.at(i), a2 = points.at(i + 1);
                const SegmentBox sa = segment_box(a1, a2);
                for (int l = start_of(b); l < ends[static_cast<std::size_t>(b)]; ++l) {
                    const Point2 b1 = points.at(l), b2 = points.at(l + 1);
                    if (!boxes_meet(sa, segment_box(b1, b2))) continue;
                    int flag = 0;
                    Point2 cross{};
                    ch_intersect_segments(flag, a1, a2, b1, b2, cross);
                    if (flag == 1) return 1;
                }
            }
        }
    }
    return 0;
}

void region_start_point(int n, const float* x, const float* y, Point2& p, float& dist) {
    // Set before any return, so p has a value even when the search is not made. It counts raw
    // entries, separators included.
    p = n >= 3 ? Point2{x[2], y[2]} : (n > 0 ? Point2{x[n - 1], y[n - 1]} : Point2{0.0f, 0.0f});
    dist = kNoClearance;
    if (!(n >= kMinRegionEntries && n <= kMaxRegionEntries)) return;

    Box4 box;
    for (int i = 0; i < n; ++i)
        if (x[i] < kRegionSeparator) box.add(x[i], y[i]);
    const float w = box.xmax - box.xmin, h = box.ymax - box.ymin;
    const Point2 centre{box.xmin + w / 2.0f, box.ymin + h / 2.0f};

    PointList s;
    float tol = kSimplifyStart;
    do {
        tol += kSimplifyStep;
        int m = 0;
        ch_simplify(tol, n, x, y, m, s.x, s.y);
    } while (s.size() > kMaxPolygonEntries);
    if (s.empty()) return;
    // Closes the list so that the last side is tested too. If the last entry is a separator, the
    // added point forms no side, because pairs with a separator are skipped below.
    if (s.x.back() != s.x.front() || s.y.back() != s.y.front()) s.push(s.at(0));

    // For a box of 40 by 30 this gives r0 = 0.2, rmax = 25 and dr = 0.833, hence 30 radii, the
    // last about 24.4.
    const float r0 = kFirstRadius * std::max(w, h);
    const float rmax = std::sqrt((w / 2.0f) * (w / 2.0f) + (h / 2.0f) * (h / 2.0f));
    const float dr = rmax / kRadiusSteps;
    const int segments = s.size() - 1;
    // A box without width and height has dr = 0, so r never exceeds rmax and only this count ends
    // the loop.
    for (int i = 1; i <= kMaxRadii; ++i) {
        const float r = r0 + static_cast<float>(i - 1) * dr;
        if (r > rmax) break;
        for (int a = 0; a < kDirections; ++a) {
            const float angle = static_cast<float>(a) * kDirectionStep / 180.0f * kPiApprox;
            const Point2 g{centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)};
            // The larger circles reach towards the corners and leave the box at the sides.
            if (g.x < box.xmin || g.x > box.xmax || g.y < box.ymin || g.y > box.ymax) continue;

            int above = 0, below = 0;
            for (int e = 0; e < segments; ++e) {
                const Point2 s1 = s.at(e), s2 = s.at(e + 1);
                if (s1.x > kRegionSeparator || s2.x > kRegionSeparator) continue;
                if (g.x < std::min(s1.x, s2.x) || g.x > std::max(s1.x, s2.x)) continue;
                int sign = 0;
                ch_ray_crossing(s1, s2, g, sign);
                if (sign > 0) ++above;
                if (sign < 0) ++below;
            }
            // Inside means an odd count on both sides. A point within an island has the island's
            // and the outer contour's side in each direction, 2 and 2, and is dropped.
            if (above % 2 == 0 || below % 2 == 0) continue;

            float clearance = 1e7f;
            for (int e = 0; e < segments; ++e) {
                const Point2 s1 = s.at(e), s2 = s.at(e + 1);
                float l = 0.0f;
                int flag = 0;
                Point2 foot = s1;
                if (s1.x <= kRegionSeparator && s2.x <= kRegionSeparator)
                    ch_project_segment(g, s1, s2, flag, foot);
                // Without a foot on the side, the distance to its first end is used. The second
                // end is covered as the first end of the next side, and a separator lies too far
                // off to lower the minimum.
                ch_dist2d(g, flag == 1 ? foot : s1, l);
                clearance = std::min(clearance, l);
            }
            dist = std::max(dist, clearance);
            // True when this point has just set or equalled the maximum, so the later of equal
            // points is kept.
            if (dist == clearance) p = g;
        }
    }
}
