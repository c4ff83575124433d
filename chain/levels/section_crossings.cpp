// Second pass, crossings: for every level, where each section goes into the
// material and out of it, written to dz.x or dz.y.
#include "chain/levels/sections.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "chain/levels/levels.h"
#include "platform/recio.h"
#include "services/console.h"
#include "services/fileunits.h"
#include "services/pathsearch.h"

namespace {

constexpr float kOnLevel = 0.001f;     // a height this close to the level counts as above it
constexpr float kEndShift = 0.02f;     // ends of a section and gap crossings are moved this far
constexpr int kPointRecord = 12;       // bytes of a kmrfic.tmp record: three reals
constexpr int kPointWords = 3;         // the same in words of 4 bytes
constexpr int kNameField = 200;

void write_crossing(int dz_unit, float x, float y, float z, int kind) {
    rt::write_raw(dz_unit, x, y, z, static_cast<std::int32_t>(kind));
}

// Moves (x, y) by `shift` along the section: y in dz.x, x in dz.y.
void along(int direction, float& x, float& y, float shift) {
    if (direction == 1)
        y += shift;
    else
        x += shift;
}

} // namespace

void level_crossing(float x0, float y0, float z0, float x1, float y1, float z1, float& x, float& y,
                    float z) {
    const double t = (static_cast<double>(z) - z0) / (static_cast<double>(z1) - z0);
    x = static_cast<float>(x0 + t * (static_cast<double>(x1) - x0));
    y = static_cast<float>(y0 + t * (static_cast<double>(y1) - y0));
}

// A section's first point at or below the level opens it with a crossing
// moved 0.02 back; its last point at or below it closes it 0.02 forward.
// A point within 0.001 of the level counts as above it: the first and the
// last point as their own height + 0.001, the others as level + 0.001.
// A crossing next to a gap (a height above 99990) is moved by delta, which
// starts at +0.02 and changes sign after each such crossing.
void section_level_crossings(int dz_unit, int point_unit, int direction, int first, int last,
                             float z) {
    bool inside = false;
    float delta = kEndShift;
    float x0 = 0, y0 = 0, z0 = 0;
    section_point_get(point_unit, first, x0, y0, z0);
    if (std::fabs(z0 - z) < kOnLevel) z0 = z0 + kOnLevel;
    if (z0 <= z && !inside) {
        float x = x0, y = y0;
        along(direction, x, y, -kEndShift);
        write_crossing(dz_unit, x, y, z, kCrossingIn);
        inside = true;
    }
    for (int k = first + 1; k <= last; ++k) {
        float x1 = 0, y1 = 0, z1 = 0;
        section_point_get(point_unit, k, x1, y1, z1);
        if (std::fabs(z1 - z) < kOnLevel) z1 = z + kOnLevel;
        const bool rising = z1 > z0;
        const bool crosses = rising ? (z0 < z && z <= z1 && inside) : (z1 < z && z <= z0 && !inside);
        if (crosses) {
            float x = 0, y = 0;
            level_crossing(x0, y0, z0, x1, y1, z1, x, y, z);
            if (std::fmax(z0, z1) > kMaterialBound) {
                along(direction, x, y, delta);
                delta = -delta;
            }
            write_crossing(dz_unit, x, y, z, rising ? kCrossingOut : kCrossingIn);
            inside = !rising;
        }
        x0 = x1;
        y0 = y1;
        z0 = z1;
    }
    float xl = 0, yl = 0, zl = 0;
    section_point_get(point_unit, last, xl, yl, zl);
    if (std::fabs(zl - z) < kOnLevel) zl = zl + kOnLevel;
    if (zl <= z && inside) {
        along(direction, xl, yl, kEndShift);
        write_crossing(dz_unit, xl, yl, z, kCrossingOut);
    }
}

void section_crossings(int direction) {
    LevelsState& st = levels_state();
    char name[kNameField];
    int status = 0;
    expand_file_name_f("$TMP/kmrfic.tmp", name, kNameField, status);
    std::string path(name, kNameField);
    path.erase(path.find_last_not_of(' ') + 1);
    const int point_unit = free_unit();
    rt::OpenOptions opts;
    opts.status = rt::Status::Unknown;
    opts.form = rt::Form::Unformatted;
    opts.access = rt::Access::Direct;
    opts.recl = recl_unit_kind() == 1 ? kPointRecord : kPointWords;
    rt::open(point_unit, path, opts);

    int dz_unit = 0, section_unit = 0;
    open_section_files(direction, dz_unit, section_unit);
    int nsec = 0;
    load_section_points(nsec, st.par.offset, point_unit, section_unit);

    const int nlev = static_cast<int>(st.levels.size());
    rt::write_list(rt::kStar, "   ");
    rt::write_fmt(rt::kStar, "(a15,i5,2f9.2,i5)", "section  nb : ", nsec, st.top, st.bottom, nlev);
    rt::write_list(rt::kStar, "  ");
    progress_bar(nlev, 0);
    const std::vector<SectionRange>& table = section_table();
    for (int k = 1; k <= nlev; ++k) {
        progress_bar(nlev, k);
        const float z = st.levels[static_cast<std::size_t>(k) - 1] + st.par.offset;
        for (const SectionRange& s : table) {
            if (s.first > s.last) continue;
            section_level_crossings(dz_unit, point_unit, direction, s.first, s.last, z);
        }
        write_crossing(dz_unit, kNoValueMarker, kNoValueMarker, kNoValueMarker, kLevelEnd);
    }
    rt::close(dz_unit);
    rt::close(point_unit);
}
