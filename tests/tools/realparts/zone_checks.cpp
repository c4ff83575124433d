/*
 * Measures a finished zone against the part it was made for and turns the measurements into lines
 * of text. check_zone reads the settings, stock box, curves and levels, then flattens the passes
 * into polylines and closely spaced points. The points serve the clearance and stock checks, while
 * the polylines and one shared grid of drop heights serve the coverage of each level; collcheck is
 * run last as a separate process. All results gather in one Figures, so a false return means the
 * zone could not be measured, not that a check failed. figure_lines only formats those results.
 */
#include "tests/tools/realparts/zone_checks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/run_program.h"
#include "tests/support/stage_zone.h"
#include "tools/curvereader/curvereader.h"
#include "tools/samplezone/samplezone.h"

namespace zonecheck {

namespace {

using curvereader::XY;
using Polyline = std::vector<XY>;

// Pass heights are written as 32-bit reals.
constexpr double kHeightSlack = 1e-3;
// Flattening of the passes' cubic segments (mm).
constexpr float kFlatten = 0.01f;
// collcheck's cutter offset, sampling step and chord (mm): the offset lies
// above the sum of the two others and the faces' chord, so that a path
// that touches the part does not count as colliding.
constexpr double kCollOffset = 0.5, kCollStep = 0.25, kCollChord = 0.1;

// Names of built-in parts win over file paths, so a file with such a name is not opened. An STL
// file that yields no triangles gives a null pointer.
std::unique_ptr<samplezone::Part> load_part(const samplezone::ZoneSpec& zone_spec, std::string& error) {
    if (samplezone::is_analytic_part_name(zone_spec.part)) return samplezone::make_analytic_part(zone_spec.part);
    auto mesh = samplezone::read_stl(zone_spec.part, error);
    if (mesh.empty()) return nullptr;
    return std::make_unique<samplezone::MeshPart>(std::move(mesh), zone_spec.part);
}

// Reading stops at the first thing that is not a number, and a missing file gives an empty list.
// check_zone relies on this: anything but four values is refused as a stock box.
std::vector<double> read_reals(const std::string& path) {
    std::ifstream in(path);
    std::vector<double> v;
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

// The levels of qmt.lev: lines "index height".
std::vector<double> read_levels(const std::string& path) {
    // A missing file gives no levels, and check_zone then knows only the heights that have passes.
    // A height without its index, or the reverse, at the end is dropped.
    std::ifstream in(path);
    std::vector<double> v;
    int index;
    double z;
    while (in >> index >> z) v.push_back(z);
    return v;
}

// The cutter's solid shrunk by t: the corner circle kept, the corner radius
// and the outer radius less t (a flat bottom t higher where the corner
// vanishes). Its tip lies t above the tool's.
samplezone::Cutter shrunk(const samplezone::Cutter& c, double t) {
    using samplezone::Cutter;
    // For example, a bull-nose cutter of radius 4 and corner 1 shrunk by 0.25 has radius 3.75 and
    // corner 0.75; shrunk by 1.5 it has no corner left and becomes a flat one of radius 2.5. t
    // must stay below the radius.
    const double radius = c.radius() - t, corner = c.corner() - t;
    if (corner <= 0) return Cutter::flat(radius);
    if (c.kind() == samplezone::CutterKind::Ball) return Cutter::ball(radius);
    return Cutter::bull(radius, corner);
}

// Points along the polyline no farther apart than `spacing`.
std::vector<XY> densified(const Polyline& line, double spacing) {
    std::vector<XY> out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        out.push_back(line[i]);
        if (i + 1 == line.size()) break;
        const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
        // Rounding up keeps each part within the spacing: a length of 1 at spacing 0.3 gives 4
        // parts of 0.25, so 3 points are added between the ends. Two equal vertices give 0 parts
        // and add nothing. The spacing must be above zero.
        const int parts = static_cast<int>(std::ceil(std::hypot(dx, dy) / spacing));
        for (int k = 1; k < parts; ++k) {
            const double t = static_cast<double>(k) / parts;
            out.push_back({static_cast<float>(line[i].x + t * dx), static_cast<float>(line[i].y + t * dy)});
        }
    }
    return out;
}

double segment_distance(double px, double py, XY a, XY b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // t is the place along the segment of the foot of the perpendicular, clamped so that beyond an
    // end the distance is to that end. A segment of no length is treated as the point a, which
    // cover_level uses for the last vertex of a line.
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Runs f(k) for k in [0, n) on a few threads.
template <typename F>
void parallel_for(std::size_t n, int threads, F f) {
    // Threads claim blocks of 256 indices from this counter, so slow blocks do not hold up the
    // others. Calls of f overlap in time: each may write only to what belongs to its own k.
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (;;) {
            const std::size_t k0 = next.fetch_add(256);
            if (k0 >= n) return;
            // The last block may be short: with n = 600 the blocks start at 0, 256 and 512, and
            // the third ends at 599.
            for (std::size_t k = k0; k < std::min(n, k0 + 256); ++k) f(k);
        }
    };
    std::vector<std::thread> pool;
    // The calling thread works too, so one fewer is started; a thread count of 1 or less starts
    // none.
    for (int k = 1; k < std::max(1, threads); ++k) pool.emplace_back(work);
    work();
    // The threads use next, n and f by reference, so all must end before this function returns.
    for (auto& t : pool) t.join();
}

// z is the height of the cutter's corner centre, as in the curve file. The tip is lower by the
// corner radius, which every comparison with a drop height has to subtract.
struct PassPoint {
    XY p;
    double z;
};

// Whether the cutter's solid shrunk by t, with its corner centre at z,
// touches nothing above its tip.
bool clear_when_shrunk(const samplezone::Part& part, const samplezone::Cutter& cutter, double t, const PassPoint& q) {
    // With the corner centre at 11 and a corner of 1 the tool's tip is at 10, and the cutter
    // shrunk by 0.2 has its tip at 10.2. A drop height of 10.15 gives -0.15, which is not below
    // -0.2, so the point is clear. No drop height means there is nothing to touch.
    const auto drop = part.drop(shrunk(cutter, t), q.p.x, q.p.y);
    return !drop || q.z - cutter.corner() - *drop >= -t - kHeightSlack;
}

// How deep the part enters the cutter's solid at a point that is not clear
// with the tolerance: the least shrinking that clears it, found by halving
// (the radius when even the axis lies in the part).
double intrusion(const samplezone::Part& part, const samplezone::Cutter& cutter, double tolerance, const PassPoint& q) {
    // Throughout the search lo does not clear the part and hi does. The first holds because the
    // caller passes only points that failed at the tolerance. hi starts just under the radius so
    // that the shrunk cutter still has some width.
    double lo = tolerance, hi = cutter.radius() * (1 - 1e-6);
    if (!clear_when_shrunk(part, cutter, hi, q)) return cutter.radius();
    // Halving relies on a thinner cutter never being worse than a thicker one. Sixteen steps
    // divide the range by 65536, to about 0.0001 mm for a radius of 6. The end that clears is
    // returned, so the depth is rounded up rather than down.
    for (int k = 0; k < 16; ++k) {
        const double mid = (lo + hi) / 2;
        (clear_when_shrunk(part, cutter, mid, q) ? hi : lo) = mid;
    }
    return hi;
}

void check_clearance(const samplezone::Part& part, const samplezone::Cutter& cutter,
                     const std::vector<PassPoint>& points, const Options& o, Figures& f) {
    // The drop is taken with the thinner cutter but compared with the full tool's tip. A full
    // cutter that grazes a wall by a hair would be lifted to the wall's top and read as a deep
    // gouge; the thinner one passes beside it.
    const samplezone::Cutter thin = shrunk(cutter, o.tolerance);
    // Infinity stands for a point with no material under the cutter, and the loop below skips it.
    std::vector<double> clearance(points.size(), std::numeric_limits<double>::infinity());
    parallel_for(points.size(), o.threads, [&](std::size_t k) {
        const auto drop = part.drop(thin, points[k].p.x, points[k].p.y);
        if (drop) clearance[k] = points[k].z - cutter.corner() - *drop;
    });
    f.worst_clearance = std::numeric_limits<double>::infinity();
    std::vector<std::size_t> gouging;
    // The results are gathered on one thread after the parallel part, so f needs no lock and the
    // first of equal worst points is the one kept.
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (std::isinf(clearance[k])) continue;
        f.any_contact = true;
        if (clearance[k] < -o.tolerance - kHeightSlack) gouging.push_back(k);
        if (clearance[k] < f.worst_clearance) {
            f.worst_clearance = clearance[k];
            f.worst_clearance_at = {points[k].p.x, points[k].p.y, points[k].z};
        }
    }
    // Without any contact the figure would stay infinite. It becomes 0, and any_contact tells this
    // apart from a real 0 when the lines are printed.
    if (!f.any_contact) f.worst_clearance = 0;
    f.gouging_points = static_cast<long>(gouging.size());
    // The clearance is measured straight up, so cutting 0.5 mm into the side of a 20 mm wall can
    // read as many millimetres. The search for the true depth takes many drops per point, so it
    // runs only for the points that failed.
    std::vector<double> depth(gouging.size(), 0);
    parallel_for(gouging.size(), o.threads,
                 [&](std::size_t k) { depth[k] = intrusion(part, cutter, o.tolerance, points[gouging[k]]); });
    for (std::size_t k = 0; k < gouging.size(); ++k)
        if (depth[k] > f.deepest) {
            f.deepest = depth[k];
            const PassPoint& q = points[gouging[k]];
            f.deepest_at = {q.p.x, q.p.y, q.z};
        }
}

void check_stock(const std::vector<PassPoint>& points, const std::vector<double>& box, Figures& f) {
    for (const PassPoint& q : points) {
        // The box is lower x, upper x, lower y, upper y. For x from 0 to 100 and a point at x =
        // 103, the second term gives 3; inside the box all terms but the 0 are negative or zero.
        // Past a corner the larger of the two overshoots counts, not the diagonal. The tool's
        // centre is tested, not its rim.
        const double out = std::max({box[0] - q.p.x, q.p.x - box[1], box[2] - q.p.y, q.p.y - box[3], 0.0});
        if (out > f.worst_excursion) {
            f.worst_excursion = out;
            f.worst_excursion_at = {q.p.x, q.p.y, q.z};
        }
    }
}

// The coverage of one level: the grid points where the cutter may stand
// marked, those within R of a pass cleared, and the rest gathered into
// connected areas.
struct LevelCoverage {
    bool to_cut = false;   // the level has points where the cutter may stand
    double largest = 0;    // mm2
    int large_areas = 0;
    Point3 at;
    // The distance from the witness point to the nearest pass: 0 when nothing is left uncut,
    // infinite when the level has no passes.
    double gap = 0;
};

// drops holds one height per grid point, row by row in x, for the full cutter. It does not depend
// on z, so the same list serves every level.
LevelCoverage cover_level(const std::vector<double>& drops, const samplezone::GridSpec& grid, double z,
                          const samplezone::Cutter& cutter, const std::vector<Polyline>& passes, const Options& o) {
    LevelCoverage c;
    const std::size_t n = static_cast<std::size_t>(grid.nx) * grid.ny;
    // Each entry is 0 for a point that is closed or already cut, 1 for one still uncut, and 2 for
    // one already gathered into an area.
    std::vector<char> open(n, 0);
    for (std::size_t s = 0; s < n; ++s) {
        const double d = drops[s];
        // The cutter may stand where there is no material or where its resting height is not above
        // its tip at this level. With z 11 and corner 1 the tip is at 10: a drop of 10 is open, a
        // drop of 10.5 is closed.
        open[s] = d >= samplezone::kNoMaterial - 1 || d <= z - cutter.corner() + kHeightSlack;
        c.to_cut = c.to_cut || open[s];
    }
    if (!c.to_cut) return c;
    // The small addition keeps points exactly one radius from a pass from being left over by
    // rounding.
    const double reach = cutter.radius() + 1e-4;
    auto cell_of = [&](double v, double v0) { return static_cast<int>(std::floor((v - v0) / grid.pitch)); };
    for (const Polyline& line : passes)
        for (std::size_t k = 0; k < line.size(); ++k) {
            // The last vertex is paired with itself, so a line of a single point still clears the
            // disc around it.
            const XY a = line[k], b = line[k + 1 < line.size() ? k + 1 : k];
            // Only grid points in the segment's box widened by the reach are tested. The upper
            // ends take one more cell because cell_of rounds down. Clamping to the grid leaves an
            // empty range for a segment lying wholly outside.
            const int i0 = std::max(0, cell_of(std::min(a.x, b.x) - reach, grid.x0));
            const int i1 = std::min(grid.nx - 1, cell_of(std::max(a.x, b.x) + reach, grid.x0) + 1);
            const int j0 = std::max(0, cell_of(std::min(a.y, b.y) - reach, grid.y0));
            const int j1 = std::min(grid.ny - 1, cell_of(std::max(a.y, b.y) + reach, grid.y0) + 1);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    const std::size_t s = static_cast<std::size_t>(j) * grid.nx + i;
                    if (open[s] && segment_distance(grid.x(i), grid.y(j), a, b) <= reach) open[s] = 0;
                }
        }
    // Connected areas of what is left (4-neighbours).
    const double cell_area = grid.pitch * grid.pitch;
    std::vector<std::size_t> stack, area;
    for (std::size_t s = 0; s < n; ++s) {
        if (open[s] != 1) continue;
        area.clear();
        stack.assign(1, s);
        // Marked when pushed, not when popped: otherwise a point with several uncut neighbours
        // could enter the stack more than once and be counted twice in the area.
        open[s] = 2;
        double sx = 0, sy = 0;
        while (!stack.empty()) {
            const std::size_t q = stack.back();
            stack.pop_back();
            area.push_back(q);
            // Undoes the row-by-row index: with nx = 10, index 27 is column 7 of row 2.
            const int qi = static_cast<int>(q % grid.nx), qj = static_cast<int>(q / grid.nx);
            sx += grid.x(qi);
            sy += grid.y(qj);
            const int ni[4] = {qi - 1, qi + 1, qi, qi}, nj[4] = {qj, qj, qj - 1, qj + 1};
            for (int k = 0; k < 4; ++k) {
                // The column test also stops a step to the left of column 0 from landing on the
                // last point of the row before.
                if (ni[k] < 0 || nj[k] < 0 || ni[k] >= grid.nx || nj[k] >= grid.ny) continue;
                const std::size_t m = static_cast<std::size_t>(nj[k]) * grid.nx + ni[k];
                if (open[m] == 1) {
                    open[m] = 2;
                    stack.push_back(m);
                }
            }
        }
        // Each point stands for one grid cell: 12 points at a pitch of 0.5 make 3 mm2.
        const double a = area.size() * cell_area;
        // Adds 1 or 0, and comes before the skip below so that large areas smaller than the
        // largest are counted too.
        c.large_areas += a >= o.least_area;
        if (a <= c.largest) continue;
        c.largest = a;
        // The area's point nearest its centre of gravity, as its witness.
        const double cx = sx / area.size(), cy = sy / area.size();
        // The centre of gravity of a ring or a bent area can lie outside it, so a point of the
        // area itself is chosen; it is sure to be uncut.
        std::size_t best = area[0];
        double best_d = 1e300;
        for (std::size_t q : area) {
            const double d = std::hypot(grid.x(static_cast<int>(q % grid.nx)) - cx,
                                        grid.y(static_cast<int>(q / grid.nx)) - cy);
            if (d < best_d) best_d = d, best = q;
        }
        c.at = {grid.x(static_cast<int>(best % grid.nx)), grid.y(static_cast<int>(best / grid.nx)), z};
    }
    if (c.largest > 0) {
        // Stays infinite if the level has no passes, which figure_lines prints in words.
        c.gap = std::numeric_limits<double>::infinity();
        for (const Polyline& line : passes)
            for (std::size_t k = 0; k < line.size(); ++k)
                c.gap = std::min(c.gap, segment_distance(c.at.x, c.at.y, line[k], line[std::min(k + 1, line.size() - 1)]));
    }
    return c;
}

