// `samplezone pieces`: the contour pieces of every level for the pocket
// stage, its option files and (on one sample) loose points, then a check
// of the rules the pocket stage relies on.
//
// For each level Z of qmt.lev the outline is that of the region where a
// ball of the tool's corner radius r (tool parameter 3) cannot come down to
// Z with its centre: for a flat end (r = 0) the part's own outline at Z, for
// a ball end the tool centre's. The pocket stage grows it by R - r itself.
// The loops are those of the space the tool may enter, bounded by the
// grid's edge, each keeping that space on its left (the pocket stage's
// orientation: outer contours counter-clockwise, the material clockwise);
// each is resampled so that no step exceeds half the section pitch,
// then cut into pieces of a few tens of points, which do not share their
// end points; a piece of type 1 is stored in walking order, one of another
// type reversed (the pocket stage walks those from last to first).
//
//   kmrcon.tab  one list-directed record per piece: first, last, group
//               (the level's number), type
//   kmrcon.res  direct access, 16-byte records: x, y, z, 0
//   opt01       R1 (the pitch), R2, I1, 0
//   opt02       R, 0, 0, B, 0
//   residu.tmp  segmented records (x, y, z): the points of a stretch taken
//               out of one loop, for the bridging pass
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "platform/recio.h"
#include "platform/sys.h"
#include "services/fileunits.h"
#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

constexpr double kSpacing = 0.5;          // largest step of a loop, in pitches
constexpr double kJoin = 1.1;             // pieces of a loop join within 1.1 R1
constexpr int kPieceLengths[] = {17, 23, 12, 29};  // points of the pieces in turn
constexpr int kPieceTypes[] = {1, 2, 1, 3};        // their types in turn
constexpr int kLeastPiece = 2;            // I1: a piece spans at least 2 steps
constexpr float kSimplify = 0.01f;        // R2
constexpr double kStepOver = 0.6;         // B in tool radii
constexpr double kGapLength = 8.0;        // the bridged gap, in pitches
constexpr int kMaxPieces = 5000;          // pieces of one group in step 1
constexpr int kMaxEntries = 200000;       // its chained list, separators in
constexpr float kHeightMatch = 0.0;       // points lie exactly at their level
constexpr float kResidualHeight = 0.001f; // residual points within this of a level
constexpr int kPointRecord = 16;          // bytes of a kmrcon.res record

struct Level {
    int k;
    float z;
};

// A point of a loop within this of the grid's edge lies on it.
constexpr double kOnGridEdge = 1e-6;

struct Piece {
    std::vector<Vec2> walk;  // in walking order
    int type;
};

