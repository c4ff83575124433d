// Step 3: outer contour and stock box.
//
//   section end lists   pairs of usict.tmp filed by direction, the spacing
//   section_point_z     the height of the section end under a contour point
//   prep_outer_contour  qmt.dim, chaining, qmt.crv, qmt.ccv
#include "chain/pockets/outer_contour.h"

#include "chain/pockets/frame.h"
#include "chain/pockets/steps.h"

#include "contour/arcs.h"
#include "contour/chaining.h"
#include "contour/orientation.h"
#include "platform/recio.h"
#include "services/fileunits.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the stretch ends of usict.tmp into the stock box, the outer contour with heights and its
// simplified copy. Reading files each pair by direction; the lists then go to the chaining as
// plain coordinate arrays, which carry no heights, so the chained points look theirs up again in
// the same lists through a grid index. The index holds list positions, so it is built once the
// lists are complete and before the first lookup. A lookup uses its entry up, so the walking order
// decides which height a repeated point gets.
constexpr float kAlongAxis = 0.01f;       // both ends share x (list A) or y (list B) within this
constexpr float kNewSection = 0.01f;      // an x step above this is the next section line
constexpr float kSpacingAgreement = 0.1f; // a spacing farther than this from R1 becomes R1
constexpr float kChainTolerance = 0.01f;
constexpr int kChainWindow = 0;           // keep every chained point
constexpr std::size_t kMostEndPoints = 10000;
constexpr float kPointMatch = 0.0001f;    // a contour point lies on a section end within this
constexpr float kCellSize = 0.001f;       // grid of the section end index
constexpr float kNoHeight = 99999.0f;
constexpr float kNoHeightLimit = 90000.0f;
constexpr float kRunEnd = 90000.0f;
constexpr float kOrientationProbe = 1.0f;
constexpr float kOuterSimplification = 0.05f;

constexpr double kMostCell = 1e15;        // cell numbers are clamped to this

std::int64_t cell_of(float v) {
    const double c = std::floor(static_cast<double>(v) / kCellSize);
    return static_cast<std::int64_t>(std::max(-kMostCell, std::min(kMostCell, c)));
}
// Only the low 32 bits of each cell number survive, so distant cells may share a key. That merely
// lengthens a bucket, because the lookup compares the real coordinates.
std::int64_t key_of(std::int64_t i, std::int64_t j) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(i) << 32) ^ static_cast<std::uint32_t>(j));
}

void write_record(int unit, float x, float y, float z) { rt::write_raw(unit, x, y, z); }

} // namespace

// ------------------------------------------------------------ section ends

void SectionEndLists::build_index() {
    cells_.clear();
    const std::int32_t n = static_cast<std::int32_t>(a.size() + b.size());
    // Positions are added in ascending order, so each bucket is sorted; the early exits in
    // section_point_z depend on it.
    for (std::int32_t i = 0; i < n; ++i) {
        const SectionEnd& e = entry(i);
        cells_[key_of(cell_of(e.x), cell_of(e.y))].push_back(i);
    }
}

float SectionEndLists::section_point_z(Point2 p) {
    const std::int64_t ci = cell_of(p.x), cj = cell_of(p.y);
    std::int32_t best = -1;
    // The match tolerance is smaller than a cell, so a match can lie at most one cell away:
    // 0.00195 is in cell 1 and 0.00203 in cell 2, yet they match.
    for (std::int64_t di = -1; di <= 1; ++di)
        for (std::int64_t dj = -1; dj <= 1; ++dj) {
            auto it = cells_.find(key_of(ci + di, cj + dj));
            if (it == cells_.end()) continue;
            for (std::int32_t i : it->second) {
                // The lowest position over the nine cells wins, as in a plain scan of A and then
                // B; beyond the best one so far, this sorted bucket has nothing better.
                if (best >= 0 && i > best) break;
                const SectionEnd& e = entry(i);
                if (!e.used && std::fabs(e.x - p.x) <= kPointMatch && std::fabs(e.y - p.y) <= kPointMatch) {
                    best = i;
                    break;
                }
            }
        }
    if (best < 0) return kNoHeight;
    SectionEnd& e = entry(best);
    // A second contour point at the same place then takes the next matching entry, or none.
    e.used = true;
    return e.z;
}

// Separators before the run are skipped and the first one after it ends the search: x = 99999, 1,
// 2, 99999, 3 gives 1 and 2.
void first_run_range(int n, const float* x, int& first, int& last) {
    first = -1;
    last = -1;
    for (int i = 0; i < n; ++i) {
        if (x[i] < kRunEnd) {
            if (first < 0) first = i;
            last = i;
        } else if (first >= 0) {
            break;
        }
    }
    if (first < 0) {
        first = 0;
        last = n - 1;
    }
}

// ---------------------------------------------------------- stretch ends

