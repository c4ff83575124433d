// Step 1: chaining the contour pieces of each level.
//
//   set-up       stale level files removed, residu.tnp created, kmrcon.tab,
//                kmrcon.res and opt01 opened
//   per group    table records read up to the next group value, short
//                pieces to residu.tnp, start point, chaining, plan file
//   plan files   runs cut into buffers and simplified
#include "chain/pockets/chain_pieces.h"

#include "chain/pockets/frame.h"
#include "chain/pockets/steps.h"

#include "contour/arcs.h"
#include "platform/recio.h"
#include "services/fileunits.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int kResRecordBytes = 16;        // kmrcon.res: x, y, z and an unused word
constexpr float kLeastTolerance = 0.01f;   // R2 at or below becomes this
constexpr float kMostTolerance = 0.02f;    // R2 at or above becomes this
constexpr float kBreakFactor = 1.1f;       // a link longer than 1.1 R1 breaks the chain
constexpr float kBestStart = 999999.0f;    // best distance before any piece is seen
constexpr float kNoPieceLeft = 999990.0f;  // best distance above this: nothing left
constexpr float kSwapMargin = 0.01f;       // the entry point swap must gain this much
constexpr int kLongStartPiece = 4;         // a type-1 piece this long gives the start
constexpr float kNoStart = -99999.0f;
constexpr std::int32_t kMostPlanFiles = 999;  // plan<k>.tmp names take k up to 999

float dist(Point2 a, Point2 b) {
    float d = 0.0f;
    ch_dist2d(a, b, d);
    return d;
}

// kmrcon.res on a unit: record i read as (x, y, z); a record outside the
// file ends the program as a failed read does, a record whose coordinates
// are not all finite stops the stage (no point of it may reach the levels).
struct ResFile {
    int unit = -1;
    std::string name;
    Point2 point(std::int32_t i) const {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        read(i, x, y, z);
        return {x, y};
    }
    void read(std::int32_t i, float& x, float& y, float& z) const {
        int st = rt::read_raw(rt::rec(unit, i), x, y, z);
        if (st == rt::kEnd)
            rt::fatal("Run-time error " + std::to_string(rt::kErrBadUnit) + ": read on unit " +
                      std::to_string(unit) + " (file \"" + name + "\"): record " + std::to_string(i) +
                      " beyond the end of the file");
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            stage_stop_noted("record " + std::to_string(i) + " of " + name +
                             " holds no point (coordinates not finite)");
    }
};

void read_res_points(void* context, std::int32_t first, std::int32_t last, std::vector<Point2>& points) {
    const ResFile& res = *static_cast<const ResFile*>(context);
    points.clear();
    for (std::int32_t i = first; i <= last; ++i) points.push_back(res.point(i));
}

void append(std::vector<float>& x, std::vector<float>& y, Point2 p) {
    x.push_back(p.x);
    y.push_back(p.y);
}

void write_point(int unit, Point2 p) { rt::write_raw(unit, p.x, p.y); }

void write_separator(int unit) { rt::write_raw(unit, kStageSeparator, kStageSeparator); }

// One run of a plan file: separator, buffers, separator.
void write_run(int unit, float tolerance, const std::vector<float>& rx, const std::vector<float>& ry) {
    write_separator(unit);
    std::vector<float> sx, sy;
    const int n = static_cast<int>(rx.size());
    for (int b = 0; b < n; b += kPlanBufferPoints) {
        const int nb = std::min(kPlanBufferPoints, n - b);
        write_point(unit, {rx[b], ry[b]});
        if (nb > 1) {
            int m = 0;
            ch_simplify(tolerance, nb, rx.data() + b, ry.data() + b, m, sx, sy);
            for (int i = 0; i < m; ++i) write_point(unit, {sx[i], sy[i]});
        }
        write_point(unit, {rx[b + nb - 1], ry[b + nb - 1]});
    }
    write_separator(unit);
}

} // namespace

// ------------------------------------------------------------- start point

Point2 chain_start_point(const std::vector<ContourPiece>& pieces) {
    int best1 = -1, best_other = -1;
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        const ContourPiece& p = pieces[i];
        int& best = p.type == 1 ? best1 : best_other;
        if (best < 0 || p.length() >= pieces[best].length()) best = i;
    }
    if (best1 >= 0 && pieces[best1].length() >= kLongStartPiece) return pieces[best1].first_point;
    if (best_other >= 0 && pieces[best_other].length() != 0) return pieces[best_other].last_point;
    return {kNoStart, kNoStart};
}

// ---------------------------------------------------------------- chaining

