#include "tests/tools/chain/chain_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "chain/passes/passes.h"
#include "tests/chain/passes/pass_checks.h"
#include "tools/curvereader/zone_outlines.h"
#include "tools/samplezone/samplezone.h"

using curvereader::XY;
using passfix::Loop;

namespace chaincheck {

namespace {

// How far a pass point may come closer to the part than the tool radius:
// the simplification (0.05) and fitting (0.03) tolerances of the stages, the
// maker's tracing of the level outlines (a share of its pitch) and the
// flattening of the drawn curves.
constexpr double kWallSlack = 0.03 + 0.05 + 0.05;
// Height slack of the drop test.
constexpr double kHeightSlack = 1e-3;
// Slack of the stock box.
constexpr float kBoxSlack = 0.05f;
// Distance from the pass points to the fitted curves.
constexpr float kFitSlack = 0.025f + 0.01f;
// Material to cut at a level lies below it by more than this: a flat face
// at the level's own height is left as it is (mm).
constexpr double kFlatLevel = 0.01;
// Grid of the coverage check (mm).
constexpr double kCoverStep = 1.0;

std::unique_ptr<samplezone::Part> load_part(const samplezone::ZoneSpec& zone_spec) {
    if (samplezone::is_analytic_part_name(zone_spec.part)) return samplezone::make_analytic_part(zone_spec.part);
    std::string error;
    auto mesh = samplezone::read_stl(zone_spec.part, error);
    return std::make_unique<samplezone::MeshPart>(std::move(mesh));
}

// The cutter a little thinner than the tool: a pass point is clear of the
// part when this cutter, with its corner centre at the level, touches
// nothing above its tip.
samplezone::Cutter thinner(const samplezone::ZoneSpec& s, double by) {
    using samplezone::Cutter;
    switch (s.tool) {
    case samplezone::CutterKind::Ball: return Cutter::ball(s.radius - by);
    case samplezone::CutterKind::Bull: return Cutter::bull(s.radius - by, std::min(s.corner, s.radius - by));
    default: return Cutter::flat(s.radius - by);
    }
}

bool clear_of_part(const samplezone::Part& part, const samplezone::Cutter& cutter, double x, double y, double z) {
    const auto drop = part.drop(cutter, x, y);
    return !drop || *drop <= z - cutter.corner() + kHeightSlack;
}

std::vector<float> read_reals(const std::string& path) {
    std::ifstream in(path);
    std::vector<float> v;
    float x;
    while (in >> x) v.push_back(x);
    return v;
}

struct LevelPasses {
    std::vector<Loop> polylines;
};

std::map<float, LevelPasses> passes_by_level(const curvereader::CurveFile& f) {
    std::map<float, LevelPasses> out;
    for (const auto& r : f.regions)
        for (const auto& c : r.curves) out[r.z].polylines.push_back(curvereader::curve_polyline(c, 0.01f));
    return out;
}


// The segments of polylines in square cells, for "is any segment within d
// of this point" queries that look at the nearby cells only.
class SegmentGrid {
public:
    SegmentGrid(const std::vector<Loop>& lines, float cell) : cell_(cell) {
        for (const Loop& l : lines)
            for (std::size_t i = 0; i < l.size(); ++i) {
                const XY a = l[i], b = l[i + 1 < l.size() ? i + 1 : i];
                const int x0 = key(std::min(a.x, b.x)), x1 = key(std::max(a.x, b.x));
                const int y0 = key(std::min(a.y, b.y)), y1 = key(std::max(a.y, b.y));
                for (int x = x0; x <= x1; ++x)
                    for (int y = y0; y <= y1; ++y) cells_[{x, y}].push_back({a, b});
            }
    }
    // Whether a segment lies within d (at most the cell size) of p.
    bool near(XY p, float d) const {
        const int cx = key(p.x), cy = key(p.y);
        for (int x = cx - 1; x <= cx + 1; ++x)
            for (int y = cy - 1; y <= cy + 1; ++y) {
                auto it = cells_.find({x, y});
                if (it == cells_.end()) continue;
                for (const auto& s : it->second)
                    if (passfix::distance_to(Loop{s.first, s.second}, p) <= d) return true;
            }
        return false;
    }

private:
    int key(float v) const { return static_cast<int>(std::floor(v / cell_)); }
    float cell_;
    std::map<std::pair<int, int>, std::vector<std::pair<XY, XY>>> cells_;
};

// Checks of one finished chain run against the maker's geometry.
} // namespace

void check_tool_paths(const Run& run) {
    samplezone::ZoneSpec zone_spec;
    std::string error;
    ASSERT_TRUE(samplezone::read_zone_spec(run.zone, zone_spec, error)) << error;
    const auto part = load_part(zone_spec);
    ASSERT_TRUE(part);
    const std::string tmp = run.zone + "/tmp";
    const std::vector<float> dim = read_reals(tmp + "/qmt.dim");
    ASSERT_EQ(dim.size(), 4u);
    const std::vector<float> o0 = read_reals(tmp + "/opt00"), o2 = read_reals(tmp + "/opt02");
    ASSERT_GE(o0.size(), 4u);
    ASSERT_GE(o2.size(), 4u);
    PassOptions opt;
    opt.a1 = o0[0];
    opt.a2 = o0[1];
    opt.a3 = o0[2];
    opt.a4 = o0[3];
    opt.r = o2[0];
    opt.b = o2[3];
    if (opt.a1 < 0.2f) opt.a1 = opt.r;
    if (opt.a1 <= opt.r) opt.r = opt.a1;
    derive_options(opt);

    ASSERT_FALSE(run.curves.regions.empty()) << "no tool path";
    const auto levels = passes_by_level(run.curves);
    const samplezone::Cutter narrow = thinner(zone_spec, kWallSlack);
    // Every pass point clear of the part and inside the stock box.
    int gouges = 0, outside = 0, points = 0;
    std::string first_gouge;
    for (const auto& level : levels)
        for (const Loop& line : level.second.polylines)
            for (const XY& p : passfix::densified(line)) {
                ++points;
                const bool clear = clear_of_part(*part, narrow, p.x, p.y, level.first);
                if (!clear && first_gouge.empty())
                    first_gouge = "first at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") of level " +
                                  std::to_string(level.first);
                gouges += !clear;
                outside += p.x < dim[0] - kBoxSlack || p.x > dim[1] + kBoxSlack || p.y < dim[2] - kBoxSlack ||
                           p.y > dim[3] + kBoxSlack;
            }
    EXPECT_EQ(gouges, 0) << "of " << points << " points, " << first_gouge;
    EXPECT_EQ(outside, 0) << "of " << points << " points";

