#include "tests/tools/chain/stand_in_pockets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "chain/passes/passes.h"
#include "contour/contour.h"
#include "tests/chain/passes/zone_fixture.h"
#include "tools/samplezone/samplezone.h"

namespace chaincheck {

namespace {

// Height above a level from which the part counts as an island of it (mm).
constexpr double kAboveLevel = 0.01;
// Points of a rectangle with its separator (and a repeated point).
constexpr int kRectanglePoints = 7;
// Added to the offset of the tool's flat radius (mm).
constexpr float kHair = 0.01f;

PointList loop_list(const std::vector<samplezone::Vec2>& loop, bool reverse) {
    PointList l;
    for (const auto& p : loop) l.add(static_cast<float>(p.x), static_cast<float>(p.y));
    if (!loop.empty()) l.add(static_cast<float>(loop.front().x), static_cast<float>(loop.front().y));
    if (reverse) l = l.reversed();
    l.add_separator();
    return l;
}

int orientation_of(const PointList& l, const ListRun& run) {
    float probe = 0.2f;
    int o = 1;
    ch_orientation(run.last - run.first + 1, l.px() + run.first - 1, l.py() + run.first - 1, probe, o);
    return o;
}

// The pockets of every level: where the tool's centre may go, as an outer
// contour (the stock's or a hole of the material) with its islands (the
// material grown by the tool's flat radius).
struct Pockets {
    std::string rec;
    std::vector<std::string> dat, pnt, opt;
    int records = 0, chains = 0;

    void region(int level, int pocket, int mode, const std::vector<PointList>& contours) {
        const int first = records + 1;
        for (const PointList& c : contours)
            for (int i = 0; i < c.n(); ++i) {
                rec += passfix::reals({c.x[i], c.y[i]});
                ++records;
            }
        dat.push_back(passfix::ints({level, pocket, first, records}));
        ++chains;
        pnt.push_back(passfix::ints({chains, level, pocket}) + passfix::reals({contours[0].x[0], contours[0].y[0], 0}));
        opt.push_back(passfix::ints({level, pocket, chains, mode}));
    }
};


} // namespace

// The zone's environment from its zone.env lines (export NAME='value').
std::vector<std::string> zone_environment(const std::string& zone) {
    std::ifstream in(zone + "/zone.env");
    std::vector<std::string> env{"PATH=/usr/bin:/bin"};
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("export ", 0) != 0) continue;
        std::string kv = line.substr(7);
        const auto eq = kv.find('=');
        if (eq == std::string::npos) continue;
        std::string value = kv.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
        env.push_back(kv.substr(0, eq) + "=" + value);
    }
    return env;
}

void write_pockets(const std::string& zone) {
    samplezone::ZoneSpec zone_spec;
    std::string error;
    ASSERT_TRUE(samplezone::read_zone_spec(zone, zone_spec, error)) << error;
    std::unique_ptr<samplezone::Part> part;
    if (samplezone::is_analytic_part_name(zone_spec.part)) {
        part = samplezone::make_analytic_part(zone_spec.part);
    } else {
        auto mesh = samplezone::read_stl(zone_spec.part, error);
        ASSERT_FALSE(mesh.empty()) << error;
        part = std::make_unique<samplezone::MeshPart>(std::move(mesh));
    }
    ASSERT_TRUE(part);
    const samplezone::Box box = part->box();
    const std::string tmp = zone + "/tmp";
    std::ifstream lev(tmp + "/qmt.lev");
    std::vector<std::pair<int, float>> levels;
    int k;
    float z;
    while (lev >> k >> z) levels.push_back({k, z});
    ASSERT_FALSE(levels.empty());
    const samplezone::GridSpec grid = samplezone::grid_over(box, zone_spec.pitch / 2);
    const float flat = static_cast<float>(zone_spec.radius - zone_spec.corner);
    Pockets pk;
    for (const auto& level : levels) {
        PointList material;
        // Material strictly above the level: a flat face at the level's own
        // height is cut at this level, not an island of it.
        for (const auto& loop : samplezone::level_outline(*part, zone_spec.corner, level.second + kAboveLevel, grid))
            material.append(loop_list(loop, true));
        // The region the tool's centre may reach: the stock grown by the
        // offset, less the material, all offset by the tool's flat radius
        // (and a hair, so that a ball end's offset is not empty). The offset
        // unites the grown islands with the shrunk stock where they meet.
        const float d = flat + kHair;
        PointList input;
        for (const passfix::XY& p : passfix::rectangle(float(box.xmin) - d, float(box.ymin) - d,
                                                        float(box.xmax) + d, float(box.ymax) + d, true))
            input.add(p.x, p.y);
        input.add_separator();
        input.append(material);
        const PointList open = offset_or_stop(input, d);
        std::vector<PointList> outers, islands;
        for (const ListRun& run : list_runs(open)) {
            PointList c;
            c.append_range(open, run.first, run.last);
            c.add_separator();
            (orientation_of(open, run) == 1 ? outers : islands).push_back(c);
        }
        int pocket = 0;
        for (const PointList& outer : outers) {
            std::vector<PointList> region{outer};
            for (const PointList& island : islands) {
                int in = 0;
                ch_inside(0, {island.x[1], island.y[1]}, in, outer.n(), outer.px(), outer.py());
                if (in) region.push_back(island);
            }
            // A region whose outline is the stock's own rectangle is cut with
            // the stock's rings; any other is a pocket.
            const bool open_region = outer.n() <= kRectanglePoints;
            pk.region(level.first, ++pocket, open_region ? 1 : 3, region);
        }
    }
    std::ostringstream dim;
    dim << box.xmin << " " << box.xmax << "\n" << box.ymin << " " << box.ymax << "\n";
    kmrtest::write_file(tmp + "/qmt.dim", dim.str());
    kmrtest::write_file(tmp + "/qmt.rec", pk.rec);
    kmrtest::write_file(tmp + "/qmt.dat", passfix::segmented(pk.dat));
    kmrtest::write_file(tmp + "/qmt.pnt", passfix::segmented(pk.pnt));
    kmrtest::write_file(tmp + "/qmt.opt", passfix::segmented(pk.opt));
}


} // namespace chaincheck
