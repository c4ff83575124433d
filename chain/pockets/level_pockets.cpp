// Step 5 of qmt98b, first half: each level split into pockets.
#include "chain/pockets/level_pockets.h"

#include "chain/pockets/pocket_chains.h"
#include "chain/pockets/steps.h"
#include "contour/orientation.h"
#include "platform/recio.h"
#include "services/crashmarker.h"
#include "services/fileunits.h"

#include <cmath>

namespace {

// A record with x above this is a separator in a level file.
constexpr float kLevelSeparator = 99990.0f;
// Box values up to this mark a pocket as present.
constexpr float kPresentPocket = 99990.0f;
// The contour store ends the search when it holds this many contours.
constexpr int kContourLimit = 95;
// Highest level number a level file name can hold.
constexpr int kMaxLevelName = 999;
// A kept contour is at least this many R1 wide or high.
constexpr float kKeepSize = 4.0f;
// Orientation probe of the kept contours.
constexpr float kOrientationProbe = 0.1f;
// Segments this long (|dx| + |dy|) or longer are not chosen for the inner
// point; segments within this of the running maximum are.
constexpr float kLongSegment = 9990.0f;
constexpr float kLongestTie = 0.01f;
// The inner point's distance to the left of the chosen segment.
constexpr float kInnerShift = 0.2f;
// A first segment at least this long in x or y gives the start point, moved
// this far to its left.
constexpr float kStartSegment = 0.5f;
constexpr float kStartShift = 0.5f;
// Within this of the first point the inner point is the start point.
constexpr float kStartNear = 1.0f;
constexpr float kShiftLengthGuard = 1e-5f;

constexpr const char* kPcontFormat = "(3i5,2f10.2)";

struct StoredContour {
    PointList points;
    int orient = 1;
    int kind = 1;
    Box4 box;
    Point2 inner{0.0f, 0.0f};
    bool used = false;
};

float box_sum(const Box4& b) { return (b.xmax - b.xmin) + (b.ymax - b.ymin); }

bool inside_contour(Point2 p, const PointList& c) {
    int res = 0;
    ch_inside(0, p, res, c.size(), c.x.data(), c.y.data());
    return res == 1;
}

// The start point of a pocket from its outer contour as stored.
Point2 pocket_start(const StoredContour& c) {
    const Point2 p1 = c.points.at(0);
    const Point2 p2 = c.points.size() > 1 ? c.points.at(1) : p1;
    if (std::fabs(p1.x - p2.x) >= kStartSegment || std::fabs(p1.y - p2.y) >= kStartSegment) {
        Point2 a{}, b{};
        segment_shift_side(1, p1, p2, kStartShift, a, b);
        return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    }
    float e = 0.0f;
    ch_dist2d(p1, c.inner, e);
    if (e <= kStartNear) return c.inner;
    // e > 1 here, so the weight's divisor is at least 0.5.
    Point2 q{};
    ch_weighted_point(p1, c.inner, kStartShift / (e - kStartShift), q);
    return q;
}

// Writes one contour of a pocket: marks it used, logs it to pcont.tmp and
// writes a separator, its points in walking order and the first one again.
void write_pocket_contour(int unit, int pcont, int k, int j, StoredContour& c) {
    c.used = true;
    const bool forwards = c.kind == c.orient;
    (void)rt::write_fmt(pcont, kPcontFormat, k, j, c.kind, c.inner.x, c.inner.y);
    rt::write_raw(unit, kSeparator, kSeparator);
    const int n = c.points.size();
    for (int s = 0; s < n; ++s) {
        const int i = forwards ? s : n - 1 - s;
        rt::write_raw(unit, c.points.x[i], c.points.y[i]);
    }
    const int first = forwards ? 0 : n - 1;
    rt::write_raw(unit, c.points.x[first], c.points.y[first]);
}

// Reads the contours of one level file; false when the store filled up.
bool read_level_contours(int unit, float r1, std::vector<StoredContour>& store) {
    PointList current;
    auto end_contour = [&]() -> bool {
        const Box4 b = list_box(current);
        StoredContour c;
        float probe = kOrientationProbe;
        ch_orientation(current.size(), current.x.data(), current.y.data(), probe, c.orient);
        // A counter-clockwise contour is room for the tool's axis, however
        // small (the bottom of a dimple): it is kept, or its level would
        // lose that room.
        const bool keep = (b.xmax - b.xmin) >= kKeepSize * r1 || (b.ymax - b.ymin) >= kKeepSize * r1 || c.orient == 1;
        if (keep) {
            c.points = current;
            contour_inner_point(current.size(), current.x.data(), current.y.data(), c.inner);
            c.box = b;
            store.push_back(std::move(c));
        }
        current.clear();
        return static_cast<int>(store.size()) < kContourLimit;
    };
    for (;;) {
        float x = 0.0f, y = 0.0f;
        if (rt::read_raw(unit, x, y) != rt::kOk) break;
        if (x > kLevelSeparator) {
            if (!current.empty() && !end_contour()) return false;
        } else {
            current.push(x, y);
        }
    }
    return true;
}

// Splits one level's contours into pockets.
void split_level(int k, float r1, int pcont, std::vector<StoredContour>& store, PocketTable& table) {
    const std::size_t n = store.size();
    std::vector<std::vector<bool>> in(n, std::vector<bool>(n, false));
    for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = 0; q < n; ++q) {
            if (p == q) continue;
            const Box4& bp = store[p].box;
            const Box4& bq = store[q].box;
            if (bp.xmin >= bq.xmin - r1 && bp.ymin >= bq.ymin - r1 && bp.xmax <= bq.xmax + r1 &&
                bp.ymax <= bq.ymax + r1 && inside_contour(store[p].inner, store[q].points))
                in[p][q] = true;
        }
    }
    for (std::size_t p = 0; p < n; ++p) {
        bool inside_other = false;
        for (std::size_t q = 0; q < n; ++q) inside_other = inside_other || in[p][q];
        store[p].kind = inside_other ? store[p].orient : 1;
    }

    for (int j = 1;; ++j) {
        int outer = -1;
        float smallest = 0.0f;
        for (std::size_t p = 0; p < n; ++p) {
            if (store[p].used || store[p].kind == -1) continue;
            const float sum = box_sum(store[p].box);
            if (outer < 0 || sum <= smallest) {
                smallest = sum;
                outer = static_cast<int>(p);
            }
        }
        if (outer < 0) return;
        StoredContour& oc = store[static_cast<std::size_t>(outer)];
        const int unit = create_tmp_records(pocket_path(k, j));
        PocketEntry entry;
        entry.box = oc.box;
        entry.start = pocket_start(oc);
        table.set(k, j, entry);
        write_pocket_contour(unit, pcont, k, j, oc);
        for (;;) {
            int island = -1;
            for (std::size_t p = 0; p < n; ++p) {
                if (store[p].used || !in[p][static_cast<std::size_t>(outer)]) continue;
                if (store[p].kind == 1) stage_stop_noted("bug qmt98b-3");
                if (store[p].kind == -1) island = static_cast<int>(p);
            }
            if (island < 0) break;
            write_pocket_contour(unit, pcont, k, j, store[static_cast<std::size_t>(island)]);
        }
        rt::write_raw(unit, kSeparator, kSeparator);
        (void)rt::close(unit);
    }
}

} // namespace

