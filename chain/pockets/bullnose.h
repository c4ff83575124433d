// The bull-nose level rebuild that ends step 2 (only when A1 > 0.001):
// every counter-clockwise contour of a level is gathered with the clockwise
// contours (islands) inside it into one region, the region is offset by A1
// and the result replaces the level file. Islands made only of section end
// points of the stock (usict.tmp) are left out, and so is any later island
// whose box equals one of theirs. The first level that keeps nothing ends
// the rebuild: its level file and those of all deeper levels are removed.
//
// bullnose.tmp ($TMP, Text): one list-directed record of two integers: the
// number of the last level file that existed and the number of regions
// offset over all levels.
#pragma once

#include "contour/primitives.h"

#include <vector>

// (xmin, xmax, ymin, ymax) of the points with x < 90000; empty: 1e7, -1e7,
// 1e7, -1e7.
struct PieceBox {
    float xmin = 1e7f, xmax = -1e7f, ymin = 1e7f, ymax = -1e7f;
};
PieceBox piece_box(int n, const float* x, const float* y);

// 1 when the box agrees within 0.01 on each of its four values with one of
// the store's.
int box_in_store(const std::vector<PieceBox>& store, const PieceBox& box);

// Section end points, indexed for the within-0.01 test.
class SectionEnds {
public:
    // usict.tmp's points with x < 90000, at most 50000, in file order.
    static SectionEnds read_usict();
    explicit SectionEnds(std::vector<Point2> points);
    // 1 when every point of the contour agrees within 0.01 in x and in y
    // with some section end point.
    int contour_on_section_ends(int n, const float* x, const float* y) const;
    std::size_t size() const { return points_.size(); }

private:
    std::vector<Point2> points_;  // sorted by x
};

// 1 when the run that encloses the runs before it (the last run whose box
// equals the union of the boxes so far, within 0.1; runs counted up to 99)
// does not turn counter-clockwise.
int enclosing_run_clockwise(int n, const float* x, const float* y);