std::string fmt(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

double dist(const Vec2& a, const Vec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// kmrcon.res: direct access, unformatted, records of four 4-byte words.
rt::OpenOptions point_file(rt::Status status) {
    rt::OpenOptions o;
    o.status = status;
    o.form = rt::Form::Unformatted;
    o.access = rt::Access::Direct;
    o.recl = kPointRecord;
    return o;
}

// The loop with extra points so that no step is longer than `spacing`.
std::vector<Vec2> resample(const std::vector<Vec2>& loop, double spacing) {
    std::vector<Vec2> out;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vec2& a = loop[i];
        const Vec2& b = loop[(i + 1) % loop.size()];
        int n = std::max(1, static_cast<int>(std::ceil(dist(a, b) / spacing)));
        for (int k = 0; k < n; ++k) out.push_back({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
    }
    return out;
}

// Cuts a run of points into pieces (the last one at least 3 points long).
void cut(const std::vector<Vec2>& run, std::vector<Piece>& out, int& turn) {
    std::size_t at = 0;
    while (at < run.size()) {
        std::size_t len = static_cast<std::size_t>(kPieceLengths[turn % 4]);
        if (run.size() - at < len + kLeastPiece + 1) len = run.size() - at;
        Piece p;
        p.walk.assign(run.begin() + static_cast<long>(at), run.begin() + static_cast<long>(at + len));
        p.type = kPieceTypes[turn % 4];
        out.push_back(std::move(p));
        ++turn;
        at += len;
    }
}

bool read_levels(const std::string& path, std::vector<Level>& levels, std::string& error) {
    int unit = free_unit();
    int status = 0;
    opensq(unit, path, kOpenRead, status);
    if (status != kOpensqOk) {
        error = "no " + path + ": run qmt98a in the zone first";
        return false;
    }
    for (;;) {
        Level l{};
        int rc = rt::read_list(rt::checked(unit), l.k, l.z);
        if (rc != rt::kOk) break;
        levels.push_back(l);
    }
    (void)rt::close(rt::checked(unit));
    if (levels.empty()) {
        error = path + " holds no level";
        return false;
    }
    return true;
}

void remove_outputs(const std::string& tmp) {
    for (const char* name : {"kmrcon.tab", "kmrcon.res", "opt01", "opt02", "residu.tmp"}) {
        std::string p = tmp + "/" + name;
        if (sys::exists(p.c_str())) (void)sys::remove_file(p.c_str());
    }
}

}  // namespace

void move_out_of_grid_edge(std::vector<Vec2>& loop, const GridSpec& grid, double inset) {
    const double x1 = grid.x(grid.nx - 1), y1 = grid.y(grid.ny - 1);
    auto on_edge = [&](const Vec2& p) {
        return std::fabs(p.x - grid.x0) <= kOnGridEdge || std::fabs(p.x - x1) <= kOnGridEdge ||
               std::fabs(p.y - grid.y0) <= kOnGridEdge || std::fabs(p.y - y1) <= kOnGridEdge;
    };
    // The loop's points once round (a closed loop repeats its first point).
    const std::size_t n = loop.size() > 1 && loop.front().x == loop.back().x && loop.front().y == loop.back().y
                              ? loop.size() - 1
                              : loop.size();
    if (n < 3) return;
    std::vector<bool> edge(n), keep(n, false);
    for (std::size_t i = 0; i < n; ++i) edge[i] = on_edge(loop[i]);
    // Where the loop leaves the grid's edge for the part's outline, the last
    // point on the edge stays, so that the outline's first segment, which the
    // pocket stage offsets as a wall, keeps its direction.
    for (std::size_t i = 0; i < n; ++i)
        if (edge[i] && (!edge[(i + n - 1) % n] || !edge[(i + 1) % n])) keep[i] = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!edge[i] || keep[i]) continue;
        Vec2& p = loop[i];
        if (std::fabs(p.x - grid.x0) <= kOnGridEdge) p.x -= inset;
        else if (std::fabs(p.x - x1) <= kOnGridEdge) p.x += inset;
        if (std::fabs(p.y - grid.y0) <= kOnGridEdge) p.y -= inset;
        else if (std::fabs(p.y - y1) <= kOnGridEdge) p.y += inset;
    }
    if (n < loop.size()) loop.back() = loop.front();
}