    // No band of uncut material: every grid point of a level where the tool
    // fits with room to spare lies within the tool radius of a pass of that
    // level, except in the regions too small to be cut (narrower than 2 R or
    // than 3 P + A4, the sizes the stages skip on purpose).
    const samplezone::Cutter wide = thinner(zone_spec, -(2 * kCoverStep));
    const double skip = std::max(2.0 * zone_spec.radius, 3.0 * opt.p + opt.a4) + 2 * kCoverStep;
    const samplezone::GridSpec grid = samplezone::grid_over(
        {dim[0] + zone_spec.radius, dim[1] - zone_spec.radius, dim[2] + zone_spec.radius, dim[3] - zone_spec.radius, 0, 0}, kCoverStep);
    for (const auto& level : levels) {
        const float z = level.first;
        std::vector<char> room(static_cast<std::size_t>(grid.nx) * grid.ny, 0);
        for (int j = 0; j < grid.ny; ++j)
            for (int i = 0; i < grid.nx; ++i)
                room[j * grid.nx + i] = clear_of_part(*part, wide, grid.x(i), grid.y(j), z - kFlatLevel);
        // Connected areas of room, each with its box.
        std::vector<int> label(room.size(), -1);
        int uncovered = 0, checked = 0;
        std::string first_uncovered;
        const float reach = static_cast<float>(zone_spec.radius + kWallSlack);
        const SegmentGrid near_passes(level.second.polylines, reach);
        for (std::size_t s = 0; s < room.size(); ++s) {
            if (!room[s] || label[s] >= 0) continue;
            std::vector<std::size_t> area{s}, stack{s};
            label[s] = static_cast<int>(s);
            while (!stack.empty()) {
                const std::size_t q = stack.back();
                stack.pop_back();
                const int qi = static_cast<int>(q % grid.nx), qj = static_cast<int>(q / grid.nx);
                const int ni[4] = {qi - 1, qi + 1, qi, qi}, nj[4] = {qj, qj, qj - 1, qj + 1};
                for (int k = 0; k < 4; ++k) {
                    if (ni[k] < 0 || nj[k] < 0 || ni[k] >= grid.nx || nj[k] >= grid.ny) continue;
                    const std::size_t n = static_cast<std::size_t>(nj[k]) * grid.nx + ni[k];
                    if (room[n] && label[n] < 0) {
                        label[n] = static_cast<int>(s);
                        area.push_back(n);
                        stack.push_back(n);
                    }
                }
            }
            double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
            for (std::size_t q : area) {
                x0 = std::min(x0, grid.x(static_cast<int>(q % grid.nx)));
                x1 = std::max(x1, grid.x(static_cast<int>(q % grid.nx)));
                y0 = std::min(y0, grid.y(static_cast<int>(q / grid.nx)));
                y1 = std::max(y1, grid.y(static_cast<int>(q / grid.nx)));
            }
            if (x1 - x0 + 2 * zone_spec.radius < skip || y1 - y0 + 2 * zone_spec.radius < skip) continue;
            for (std::size_t q : area) {
                const XY p{static_cast<float>(grid.x(static_cast<int>(q % grid.nx))),
                           static_cast<float>(grid.y(static_cast<int>(q / grid.nx)))};
                ++checked;
                const bool covered = near_passes.near(p, reach);
                if (!covered && !uncovered)
                    first_uncovered = ", first at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
                uncovered += !covered;
            }
        }
        EXPECT_EQ(uncovered, 0) << "level " << z << ": of " << checked << " points" << first_uncovered;
    }

