// The analytic parts: unions of vertical prisms with flat tops (a
// rectangle, a rectangle with a rectangular hole, a disc) and domes (the
// upper half of a ball standing on a plane).
//
// Exact drop heights. The drop on a union is the largest drop on its
// members, so each member needs its own:
// - A prism over the region D with its top at H holds the points (q, z),
//   q in D, z <= H. The highest of them within R of the axis p is at the
//   top, and h does not decrease, so the drop is  H - h(dist(p, D))  when
//   dist(p, D) <= R (dist 0 inside D); the walls below the top never come
//   first.
// - A dome of radius S centred at (c, zc): the cutter is the union of the
//   balls of radius r centred on the disc of radius a around the axis at
//   height t + r. A ball whose centre lies at horizontal distance e from c
//   rests on the sphere when its centre is S + r from c, that is at
//   t + r = zc + sqrt((S + r)^2 - e^2); the nearest centre of the disc lies
//   at e = max(0, |p - c| - a), which gives the highest stop:
//     t = zc + sqrt((S + r)^2 - e^2) - r     for e <= S + r.
//   (r = 0, the flat end: the rim resting on the sphere.) The contact lies
//   on the upper half, since the centre stays above zc.
#include <algorithm>
#include <cmath>

#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rect {
    double x0, x1, y0, y1;
};

// Distance from p to a closed rectangle (0 inside).
double rect_distance(const Rect& r, double x, double y) {
    double dx = std::max({r.x0 - x, 0.0, x - r.x1});
    double dy = std::max({r.y0 - y, 0.0, y - r.y1});
    return std::sqrt(dx * dx + dy * dy);
}

struct Prism {
    enum Shape { Box, Disc } shape;
    Rect rect{};          // Box: the region; Disc: unused
    bool has_hole = false;
    Rect hole{};          // an open rectangular hole through a Box
    double cx = 0, cy = 0, radius = 0;  // Disc
    double top = 0;
    double bottom = 0;

    double distance(double x, double y) const {
        if (shape == Disc) return std::max(0.0, std::hypot(x - cx, y - cy) - radius);
        if (has_hole && x > hole.x0 && x < hole.x1 && y > hole.y0 && y < hole.y1)
            return std::min({x - hole.x0, hole.x1 - x, y - hole.y0, hole.y1 - y});
        return rect_distance(rect, x, y);
    }
};

struct Dome {
    double cx, cy, zc, radius;
};

// Segments of a circle of radius `radius` so that the inscribed polygon
// lies within `chord` of it: radius (1 - cos(pi / n)) <= chord.
int circle_segments(double radius, double chord) {
    if (radius <= 0) return 8;
    double c = std::min(std::max(chord, 1e-6), radius);
    double half = std::acos(1.0 - c / radius);
    int n = static_cast<int>(std::ceil(kPi / half));
    return std::max(n, 8);
}

void add_quad(std::vector<Triangle>& out, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    out.push_back({{a, b, c}});
    out.push_back({{a, c, d}});
}

// The loop of a rectangle at height z, counter-clockwise.
std::vector<Vec3> rect_loop(const Rect& r, double z) {
    return {{r.x0, r.y0, z}, {r.x1, r.y0, z}, {r.x1, r.y1, z}, {r.x0, r.y1, z}};
}

std::vector<Vec3> circle_loop(double cx, double cy, double radius, double z, int n) {
    std::vector<Vec3> loop;
    for (int i = 0; i < n; ++i) {
        double t = 2 * kPi * i / n;
        loop.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t), z});
    }
    return loop;
}

// The vertical walls under a loop from `bottom` to its height, facing out
// for a counter-clockwise loop.
void add_walls(std::vector<Triangle>& out, const std::vector<Vec3>& loop, double bottom) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vec3& a = loop[i];
        const Vec3& b = loop[(i + 1) % loop.size()];
        add_quad(out, {a.x, a.y, bottom}, {b.x, b.y, bottom}, b, a);
    }
}

// A flat polygon fanned from its first point (convex loops only).
void add_fan(std::vector<Triangle>& out, const std::vector<Vec3>& loop, bool up) {
    for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
        if (up) out.push_back({{loop[0], loop[i], loop[i + 1]}});
        else out.push_back({{loop[0], loop[i + 1], loop[i]}});
    }
}

// The region of a Box prism (with its hole) as triangles at height z.
void add_box_region(std::vector<Triangle>& out, const Prism& p, double z, bool up) {
    std::vector<Rect> parts;
    if (!p.has_hole) {
        parts.push_back(p.rect);
    } else {
        const Rect& r = p.rect;
        const Rect& h = p.hole;
        parts.push_back({r.x0, h.x0, r.y0, r.y1});
        parts.push_back({h.x1, r.x1, r.y0, r.y1});
        parts.push_back({h.x0, h.x1, r.y0, h.y0});
        parts.push_back({h.x0, h.x1, h.y1, r.y1});
    }
    for (const Rect& q : parts) add_fan(out, rect_loop(q, z), up);
}