bool make_pieces(const std::string& zone, std::string& log, std::string& error) {
    ZoneSpec zone_spec;
    if (!read_zone_spec(zone, zone_spec, error)) return false;
    if (!enter_zone(zone, error)) return false;
    std::string tmp = zone_tmp_dir(zone);
    std::vector<Level> levels;
    if (!read_levels(tmp + "/qmt.lev", levels, error)) return false;
    auto part = load_part(zone_spec.part, error, zone_spec.scale);
    if (!part) return false;
    Cutter cutter = Cutter::of_kind(zone_spec.tool, zone_spec.radius, zone_spec.corner);
    GridSpec grid = zone_grid(*part, zone_spec);
    double ball = cutter.parameter3();
    std::vector<double> heights;
    for (const Level& l : levels) heights.push_back(l.z);
    std::vector<std::vector<std::vector<Vec2>>> outlines = free_space_outlines(*part, ball, heights, grid);

    const double r1 = zone_spec.pitch;
    std::vector<std::vector<Piece>> groups;
    std::vector<Vec2> residual;
    int residual_level = -1;
    std::size_t bridged_level = zone_spec.residual_points ? levels.size() / 2 : levels.size();
    for (std::size_t li = 0; li < levels.size(); ++li) {
        auto& loops = outlines[li];
        if (loops.empty()) {
            remove_outputs(tmp);
            error = "level " + std::to_string(levels[li].k) + " at " + fmt(levels[li].z) +
                    " has no outline: the pocket stage needs a group of pieces for every level";
            return false;
        }
        std::vector<Piece> pieces;
        int turn = 0;
        std::size_t longest = 0;
        for (std::size_t k = 1; k < loops.size(); ++k)
            if (loops[k].size() > loops[longest].size()) longest = k;
        for (std::size_t k = 0; k < loops.size(); ++k) {
            move_out_of_grid_edge(loops[k], grid, cutter.flat_radius());
            std::vector<Vec2> run = resample(loops[k], kSpacing * r1);
            std::size_t gap = static_cast<std::size_t>(std::ceil(kGapLength / kSpacing));
            if (li == bridged_level && k == longest && run.size() > 4 * gap) {
                // Take a stretch out of the loop: its points become loose
                // points, and the loop's pieces run from after the gap
                // round to before it.
                residual.assign(run.begin(), run.begin() + static_cast<long>(gap));
                std::vector<Vec2> rest(run.begin() + static_cast<long>(gap), run.end());
                cut(rest, pieces, turn);
                residual_level = static_cast<int>(li);
            } else {
                cut(run, pieces, turn);
            }
        }
        groups.push_back(std::move(pieces));
    }

    // kmrcon.res and kmrcon.tab.
    int res = free_unit();
    if (rt::open(rt::checked(res), tmp + "/kmrcon.res", point_file(rt::Status::Replace)) != rt::kOk) {
        error = "cannot create " + tmp + "/kmrcon.res";
        return false;
    }
    int tab = free_unit();
    int status = 0;
    opensq(tab, tmp + "/kmrcon.tab", kOpenWrite, status);
    if (status != kOpensqOk) {
        (void)rt::close(rt::checked(res));
        error = "cannot create " + tmp + "/kmrcon.tab";
        return false;
    }
    std::int32_t record = 0;
    std::size_t npieces = 0;
    for (std::size_t li = 0; li < groups.size(); ++li) {
        float z = levels[li].z;
        for (const Piece& p : groups[li]) {
            std::int32_t first = record + 1;
            std::size_t n = p.walk.size();
            for (std::size_t k = 0; k < n; ++k) {
                const Vec2& q = p.type == 1 ? p.walk[k] : p.walk[n - 1 - k];
                rt::write_raw(rt::rec(res, ++record), static_cast<float>(q.x), static_cast<float>(q.y), z,
                              static_cast<std::int32_t>(0));
            }
            rt::write_list(tab, first, record, static_cast<std::int32_t>(levels[li].k),
                           static_cast<std::int32_t>(p.type));
            ++npieces;
        }
    }
    (void)rt::close(tab);
    (void)rt::close(res);
    log += "wrote " + tmp + "/kmrcon.tab and kmrcon.res: " + std::to_string(groups.size()) + " levels, " +
           std::to_string(npieces) + " pieces, " + std::to_string(record) + " points\n";

    // The option files.
    int unit = free_unit();
    opensq(unit, tmp + "/opt01", kOpenWrite, status);
    rt::write_list(unit, static_cast<float>(r1), kSimplify, static_cast<std::int32_t>(kLeastPiece),
                   static_cast<std::int32_t>(0));
    (void)rt::close(unit);
    unit = free_unit();
    opensq(unit, tmp + "/opt02", kOpenWrite, status);
    rt::write_list(unit, static_cast<float>(cutter.radius()), static_cast<std::int32_t>(0),
                   static_cast<std::int32_t>(0), static_cast<float>(kStepOver * cutter.radius()), 0.0f);
    (void)rt::close(unit);
    log += "wrote " + tmp + "/opt01 (R1 " + fmt(r1) + ") and opt02 (R " + fmt(cutter.radius()) + ", B " +
           fmt(kStepOver * cutter.radius()) + ")\n";

    if (residual_level >= 0) {
        unit = free_unit();
        open_unformatted(unit, tmp + "/residu.tmp", kOpenWrite, status);
        float z = levels[static_cast<std::size_t>(residual_level)].z;
        for (const Vec2& q : residual) rt::write_raw(unit, static_cast<float>(q.x), static_cast<float>(q.y), z);
        (void)rt::close(unit);
        log += "wrote " + tmp + "/residu.tmp: " + std::to_string(residual.size()) + " loose points at level " +
               std::to_string(levels[static_cast<std::size_t>(residual_level)].k) + "\n";
    }

    std::string broken = check_pieces(zone);
    if (!broken.empty()) {
        remove_outputs(tmp);
        error = "refusing the pieces of " + zone + ": " + broken;
        return false;
    }
    log += "checked the pieces against the pocket stage's rules\n";
    return true;
}

