// The bull-nose level rebuild at the end of step 2.
//
//   boxes and section end points   piece_box, box_in_store, SectionEnds
//   enclosing_run_clockwise
//   bullnose_levels                per level: contours, islands, regions,
//                                  offsets, the new level file
#include "chain/pockets/bullnose.h"

#include "chain/pockets/frame.h"
#include "chain/pockets/steps.h"

#include "contour/offset.h"
#include "contour/orientation.h"
#include "platform/recio.h"
#include "services/fileunits.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Rebuilds numbered level files one at a time. Each file is read whole into memory and deleted,
// its contours are sorted by orientation into outer contours and islands, and each outer contour
// with its islands is offset and written under the same name. Islands lying on section end points
// are dropped first, and their boxes are kept for the rest of the run so that deeper levels
// recognise them too. Levels must therefore be taken in ascending order. Once a level has stopped
// the rebuild, deeper files are still opened, counted and deleted, but not written again.
constexpr float kRunEnd = 90000.0f;          // level files and usict.tmp: x at or above ends a run
constexpr std::size_t kMostSectionEnds = 50000;
constexpr float kBoxMatch = 0.01f;           // boxes of the island store agree within this
constexpr float kSectionMatch = 0.01f;       // a contour point lies on a section end within this
constexpr float kEnclosingMatch = 0.1f;      // a run's box equals the union box within this
constexpr int kMostEnclosingRuns = 100;      // the scan ends when the run number reaches this
constexpr float kOrientationProbe = 0.1f;
constexpr float kSliverWidth = 2 * kOrientationProbe;  // runs narrower than this have no orientation to tell
constexpr float kNarrowFactor = 1.5f;        // a region at most 1.5 A1 wide or high vanishes
constexpr float kRetryGrowth = 0.05f;        // the second offset is A1 + 0.05
constexpr int kLeastResultEntries = 5;       // a result with fewer entries keeps nothing
constexpr int kMostLevels = 1000;
constexpr int kMostLevelName = 999;          // the highest level number a level file name takes

bool agree(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

bool boxes_agree(const PieceBox& a, const PieceBox& b, float tol) {
    return agree(a.xmin, b.xmin, tol) && agree(a.xmax, b.xmax, tol) && agree(a.ymin, b.ymin, tol) &&
           agree(a.ymax, b.ymax, tol);
}

// The callers read 1 as an outer contour and -1 as an island; o starts at -1 before the call.
int orientation(int n, const float* x, const float* y) {
    float probe = kOrientationProbe;
    int o = -1;
    ch_orientation(n, x, y, probe, o);
    return o;
}

bool inside(Point2 p, int n, const float* x, const float* y) {
    int res = 0;
    ch_inside(0, p, res, n, x, y);
    return res == 1;
}

// One contour of a level file: positions [s, e] of the level's lists.
struct LevelContour {
    // Both ends are inclusive, so s = 3 and e = 7 give n() = 5.
    int s = 0, e = 0;
    int o = 0;
    // Set when an island is left out or has joined a region; either way no later region may take
    // it.
    bool used = false;
    PieceBox box;
    int n() const { return e - s + 1; }
};

void write_point(int unit, float x, float y) { rt::write_raw(unit, x, y); }
void write_separator(int unit) { rt::write_raw(unit, kStageSeparator, kStageSeparator); }

} // namespace

// ------------------------------------------------------------------- boxes

PieceBox piece_box(int n, const float* x, const float* y) {
    // The box starts inverted, so the first point sets all four values; with no points it stays
    // inverted and its width is negative.
    PieceBox b;
    for (int i = 0; i < n; ++i) {
        // Region lists carry separators between their runs, and counting one as a point would
        // stretch the box far beyond the contour.
        if (x[i] >= kRunEnd) continue;
        b.xmin = std::min(b.xmin, x[i]);
        b.xmax = std::max(b.xmax, x[i]);
        b.ymin = std::min(b.ymin, y[i]);
        b.ymax = std::max(b.ymax, y[i]);
    }
    return b;
}