class AnalyticPart : public Part {
public:
    AnalyticPart(std::string name, std::vector<Prism> prisms, std::vector<Dome> domes)
        : name_(std::move(name)), prisms_(std::move(prisms)), domes_(std::move(domes)) {}

    std::string name() const override { return name_; }

    Box box() const override {
        Box b{1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
        auto grow = [&b](double x0, double x1, double y0, double y1, double z0, double z1) {
            b.xmin = std::min(b.xmin, x0);
            b.xmax = std::max(b.xmax, x1);
            b.ymin = std::min(b.ymin, y0);
            b.ymax = std::max(b.ymax, y1);
            b.zmin = std::min(b.zmin, z0);
            b.zmax = std::max(b.zmax, z1);
        };
        for (const Prism& p : prisms_) {
            if (p.shape == Prism::Disc)
                grow(p.cx - p.radius, p.cx + p.radius, p.cy - p.radius, p.cy + p.radius, p.bottom, p.top);
            else
                grow(p.rect.x0, p.rect.x1, p.rect.y0, p.rect.y1, p.bottom, p.top);
        }
        for (const Dome& d : domes_)
            grow(d.cx - d.radius, d.cx + d.radius, d.cy - d.radius, d.cy + d.radius, d.zc, d.zc + d.radius);
        return b;
    }

    std::optional<double> drop(const Cutter& c, double x, double y) const override {
        std::optional<double> best;
        auto take = [&best](double z) {
            if (!best || z > *best) best = z;
        };
        for (const Prism& p : prisms_) {
            double d = p.distance(x, y);
            if (d <= c.radius()) take(p.top - c.profile(d));
        }
        for (const Dome& m : domes_) {
            double e = std::max(0.0, std::hypot(x - m.cx, y - m.cy) - c.flat_radius());
            double reach = m.radius + c.corner();
            if (e <= reach) take(m.zc + std::sqrt(std::max(0.0, reach * reach - e * e)) - c.corner());
        }
        return best;
    }

    std::vector<Face> faces(double chord) const override {
        std::vector<Face> out;
        for (const Prism& p : prisms_) {
            Face top;
            top.flat = true;
            top.z = p.top;
            Face wall;
            std::vector<std::vector<Vec3>> loops;
            if (p.shape == Prism::Disc) {
                auto loop = circle_loop(p.cx, p.cy, p.radius, p.top, circle_segments(p.radius, chord));
                add_fan(top.triangles, loop, true);
                add_walls(wall.triangles, loop, p.bottom);
                loops.push_back(loop);
            } else {
                add_box_region(top.triangles, p, p.top, true);
                auto outer = rect_loop(p.rect, p.top);
                add_walls(wall.triangles, outer, p.bottom);
                loops.push_back(outer);
                if (p.has_hole) {
                    auto inner = rect_loop(p.hole, p.top);
                    std::reverse(inner.begin(), inner.end());
                    add_walls(wall.triangles, inner, p.bottom);
                    loops.push_back(inner);
                }
            }
            for (auto& loop : loops) {
                auto closed = loop;
                closed.push_back(loop.front());
                top.polylines.push_back(closed);
                wall.polylines.push_back(closed);
                for (auto& q : closed) q.z = p.bottom;
                wall.polylines.push_back(closed);
            }
            out.push_back(std::move(top));
            out.push_back(std::move(wall));
        }
        for (const Dome& d : domes_) out.push_back(dome_face(d, chord));
        return out;
    }

    std::vector<Triangle> tessellate(double chord) const override {
        std::vector<Triangle> out;
        for (const Prism& p : prisms_) {
            if (p.shape == Prism::Disc) {
                auto loop = circle_loop(p.cx, p.cy, p.radius, p.top, circle_segments(p.radius, chord));
                add_fan(out, loop, true);
                add_walls(out, loop, p.bottom);
                auto base = loop;
                for (auto& q : base) q.z = p.bottom;
                add_fan(out, base, false);
            } else {
                add_box_region(out, p, p.top, true);
                add_box_region(out, p, p.bottom, false);
                add_walls(out, rect_loop(p.rect, p.top), p.bottom);
                if (p.has_hole) {
                    auto inner = rect_loop(p.hole, p.top);
                    std::reverse(inner.begin(), inner.end());
                    add_walls(out, inner, p.bottom);
                }
            }
        }
        for (const Dome& d : domes_) {
            Face f = dome_face(d, chord);
            // The grid's quads, then the base disc that closes the dome.
            for (int j = 0; j + 1 < f.grid_nv; ++j) {
                for (int i = 0; i + 1 < f.grid_nu; ++i) {
                    const Vec3& a = f.grid[j * f.grid_nu + i];
                    const Vec3& b = f.grid[j * f.grid_nu + i + 1];
                    const Vec3& c = f.grid[(j + 1) * f.grid_nu + i + 1];
                    const Vec3& e = f.grid[(j + 1) * f.grid_nu + i];
                    out.push_back({{a, b, c}});
                    if (j + 2 < f.grid_nv) out.push_back({{a, c, e}});
                }
            }
            std::vector<Vec3> base(f.grid.begin(), f.grid.begin() + (f.grid_nu - 1));
            add_fan(out, base, false);
        }
        return out;
    }

private:
    // The dome as a grid of longitudes (u) and latitudes (v, from the
    // equator to the pole, the last row all at the pole). A step of angle
    // theta with S (1 - cos theta) <= chord keeps every facet within chord.
    static Face dome_face(const Dome& d, double chord) {
        double c = std::min(std::max(chord, 1e-6), d.radius);
        double theta = std::acos(1.0 - c / d.radius);
        int nlon = std::max(8, static_cast<int>(std::ceil(2 * kPi / theta)));
        int nlat = std::max(2, static_cast<int>(std::ceil(0.5 * kPi / theta)));
        Face f;
        f.grid_nu = nlon + 1;
        f.grid_nv = nlat + 1;
        for (int j = 0; j <= nlat; ++j) {
            double phi = 0.5 * kPi * j / nlat;
            double rr = j == nlat ? 0.0 : d.radius * std::cos(phi);
            double z = j == nlat ? d.zc + d.radius : d.zc + d.radius * std::sin(phi);
            for (int i = 0; i <= nlon; ++i) {
                double t = 2 * kPi * (i % nlon) / nlon;
                f.grid.push_back({d.cx + rr * std::cos(t), d.cy + rr * std::sin(t), z});
            }
        }
        // Display: the equator and four meridians.
        std::vector<Vec3> equator(f.grid.begin(), f.grid.begin() + f.grid_nu);
        f.polylines.push_back(equator);
        for (int q = 0; q < 4; ++q) {
            std::vector<Vec3> meridian;
            int i = q * nlon / 4;
            for (int j = 0; j <= nlat; ++j) meridian.push_back(f.grid[j * f.grid_nu + i]);
            f.polylines.push_back(meridian);
        }
        return f;
    }

    std::string name_;
    std::vector<Prism> prisms_;
    std::vector<Dome> domes_;
};

Prism box_prism(Rect r, double top) {
    Prism p{};
    p.shape = Prism::Box;
    p.rect = r;
    p.top = top;
    return p;
}

Rect scaled(Rect r, double s) { return {r.x0 * s, r.x1 * s, r.y0 * s, r.y1 * s}; }

}  // namespace