std::string check_pieces(const std::string& zone) {
    std::string tmp = zone_tmp_dir(zone);
    std::string error;
    std::vector<Level> levels;
    if (!read_levels(tmp + "/qmt.lev", levels, error)) return error;

    // opt01.
    int unit = free_unit();
    int status = 0;
    opensq(unit, tmp + "/opt01", kOpenRead, status);
    if (status != kOpensqOk) return "no opt01";
    float r1 = 0, r2 = 0;
    std::int32_t i1 = 0, i4 = 0;
    int rc = rt::read_list(rt::checked(unit), r1, r2, i1, i4);
    (void)rt::close(rt::checked(unit));
    if (rc != rt::kOk || !(r1 > 0)) return "opt01 does not hold R1 > 0, R2, I1 and a fourth value";
    int least = i1 < 2 ? 1 : i1;

    // kmrcon.res: its records.
    std::int64_t size = 0;
    if (!sys::file_size((tmp + "/kmrcon.res").c_str(), size)) return "no kmrcon.res";
    const std::int64_t nrec = size / kPointRecord;
    int res = free_unit();
    if (rt::open(rt::checked(res), tmp + "/kmrcon.res", point_file(rt::Status::Old)) != rt::kOk)
        return "cannot open kmrcon.res";

    // kmrcon.tab, grouped by changes of the group value.
    struct Row {
        std::int32_t first, last, group, type;
    };
    std::vector<std::vector<Row>> groups;
    int tab = free_unit();
    opensq(tab, tmp + "/kmrcon.tab", kOpenRead, status);
    if (status != kOpensqOk) {
        (void)rt::close(rt::checked(res));
        return "no kmrcon.tab";
    }
    for (;;) {
        Row r{};
        if (rt::read_list(rt::checked(tab), r.first, r.last, r.group, r.type) != rt::kOk) break;
        if (groups.empty() || groups.back().back().group != r.group) groups.emplace_back();
        groups.back().push_back(r);
    }
    (void)rt::close(rt::checked(tab));

    // residu.tmp, when there is one.
    std::vector<Vec3> loose;
    if (sys::exists((tmp + "/residu.tmp").c_str())) {
        unit = free_unit();
        open_unformatted(unit, tmp + "/residu.tmp", kOpenRead, status);
        for (;;) {
            float x = 0, y = 0, z = 0;
            if (rt::read_raw(rt::checked(unit), x, y, z) != rt::kOk) break;
            loose.push_back({x, y, z});
        }
        (void)rt::close(rt::checked(unit));
    }

    std::string broken;
    auto fail = [&broken](const std::string& why) {
        if (broken.empty()) broken = why;
    };
    if (groups.size() != levels.size())
        fail("kmrcon.tab holds " + std::to_string(groups.size()) + " groups for the " + std::to_string(levels.size()) +
             " levels of qmt.lev (one group per level, in its order)");
    const double join = kJoin * r1;
    for (std::size_t g = 0; g < groups.size() && g < levels.size() && broken.empty(); ++g) {
        const Level& level = levels[g];
        std::string where = "level " + std::to_string(level.k) + ": ";
        std::size_t entries = 0;
        if (groups[g].size() > static_cast<std::size_t>(kMaxPieces))
            fail(where + std::to_string(groups[g].size()) + " pieces, above the " + std::to_string(kMaxPieces) +
                 " of one group");
        // The walks' end points.
        std::vector<std::pair<Vec2, Vec2>> ends;
        for (const Row& r : groups[g]) {
            if (r.first < 1 || r.last > nrec || r.first > r.last) {
                fail(where + "a piece refers to records " + std::to_string(r.first) + " to " + std::to_string(r.last) +
                     " outside kmrcon.res (" + std::to_string(nrec) + " records)");
                break;
            }
            if (r.last - r.first < least) {
                fail(where + "the piece of records " + std::to_string(r.first) + " to " + std::to_string(r.last) +
                     " is shorter than the least piece length " + std::to_string(least));
                break;
            }
            Vec2 a, b;
            for (std::int32_t k = r.first; k <= r.last; ++k) {
                float x = 0, y = 0, z = 0;
                if (rt::read_raw(rt::checked(rt::rec(res, k)), x, y, z) != rt::kOk) {
                    fail(where + "record " + std::to_string(k) + " of kmrcon.res cannot be read");
                    break;
                }
                if (std::fabs(z - level.z) > kHeightMatch) {
                    fail(where + "record " + std::to_string(k) + " lies at z " + fmt(z) + ", not at the level's " +
                         fmt(level.z));
                    break;
                }
                if (k == r.first) a = {x, y};
                if (k == r.last) b = {x, y};
            }
            entries += static_cast<std::size_t>(r.last - r.first + 2);
            if (r.type == 1) ends.push_back({a, b});
            else ends.push_back({b, a});
        }
        if (entries > static_cast<std::size_t>(kMaxEntries))
            fail(where + std::to_string(entries) + " chained entries, above the " + std::to_string(kMaxEntries) +
                 " of one group");
        if (!broken.empty()) break;
        // The loose points of this level, which may bridge one gap.
        std::vector<Vec2> bridge;
        for (const Vec3& q : loose)
            if (std::fabs(q.z - level.z) <= kResidualHeight) bridge.push_back({q.x, q.y});
        bool bridge_used = bridge.empty();
        auto bridged = [&](const Vec2& from, const Vec2& to) {
            if (bridge.empty() || bridge_used) return false;
            Vec2 at = from;
            for (const Vec2& q : bridge) {
                if (dist(at, q) >= join) return false;
                at = q;
            }
            if (dist(at, to) >= join) return false;
            bridge_used = true;
            return true;
        };
        // Pieces in table order: each joins the one before it, or the loop
        // before it has closed and a new one begins.
        std::size_t start = 0;
        for (std::size_t p = 0; p < ends.size(); ++p) {
            bool last = p + 1 == ends.size();
            const Vec2& exit = ends[p].second;
            if (!last && (dist(exit, ends[p + 1].first) < join || bridged(exit, ends[p + 1].first))) continue;
            if (dist(exit, ends[start].first) < join || bridged(exit, ends[start].first)) {
                start = p + 1;
                continue;
            }
            fail(where + "the piece ending at (" + fmt(exit.x) + ", " + fmt(exit.y) +
                 ") neither joins the next piece nor closes its loop within 1.1 R1 = " + fmt(join));
            break;
        }
        if (broken.empty() && !bridge_used)
            fail(where + "the loose points of residu.tmp bridge no gap between two pieces");
    }
    (void)rt::close(rt::checked(res));
    for (const Vec3& q : loose) {
        bool near = false;
        for (const Level& l : levels) near = near || std::fabs(q.z - l.z) <= kResidualHeight;
        if (!near) fail("a loose point of residu.tmp lies at z " + fmt(q.z) + ", at no level");
    }
    return broken;
}

}  // namespace samplezone