    // The fitted curves of the first region follow its pass points (qmt.resn).
    const auto resn = passfix::read_segmented_reals(tmp + "/qmt.resn");
    const auto& first = run.curves.regions[0];
    std::vector<Loop> lines;
    for (const auto& c : first.curves) lines.push_back(curvereader::curve_polyline(c, 0.002f));
    int far = 0, pass_points = 0;
    const SegmentGrid near_curves(lines, 1.0f);
    for (const auto& rec : resn) {
        if (rec.size() < 3 || rec[0] > 90000) continue;
        ++pass_points;
        far += !near_curves.near({rec[0], rec[1]}, kFitSlack);
    }
    EXPECT_GT(pass_points, 0);
    EXPECT_EQ(far, 0) << "of " << pass_points << " pass points";
}



void check_picture(const Run& run, const std::string& png) {
    ASSERT_FALSE(run.curves.regions.empty());
    curvereader::Outlines outlines;
    std::string error;
    ASSERT_TRUE(curvereader::zone_outlines(run.zone, run.curves, outlines, error)) << error;
    std::set<float> zs;
    for (const auto& r : run.curves.regions) zs.insert(r.z);
    const std::vector<float> levels(zs.begin(), zs.end());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const float z = levels[k];
        const curvereader::Raster drawn = curvereader::draw_raster(run.curves, outlines, 400, &z);
        
        ASSERT_TRUE(curvereader::write_png(png, drawn));
        curvereader::Raster r;
        ASSERT_TRUE(curvereader::read_png(png, r));
        unsigned char c[3];
        curvereader::level_colour(static_cast<int>(k), c);
        const float pixel = 1 / drawn.scale;
        int pass_pixels = 0, inside_part = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const unsigned char* p = &r.rgb[(static_cast<std::size_t>(y) * r.width + x) * 3];
                if (p[0] != c[0] || p[1] != c[1] || p[2] != c[2]) continue;
                ++pass_pixels;
                const XY w{drawn.x0 + x * pixel, drawn.y0 + (r.height - 1 - y) * pixel};
                // Inside the material: inside an odd number of the outline's
                // loops, and not merely a pixel or two from its edge.
                int crossings = 0;
                float edge = 1e30f;
                for (const Loop& loop : outlines[z]) {
                    crossings += passfix::inside(loop, w);
                    edge = std::min(edge, passfix::distance_to(loop, w));
                }
                inside_part += (crossings % 2 == 1) && edge > 2 * pixel;
            }
        EXPECT_GT(pass_pixels, 0) << "level " << z;
        EXPECT_EQ(inside_part, 0) << "level " << z << ": of " << pass_pixels << " pass pixels";
    }
}

} // namespace chaincheck
