// Step 3 of qmt98b: the stock box and the outer contour of the part, from
// the section end points that qmt98a left in usict.tmp.
//
// Files ($TMP):
//   usict.tmp  Segmented, read as pairs of records (x1, y1, z1), (x2, y2, z2):
//              the two ends of a stretch with material; deleted once read
//   qmt.dim    Text, two list-directed records: xmin, xmax; ymin, ymax
//   qmt.crv    Segmented (x, y, z): (99999, 99999, 0), then the outer
//              contour counter-clockwise with each point's height, then its
//              first point again when the contour closes within R1
//   qmt.ccv    Segmented (x, y, z): (99999, 99999, 0), then the outer
//              contour simplified at 0.05, counter-clockwise, z = 0
#pragma once

#include "contour/primitives.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// A section end point with its height and used mark.
struct SectionEnd {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool used = false;
};

// The two end point lists: A the stretches along y (|x1 - x2| < 0.01), B
// those along x (|x1 - x2| >= 0.01, |y1 - y2| < 0.01), each in file order
// with a pair's first point before its second.
struct SectionEndLists {
    std::vector<SectionEnd> a, b;
    // Finds, list A before list B, the first point not used yet within
    // 0.0001 of P in x and in y, marks it used and gives its z; 99999 when
    // there is none.
    float section_point_z(Point2 p);
    void build_index();

private:
    // Entries (A first, then B, in list order) by grid cell.
    std::unordered_map<std::int64_t, std::vector<std::int32_t>> cells_;
    SectionEnd& entry(std::int32_t i) { return i < static_cast<std::int32_t>(a.size()) ? a[i] : b[i - a.size()]; }
};

// What step 3 reads of usict.tmp: the stock box over both ends of every
// pair (starting from 1e7, -1e7, 1e7, -1e7), the two lists and the section
// spacing of list A (0 until two section lines more than 0.01 apart were
// seen). The file is deleted after reading; a missing file reads as none.
struct StretchEnds {
    float xmin = 1e7f, xmax = -1e7f, ymin = 1e7f, ymax = -1e7f;
    SectionEndLists lists;
    float spacing = 0.0f;
};
StretchEnds read_stretch_ends();
// The spacing the chaining takes: R1 when s is farther than 0.1 from it.
float chaining_spacing(float s, float r1);

// First and last position (0-based) of the first run of the list (entries
// with x < 90000 between separators); 0 and n - 1 when it has no point.
void first_run_range(int n, const float* x, int& first, int& last);
