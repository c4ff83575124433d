// Section data for the chaining tests: the end points of the scan sections
// of a level made of closed boundary loops.
#pragma once

#include "support_shapes.h"

#include <vector>

namespace sections {

// List A (sections at constant x) and list B (at constant y): (x, y) of the
// first and second end point of every section, in scan order.
struct Sections {
    std::vector<float> ax, ay, bx, by;
    int na() const { return int(ax.size()); }
    int nb() const { return int(bx.size()); }
};

// Cuts the loops (outer boundaries and holes alike: material lies where a
// line has crossed an odd number of loop edges) by the lines x = x0 + k h and
// y = y0 + k h across the loops' box. Every stretch of material gives its two
// end points in increasing coordinate.
Sections cut(const std::vector<shapes::Poly>& loops, double x0, double y0, double h);

} // namespace sections
