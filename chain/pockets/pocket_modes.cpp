// Step 7 of qmt98b: pocket modes and the machining order of the chains.
#include "chain/pockets/pocket_modes.h"

#include "chain/pockets/frame.h"
#include "chain/pockets/link_levels.h"
#include "chain/pockets/packing.h"
#include "chain/pockets/pocket_chains.h"
#include "chain/pockets/steps.h"
#include "contour/offset.h"
#include "contour/orientation.h"
#include "platform/recio.h"
#include "services/fileunits.h"

#include <algorithm>
#include <cmath>

namespace {

// Records of the chain form with a level from here on end a chain.
constexpr std::int32_t kPocketLevelLimit = 998;
// Inward offset of the outer contour beyond A1, as in step 4.
constexpr float kReferenceMargin = 0.2f;
// The forced mode 3: a side apart by more than this many max(A1, 1).
constexpr float kForcedSideFactor = 2.0f;
// With A1 = 0.4 the allowed difference is 2 * 1 = 2, with A1 = 3 it is 2 * 3 = 6.
constexpr float kForcedMinA1 = 1.0f;
// The outer contour ends at the first separator after this many records.
constexpr int kOuterMinRecords = 5;
// A limit to compare against, so real x coordinates must stay at or below it to count as points.
constexpr float kSeparatorX = 90000.0f;
// The first cover height lies this far above level 1.
constexpr float kCoverAboveTop = 5.0f;
// The reference point lies this far in -x of the first chain's start.
constexpr float kReferenceShift = 9999.0f;
// Added to the distance of a mode 3 chain; ties within kSameDistance.
constexpr float kClosedPenalty = 10000.0f;
constexpr float kSameDistance = 0.01f;
// Lets a cover height exactly one level step up pass the test in next_chain despite float
// rounding.
constexpr float kCoverSlack = 0.01f;
// Must exceed the distances that occur, shift and penalty included, since a chain farther than
// this is not picked by next_chain.
constexpr float kNoBest = 1e7f;

// The records first to last of qmt.rec.
PointList read_pocket_records(int rec, const PocketIndexEntry& e) {
    PointList r;
    // An entry whose first record is below 1 gives an empty list, as does one with last before
    // first.
    for (std::int32_t i = e.first; i >= 1 && i <= e.last; ++i) {
        // Reset for each record, so that a failed read does not repeat the point before it. The
        // list still gets one entry per record number.
        float x = 0.0f, y = 0.0f;
        (void)rt::read_raw(rt::rec(rec, i), x, y);
        r.push(x, y);
    }
    return r;
}

// The entries up to the end of the outer contour: before the first
// separator found after the fifth record.
int outer_end(const PointList& r) {
    for (int i = kOuterMinRecords; i < r.size(); ++i)
        if (r.x[i] > kSeparatorX) return i;
    return r.size();
}

// The mode of one pocket against the offset outer contour o. The forced mode replaces whatever
// pocket_mode found.
int mode_of(const PointList& o, const PointList& r, bool forced3) {
    int mode = 0;
    pocket_mode(o, outer_end(r), r.x.data(), r.y.data(), mode);
    return forced3 ? 3 : mode;
}

// The order of the file must be kept, because a pocket is known elsewhere by its position here
// plus 1. A file that does not open gives an empty index.
std::vector<PocketIndexEntry> read_index() {
    std::vector<PocketIndexEntry> index;
    const int unit = open_tmp_records("$TMP/qmt.dat");
    if (unit < 0) return index;
    for (;;) {
        PocketIndexEntry e{};
        if (rt::read_raw(unit, e.level, e.pocket, e.first, e.last) != rt::kOk) break;
        index.push_back(e);
    }
    (void)rt::close(unit);
    return index;
}

// Collects pockets until an end record closes the chain. A pocket absent from the index is
// dropped, and a chain left with none is not stored, so callers may take pockets.front() without a
// test.
std::vector<PocketChain> read_chains(const std::vector<PocketIndexEntry>& index) {
    std::vector<PocketChain> chains;
    PocketChain current;
    const int unit = open_tmp_records("$TMP/qmt.opt");
    if (unit < 0) return chains;
    for (;;) {
        std::int32_t k = 0, j = 0, chain = 0;
        if (rt::read_raw(unit, k, j, chain) != rt::kOk) break;
        if (k < kPocketLevelLimit) {
            const int found = pocket_index_find(index, k, j);
            if (found > 0) {
                current.pockets.push_back(found);
                current.number = chain;
            }
        } else if (!current.pockets.empty()) {
            chains.push_back(current);
            current = PocketChain{};
        }
    }
    (void)rt::close(unit, true);
    return chains;
}

// Stays all zero when qmt.dim cannot be opened.
struct StockBox {
    float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
};

StockBox read_stock_box() {
    StockBox b;
    const int unit = step_unit();
    int status = 0;
    opensq(unit, "$TMP/qmt.dim", kOpenRead, status);
    if (status != kOpensqOk) return b;
    (void)rt::read_list(rt::checked(unit), b.xmin, b.xmax);
    (void)rt::read_list(rt::checked(unit), b.ymin, b.ymax);
    (void)rt::close(unit);
    return b;
}

// Levels outside the list count as height 0, so callers may pass any level number.
float level_height(const std::vector<float>& z, int k) {
    return k >= 0 && static_cast<std::size_t>(k) < z.size() ? z[static_cast<std::size_t>(k)] : 0.0f;
}

} // namespace

