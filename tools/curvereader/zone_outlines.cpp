// Outlines of a sample work zone's part at the levels of a curve file: the
// level's outline of the surface that the tool's corner centre follows
// (the part itself for a flat end), as the maker traces it for the pocket
// stage.
#include "tools/curvereader/zone_outlines.h"

#if KMR_WITH_SAMPLEZONE
#include <algorithm>
#include <memory>
#include <set>

#include "tools/samplezone/samplezone.h"
#endif

namespace curvereader {

#if KMR_WITH_SAMPLEZONE

namespace {
// Tracing grid of the outlines: the zone's own pitch, at most this fine.
constexpr double kFinestPitch = 0.25;
// The outline of a level is that of the part above it by this much: a flat
// face at the level's own height is cut at that level, not drawn as part.
constexpr double kAboveLevel = 0.01;
} // namespace

bool zone_outlines(const std::string& zone, const CurveFile& file, Outlines& outlines, std::string& error) {
    samplezone::ZoneSpec zone_spec;
    if (!samplezone::read_zone_spec(zone, zone_spec, error)) return false;
    std::unique_ptr<samplezone::Part> part;
    if (samplezone::is_analytic_part_name(zone_spec.part)) {
        part = samplezone::make_analytic_part(zone_spec.part);
    } else {
        std::vector<samplezone::Triangle> mesh = samplezone::read_stl(zone_spec.part, error);
        if (mesh.empty()) return false;
        part = std::make_unique<samplezone::MeshPart>(std::move(mesh));
    }
    if (!part) {
        error = "unknown part " + zone_spec.part;
        return false;
    }
    const samplezone::Cutter cutter = samplezone::Cutter::of_kind(zone_spec.tool, zone_spec.radius, zone_spec.corner);
    const samplezone::GridSpec grid = samplezone::grid_over(part->box(), std::max(kFinestPitch, zone_spec.pitch / 2));
    std::set<float> levels;
    for (const Region& r : file.regions) levels.insert(r.z);
    for (float z : levels) {
        auto& loops = outlines[z];
        for (const auto& loop : samplezone::level_outline(*part, cutter.parameter3(), z + kAboveLevel, grid)) {
            std::vector<XY> l;
            for (const samplezone::Vec2& p : loop) l.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
            if (!l.empty()) l.push_back(l.front());
            loops.push_back(std::move(l));
        }
    }
    return true;
}

#else

bool zone_outlines(const std::string& zone, const CurveFile&, Outlines&, std::string& error) {
    error = "no outlines of " + zone + ": the sample work zone maker is not part of this build";
    return false;
}

#endif

} // namespace curvereader