void check_collision(const std::string& zone, const samplezone::ZoneSpec& zone_spec, const Options& o, Figures& f) {
    if (o.build.empty()) {
        f.collcheck_verdict = "not run (no build directory given)";
        return;
    }
    const std::string collcheck = o.build + "/collision/collcheck";
    const std::string curvereader = o.build + "/tools/curvereader/curvereader";
    const auto env = kmrtest::zone_environment(zone);
    const std::string number = std::to_string(zone_spec.tool_number);
    // This run has to come first: it writes the point list that collcheck is then run on, and both
    // are given the same tool number. If it fails, the reason goes into the verdict and
    // collcheck_run is not set.
    const auto listed = kmrtest::run_program(curvereader, {zone + "/tmp/qmt.bin", "--res", number}, zone, env);
    if (listed.status != 0) {
        std::string why = listed.output.substr(0, 200);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        std::replace(why.begin(), why.end(), '\n', ' ');
        f.collcheck_verdict = "not run (the point list could not be written: " + why + ")";
        return;
    }
    // Small cutters get half their radius, so the offset stays well inside them: radius 0.8 gives
    // 0.4, radius 6 gives the full 0.5.
    const double offset = std::min(kCollOffset, zone_spec.radius / 2);
    char args[3][32];
    std::snprintf(args[0], sizeof args[0], "%g", offset);
    std::snprintf(args[1], sizeof args[1], "%g", kCollStep);
    std::snprintf(args[2], sizeof args[2], "%g", kCollChord);
    const auto run = kmrtest::run_program(collcheck, {number, args[0], args[1], args[2]}, zone, env);
    f.collcheck_run = true;
    const std::string& out = run.output;
    // Success needs both the text and a status of 0, so a program that fails after printing it
    // ends up with no verdict. A reported collision counts below whatever the status. The two
    // texts do not contain each other, as the stars stand directly before NO or COLLISION.
    if (out.find("*** NO COLLISION DETECTED ***") != std::string::npos && run.status == 0) {
        f.collision_free = true;
        f.collcheck_verdict = "NO COLLISION";
    } else if (out.find("*** COLLISION DETECTED ***") != std::string::npos) {
        const auto at = out.find("tool position :");
        std::string position;
        if (at != std::string::npos) {
            // The 15 is the length of the searched text, so reading starts right after its colon.
            // If the text is absent the position stays empty and the collision is still reported.
            std::istringstream in(out.substr(at + 15));
            in >> position;
        }
        f.collcheck_verdict = "COLLISION at tool position " + position;
    } else {
        // Only the last 300 characters are kept, on one line, since the end of the output is the
        // likeliest to show why it stopped.
        std::string tail = out.size() > 300 ? out.substr(out.size() - 300) : out;
        std::replace(tail.begin(), tail.end(), '\n', ' ');
        f.collcheck_verdict = "no verdict (status " + std::to_string(run.status) + "): " + tail;
    }
    char offsets[96];
    std::snprintf(offsets, sizeof offsets, " (offset %g, step %g, chord %g)", offset, kCollStep, kCollChord);
    // Added to all three outcomes of a collcheck run, but not to the early returns, where it was
    // not run with these values.
    f.collcheck_verdict += offsets;
}

