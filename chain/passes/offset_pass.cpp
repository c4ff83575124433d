// The offset-pass stage's road.
//
//   start    identification, crash marker, trace mode, stale pending regions
//   inputs   opt00, opt02, qmt.dim, qmt.lev, qmt.pnt, qmt.dat, qmt.rec
//   rings    the stock region of level 1 and its rings
//   regions  every record of qmt.opt: region header, spiral entry, region
//            passes, the pending regions taken back, region end
//   end      closes, deletes the inputs (or keeps them in trace mode)
#include "chain/passes/passes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "contour/contour.h"
#include "platform/recio.h"
#include "services/console.h"
#include "services/crashmarker.h"
#include "services/fileunits.h"
#include "services/messages.h"
#include "services/pathsearch.h"
#include "stores/curvefile.h"

namespace {

const char* const kIdentification = "@(#)qmt98c\t1.16 02/22/00 KELMOR VERSION \"";
const char* const kTraceMarker = "plov.qz";

// Levels from this one up are not machined.
constexpr int kLastLevel = 998;
// The stock region's box lies within R + kStockMatch of the stock box; a
// mode-1 region farther than 2 R from it is cut as a closed pocket.
constexpr float kStockMatch = 0.5f;
// Rings of the stock at most.
constexpr int kMaxRings = 1000;
// A mode within this of 2 is written as 3 in the region header.
constexpr float kModeTwo = 0.01f;
// Orientation probe of the outer contours left by the spiral entry (that of
// the small-contour filter).
constexpr float kOuterProbe = 0.5f;
// Points of two outlines within this of each other are the same.
constexpr float kSameOutline = 0.001f;
// Start point of a region without one.
constexpr float kNoStart = 99999.0f;
// Chain numbers of the start-point table.
constexpr int kFirstChain = 1;
constexpr int kLastChain = 200;

struct StartPoint {
    int level = 0, pocket = 0;
    float x = 0, y = 0;
    bool set = false;
};

struct IndexEntry {
    int level, pocket, first, last;
};

// The tables filled once from the inputs.
struct StageTables {
    std::map<int, float> levels;
    std::vector<StartPoint> starts; // by chain number - 1
    int start_count = 0;
    std::vector<IndexEntry> index;
    Box2 stock;
};

StageTables g_tables;

std::string resolved(const char* name) {
    char field[kUnitNameField];
    int status = 0;
    expand_file_name_f(name, field, kUnitNameField, status);
    std::string s(field, kUnitNameField);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The runtime's own line for an input that cannot be used, then its end.
[[noreturn]] void input_fails(int unit, const std::string& name, int code, const char* operation,
                              const char* reason) {
    rt::fatal("Run-time error " + std::to_string(code) + ": " + operation + " on unit " + std::to_string(unit) +
              " (file \"" + name + "\"): " + reason);
}

[[noreturn]] void input_ends(int unit, const std::string& name) {
    input_fails(unit, name, rt::kEnd, "read", "end of file");
}

float level_z(int level) {
    auto it = g_tables.levels.find(level);
    return it == g_tables.levels.end() ? 0.0f : it->second;
}

void region_records(int level, int pocket, int& first, int& last) {
    for (const IndexEntry& e : g_tables.index)
        if (e.level == level && e.pocket == pocket) {
            first = e.first;
            last = e.last;
            return;
        }
    first = last = 0;
}

void start_point_find(int level, int pocket, float& x, float& y) {
    x = y = kNoStart;
    for (int k = 0; k < g_tables.start_count && k < static_cast<int>(g_tables.starts.size()); ++k) {
        const StartPoint& s = g_tables.starts[k];
        if (s.set && s.level == level && s.pocket == pocket) {
            x = s.x;
            y = s.y;
        }
    }
}

// A bad input that the stage cannot work on stops it with the text (the
// crash marker stays).
[[noreturn]] void input_stop(const std::string& text) {
    error_note(text);
    rt::stop();
}

// Record n of qmt.rec; a record beyond the file ends the program, a point
// (not a separator) that lies beyond the reach of the offsets, or is not a
// number, stops the stage: no pass is written from it.
Point2 rec_point(int n) {
    float x = 0, y = 0;
    const int st = rt::read_raw(rt::rec(kUnitRec, n), x, y);
    if (st == rt::kEnd) input_ends(kUnitRec, rt::unit_name(kUnitRec));
    if (!is_separator(x) && !(ch_within_range(x) && ch_within_range(y)))
        input_stop("record " + std::to_string(n) + " of " + resolved("$TMP/qmt.rec") +
                   " holds no point the passes can reach (coordinates not finite or beyond " +
                   std::to_string(static_cast<int>(kMaxCoordinate)) + ")");
    return {x, y};
}

PointList load_region(int level, int pocket) {
    PointList region;
    int first = 0, last = 0;
    region_records(level, pocket, first, last);
    if (first <= 0) return region;
    for (int n = first; n <= last; ++n) {
        const Point2 p = rec_point(n);
        region.add(p.x, p.y);
    }
    return region;
}

// opt00 or opt02 that cannot be opened or read leaves the stage without R
// and B: it stops there, naming the file, with the crash marker and the
// inputs left as they are.
void open_option_file(const char* name) {
    int status = 0;
    opensq(kUnitOpt, name, kOpenRead, status);
    if (status != 0) input_fails(kUnitOpt, resolved(name), rt::kErrFileMissing, "open", "file not found");
}

[[noreturn]] void option_values_fail(int code, const char* name) {
    const std::string file = resolved(name);
    if (code == rt::kEnd) input_ends(kUnitOpt, file);
    input_fails(kUnitOpt, file, code, "read", "field cannot be read as a number");
}

void read_options(PassOptions& o) {
    int status = 0;
    open_option_file("$TMP/opt00");
    float a[4] = {0, 0, 0, 0};
    if (const int rc = rt::read_list(rt::checked(kUnitOpt), a[0], a[1], a[2], a[3]); rc != rt::kOk)
        option_values_fail(rc, "$TMP/opt00");
    o.a1 = a[0];
    o.a2 = a[1];
    o.a3 = a[2];
    o.a4 = a[3];
    (void)rt::close(kUnitOpt);
    open_option_file("$TMP/opt02");
    float r = 0, b = 0, unused_real = 0;
    std::int32_t unused1 = 0, unused2 = 0;
    if (const int rc = rt::read_list(rt::checked(kUnitOpt), r, unused1, unused2, b, unused_real); rc != rt::kOk)
        option_values_fail(rc, "$TMP/opt02");
    o.r = r;
    o.b = b;
    (void)rt::close(kUnitOpt);
    if (o.a1 < 0.2f) o.a1 = o.r;
    if (o.a1 <= o.r) o.r = o.a1;

    opensq(kUnitOpt, "$TMP/qmt.dim", kOpenRead, status);
    const std::string dim = rt::unit_name(kUnitOpt);
    if (status != 0 || rt::read_list(kUnitOpt, g_tables.stock.xmin, g_tables.stock.xmax) != rt::kOk ||
        rt::read_list(kUnitOpt, g_tables.stock.ymin, g_tables.stock.ymax) != rt::kOk)
        input_ends(kUnitOpt, dim.empty() ? resolved("$TMP/qmt.dim") : dim);
    (void)rt::close(kUnitOpt);

    opensq(kUnitOpt, "$TMP/qmt.lev", kOpenRead, status);
    if (status != 0) return;
    while (true) {
        std::int32_t k = 0;
        float z = 0;
        if (rt::read_list(rt::checked(kUnitOpt), k, z) != rt::kOk) break;
        g_tables.levels[k] = z;
    }
    (void)rt::close(rt::checked(kUnitOpt));
}

// A start point whose chain number lies outside the table stops the stage:
// the table is never sized by the file.
[[noreturn]] void chain_number_stop(std::int32_t chain) {
    input_stop("chain number " + std::to_string(chain) + " outside " + std::to_string(kFirstChain) + " to " +
               std::to_string(kLastChain) + " in " + resolved("$TMP/qmt.pnt"));
}

void read_start_points() {
    int status = 0;
    open_unformatted(kUnitStart, "$TMP/qmt.pnt", kOpenRead, status);
    while (true) {
        std::int32_t chain = 0, level = 0, pocket = 0;
        float x = 0, y = 0, z = 0;
        if (rt::read_raw(kUnitStart, chain, level, pocket, x, y, z) != rt::kOk) break;
        if (chain < kFirstChain || chain > kLastChain) chain_number_stop(chain);
        g_tables.start_count = chain;
        if (static_cast<int>(g_tables.starts.size()) < chain) g_tables.starts.resize(chain);
        g_tables.starts[chain - 1] = {level, pocket, x, y, true};
    }
    (void)rt::close(kUnitStart);
}

void read_region_index() {
    int status = 0;
    open_unformatted(kUnitIndex, "$TMP/qmt.dat", kOpenRead, status);
    while (true) {
        std::int32_t v[4] = {0, 0, 0, 0};
        if (rt::read_raw(kUnitIndex, v[0], v[1], v[2], v[3]) != rt::kOk) break;
        g_tables.index.push_back({v[0], v[1], v[2], v[3]});
    }
    (void)rt::close(kUnitIndex);
}

void open_region_points() {
    rt::OpenOptions opts;
    opts.status = rt::Status::Old;
    opts.form = rt::Form::Unformatted;
    opts.access = rt::Access::Direct;
    opts.recl = 8;
    (void)rt::open(kUnitRec, resolved("$TMP/qmt.rec"), opts);
}

// The stock region: the first region of level 1 whose box matches the
// stock box within R + 0.5; its first contour (the first run of more than
// 4 points).
bool find_stock(const PassOptions& o, PointList& stock) {
    const float lim = o.r + kStockMatch;
    for (int pocket = 1;; ++pocket) {
        int first = 0, last = 0;
        region_records(1, pocket, first, last);
        if (first == 0 || last == 0) {
            stock.add_separator();
            return false;
        }
        stock.clear();
        for (int n = first; n <= last; ++n) {
            const Point2 p = rec_point(n);
            if (is_separator(p.x)) {
                if (stock.n() > 4) break;
                continue;
            }
            stock.add(p.x, p.y);
        }
        const Box2 b = list_box(stock);
        const Box2& s = g_tables.stock;
        if (std::fabs(b.xmin - s.xmin) <= lim && std::fabs(b.xmax - s.xmax) <= lim &&
            std::fabs(b.ymin - s.ymin) <= lim && std::fabs(b.ymax - s.ymax) <= lim) {
            stock.add_separator();
            return true;
        }
    }
}

void build_rings(const PassOptions& o, PointList current, StockRings& rings) {
    float d = o.b;
    for (int k = 0; k < kMaxRings; ++k) {
        const PointList res = offset_or_stop(current, d);
        if (res.empty() && d > o.a1) {
            d = o.a1;
            rings.switch_ring = rings.count() + 1;
            continue;
        }
        int m = 0;
        current.clear();
        if (!res.empty()) list_copy_range(res.n(), res.px(), res.py(), 1, res.n(), 1, m, current.x, current.y);
        current.x.resize(m);
        current.y.resize(m);
        if (current.empty()) return;
        const int first = rings.points.n() + 1;
        for (int i = 0; i < current.n(); ++i)
            if (i + 1 < current.n() || !is_separator(current.x[i])) rings.points.add(current.x[i], current.y[i]);
        rings.table.push_back({first, rings.points.n()});
        if (!is_separator(current.x.back())) current.add_separator();
    }
}

// A pocket that the spiral entry's offset split into several pieces keeps
// only its first outer contour for the passes; every further outer contour
// large enough to be cut (a box of at least 2 w one way) goes to a pending
// region with the islands inside it, so that no piece of the pocket is left
// uncut.
void park_later_outers(const PointList& region, float w) {
    const std::vector<ListRun> runs = list_runs(region);
    std::vector<ListRun> outers, table(1);
    for (const ListRun& run : runs) {
        if (run.last - run.first + 1 < 4) continue;
        float probe = kOuterProbe;
        int orientation = 1;
        ch_orientation(run.last - run.first + 1, region.px() + run.first - 1, region.py() + run.first - 1, probe,
                       orientation);
        if (orientation != 1) {
            table.push_back(run); // an island
            continue;
        }
        PointList piece;
        piece.append_range(region, run.first, run.last);
        const Box2 b = list_box(piece);
        if (b.xmax - b.xmin >= 2 * w || b.ymax - b.ymin >= 2 * w) outers.push_back(run);
    }
    for (std::size_t k = 1; k < outers.size(); ++k) {
        PointList piece;
        piece.append_range(region, outers[k].first, outers[k].last);
        pending_region_push(piece, region, table);
    }
}

// The islands of a region as loaded (every contour after its first run of
// more than 4 points), each followed by a separator.
PointList region_islands_of(const PointList& region) {
    const int e = first_contour_end(region);
    PointList islands;
    for (const ListRun& run : list_runs(region))
        if (run.first > e) {
            islands.append_range(region, run.first, run.last);
            islands.add_separator();
        }
    return islands;
}

// The islands of the list that the region no longer holds (those the
// small-contour filter dropped), each followed by a separator. An island is
// known by its first point.
PointList islands_left_out(const PointList& islands, const PointList& region) {
    PointList out;
    const std::vector<ListRun> kept = list_runs(region);
    for (const ListRun& run : list_runs(islands)) {
        const float x = islands.x[run.first - 1], y = islands.y[run.first - 1];
        bool found = false;
        for (const ListRun& k : kept)
            found = found || (region.x[k.first - 1] == x && region.y[k.first - 1] == y);
        if (found) continue;
        out.append_range(islands, run.first, run.last);
        out.add_separator();
    }
    return out;
}

// Whether the region's outer contour is the stock region's own: only then
// are the stock's rings its passes. A region that reaches the stock box but
// whose outline has a bite in it is offset from its own outline, so that no
// pass crosses into the bite.
bool outline_is_stock(const PointList& region, const PointList& stock) {
    const std::vector<ListRun> runs = list_runs(region), stock_runs = list_runs(stock);
    if (runs.empty() || stock_runs.empty()) return false;
    const ListRun a = runs[0], b = stock_runs[0];
    if (a.last - a.first != b.last - b.first) return false;
    for (int k = 0; k <= a.last - a.first; ++k)
        if (std::fabs(region.x[a.first - 1 + k] - stock.x[b.first - 1 + k]) > kSameOutline ||
            std::fabs(region.y[a.first - 1 + k] - stock.y[b.first - 1 + k]) > kSameOutline)
            return false;
    return true;
}

void open_point_file(const char* name) {
    int status = 0;
    open_unformatted(kUnitPoints, name, kOpenWrite, status);
    (void)rt::write_raw(kUnitPoints, kSeparator, kSeparator, kSeparator);
}

void inputs_delete() {
    for (const char* name : {"$TMP/qmt.dat", "$TMP/qmt.opt", "$TMP/qmt.rec", "$TMP/qmt.pnt", "$TMP/qmt.ccv",
                             "$TMP/qmt.crv"}) {
        int status = 0;
        wfbdel(name, status);
    }
}

} // namespace

int offset_pass_main() {
    set_program_name(kIdentification);
    error_trace_start(0);
    const bool trace = rt::file_exists(kTraceMarker);
    // Pending regions of an earlier run belong to another job's geometry.
    pending_regions_clear();

    g_tables = StageTables{};
    PassOptions o;
    read_options(o);
    read_start_points();
    read_region_index();
    open_region_points();

    PointList stock;
    const bool stock_found = find_stock(o, stock);
    StockRings rings;
    // The rings are built from the contour the search read last, found or
    // not: one that cannot be offset (a contour that does not close) stops
    // the stage here.
    build_rings(o, stock, rings);
    if (!stock_found) rings = StockRings{};
    derive_options(o);

    int status = 0;
    open_unformatted(kUnitOrder, "$TMP/qmt.opt", kOpenRead, status);
    int total = 0;
    while (true) {
        std::int32_t v[4];
        if (rt::read_raw(kUnitOrder, v[0], v[1], v[2], v[3]) != rt::kOk) break;
        ++total;
    }
    (void)rt::rewind(kUnitOrder);

    rt::write_list(rt::kStar, "     ");
    rt::write_list(rt::kStar, "Making toolpath before linkage");
    rt::write_list(rt::kStar, "     ");
    progress_bar(total, 0);

    PassSink sink;
    nurbsbin_open(resolved("$TMP/qmt.bin"), 1, sink.curve);
    sink.point_unit = kUnitPoints;
    open_point_file("$TMP/qmt.resn");
    bool on_rese = false;

    int done = 0;
    while (true) {
        std::int32_t level = 0, pocket = 0, chain = 0, mode = 0;
        if (rt::read_raw(kUnitOrder, level, pocket, chain, mode) != rt::kOk) break;
        ++done;
        progress_bar(total, done);
        if (level > kLastLevel) continue;
        if (mode == 1 && !stock_found) mode = 3;
        float sx = 0, sy = 0;
        start_point_find(level, pocket, sx, sy);
        PointList region = load_region(level, pocket);
        const Box2 b = list_box(region);
        const Box2& s = g_tables.stock;
        if (mode == 1 && (std::fabs(b.xmin - s.xmin) > 2 * o.r || std::fabs(b.xmax - s.xmax) > 2 * o.r ||
                          std::fabs(b.ymin - s.ymin) > 2 * o.r || std::fabs(b.ymax - s.ymax) > 2 * o.r))
            mode = 3;
        // A closed pocket too small for the spiral's loops still has room
        // for the tool: it is cut from its outline, without the spiral.
        const float least = 3 * o.p + o.a4;
        const bool below_loops = mode == 3 && (b.xmax - b.xmin < least || b.ymax - b.ymin < least);
        const float z = level_z(level);
        const float mode_value = std::fabs(mode - 2.0f) <= kModeTwo ? 3.0f : static_cast<float>(mode);
        nurbsbin_write(sink.curve, 'n', z, mode_value);
        nurbsbin_write(sink.curve, 'b', sx, sy);
        set_small_islands({});
        bool entered = true;
        if (mode != 1) {
            const PointList islands = region_islands_of(region);
            if (below_loops) {
                entered = false;
                PointList outline;
                outline.append_range(region, 1, first_contour_end(region));
                pocket_outline_output(outline, z, sink);
            } else
                region = spiral_prepass(islands_within_outline(region), z, sink, o, mode, entered);
            park_later_outers(region, std::max(o.r, o.b));
            region = contour_drop_small(region, std::max(o.r, o.b));
            set_small_islands(islands_left_out(islands, region));
        }
        const StockRings no_rings;
        const StockRings& ring_passes = mode == 1 && outline_is_stock(region, stock) ? rings : no_rings;
        if (!region.empty()) {
            while (true) {
                // A pocket the spiral did not enter, or entered only in
                // part, has had its outline written as a pass: its offset
                // passes start from the outline, and none is skipped.
                region_passes(ring_passes, region, z, sink, entered ? mode : 2, o);
                entered = true;
                int pending = 0;
                for (int n = 1; n <= kPendingFiles && !pending; ++n)
                    if (pending_region_exists(n)) pending = n;
                if (!pending) break;
                region = pending_region_pop(pending);
                if (!region.empty()) {
                    mode = 4;
                    nurbsbin_write(sink.curve, 'e', z, 4);
                    nurbsbin_write(sink.curve, 'n', z, mode_value);
                    const int second = region.n() > 1 ? 1 : 0;
                    nurbsbin_write(sink.curve, 'b', region.x[second], region.y[second]);
                }
            }
        }
        if (!trace) {
            (void)rt::close(kUnitPoints);
            open_point_file("$TMP/qmt.rese");
            on_rese = true;
        }
        nurbsbin_write(sink.curve, 'e', z, static_cast<float>(mode));
    }

    (void)rt::close(kUnitRec);
    (void)rt::close(kUnitOrder);
    nurbsbin_close(sink.curve);
    if (trace) {
        open_unformatted(kUnitLastPass, "$TMP/qmt.bin", kOpenWrite, status);
        (void)rt::close(kUnitLastPass, true);
        (void)rt::close(kUnitPoints);
    } else {
        // Only the scratch file of the region in progress goes; qmt.resn
        // stays when no region was handled.
        (void)rt::close(kUnitPoints, on_rese);
        inputs_delete();
    }
    error_trace_end();
    return 0;
}