StretchEnds read_stretch_ends() {
    StretchEnds r;
    const int usict = open_work_file("$TMP/usict.tmp");
    if (usict < 0) return r;
    for (;;) {
        SectionEnd p1, p2;
        // A pair counts only when both its records are read; a lone last record is dropped.
        if (rt::read_raw(rt::checked(usict), p1.x, p1.y, p1.z) != rt::kOk) break;
        if (rt::read_raw(rt::checked(usict), p2.x, p2.y, p2.z) != rt::kOk) break;
        // The box grows before the pair is sorted by direction, so a slanting pair, which enters
        // neither list, still widens it.
        for (const SectionEnd* q : {&p1, &p2}) {
            r.xmin = std::min(r.xmin, q->x);
            r.xmax = std::max(r.xmax, q->x);
            r.ymin = std::min(r.ymin, q->y);
            r.ymax = std::max(r.ymax, q->y);
        }
        if (std::fabs(p1.x - p2.x) < kAlongAxis) {
            // Compares with the last stored end and keeps the first step that is large enough.
            // Lines at x = 0, 0.005 and 2.005 give 2, since the step of 0.005 is passed over.
            if (r.spacing < kNewSection && r.lists.a.size() > 1) {
                const float step = std::fabs(p1.x - r.lists.a.back().x);
                if (step > kNewSection) r.spacing = step;
            }
            r.lists.a.push_back(p1);
            r.lists.a.push_back(p2);
        } else if (std::fabs(p1.y - p2.y) < kAlongAxis) {
            r.lists.b.push_back(p1);
            r.lists.b.push_back(p2);
        }
    }
    (void)rt::close(usict, true);
    return r;
}

// With R1 = 5, a spacing of 5.08 is kept, while 10, or 0 for none found, becomes 5.
float chaining_spacing(float s, float r1) { return std::fabs(s - r1) > kSpacingAgreement ? r1 : s; }

// ------------------------------------------------------------------ step 3

void prep_outer_contour() {
    const float r1 = read_r1();

    StretchEnds ends = read_stretch_ends();
    SectionEndLists& lists = ends.lists;

    const int dim = stage_free_unit();
    int status = 0;
    opensq(dim, "$TMP/qmt.dim", kOpenWrite, status);
    rt::write_list(dim, ends.xmin, ends.xmax);
    rt::write_list(dim, ends.ymin, ends.ymax);
    (void)rt::close(dim);

    if (lists.a.size() > kMostEndPoints || lists.b.size() > kMostEndPoints) stage_stop(" nx > 10000");
    const float spacing = chaining_spacing(ends.spacing, r1);

    std::vector<float> ax, ay, bx, by;
    for (const SectionEnd& e : lists.a) {
        ax.push_back(e.x);
        ay.push_back(e.y);
    }
    for (const SectionEnd& e : lists.b) {
        bx.push_back(e.x);
        by.push_back(e.y);
    }
    std::vector<float> cx, cy;
    int nc = 0;
    ch_chain_sections(ax.data(), ay.data(), bx.data(), by.data(), static_cast<int>(ax.size()),
                      static_cast<int>(bx.size()), kChainTolerance, kChainWindow, spacing, cx, cy, nc);
    lists.build_index();

    const int crv = create_work_file("$TMP/qmt.crv");
    write_record(crv, kStageSeparator, kStageSeparator, 0.0f);
    int first = 0, last = 0;
    first_run_range(nc, cx.data(), first, last);
    // An empty chaining result gives the range 0 to -1, hence a count of 0, which the test below
    // rejects.
    int count = last - first + 1;
    // A result without any contour point is a bad contour as well.
    if (nc > 0 && cx[first] >= kRunEnd) count = 0;
    if (count < 3) stage_stop(" qmt98b_2a, bad contour");
    const float* x = cx.data() + first;
    const float* y = cy.data() + first;
    float probe = kOrientationProbe;
    int o = 1;
    ch_orientation(count, x, y, probe, o);
    // The arrays are never turned round; both output loops read them backwards when the contour
    // runs clockwise.
    const bool forwards = o == 1;

    float z_last = 0.0f;
    Point2 s{}, walked{};
    float z_s = 0.0f;
    for (int w = 0; w < count; ++w) {
        const int i = forwards ? w : count - 1 - w;
        const Point2 p{x[i], y[i]};
        float z = lists.section_point_z(p);
        // A point without a free section end takes the height of the point before it, or 0 at the
        // start: 5, none, 7 is written as 5, 5, 7.
        if (z > kNoHeightLimit) z = z_last;
        write_record(crv, p.x, p.y, z);
        z_last = z;
        // The start's height is kept for the closing record, because a second lookup would find
        // its entry already used.
        if (w == 0) {
            s = p;
            z_s = z;
        }
        walked = p;
    }
    // The gap is tested per axis, not as a distance; a wider gap leaves the contour open.
    if (std::fabs(walked.x - s.x) < r1 && std::fabs(walked.y - s.y) < r1) write_record(crv, s.x, s.y, z_s);
    (void)rt::close(crv);

    const int ccv = create_work_file("$TMP/qmt.ccv");
    write_record(ccv, kStageSeparator, kStageSeparator, 0.0f);
    std::vector<float> sx, sy;
    int m = 0;
    // Simplifies the same unturned arrays, so the direction found above holds for the result too.
    ch_simplify(kOuterSimplification, count, x, y, m, sx, sy);
    for (int w = 0; w < m; ++w) {
        const int i = forwards ? w : m - 1 - w;
        write_record(ccv, sx[i], sy[i], 0.0f);
    }
    (void)rt::close(ccv);
}
