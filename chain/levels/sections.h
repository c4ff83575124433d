// Sections, stretches with material and level crossings.
//
// Section files $TMP/usi.x and $TMP/usi.y (segmented record files, 32-bit
// little-endian values, platform/recio.h):
//
//   RECORD         VALUES
//   header         4 bytes not used, int32 direction flag (0 usi.x, 1 usi.y)
//   section start  real c, the fixed coordinate (X for usi.x, Y for usi.y);
//                  above 90000: no section (no points follow)
//   point          reals u, z: the coordinate along the section and the
//                  tool centre's height; z above 90000 (99999) is a position
//                  without material; u above 90000 ends the section
//
// A point (u, z) of usi.x is (x, y) = (c, u); of usi.y, (x, y) = (u, c).
//
// Files written ($TMP, segmented):
//   usict.tmp   per stretch with material, usi.x first: two records of three
//               reals, (x, y, z) of its first and of its last point
//   zplat.x/.y  one real per record: the height of a flat segment
//   dz.x, dz.y  header (real 2.0, int32 flag 0 or 1); then per level, highest
//               first, per section in file order, crossings (x, y, z real,
//               int32 kind: 1 into the material, 2 out of it); after each
//               level (99999.0, 99999.0, 99999.0, 999)
//   kmrfic.tmp  direct access, records of 12 bytes: record n holds point n
//               (x, y, z) for n above 2,000,000; records 1 to 2,000,000 are
//               never written
#pragma once

#include <cstdint>
#include <vector>

constexpr int kMemoryPoints = 2000000;   // points of a direction held in memory
constexpr float kSectionEnd = 90000.0f;  // u, c or z above it: marker values
constexpr float kMaterialBound = 99990.0f;
constexpr int kCrossingIn = 1;
constexpr int kCrossingOut = 2;
constexpr int kLevelEnd = 999;           // kind of the record ending a level
constexpr float kNoValueMarker = 99999.0f;  // no material, no value, end of a level

// Opens usi.x (direction 1) or usi.y (2) for reading on a free unit.
void open_section_input(int direction, int& unit);
// First pass over one direction: height range, stretches to usict.tmp,
// flat segments to zplat.x or zplat.y; closes the section file.
void scan_sections(float& zmin, float& zmax, int usict_unit, int section_unit);
// Opens usi.x or usi.y and creates dz.x or dz.y with its header record.
void open_section_files(int direction, int& dz_unit, int& section_unit);
// Second pass: loads and thins the points of one direction against the
// levels of the program's state (level + c); closes the section file.
void load_section_points(int& nsec, float c, int point_unit, int section_unit);

// The point store: points 1 to 2,000,000 in memory, the others in the
// direct-access file on `point_unit`.
void section_point_put(int point_unit, int n, float x, float y, float z);
// A failed read from the file gives x = 99999.
void section_point_get(int point_unit, int n, float& x, float& y, float& z);
// Forgets the points held in memory and the section table.
void section_points_clear();

// Section table of the last load: first and last point number of each
// section (first = last + 1 for a section without points).
struct SectionRange {
    int first;
    int last;
};
const std::vector<SectionRange>& section_table();

// Angle between the directions of segments (a, b) and (c, d), 0 to pi/2;
// 99999 when the product of their lengths is below 0.00001.
void section_turn_angle(const float a[3], const float b[3], const float c[3], const float d[3],
                        float& angle);
// Where segment (x0, y0, z0) - (x1, y1, z1) crosses height z (64-bit work).
void level_crossing(float x0, float y0, float z0, float x1, float y1, float z1, float& x, float& y,
                    float z);

// The whole second pass of one direction (1 usi.x / dz.x, 2 usi.y / dz.y):
// point file, load, console lines, progress bar and the crossings of every
// level of the program's state.
void section_crossings(int direction);
// The crossings of one section at height z, written to dz: where the
// section enters the material below the level and where it leaves it, its
// ends and the crossings next to a gap moved by 0.02 as described at the
// routine; points first .. last of the store.
void section_level_crossings(int dz_unit, int point_unit, int direction, int first, int last,
                             float z);