bool is_analytic_part_name(std::string_view name) {
    return name == "boss" || name == "hemisphere" || name == "wall" || name == "plate";
}

std::unique_ptr<Part> make_analytic_part(std::string_view name, double s) {
    if (!(s > 0)) return nullptr;
    if (name == "boss") {
        // A plate 120 x 80 x 10 with a round boss (radius 15, top at 25) and a
        // rectangular pocket 30 x 40, 6 deep.
        Rect pocket = scaled({75, 105, 20, 60}, s);
        Prism plate = box_prism(scaled({0, 120, 0, 80}, s), 10 * s);
        plate.has_hole = true;
        plate.hole = pocket;
        Prism floor = box_prism(pocket, 4 * s);
        Prism boss{};
        boss.shape = Prism::Disc;
        boss.cx = 40 * s;
        boss.cy = 40 * s;
        boss.radius = 15 * s;
        boss.top = 25 * s;
        return std::make_unique<AnalyticPart>("boss", std::vector<Prism>{plate, floor, boss}, std::vector<Dome>{});
    }
    if (name == "hemisphere") {
        // A hemisphere of radius 30 on a plate 100 x 100 x 5.
        Prism plate = box_prism(scaled({0, 100, 0, 100}, s), 5 * s);
        Dome dome{50 * s, 50 * s, 5 * s, 30 * s};
        return std::make_unique<AnalyticPart>("hemisphere", std::vector<Prism>{plate}, std::vector<Dome>{dome});
    }
    if (name == "plate") {
        // A plain plate 100 x 100 x 10.
        Prism plate = box_prism(scaled({0, 100, 0, 100}, s), 10 * s);
        return std::make_unique<AnalyticPart>("plate", std::vector<Prism>{plate}, std::vector<Dome>{});
    }
    if (name == "wall") {
        // A plate 100 x 60 x 5 with a wall 2 thick and 20 high, and an island
        // 12 x 12, 10 high, 4 from two edges of the plate.
        Prism plate = box_prism(scaled({0, 100, 0, 60}, s), 5 * s);
        Prism wall = box_prism(scaled({20, 22, 10, 50}, s), 25 * s);
        Prism island = box_prism(scaled({84, 96, 44, 56}, s), 15 * s);
        return std::make_unique<AnalyticPart>("wall", std::vector<Prism>{plate, wall, island}, std::vector<Dome>{});
    }
    return nullptr;
}

std::optional<double> surface_height(const Part& part, double x, double y) {
    return part.drop(Cutter::flat(0.0), x, y);
}

}  // namespace samplezone
