// Outlines of a sample work zone's part at the levels of a curve file: the
// level's outline of the surface that the tool's corner centre follows
// (the part itself for a flat end), as the maker traces it for the pocket
// stage.
#include "tools/curvereader/zone_outlines.h"

#if KMR_WITH_SAMPLEZONE
#include <algorithm>
#include <cstdio>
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

struct ZonePart {
    samplezone::ZoneSpec zone_spec;
    std::unique_ptr<samplezone::Part> part;
};

bool load_zone_part(const std::string& zone, ZonePart& z, std::string& error) {
    if (!samplezone::read_zone_spec(zone, z.zone_spec, error)) return false;
    if (samplezone::is_analytic_part_name(z.zone_spec.part)) {
        z.part = samplezone::make_analytic_part(z.zone_spec.part);
    } else {
        std::vector<samplezone::Triangle> mesh = samplezone::read_stl(z.zone_spec.part, error);
        if (mesh.empty()) return false;
        z.part = std::make_unique<samplezone::MeshPart>(std::move(mesh));
    }
    if (!z.part) {
        error = "unknown part " + z.zone_spec.part;
        return false;
    }
    return true;
}

std::set<float> levels_of(const CurveFile& file) {
    std::set<float> levels;
    for (const Region& r : file.regions) levels.insert(r.z);
    return levels;
}

// The closed outlines of the region where a ball of radius `ball` (0: the
// part itself) has its centre above a height, from the centre heights over
// the tracing grid, computed once for all the levels.
class LevelTracer {
public:
    LevelTracer(const ZonePart& z, double ball, bool exact)
        : z_(z), ball_(ball), exact_(exact),
          grid_(samplezone::grid_over(z.part->box(), std::max(kFinestPitch, z.zone_spec.pitch / 2))),
          heights_(samplezone::centre_heights(*z.part, ball, grid_)) {}

    std::vector<std::vector<XY>> at(double height) const {
        std::vector<std::vector<XY>> loops;
        for (const auto& loop : samplezone::level_outline_from_grid(heights_, grid_, height,
                                                                        exact_ ? z_.part.get() : nullptr, ball_)) {
            std::vector<XY> l;
            for (const samplezone::Vec2& p : loop) l.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
            if (!l.empty()) l.push_back(l.front());
            loops.push_back(std::move(l));
        }
        return loops;
    }

private:
    const ZonePart& z_;
    double ball_;
    bool exact_;
    samplezone::GridSpec grid_;
    std::vector<double> heights_;
};

} // namespace

bool zone_outlines(const std::string& zone, const CurveFile& file, Outlines& outlines, std::string& error,
                   bool exact) {
    ZonePart z;
    if (!load_zone_part(zone, z, error)) return false;
    const samplezone::Cutter cutter = samplezone::Cutter::of_kind(z.zone_spec.tool, z.zone_spec.radius, z.zone_spec.corner);
    const LevelTracer tracer(z, cutter.parameter3(), exact);
    for (float level : levels_of(file)) outlines[level] = tracer.at(level + kAboveLevel);
    return true;
}

bool zone_sections(const std::string& zone, const CurveFile& file, SheetLayers& layers, std::string& error,
                   bool exact) {
    ZonePart z;
    if (!load_zone_part(zone, z, error)) return false;
    const samplezone::Cutter cutter = samplezone::Cutter::of_kind(z.zone_spec.tool, z.zone_spec.radius, z.zone_spec.corner);
    const char* kind = z.zone_spec.tool == samplezone::CutterKind::Ball   ? "ball end mill"
                       : z.zone_spec.tool == samplezone::CutterKind::Bull ? "bull-nose end mill"
                                                                     : "flat end mill";
    const std::string name = z.zone_spec.part.substr(z.zone_spec.part.find_last_of('/') + 1);
    char title[400];
    std::snprintf(title, sizeof title, "%s, %s R %g r %g, level step %g", name.c_str(), kind, cutter.radius(),
                  cutter.corner(), z.zone_spec.step);
    layers.title = title;
    layers.corner = static_cast<float>(cutter.corner());
    const LevelTracer tracer(z, 0, exact);
    for (float level : levels_of(file)) {
        layers.sections[level] = tracer.at(level + kAboveLevel);
        if (layers.corner > 0) layers.tip_sections[level] = tracer.at(level - layers.corner + kAboveLevel);
    }
    return true;
}

#else

bool zone_outlines(const std::string& zone, const CurveFile&, Outlines&, std::string& error, bool) {
    error = "no outlines of " + zone + ": the sample work zone maker is not part of this build";
    return false;
}

bool zone_sections(const std::string& zone, const CurveFile&, SheetLayers&, std::string& error, bool) {
    error = "no sections of " + zone + ": the sample work zone maker is not part of this build";
    return false;
}

#endif

} // namespace curvereader
