// First pass over the sections of one direction: height range, stretches
// with material and flat segments.
#include "chain/levels/sections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/recio.h"
#include "services/fileunits.h"

namespace {

constexpr float kRangeStart = 10000000.0f;  // zmin starts above any height, zmax below
constexpr float kLowBound = -99990.0f;      // heights at or below it count for nothing
constexpr float kFlatSlope = 0.00175f;      // |dz| <= kFlatSlope x d: a flat segment ...
constexpr float kFlatLength = 5.0f;         // ... when longer than this (mm)
constexpr float kSameFlat = 0.01f;          // same height as the last flat segment

struct Point3f {
    float x, y, z;
};

// A point of the section as (x, y, z): (c, u) in usi.x, (u, c) in usi.y.
Point3f section_point(std::int32_t flag, float c, float u, float z) {
    return flag == 0 ? Point3f{c, u, z} : Point3f{u, c, z};
}

void write_stretch(int usict_unit, const Point3f& first, const Point3f& last) {
    rt::write_raw(usict_unit, first.x, first.y, first.z);
    rt::write_raw(usict_unit, last.x, last.y, last.z);
}

} // namespace

void open_section_input(int direction, int& unit) {
    unit = free_unit();
    int status = 0;
    open_unformatted(unit, direction == 1 ? "$TMP/usi.x" : "$TMP/usi.y", kOpenRead, status);
}

// The segment from the previous point to this one is flat when its height
// changes by at most 0.00175 of its length (in either sense) and it is
// longer than 5. Flat heights go to zplat: consecutive flat segments of
// one section at the same height (within 0.01 of the last one) count once.
void scan_sections(float& zmin, float& zmax, int usict_unit, int section_unit) {
    zmin = kRangeStart;
    zmax = -kRangeStart;
    float unused = 0.0f;
    std::int32_t flag = 0;
    const int header = rt::read_raw(rt::checked(section_unit), unused, flag);
    const int zplat_unit = free_unit();
    int status = 0;
    open_unformatted(zplat_unit, flag == 1 ? "$TMP/zplat.y" : "$TMP/zplat.x", kOpenWrite, status);
    float lastz = kNoValueMarker;
    bool more = header == rt::kOk;
    while (more) {
        float c = 0.0f;
        if (rt::read_raw(rt::checked(section_unit), c) != rt::kOk) break;
        if (c > kSectionEnd) continue;
        Point3f previous{kNoValueMarker, kNoValueMarker, kNoValueMarker};
        float previous_u = kNoValueMarker;
        float flat_marker = kNoValueMarker;
        bool open = false;
        Point3f first{};
        while (true) {
            float u = 0.0f, z = 0.0f;
            if (rt::read_raw(rt::checked(section_unit), u, z) != rt::kOk) {
                more = false;
                break;
            }
            if (z > kLowBound) {
                zmin = std::min(zmin, z);
                if (z < kMaterialBound) zmax = std::max(zmax, z);
            }
            if (u > kSectionEnd || z > kSectionEnd) {
                if (open) write_stretch(usict_unit, first, previous);
                open = false;
                if (u > kSectionEnd) break;
                continue;
            }
            const Point3f p = section_point(flag, c, u, z);
            if (!open) {
                first = p;
                open = true;
            }
            if (previous.z < kMaterialBound) {
                const float d = std::fabs(u - previous_u);
                const float dz = std::fabs(z - previous.z);
                if (dz <= kFlatSlope * d && d > kFlatLength) {
                    if (std::fabs(lastz - z) <= kSameFlat) {
                        if (flat_marker != c) rt::write_raw(zplat_unit, z);
                        flat_marker = c;
                    } else {
                        rt::write_raw(zplat_unit, z);
                    }
                    lastz = z;
                }
            }
            previous = p;
            previous_u = u;
        }
    }
    (void)rt::close(rt::checked(section_unit));
    (void)rt::close(rt::checked(zplat_unit));
}