int box_in_store(const std::vector<PieceBox>& store, const PieceBox& box) {
    for (const PieceBox& b : store)
        if (boxes_agree(b, box, kBoxMatch)) return 1;
    return 0;
}

// ------------------------------------------------------ section end points

SectionEnds SectionEnds::read_usict() {
    std::vector<Point2> pts;
    const int unit = open_work_file("$TMP/usict.tmp");
    // Without the file the set is empty, no contour point finds a match, and no island is left out
    // on its account.
    if (unit < 0) return SectionEnds(std::move(pts));
    // The limit applies to points kept; records skipped for their large x do not use it up.
    while (pts.size() < kMostSectionEnds) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (rt::read_raw(rt::checked(unit), x, y, z) != rt::kOk) break;
        if (x < kRunEnd) pts.push_back({x, y});
    }
    (void)rt::close(unit);
    return SectionEnds(std::move(pts));
}

// The lookup does a binary search on x, so this order must hold. Points with equal x may come in
// any order, because the lookup scans the whole x window.
SectionEnds::SectionEnds(std::vector<Point2> points) : points_(std::move(points)) {
    std::sort(points_.begin(), points_.end(), [](Point2 a, Point2 b) { return a.x < b.x; });
}

int SectionEnds::contour_on_section_ends(int n, const float* x, const float* y) const {
    for (int i = 0; i < n; ++i) {
        // Jumps to the first end point that can match in x: for x = 10 the scan covers about 9.99
        // to 10.01, and y is compared only there.
        auto lo = std::lower_bound(points_.begin(), points_.end(), x[i] - kSectionMatch,
                                   [](Point2 p, float v) { return p.x < v; });
        bool found = false;
        for (auto it = lo; it != points_.end() && it->x <= x[i] + kSectionMatch; ++it)
            if (agree(it->x, x[i], kSectionMatch) && agree(it->y, y[i], kSectionMatch)) {
                found = true;
                break;
            }
        // A single point off the section ends settles it: the contour is then an ordinary island.
        if (!found) return 0;
    }
    return 1;
}

// ------------------------------------------------- enclosing run orientation

int enclosing_run_clockwise(int n, const float* x, const float* y) {
    // Keeps a growing union of the run boxes and marks a run whenever its own box fills that
    // union. With boxes 0..10, 2..4 and -5..20 in both directions, run 1 is marked, run 2 is not,
    // and run 3 takes over the mark. A run is judged when its separator arrives, so the list must
    // end with one.
    PieceBox u, run_box;
    int mark = 0, run = 1;
    int start = -1;
    int mark_s = 0, mark_e = 0;
    for (int i = 0; i < n; ++i) {
        if (x[i] < kRunEnd) {
            if (start < 0) start = i;
            run_box.xmin = std::min(run_box.xmin, x[i]);
            run_box.xmax = std::max(run_box.xmax, x[i]);
            run_box.ymin = std::min(run_box.ymin, y[i]);
            run_box.ymax = std::max(run_box.ymax, y[i]);
            continue;
        }
        // Two separators in a row enclose no run, and nothing is counted for them.
        if (start < 0) continue;
        // A run narrower than the orientation's probe both ways round (a
        // sliver the offset leaves where a slot is about as wide as the
        // tool) encloses nothing and has no orientation to tell: it is
        // passed over, or, coming first, it would stand for the result.
        if (run_box.xmax - run_box.xmin < kSliverWidth || run_box.ymax - run_box.ymin < kSliverWidth) {
            ++run;
            start = -1;
            run_box = PieceBox{};
            if (run >= kMostEnclosingRuns) break;
            continue;
        }
        u.xmin = std::min(u.xmin, run_box.xmin);
        u.xmax = std::max(u.xmax, run_box.xmax);
        u.ymin = std::min(u.ymin, run_box.ymin);
        u.ymax = std::max(u.ymax, run_box.ymax);
        if (boxes_agree(u, run_box, kEnclosingMatch)) {
            mark = run;
            mark_s = start;
            mark_e = i - 1;
        }
        ++run;
        start = -1;
        run_box = PieceBox{};
        if (run >= kMostEnclosingRuns) break;
    }
    // The first run wide enough always fills the union, so no mark means there was no such run;
    // the caller then does not discard the result here.
    if (mark == 0) return 0;
    return orientation(mark_e - mark_s + 1, x + mark_s, y + mark_s) != 1 ? 1 : 0;
}