// The added 1 keeps 0 free for "not found", so users of PocketChain::pockets subtract 1 before
// they index.
int pocket_index_find(const std::vector<PocketIndexEntry>& index, int level, int pocket) {
    for (std::size_t i = 0; i < index.size(); ++i)
        if (index[i].level == level && index[i].pocket == pocket) return static_cast<int>(i) + 1;
    return 0;
}

// The minimum makes the cover only ever sink, whatever the order in which pockets are placed.
// Results of ch_inside other than 1 leave it alone.
void chain_cover_update(std::vector<PocketChain>& chains, const PointList& region, float height) {
    for (PocketChain& c : chains) {
        if (c.placed) continue;
        int res = 0;
        ch_inside(0, c.start, res, region.size(), region.x.data(), region.y.data());
        if (res == 1) c.cover = std::min(c.cover, height);
    }
}

int next_chain(const std::vector<PocketChain>& chains, const std::vector<PocketIndexEntry>& index,
               const std::vector<float>& z, Point2 reference) {
    float best = kNoBest;
    int cur = 0;
    for (std::size_t g = 0; g < chains.size(); ++g) {
        const PocketChain& c = chains[g];
        if (c.placed) continue;
        const int l = index[static_cast<std::size_t>(c.pockets.front() - 1)].level;
        // Level 1 has no level above to wait for. Since best is not touched, a later chain that
        // passes the distance test can still take the turn back.
        if (l < 2) {
            cur = static_cast<int>(g) + 1;
            continue;
        }
        const float zl = level_height(z, l);
        // The cover may be at most one level step above the chain's own level. With heights 10, 8
        // and 6 for levels 1 to 3, a level 3 chain covered at 10 waits (4 against 2.01), and once
        // a level 2 pocket lowers the cover to 8 it may go (2 against 2.01).
        if (std::fabs(c.cover - zl) < (level_height(z, l - 1) - zl) + kCoverSlack) {
            float dist = std::fabs(reference.x - c.start.x) + std::fabs(reference.y - c.start.y);
            if (c.mode == 3) dist += kClosedPenalty;
            best = std::min(best, dist);
            // best is already the minimum here, so this holds for a new nearest chain and also for
            // a tie: with best 50 and distance 50.005 the later chain wins.
            if (std::fabs(best - dist) < kSameDistance) cur = static_cast<int>(g) + 1;
        }
    }
    return cur;
}

