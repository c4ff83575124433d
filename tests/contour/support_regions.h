// Checks of offset results against their input region: the test's own
// distance, crossing and inside tests, independent of the kernel's.
#pragma once

#include "contour/segment_buckets.h"

#include "support_shapes.h"

#include <string>
#include <vector>

namespace regions {

using shapes::Poly;

// A result vertex may sit this much (mm) inside the exact offset: kept
// crossings of the raw offset (2 x 0.006), chords of fitted arcs (0.01) and
// the crossings where folds and bridges are cut.
constexpr double kVertexTol = 0.02;
// An edge's midpoint lies at most this much (mm) beyond d from the input: an
// edge that cuts across the region's inside lies much farther.
constexpr double kMidpointTol = 0.1;

struct Seg {
    double ax, ay, bx, by;
};

// Distance from (px, py) to the segment s.
double point_seg(double px, double py, const Seg& s);
// (B - A) x (C - A).
double orient(double ax, double ay, double bx, double by, double cx, double cy);
// Whether p and q cross at a point strictly inside both.
bool properly_cross(const Seg& p, const Seg& q);

// Every segment of a set of polygons, with a bucket index for the distance
// and crossing queries.
class Edges {
public:
    explicit Edges(const std::vector<Poly>& polys);

    // Distance from (px, py) to the nearest segment, looked for within reach
    // (reach when none is nearer).
    double distance(double px, double py, double reach);
    // Pairs of segments that cross properly.
    int crossings();

    std::size_t size() const { return segs_.size(); }
    double mid_x(std::size_t i) const { return (segs_[i].ax + segs_[i].bx) / 2; }
    double mid_y(std::size_t i) const { return (segs_[i].ay + segs_[i].by) / 2; }
    double start_x(std::size_t i) const { return segs_[i].ax; }
    double start_y(std::size_t i) const { return segs_[i].ay; }

private:
    std::vector<Seg> segs_;
    std::vector<SegmentBox> boxes_;
    SegmentBuckets buckets_;
    std::vector<int> found_;
};

struct Offset {
    int status = -1;
    std::vector<float> x, y;
};

// ch_offset_contours of the list (x, y) by d, its result cut to its count.
Offset offset(float d, const std::vector<float>& x, const std::vector<float>& y);

// The region of a set of contours: what the counter-clockwise boundaries
// enclose one more time than the clockwise islands do; with islands alone
// (no counter-clockwise contour), what lies outside them. The edges are kept
// in horizontal strips so that a query looks at few of them.
class Region {
public:
    explicit Region(const std::vector<Poly>& contours);
    bool contains(double px, double py) const;

private:
    std::vector<Seg> edges_;
    std::vector<std::vector<int>> strips_;
    double y0_ = 0, strip_ = 1;
    int base_ = 0;
};

// The checks of one pass: result contours closed, not crossing themselves or
// each other, every vertex inside the input region and at least d - tol from
// every input contour, every edge running along the offset (its midpoint not
// more than midpoint_tol beyond d). Returns a description of the first
// fault, empty when none.
std::string check_pass(float d, const std::vector<float>& ix, const std::vector<float>& iy, const Offset& o,
                       double midpoint_tol = kMidpointTol);

// Length of the closed polygon p.
double perimeter(const Poly& p);

// The contours of a file of tests/contour/data: one point a line ("x y"), a
// blank line (or the end of the file) after each contour; as a list with
// separators (x returned, y through the argument).
std::vector<float> read_points(const std::string& name, std::vector<float>& y);

} // namespace regions