// ----------------------------------------------------------------- rebuild

void bullnose_levels(float a1) {
    const SectionEnds ends = SectionEnds::read_usict();
    // Kept across levels: an island dropped once is recognised deeper down by its box alone, even
    // if its points no longer lie on section ends.
    std::vector<PieceBox> store;
    int regions = 0;
    bool stopped = false;
    int k = 1;
    std::vector<float> lx, ly, wx, wy, ox, oy;
    std::vector<LevelContour> contours;
    for (; k <= kMostLevels; ++k) {
        if (k > kMostLevelName) break;  // no level file name for it: it cannot exist
        const std::string name = niv_path(k);
        const int in = open_work_file(name);
        // Numbering has no gaps: the first level that does not open ends the loop, and k stays on
        // that missing number.
        if (in < 0) break;
        lx.clear();
        ly.clear();
        contours.clear();
        int start = -1;
        for (;;) {
            float x = 0.0f, y = 0.0f;
            const bool more = rt::read_raw(rt::checked(in), x, y) == rt::kOk;
            // The end of the file closes an open run just as a separator does, so the last contour
            // needs none.
            if (!more || x >= kRunEnd) {
                if (start >= 0) {
                    LevelContour c;
                    c.s = start;
                    c.e = static_cast<int>(lx.size()) - 1;
                    contours.push_back(c);
                }
                start = -1;
                if (!more) break;
                continue;
            }
            if (start < 0) start = static_cast<int>(lx.size());
            lx.push_back(x);
            ly.push_back(y);
        }
        (void)rt::close(in, true);
        const int count = static_cast<int>(contours.size());
        // The old file is already gone here, so an empty level leaves no file but does not stop
        // the rebuild.
        if (count == 0 || stopped) continue;

        int out = create_work_file(name);
        bool written = false;
        int outer_count = 0;
        for (LevelContour& c : contours) {
            // All contours are classified before any region is built, because the region loop also
            // looks at contours that come later in the list.
            c.o = orientation(c.n(), &lx[c.s], &ly[c.s]);
            c.box = piece_box(c.n(), &lx[c.s], &ly[c.s]);
            if (c.o == -1) {
                if (!store.empty() && box_in_store(store, c.box) == 1) {
                    c.used = true;
                } else if (ends.contour_on_section_ends(c.n(), &lx[c.s], &ly[c.s]) == 1) {
                    c.used = true;
                    // Stored at once, so a later contour of this same level with an equal box is
                    // dropped as well.
                    store.push_back(c.box);
                }
            } else if (c.o == 1) {
                ++outer_count;
            }
        }
        const bool multi = outer_count > 1;

        for (int j = 0; j < count && out >= 0; ++j) {
            const LevelContour& outer = contours[j];
            if (outer.o != 1) continue;
            // These pointers stay valid because lx and ly do not grow once the level is read.
            const float* x0 = &lx[outer.s];
            const float* y0 = &ly[outer.s];
            wx.assign(x0, x0 + outer.n());
            wy.assign(y0, y0 + outer.n());
            wx.push_back(kStageSeparator);
            wy.push_back(kStageSeparator);
            for (int i = 0; i < count; ++i) {
                LevelContour& island = contours[i];
                if (island.o != -1 || island.used) continue;
                // Its third point and its third point from the end (within
                // the contour when it is shorter).
                const int i1 = std::min(island.s + 2, island.e);
                // For a two-point contour at 10 and 11, i1 becomes 11 and i2 becomes 10, so both
                // stay within it.
                const int i2 = std::max(island.e - 2, island.s);
                const Point2 p1{lx[i1], ly[i1]}, p2{lx[i2], ly[i2]};
                bool in1 = inside(p1, outer.n(), x0, y0);
                bool in2 = inside(p2, outer.n(), x0, y0);
                if (multi && in1 && in2) {
                    for (int l = 0; l < count; ++l) {
                        const LevelContour& other = contours[l];
                        if (l == j || other.o != 1) continue;
                        // Only an outer contour whose box lies within this one can be nested in
                        // it. If it holds either test point, the island belongs to it: with outers
                        // 0..100 and 20..60 and an island at 30..40, the larger outer passes the
                        // island over.
                        if (other.box.xmin < outer.box.xmin || other.box.ymin < outer.box.ymin ||
                            other.box.xmax > outer.box.xmax || other.box.ymax > outer.box.ymax)
                            continue;
                        if (inside(p1, other.n(), &lx[other.s], &ly[other.s]) ||
                            inside(p2, other.n(), &lx[other.s], &ly[other.s])) {
                            in1 = in2 = false;
                            break;
                        }
                    }
                }
                if (in1 || in2) {
                    island.used = true;
                    wx.insert(wx.end(), &lx[island.s], &lx[island.s] + island.n());
                    wy.insert(wy.end(), &ly[island.s], &ly[island.s] + island.n());
                    wx.push_back(kStageSeparator);
                    wy.push_back(kStageSeparator);
                }
            }

            const int nw = static_cast<int>(wx.size());
            const PieceBox wb = piece_box(nw, wx.data(), wy.data());
            int m = 0;
            int status = 0;
            ox.clear();
            oy.clear();
            // With A1 = 10 a region 15 wide is skipped and one 15.1 wide goes on, if its height
            // also exceeds 15. A skipped region keeps m and status at 0, so it counts as an empty
            // result and not as a failure.
            if (wb.xmax - wb.xmin > kNarrowFactor * a1 && wb.ymax - wb.ymin > kNarrowFactor * a1) {
                ch_offset_contours(a1, nw, wx.data(), wy.data(), m, ox, oy, status);
                // One more try at a slightly larger distance, 10.05 for A1 = 10; only a second
                // failure stops the stage below.
                if (status != 0) ch_offset_contours(a1 + kRetryGrowth, nw, wx.data(), wy.data(), m, ox, oy, status);
            }
            // An enclosing run that is not counter-clockwise leaves no outer contour, so the
            // result is treated as empty.
            if (m > 0 && enclosing_run_clockwise(m, ox.data(), oy.data()) == 1) m = 0;
            // Counts each outer contour once, including narrow ones that were not offset and those
            // that needed the second try.
            ++regions;
            if (status != 0) stage_stop("bug_qmt98b_2");
            if (m < kLeastResultEntries) {
                if (!written && j == count - 1) {
                    stopped = true;
                    (void)rt::close(out, true);
                    // Ends the region loop and keeps the close after it from touching a unit
                    // already closed.
                    out = -1;
                }
                continue;
            }
            written = true;
            // Neighbouring results may leave several separators in a row, which the level reader
            // above skips.
            write_separator(out);
            for (int i = 0; i < m; ++i) write_point(out, ox[i], oy[i]);
            write_separator(out);
        }
        if (out >= 0) (void)rt::close(out);
    }
    const int unit = stage_free_unit();
    int status = 0;
    opensq(unit, "$TMP/bullnose.tmp", kOpenWrite, status);
    // If levels 1 to 7 existed, the loop ended with k = 8 and 7 is recorded; with no level file at
    // all it is 0. Levels deleted after the stop are included.
    const std::int32_t last_level = k - 1;
    const std::int32_t offset_regions = regions;
    rt::write_list(unit, last_level, offset_regions);
    (void)rt::close(unit);
}