std::string fixed(double v, int digits = 3) {
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", digits, v);
    return s;
}

std::string at(const Point3& p) { return "(" + fixed(p.x) + ", " + fixed(p.y) + ", z " + fixed(p.z) + ")"; }

} // namespace

// On false, error holds the reason and f may be partly filled. f is added to rather than reset, so
// each call needs a fresh Figures.
bool check_zone(const std::string& zone, const Options& o, Figures& f, std::string& error) {
    samplezone::ZoneSpec zone_spec;
    if (!samplezone::read_zone_spec(zone, zone_spec, error)) return false;
    const auto part = load_part(zone_spec, error);
    if (!part) {
        error = "the part " + zone_spec.part + " cannot be read: " + error;
        return false;
    }
    const samplezone::Cutter cutter = samplezone::Cutter::of_kind(zone_spec.tool, zone_spec.radius, zone_spec.corner);
    f.part = zone_spec.part;
    f.tool = cutter.kind_name();
    f.radius = zone_spec.radius;
    // Taken from the cutter that was built, since that is the corner radius the checks subtract.
    f.corner = cutter.corner();
    f.step = zone_spec.step;
    const std::string tmp = zone + "/tmp";
    const std::vector<double> box = read_reals(tmp + "/qmt.dim");
    if (box.size() != 4) {
        error = "no stock box in " + tmp + "/qmt.dim";
        return false;
    }

    curvereader::CurveFile curves;
    std::string curve_error;
    // An unreadable curve file is not an error here: anything partly read is dropped and the zone
    // counts as having no passes, so levels with room then show up as lost.
    if (!curvereader::read_curve_file(tmp + "/qmt.bin", curves, curve_error)) curves.regions.clear();
    std::map<double, std::vector<Polyline>> passes;
    std::vector<PassPoint> points;
    for (const auto& region : curves.regions)
        for (const auto& curve : region.curves) {
            Polyline line = curvereader::curve_polyline(curve, kFlatten);
            // The points are taken before the line is moved into passes on the next line, which
            // leaves it without usable contents.
            for (const XY& p : densified(line, o.spacing)) points.push_back({p, region.z});
            passes[region.z].push_back(std::move(line));
            ++f.passes;
        }
    f.points = static_cast<long>(points.size());
    std::set<double> levels;
    // The heights in passes come from 32-bit values, so those read from text are rounded the same
    // way. Otherwise 20.1 read as a double would differ from the pass height 20.1 and the level
    // would be listed twice, once as lost.
    for (double z : read_levels(tmp + "/qmt.lev")) levels.insert(static_cast<float>(z));
    for (const auto& l : passes) levels.insert(l.first);
    f.levels = static_cast<int>(levels.size());
    f.levels_with_passes = static_cast<int>(passes.size());

    check_clearance(*part, cutter, points, o, f);
    check_stock(points, box, f);

    // Coverage over the stock box, up to the part's top (the stock's top).
    const samplezone::GridSpec grid = samplezone::grid_over({box[0], box[1], box[2], box[3], 0, 0}, o.cell);
    // The costliest part of the coverage, done once with the full cutter because resting heights
    // are the same for every level.
    const std::vector<double> drops = samplezone::drop_grid(*part, cutter, grid, o.threads);
    const double top = part->box().zmax;
    for (double z : levels) {
        // At or above the part's top there is no stock to cut. Such levels still count in f.levels
        // but get no entry in by_level and cannot be lost.
        if (z >= top - kHeightSlack) continue;
        const auto it = passes.find(z);
        static const std::vector<Polyline> none;
        const LevelCoverage c = cover_level(drops, grid, z, cutter, it == passes.end() ? none : it->second, o);
        // A level without passes is lost only if the cutter has room there; one that the part
        // fills completely is in order.
        if (c.to_cut && it == passes.end()) f.lost_levels.push_back(z);
        f.by_level.push_back({z, it == passes.end() ? 0 : static_cast<int>(it->second.size()), c.to_cut, c.largest,
                              c.at, c.large_areas});
        f.uncut_areas += c.large_areas;
        // Levels come in rising order, so of two equal areas the one on the lower level is kept.
        if (c.largest > f.largest_uncut) {
            f.largest_uncut = c.largest;
            f.largest_uncut_at = c.at;
            f.largest_uncut_gap = c.gap;
        }
    }

    check_collision(zone, zone_spec, o, f);

    // A missing file only leaves the list of times empty; it does not fail the check.
    std::ifstream times(zone + "/stage-times");
    std::string stage;
    double seconds;
    while (times >> stage >> seconds) f.stage_times.emplace_back(stage, seconds);
    return true;
}