// Works in two passes. Mode, cover and start point must be known for all chains before the first
// is placed, because each placed pocket can lower the cover of the others. qmt.opt is read
// completely before it is created anew under the same name.
void prep_classify_pockets() {
    const LevelList levels = read_level_list();
    const float a1 = read_a1();
    const StockBox stock = read_stock_box();
    const std::vector<PocketIndexEntry> index = read_index();
    std::vector<PocketChain> chains = read_chains(index);

    PointList c;
    const int ccv = open_tmp_records("$TMP/qmt.ccv");
    if (ccv >= 0) {
        c = read_xy_records(ccv);
        (void)rt::close(ccv);
    }
    const Box4 cb = list_box(c);
    c.push_separator();
    const float side = kForcedSideFactor * std::max(a1, kForcedMinA1);
    // One side beyond the limit is enough to force mode 3 on all pockets.
    const bool forced3 = std::fabs(cb.xmin - stock.xmin) > side || std::fabs(cb.xmax - stock.xmax) > side ||
                         std::fabs(cb.ymin - stock.ymin) > side || std::fabs(cb.ymax - stock.ymax) > side;
    PointList o;
    int status = 0, m = 0;
    ch_offset_contours(a1 + kReferenceMargin, c.size(), c.x.data(), c.y.data(), m, o.x, o.y, status);
    // Without an offset contour of at least four entries no mode can be judged, so the stage
    // stops.
    if (o.size() < 4 || status != 0) stage_stop("bug_qmt98b_5");

    const int rec = open_pocket_records(true);

    for (PocketChain& g : chains) {
        const PointList r = read_pocket_records(rec, index[static_cast<std::size_t>(g.pockets.front() - 1)]);
        g.mode = mode_of(o, r, forced3);
        g.cover = level_height(levels.z, 1) + kCoverAboveTop;
        float dist = 0.0f;
        Point2 p{};
        region_start_point(r.size(), r.x.data(), r.y.data(), p, dist);
        // A negative distance rejects the point found. The third record of the region then serves
        // as start, unless the region has fewer than three.
        g.start = dist < 0.0f ? (r.size() >= 3 ? r.at(2) : p) : p;
    }

    const int opt = create_tmp_records("$TMP/qmt.opt");
    // Being so far out in -x, the reference favours chains with small x. From a first start (100,
    // 50) it is (-9899, 50), so a chain at (90, 60) counts 9989 + 10 = 9999 and goes before one at
    // (130, 70) with 10029 + 20 = 10049.
    const Point2 reference = chains.empty() ? Point2{0.0f, 0.0f}
                                            : Point2{chains[0].start.x - kReferenceShift, chains[0].start.y};
    int cur = 0;
    for (;;) {
        // Covers the first turn and the turns where next_chain finds nobody. Each turn places one
        // chain, so the loop ends when none is left.
        if (cur == 0) {
            for (std::size_t g = 0; g < chains.size() && cur == 0; ++g)
                if (!chains[g].placed) cur = static_cast<int>(g) + 1;
            if (cur == 0) break;
        }
        PocketChain& chain = chains[static_cast<std::size_t>(cur - 1)];
        for (const int p : chain.pockets) {
            const PocketIndexEntry& e = index[static_cast<std::size_t>(p - 1)];
            const PointList r = read_pocket_records(rec, e);
            // Judged again for each pocket, as chain.mode holds only that of the first and serves
            // the ordering.
            const std::int32_t mode = mode_of(o, r, forced3);
            rt::write_raw(opt, e.level, e.pocket, chain.number, mode);
            chain_cover_update(chains, r, level_height(levels.z, e.level));
        }
        // Set before next_chain runs, or the same chain could be chosen again.
        chain.placed = true;
        const std::int32_t g = cur;
        rt::write_raw(opt, kChainEnd, kChainEnd, g, g);
        cur = next_chain(chains, index, levels.z, reference);
    }
    (void)rt::close(rec);
    (void)rt::close(opt);
}