void chain_group(std::vector<ContourPiece>& pieces, Point2 start, float break_distance,
                 PiecePointReader read_points, void* context, std::vector<float>& x,
                 std::vector<float>& y) {
    x.clear();
    y.clear();
    Point2 s = start;
    std::vector<Point2> pts;
    for (;;) {
        float best = kBestStart;
        int chosen = -1;
        for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
            const ContourPiece& p = pieces[i];
            if (p.done) continue;
            const float d = std::min(dist(s, p.first_point), dist(s, p.last_point));
            // Among equally near pieces the later wins unless it is shorter.
            if (d == best && chosen >= 0 && p.length() < pieces[chosen].length()) continue;
            best = std::min(best, d);
            if (d == best) chosen = i;
        }
        if (best > kNoPieceLeft || chosen < 0) break;
        ContourPiece& piece = pieces[chosen];
        read_points(context, piece.first, piece.last, pts);
        if (piece.type != 1) std::reverse(pts.begin(), pts.end());
        const Point2 entry = pts.front();
        const float e = dist(s, entry);
        if (e > break_distance) append(x, y, {kStageSeparator, kStageSeparator});
        const std::size_t entry_at = x.size();
        for (Point2 q : pts) append(x, y, q);
        // An entry point that falls between the last two points of the list
        // takes the place of the last one: A, B, P, Q becomes A, P, B, Q.
        if (e < break_distance && entry_at > 2 && pts.size() > 1) {
            const Point2 a{x[entry_at - 2], y[entry_at - 2]};
            const Point2 b{x[entry_at - 1], y[entry_at - 1]};
            const Point2 q = pts[1];
            if (dist(a, entry) < dist(a, b) - kSwapMargin && dist(b, q) < dist(entry, q) - kSwapMargin) {
                std::swap(x[entry_at - 1], x[entry_at]);
                std::swap(y[entry_at - 1], y[entry_at]);
            }
        }
        s = pts.back();
        piece.done = true;
    }
    append(x, y, {kStageSeparator, kStageSeparator});
}

// -------------------------------------------------------------- plan files

void prep_write_plane_file(float tolerance, std::int32_t k, int n, const float* x, const float* y) {
    const int unit = create_work_file(plan_path(k));
    std::vector<float> rx, ry;
    for (int i = 0; i < n; ++i) {
        if (x[i] > kSeparatorLimit) {
            if (!rx.empty()) write_run(unit, tolerance, rx, ry);
            rx.clear();
            ry.clear();
            continue;
        }
        // A full run is written out; the entry that found it full starts
        // the next one.
        if (static_cast<int>(rx.size()) == kPlanRunPoints) {
            write_run(unit, tolerance, rx, ry);
            rx.clear();
            ry.clear();
        }
        rx.push_back(x[i]);
        ry.push_back(y[i]);
    }
    if (!rx.empty()) write_run(unit, tolerance, rx, ry);
    (void)rt::close(unit);
}

// ------------------------------------------------------------------ step 1

void prep_chain_pieces() {
    set_stage_identification();
    remove_stale_level_files();

    const int residu = create_work_file("$TMP/residu.tnp");

    const int table = stage_free_unit();
    int status = 0;
    opensq(table, "$TMP/kmrcon.tab", kOpenRead, status);
    if (status != kOpensqOk) stage_stop_noted("kmrcon.tab ???");

    ResFile res;
    res.name = resolved_name("$TMP/kmrcon.res");
    res.unit = stage_free_unit();
    rt::OpenOptions direct;
    direct.status = rt::Status::Unknown;
    direct.form = rt::Form::Unformatted;
    direct.access = rt::Access::Direct;
    direct.recl = kResRecordBytes;
    (void)rt::open(res.unit, res.name, direct);

    Opt01Values opt;
    if (!read_opt01(opt)) stage_stop_noted("opt01 not exist.");
    float r2 = opt.r2;
    if (r2 <= kLeastTolerance) r2 = kLeastTolerance;
    if (r2 >= kMostTolerance) r2 = kMostTolerance;
    const std::int32_t i1 = opt.i1 < 2 ? 1 : opt.i1;
    const float break_distance = kBreakFactor * opt.r1;

    std::int32_t k = 0;
    bool have_carry = false;
    ContourPiece carry;
    std::vector<ContourPiece> pieces;
    std::vector<float> x, y;
    bool last_group = false;
    while (!last_group) {
        pieces.clear();
        bool group_set = false;
        std::int32_t group_value = 0;
        if (have_carry) {
            pieces.push_back(carry);
            group_value = carry.group;
            group_set = true;
            have_carry = false;
        }
        for (;;) {
            ContourPiece piece;
            if (rt::read_list(rt::checked(table), piece.first, piece.last, piece.group, piece.type) != rt::kOk) {
                last_group = true;
                (void)rt::close(table, true);
                break;
            }
            const bool is_short = piece.length() < i1;
            if (is_short) {
                for (std::int32_t i = piece.first; i <= piece.last; ++i) {
                    float px = 0.0f, py = 0.0f, pz = 0.0f;
                    res.read(i, px, py, pz);
                    rt::write_raw(residu, px, py, pz);
                }
            } else {
                piece.first_point = res.point(piece.first);
                piece.last_point = res.point(piece.last);
                pieces.push_back(piece);
            }
            if (group_set && piece.group != group_value) {
                // The record opens the next group: a long piece moves there.
                if (!is_short) {
                    carry = pieces.back();
                    pieces.pop_back();
                    have_carry = true;
                }
                break;
            }
            group_value = piece.group;
            group_set = true;
        }
        chain_group(pieces, chain_start_point(pieces), break_distance, read_res_points, &res, x, y);
        ++k;
        // A group beyond the last plan file name has no file (no level
        // file name exists for it either).
        if (k <= kMostPlanFiles) prep_write_plane_file(r2, k, static_cast<int>(x.size()), x.data(), y.data());
    }
    (void)rt::close(residu);
    (void)rt::close(res.unit, true);
}
