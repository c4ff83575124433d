// Test shapes for the contour kernel: closed polygons and contour lists.
#pragma once

#include <random>
#include <vector>

namespace shapes {

struct Poly {
    std::vector<float> x, y;
    int n() const { return int(x.size()); }
    void add(double px, double py) {
        x.push_back(float(px));
        y.push_back(float(py));
    }
};

// A Contour list: contours each followed by (99999, 99999).
struct ContourList {
    std::vector<float> x, y;
    int n() const { return int(x.size()); }
    void add(const Poly& p) {
        x.insert(x.end(), p.x.begin(), p.x.end());
        y.insert(y.end(), p.y.begin(), p.y.end());
        x.push_back(99999);
        y.push_back(99999);
    }
};

// ch_offset_contours of a list: the result's count and points, the status.
struct Offset {
    int m = -1, status = -1;
    std::vector<float> x, y;
};
Offset offset(const ContourList& l, float d);

// Closed polygon through the given corners (the first repeated at the end).
Poly polygon(const std::vector<std::pair<double, double>>& corners, bool reverse = false);
// Closed axis-aligned square, counter-clockwise unless clockwise is set.
Poly square(double x0, double y0, double side, bool clockwise = false);
// Closed sampled circle of `count` segments.
Poly circle(double cx, double cy, double r, int count, bool clockwise = false);
// Every edge of p split into pieces of at most `step`.
Poly subdivide(const Poly& p, double step);
// A wavy closed boundary of about `points` points around (0, 0), radius
// about r, counter-clockwise: a realistic pocket outline.
Poly wavy_boundary(int points, double r);

// A closed star-shaped polygon of nv corners about (cx, cy), corner k at
// angle 2 pi k / nv and a radius drawn from rng between 0.6 r0 and r0.
Poly random_star(std::mt19937& rng, double cx, double cy, double r0, int nv, bool clockwise);

// Signed area of one closed polygon (positive counter-clockwise).
double signed_area(const float* x, const float* y, int n);

// Winding number of the closed polygon p about (px, py), in double
// precision: +1 inside a counter-clockwise polygon, -1 inside a clockwise one.
int winding(const Poly& p, double px, double py);

// The contours of a separated list (without their separators).
std::vector<Poly> split(const std::vector<float>& x, const std::vector<float>& y);

} // namespace shapes
