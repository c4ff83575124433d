/*
 * Measures an offset result against its input in double precision. check_pass splits both point
 * lists into polygons, indexes the segments of each in an Edges and builds a Region from the input
 * for the inside test. The buckets only propose candidate segments; point_seg and properly_cross
 * decide. Edges queries reuse one scratch list, found_, so an Edges object must not be queried
 * from two threads at once. A Region is filled by its constructor and only read afterwards.
 */
#include "support_regions.h"

#include "contour/offset.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace regions {

// Projects P on the segment and clamps t to 0..1, so beyond an end the distance is to that end
// point. A segment of length zero takes t = 0 and measures to A instead of dividing by zero.
double point_seg(double px, double py, const Seg& s) {
    const double dx = s.bx - s.ax, dy = s.by - s.ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - s.ax) * dx + (py - s.ay) * dy) / l2 : 0;
    t = std::min(std::max(t, 0.0), 1.0);
    return std::hypot(px - s.ax - t * dx, py - s.ay - t * dy);
}

double orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Each segment must have its ends strictly on opposite sides of the other. A shared end point
// gives an orient of exactly 0, so neighbouring edges of a contour do not count as crossing;
// collinear overlaps do not count either.
bool properly_cross(const Seg& p, const Seg& q) {
    const double d1 = orient(p.ax, p.ay, p.bx, p.by, q.ax, q.ay);
    const double d2 = orient(p.ax, p.ay, p.bx, p.by, q.bx, q.by);
    const double d3 = orient(q.ax, q.ay, q.bx, q.by, p.ax, p.ay);
    const double d4 = orient(q.ax, q.ay, q.bx, q.by, p.bx, p.by);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

Edges::Edges(const std::vector<Poly>& polys) {
    SegmentBox all{1e30f, -1e30f, 1e30f, -1e30f};
    for (std::size_t k = 0; k < polys.size(); ++k) {
        const Poly& p = polys[k];
        // Polygons repeat their first point at the end, so n points give n - 1 segments and no
        // closing edge is added.
        for (int i = 0; i + 1 < p.n(); ++i) {
            segs_.push_back({p.x[i], p.y[i], p.x[i + 1], p.y[i + 1]});
            const Seg& s = segs_.back();
            boxes_.push_back({float(std::min(s.ax, s.bx)), float(std::max(s.ax, s.bx)),
                              float(std::min(s.ay, s.by)), float(std::max(s.ay, s.by))});
            const SegmentBox& b = boxes_.back();
            all = {std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
        }
    }
    // The buckets are set up from the extent and count of all segments, known only after the loop
    // above, hence the second loop. The id inserted is the segment's index, used by both queries.
    buckets_.reset(all, segs_.size(), segs_.size());
    for (std::size_t i = 0; i < boxes_.size(); ++i) buckets_.insert(int(i), boxes_[i]);
}

// The answer is capped at reach: a point 5 away asked with reach 2 reads 2. The query box is the
// square of half side reach about the point, which a segment nearer than reach must enter.
double Edges::distance(double px, double py, double reach) {
    double best = reach;
    buckets_.query({float(px - reach), float(px + reach), float(py - reach), float(py + reach)}, found_);
    for (int id : found_) best = std::min(best, point_seg(px, py, segs_[std::size_t(id)]));
    return best;
}

int Edges::crossings() {
    int count = 0;
    for (std::size_t i = 0; i < segs_.size(); ++i) {
        buckets_.query(boxes_[i], found_);
        // j > i leaves out the segment itself and the same pair seen from its other side.
        for (int j : found_)
            if (std::size_t(j) > i && properly_cross(segs_[i], segs_[std::size_t(j)])) ++count;
    }
    return count;
}

Offset offset(float d, const std::vector<float>& x, const std::vector<float>& y) {
    Offset o;
    int m = 0;
    ch_offset_contours(d, int(x.size()), x.data(), y.data(), m, o.x, o.y, o.status);
    o.x.resize(std::size_t(m));
    o.y.resize(std::size_t(m));
    return o;
}

// The inside test is the test's own (winding numbers in double precision),
// so that a fault of the kernel's inside test does not hide one of the
// offset.
Region::Region(const std::vector<Poly>& contours) {
    // With islands alone the depth starts at 1: outside them it stays 1 (inside), within a
    // clockwise one it falls to 0. One counter-clockwise contour is enough to start from 0
    // instead.
    base_ = 1;
    double y1 = -1e30;
    y0_ = 1e30;
    for (const Poly& c : contours) {
        if (shapes::signed_area(c.x.data(), c.y.data(), c.n()) > 0) base_ = 0;
        for (int i = 0; i + 1 < c.n(); ++i) {
            edges_.push_back({c.x[i], c.y[i], c.x[i + 1], c.y[i + 1]});
            y0_ = std::min(y0_, double(c.y[i]));
            y1 = std::max(y1, double(c.y[i]));
        }
    }
    // About eight edges a strip, between 1 and 1024 strips: 4000 edges give 500.
    const int strips = std::max(1, std::min(1024, int(edges_.size() / 8)));
    strip_ = y1 > y0_ ? (y1 - y0_) / strips : 1;
    strips_.assign(std::size_t(strips), {});
    // The topmost y would give index strips, one past the end; the clamp puts it in the last
    // strip.
    auto strip_of = [&](double y) { return std::min(std::max(int((y - y0_) / strip_), 0), strips - 1); };
    for (std::size_t e = 0; e < edges_.size(); ++e) {
        const Seg& s = edges_[e];
        // An edge is listed in every strip its height range touches, so contains() needs to look
        // at one strip only.
        for (int k = strip_of(std::min(s.ay, s.by)); k <= strip_of(std::max(s.ay, s.by)); ++k)
            strips_[std::size_t(k)].push_back(int(e));
    }
}

bool Region::contains(double px, double py) const {
    int depth = base_;
    const int k = int((py - y0_) / strip_);
    if (k >= 0 && k < int(strips_.size()))
        for (int e : strips_[std::size_t(k)]) {
            const Seg& s = edges_[std::size_t(e)];
            const double side = (s.bx - s.ax) * (py - s.ay) - (px - s.ax) * (s.by - s.ay);
            // Half-open in y: the lower end of an edge counts and the upper does not, so a vertex
            // level with the point is not counted twice where two edges pass through it.
            if (s.ay <= py && s.by > py && side > 0) ++depth;
            if (s.ay > py && s.by <= py && side < 0) --depth;
        }
    return depth >= 1;
}

std::string check_pass(float d, const std::vector<float>& ix, const std::vector<float>& iy, const Offset& o,
                       double midpoint_tol) {
    if (o.status != 0) return "status " + std::to_string(o.status);
    const std::vector<Poly> in = shapes::split(ix, iy), out = shapes::split(o.x, o.y);
    Edges input(in), result(out);
    const Region region(in);
    for (const Poly& p : out) {
        // A triangle with its first point repeated has four points, the fewest a closed contour
        // can have.
        if (p.n() < 4) {
            std::string pts;
            for (int i = 0; i < p.n(); ++i) pts += " (" + std::to_string(p.x[i]) + ", " + std::to_string(p.y[i]) + ")";
            return "a contour of " + std::to_string(p.n()) + " points:" + pts;
        }
        if (std::fabs(p.x.front() - p.x.back()) > 1e-3 || std::fabs(p.y.front() - p.y.back()) > 1e-3)
            return "an open contour";
    }
    if (const int c = result.crossings()) return std::to_string(c) + " crossings";
    for (std::size_t i = 0; i < result.size(); ++i) {
        const double vx = result.start_x(i), vy = result.start_y(i);
        // Twice d is far enough for both tests while midpoint_tol is below d. With d = 1 and the
        // default tolerances, a vertex at 0.97 fails, and so does a midpoint 5 away, which reads
        // 2.
        const double dv = input.distance(vx, vy, 2 * d);
        if (dv < d - kVertexTol)
            return "vertex (" + std::to_string(vx) + ", " + std::to_string(vy) + ") at " + std::to_string(dv);
        if (!region.contains(vx, vy))
            return "vertex (" + std::to_string(vx) + ", " + std::to_string(vy) + ") outside the region";
        const double dm = input.distance(result.mid_x(i), result.mid_y(i), 2 * d);
        if (dm > d + midpoint_tol)
            return "edge through (" + std::to_string(result.mid_x(i)) + ", " + std::to_string(result.mid_y(i)) +
                   ") at " + std::to_string(dm);
    }
    return "";
}

double perimeter(const Poly& p) {
    double len = 0;
    for (int i = 0; i + 1 < p.n(); ++i) len += std::hypot(p.x[i + 1] - p.x[i], p.y[i + 1] - p.y[i]);
    return len;
}

// The data directory is found from this source file's own path. Points are appended to y, so it
// must come in empty to match x; a file that cannot be opened gives an empty list.
std::vector<float> read_points(const std::string& name, std::vector<float>& y) {
    const std::string file = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/data/" + name;
    std::ifstream in(file);
    std::vector<float> x;
    bool open = false;
    auto end_contour = [&]() {
        // Several blank lines in a row add one separator only.
        if (!open) return;
        x.push_back(99999);
        y.push_back(99999);
        open = false;
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        float a = 0, b = 0;
        if (fields >> a >> b) {
            x.push_back(a);
            y.push_back(b);
            open = true;
        } else {
            end_contour();
        }
    }
    end_contour();
    return x;
}

} // namespace regions
