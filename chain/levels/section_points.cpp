// Second pass, loading: the points of one direction read section after
// section, thinned, and kept in the point store (memory, then kmrfic.tmp).
#include "chain/levels/sections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chain/levels/levels.h"
#include "platform/recio.h"
#include "services/fileunits.h"

namespace {

constexpr float kSameCoordinate = 0.01f;  // points on one line of the section grid
constexpr float kSlopeRise = 0.1f;        // height change that makes a slope
constexpr float kStraight = 0.00017f;     // turn below it (radian): B is on a straight run
constexpr float kShortSegments = 0.00001f;// l1 x l2 below it: no angle
constexpr float kNoAngle = 99999.0f;
constexpr int kAlwaysKept = 5;            // sections of at most 5 points keep them all
constexpr float kSpanMargin = 0.01f;      // a segment spans a level within this margin

struct StoredPoint {
    float x, y, z;
};

std::vector<StoredPoint>& memory_points() {
    static std::vector<StoredPoint> points;
    return points;
}

std::vector<SectionRange>& sections() {
    static std::vector<SectionRange> table;
    return table;
}

bool is_material(float z) { return z >= -kMaterialBound && z <= kMaterialBound; }

// Whether some level height lies in [lo, hi]; `heights` sorted ascending.
bool spans_level(const std::vector<float>& heights, float za, float zb) {
    const float lo = std::min(za, zb) - kSpanMargin;
    const float hi = std::max(za, zb) + kSpanMargin;
    auto it = std::lower_bound(heights.begin(), heights.end(), lo);
    return it != heights.end() && *it <= hi;
}

// Before a point joins the buffer: the last point B goes when the last
// but one A, B and the new point lie on one straight slope. Only points
// with material take part: a gap point (z above 99990) between two points
// with material would look straight (the turn test ignores the sense of
// the directions) and its removal would join the stretches across the gap.
void push_thinned(std::vector<StoredPoint>& buffer, const StoredPoint& p) {
    const std::size_t n = buffer.size();
    if (n >= 2) {
        const StoredPoint& a = buffer[n - 2];
        const StoredPoint& b = buffer[n - 1];
        const bool on_grid_line = (std::fabs(a.x - p.x) <= kSameCoordinate && std::fabs(b.x - p.x) <= kSameCoordinate) ||
                                  (std::fabs(a.y - p.y) <= kSameCoordinate && std::fabs(b.y - p.y) <= kSameCoordinate);
        const bool slope = std::fabs(a.z - p.z) > kSlopeRise || std::fabs(b.z - p.z) > kSlopeRise;
        if (on_grid_line && slope && is_material(a.z) && is_material(b.z) && is_material(p.z)) {
            const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pn[3] = {p.x, p.y, p.z};
            float angle = kNoAngle;
            section_turn_angle(pa, pb, pb, pn, angle);
            if (angle < kStraight) buffer.pop_back();
        }
    }
    buffer.push_back(p);
}

} // namespace

void section_point_put(int point_unit, int n, float x, float y, float z) {
    if (n <= kMemoryPoints) {
        std::vector<StoredPoint>& mem = memory_points();
        if (static_cast<std::size_t>(n) > mem.size()) mem.resize(static_cast<std::size_t>(n));
        mem[static_cast<std::size_t>(n) - 1] = {x, y, z};
        return;
    }
    rt::write_raw(rt::rec(point_unit, n), x, y, z);
}

void section_point_get(int point_unit, int n, float& x, float& y, float& z) {
    if (n >= 1 && n <= kMemoryPoints) {
        const std::vector<StoredPoint>& mem = memory_points();
        if (static_cast<std::size_t>(n) <= mem.size()) {
            const StoredPoint& p = mem[static_cast<std::size_t>(n) - 1];
            x = p.x;
            y = p.y;
            z = p.z;
            return;
        }
        x = kNoValueMarker;
        return;
    }
    if (rt::read_raw(rt::checked(rt::rec(point_unit, n)), x, y, z) != rt::kOk) x = kNoValueMarker;
}

void section_points_clear() {
    std::vector<StoredPoint>().swap(memory_points());
    std::vector<SectionRange>().swap(sections());
}

const std::vector<SectionRange>& section_table() { return sections(); }

// |d1 . d2| / (l1 l2) is the cosine of the angle between the two lines,
// whatever their senses; it is clamped to 1 before acos.
void section_turn_angle(const float a[3], const float b[3], const float c[3], const float d[3],
                        float& angle) {
    const float d1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float d2[3] = {d[0] - c[0], d[1] - c[1], d[2] - c[2]};
    const float l1 = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2]);
    const float l2 = std::sqrt(d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2]);
    if (l1 * l2 < kShortSegments) {
        angle = kNoAngle;
        return;
    }
    const float dot = d1[0] * d2[0] + d1[1] * d2[1] + d1[2] * d2[2];
    angle = std::acos(std::min(std::fabs(dot) / (l1 * l2), 1.0f));
}

void open_section_files(int direction, int& dz_unit, int& section_unit) {
    open_section_input(direction, section_unit);
    dz_unit = free_unit();
    int status = 0;
    open_unformatted(dz_unit, direction == 1 ? "$TMP/dz.x" : "$TMP/dz.y", kOpenWrite, status);
    rt::write_raw(dz_unit, 2.0f, static_cast<std::int32_t>(direction == 1 ? 0 : 1));
}

// Every interior point of a section of more than 5 points whose segments
// span no level is dropped (the first two and last two stay); points
// without material always stay.
void load_section_points(int& nsec, float c, int point_unit, int section_unit) {
    std::vector<float> heights;
    for (float level : levels_state().levels) heights.push_back(level + c);
    std::sort(heights.begin(), heights.end());

    std::vector<SectionRange>& table = sections();
    table.clear();
    nsec = 0;
    int stored = 0;
    float unused = 0.0f;
    std::int32_t flag = 0;
    bool more = rt::read_raw(rt::checked(section_unit), unused, flag) == rt::kOk;
    std::vector<StoredPoint> buffer;
    std::vector<char> keep;
    while (more) {
        float cs = 0.0f;
        if (rt::read_raw(rt::checked(section_unit), cs) != rt::kOk) break;
        ++nsec;
        buffer.clear();
        if (cs <= kSectionEnd) {
            while (true) {
                float u = 0.0f, z = 0.0f;
                if (rt::read_raw(rt::checked(section_unit), u, z) != rt::kOk) {
                    more = false;
                    break;
                }
                if (u > kSectionEnd) break;
                push_thinned(buffer, {cs, u, z});
            }
        }
        const std::size_t n = buffer.size();
        keep.assign(n, 1);
        if (n > static_cast<std::size_t>(kAlwaysKept)) {
            for (std::size_t k = 2; k + 2 < n; ++k) {
                if (!is_material(buffer[k].z)) continue;
                if (!spans_level(heights, buffer[k - 1].z, buffer[k].z) &&
                    !spans_level(heights, buffer[k].z, buffer[k + 1].z))
                    keep[k] = 0;
            }
        }
        SectionRange range{stored + 1, stored};
        for (std::size_t k = 0; k < n; ++k) {
            if (!keep[k]) continue;
            const StoredPoint& p = buffer[k];
            ++stored;
            if (flag == 0)
                section_point_put(point_unit, stored, p.x, p.y, p.z);
            else
                section_point_put(point_unit, stored, p.y, p.x, p.z);
        }
        range.last = stored;
        table.push_back(range);
    }
    (void)rt::close(rt::checked(section_unit));
}