bool PocketTable::exists(int k, int j) const {
    if (k < 1 || j < 1 || static_cast<std::size_t>(k) >= levels_.size()) return false;
    const auto& level = levels_[static_cast<std::size_t>(k)];
    if (static_cast<std::size_t>(j) >= level.size()) return false;
    return level[static_cast<std::size_t>(j)].box.xmin <= kPresentPocket;
}

const PocketEntry& PocketTable::at(int k, int j) const {
    static const PocketEntry absent;
    if (!exists(k, j)) return absent;
    return levels_[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
}

void PocketTable::set(int k, int j, const PocketEntry& e) {
    if (k < 1 || j < 1) return;
    if (static_cast<std::size_t>(k) >= levels_.size()) levels_.resize(static_cast<std::size_t>(k) + 1);
    auto& level = levels_[static_cast<std::size_t>(k)];
    if (static_cast<std::size_t>(j) >= level.size()) level.resize(static_cast<std::size_t>(j) + 1);
    level[static_cast<std::size_t>(j)] = e;
}

void segment_shift_side(int s, Point2 a, Point2 b, float w, Point2& p, Point2& q) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The 1e-5 keeps the division defined for a segment of no length.
    const float l = std::sqrt(dx * dx + dy * dy) + kShiftLengthGuard;
    const float sign = s == 1 ? 1.0f : -1.0f;
    const float nx = sign * w * -dy / l, ny = sign * w * dx / l;
    p = {a.x + nx, a.y + ny};
    q = {b.x + nx, b.y + ny};
}

void contour_inner_point(int n, const float* x, const float* y, Point2& p) {
    if (n <= 0) {
        p = {0.0f, 0.0f};
        return;
    }
    float maximum = 0.0f;
    int chosen = -1;
    for (int i = 0; i + 1 < n; ++i) {
        const float l = std::fabs(x[i + 1] - x[i]) + std::fabs(y[i + 1] - y[i]);
        if (!(l < kLongSegment)) continue;
        maximum = std::max(maximum, l);
        if (std::fabs(l - maximum) < kLongestTie) chosen = i;
    }
    if (chosen < 0) {
        // No usable segment: the first one stands in (a lone point: itself).
        chosen = 0;
        if (n < 2) {
            p = {x[0], y[0]};
            return;
        }
    }
    const Point2 a{x[chosen], y[chosen]}, b{x[chosen + 1], y[chosen + 1]};
    p = a;
    const Point2 m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    const Point2 tries[3] = {m, {(a.x + m.x) * 0.5f, (a.y + m.y) * 0.5f},
                             {(m.x + b.x) * 0.5f, (m.y + b.y) * 0.5f}};
    for (const Point2& t : tries) {
        Point2 shifted{}, other{};
        segment_shift_side(1, t, b, kInnerShift, shifted, other);
        int res = 0;
        ch_inside(0, shifted, res, n, x, y);
        if (res == 1) {
            p = shifted;
            return;
        }
    }
}

void find_level_pockets(const LevelList& levels, float r1, int pcont_unit, PocketTable& table) {
    const int last = std::min<int>(levels.last_k, kMaxLevelName);
    for (int k = 1; k <= last; ++k) {
        // A level without a level file has no pockets; the levels below
        // it still have theirs.
        const int unit = open_tmp_records(niv_path(k));
        if (unit < 0) continue;
        std::vector<StoredContour> store;
        const bool room = read_level_contours(unit, r1, store);
        (void)rt::close(unit);
        if (!room) {
            error_note("Limit to 100 pockets");
            return;
        }
        split_level(k, r1, pcont_unit, store, table);
    }
}

void prep_find_pockets() {
    const float r1 = read_r1();
    const LevelList levels = read_level_list();
    PocketTable table;
    const int pcont = step_unit();
    int status = 0;
    opensq(pcont, "$TMP/pcont.tmp", kOpenWrite, status);
    find_level_pockets(levels, r1, pcont, table);
    link_pocket_levels(table, r1, levels, pcont);
}