// The first six lines keep their order, so callers can pick them by index: run, clearance, uncut,
// levels, stock, collision. The lines per level are optional and come before the times, so the
// times have no fixed index but are always last.
std::vector<std::string> figure_lines(const Figures& f, const Options& o) {
    // Both words take four characters, so the text after them lines up.
    auto verdict = [](bool ok) { return std::string(ok ? "ok  " : "FAIL"); };
    std::vector<std::string> lines;
    lines.push_back("run: part " + f.part + ", " + f.tool + " R " + fixed(f.radius, 2) + " r " + fixed(f.corner, 2) +
                    ", step " + fixed(f.step, 2) + "; levels " + std::to_string(f.levels) + ", with passes " +
                    std::to_string(f.levels_with_passes) + ", passes " + std::to_string(f.passes) + ", points " +
                    std::to_string(f.points));
    lines.push_back("clearance: " + verdict(f.clearance_ok()) + " tolerance " + fixed(o.tolerance, 2) + ", worst " +
                    (f.any_contact ? fixed(f.worst_clearance) + " at " + at(f.worst_clearance_at) : "none (no contact)") +
                    ", points deeper than the tolerance " + std::to_string(f.gouging_points) +
                    (f.gouging_points > 0 ? ", deepest into the cutter " + fixed(f.deepest) + " at " + at(f.deepest_at)
                                          : std::string()));
    lines.push_back("uncut: " + verdict(f.coverage_ok()) + " largest " + fixed(f.largest_uncut, 2) + " mm2" +
                    (f.largest_uncut > 0 ? " at " + at(f.largest_uncut_at) +
                                               (std::isinf(f.largest_uncut_gap)
                                                    ? std::string(" (no passes at that level)")
                                                    : " (" + fixed(f.largest_uncut_gap, 2) + " from the passes)")
                                         : std::string()) +
                    ", areas of " + fixed(o.least_area, 2) + " mm2 or more " + std::to_string(f.uncut_areas));
    std::string lost;
    // The first height gets the " z " and the others a comma, as in " z 12.00, 20.25".
    for (double z : f.lost_levels) lost += (lost.empty() ? " z " : ", ") + fixed(z, 2);
    lines.push_back("levels: " + verdict(f.levels_ok()) + " levels with room and no passes " +
                    std::to_string(f.lost_levels.size()) + lost);
    lines.push_back("stock: " + verdict(f.stock_ok(o)) + " worst excursion " + fixed(f.worst_excursion) +
                    (f.worst_excursion > 0 ? " at " + at(f.worst_excursion_at) : std::string()));
    lines.push_back("collision: " + verdict(f.collision_ok()) + " " + f.collcheck_verdict);
    // check_zone stored the levels from the lowest up, so walking backwards prints the highest
    // first.
    if (o.per_level)
        for (auto l = f.by_level.rbegin(); l != f.by_level.rend(); ++l)
            lines.push_back("level z " + fixed(l->z) + ": passes " + std::to_string(l->passes) +
                            (l->to_cut ? ", largest uncut " + fixed(l->largest_uncut, 2) + " mm2" +
                                             (l->largest_uncut > 0 ? " at " + at(l->at) : std::string()) +
                                             ", areas of " + fixed(o.least_area, 2) + " mm2 or more " +
                                             std::to_string(l->uncut_areas)
                                       : std::string(", nothing to cut")));
    std::string times;
    for (const auto& t : f.stage_times) times += " " + t.first + " " + fixed(t.second, 3);
    lines.push_back("times (s):" + (times.empty() ? std::string(" none recorded") : times));
    return lines;
}

} // namespace zonecheck
