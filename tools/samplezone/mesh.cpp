// Triangle mesh parts: a bucket grid over x, y so that a drop visits only
// the triangles near the cutter, and the mesh's faces for the part base.
//
// The bucket grid: square cells over the mesh's x, y box; each triangle is
// listed in every cell that its x, y box overlaps, and each cell's list is
// ordered by the triangles' highest vertex, highest first. A drop at p
// visits the cells that the cutter's square [p - R, p + R] overlaps. No
// triangle can stop the tip above its own highest vertex, so a cell's walk
// ends at the first triangle whose highest vertex does not rise above the
// best drop found so far. A per-thread visit stamp keeps a triangle listed
// in several cells from being dropped on twice.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "tools/samplezone/internal.h"
#include "tools/samplezone/samplezone.h"

namespace samplezone {
namespace {

// Cells per triangle the grid aims at, and its bounds.
constexpr double kCellsPerTriangle = 0.5;
constexpr int kMaxCellsPerSide = 4096;
// A triangle whose unit normal has nz at least this faces up horizontally
// and belongs to a flat face.
constexpr double kFlatNormal = 0.9999999;
// Flat triangles whose heights agree within this form one flat face.
constexpr double kFlatHeightTolerance = 0.001;
// Triangles whose x, y projection is below this (twice its area, mm^2)
// hold no stretch of a segment; a stretch's ends are taken this far
// inside it (in the segment's parameter).
constexpr double kStretchSlack = 1e-12;
constexpr double kStretchInset = 1e-9;

double zmax_of(const Triangle& t) { return std::max({t.v[0].z, t.v[1].z, t.v[2].z}); }

}  // namespace

struct MeshPart::Index {
    double x0 = 0, y0 = 0, cell = 1;
    int nx = 1, ny = 1;
    std::vector<std::vector<std::uint32_t>> cells;
    std::vector<double> zmax;
    std::vector<double> bx0, bx1, by0, by1;
};

MeshPart::MeshPart(std::vector<Triangle> triangles, std::string name)
    : name_(std::move(name)), triangles_(std::move(triangles)), index_(std::make_unique<Index>()) {
    Box b{1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
    for (const Triangle& t : triangles_) {
        for (const Vec3& v : t.v) {
            b.xmin = std::min(b.xmin, v.x);
            b.xmax = std::max(b.xmax, v.x);
            b.ymin = std::min(b.ymin, v.y);
            b.ymax = std::max(b.ymax, v.y);
            b.zmin = std::min(b.zmin, v.z);
            b.zmax = std::max(b.zmax, v.z);
        }
    }
    if (triangles_.empty()) b = Box{};
    box_ = b;

    Index& ix = *index_;
    std::size_t n = triangles_.size();
    ix.zmax.resize(n);
    ix.bx0.resize(n);
    ix.bx1.resize(n);
    ix.by0.resize(n);
    ix.by1.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Triangle& t = triangles_[k];
        ix.zmax[k] = zmax_of(t);
        ix.bx0[k] = std::min({t.v[0].x, t.v[1].x, t.v[2].x});
        ix.bx1[k] = std::max({t.v[0].x, t.v[1].x, t.v[2].x});
        ix.by0[k] = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
        ix.by1[k] = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
    }
    double w = std::max(b.xmax - b.xmin, 1e-6);
    double h = std::max(b.ymax - b.ymin, 1e-6);
    double area = w * h;
    double cells = std::max(1.0, kCellsPerTriangle * static_cast<double>(n));
    ix.cell = std::max(std::sqrt(area / cells), 1e-3);
    ix.nx = std::min(kMaxCellsPerSide, static_cast<int>(w / ix.cell) + 1);
    ix.ny = std::min(kMaxCellsPerSide, static_cast<int>(h / ix.cell) + 1);
    ix.cell = std::max(w / ix.nx, h / ix.ny) * (1 + 1e-9);
    ix.x0 = b.xmin;
    ix.y0 = b.ymin;
    ix.cells.assign(static_cast<std::size_t>(ix.nx) * ix.ny, {});
    auto col = [&ix](double x) { return std::clamp(static_cast<int>(std::floor((x - ix.x0) / ix.cell)), 0, ix.nx - 1); };
    auto row = [&ix](double y) { return std::clamp(static_cast<int>(std::floor((y - ix.y0) / ix.cell)), 0, ix.ny - 1); };
    for (std::size_t k = 0; k < n; ++k) {
        for (int j = row(ix.by0[k]); j <= row(ix.by1[k]); ++j)
            for (int i = col(ix.bx0[k]); i <= col(ix.bx1[k]); ++i)
                ix.cells[static_cast<std::size_t>(j) * ix.nx + i].push_back(static_cast<std::uint32_t>(k));
    }
    for (auto& list : ix.cells)
        std::sort(list.begin(), list.end(), [&ix](std::uint32_t p, std::uint32_t q) {
            return ix.zmax[p] > ix.zmax[q] || (ix.zmax[p] == ix.zmax[q] && p < q);
        });
}

MeshPart::~MeshPart() = default;

std::optional<double> MeshPart::drop(const Cutter& cutter, double x, double y) const {
    const Index& ix = *index_;
    if (triangles_.empty()) return std::nullopt;
    // Visit stamps of this thread, renewed for another mesh.
    struct Stamps {
        const void* owner = nullptr;
        std::vector<std::uint32_t> mark;
        std::uint32_t current = 0;
    };
    thread_local Stamps stamps;
    if (stamps.owner != this || stamps.mark.size() != triangles_.size()) {
        stamps.owner = this;
        stamps.mark.assign(triangles_.size(), 0);
        stamps.current = 0;
    }
    if (++stamps.current == 0) {
        std::fill(stamps.mark.begin(), stamps.mark.end(), 0);
        stamps.current = 1;
    }
    const double R = cutter.radius();
    double qx0 = x - R, qx1 = x + R, qy0 = y - R, qy1 = y + R;
    if (qx1 < box_.xmin || qx0 > box_.xmax || qy1 < box_.ymin || qy0 > box_.ymax) return std::nullopt;
    int i0 = std::clamp(static_cast<int>(std::floor((qx0 - ix.x0) / ix.cell)), 0, ix.nx - 1);
    int i1 = std::clamp(static_cast<int>(std::floor((qx1 - ix.x0) / ix.cell)), 0, ix.nx - 1);
    int j0 = std::clamp(static_cast<int>(std::floor((qy0 - ix.y0) / ix.cell)), 0, ix.ny - 1);
    int j1 = std::clamp(static_cast<int>(std::floor((qy1 - ix.y0) / ix.cell)), 0, ix.ny - 1);
    std::optional<double> best;
    auto visit = [&](int i, int j) {
        for (std::uint32_t k : ix.cells[static_cast<std::size_t>(j) * ix.nx + i]) {
            if (best && ix.zmax[k] <= *best) break;
            if (stamps.mark[k] == stamps.current) continue;
            stamps.mark[k] = stamps.current;
            if (ix.bx1[k] < qx0 || ix.bx0[k] > qx1 || ix.by1[k] < qy0 || ix.by0[k] > qy1) continue;
            auto z = drop_on_triangle_above(cutter, triangles_[k], x, y,
                                            best ? *best : -std::numeric_limits<double>::infinity());
            if (z && (!best || *z > *best)) best = z;
        }
    };
    // The cell under the axis first: its triangles usually give the drop,
    // and a high first answer ends the other cells' walks early.
    int ic = std::clamp(static_cast<int>(std::floor((x - ix.x0) / ix.cell)), i0, i1);
    int jc = std::clamp(static_cast<int>(std::floor((y - ix.y0) / ix.cell)), j0, j1);
    visit(ic, jc);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            if (i != ic || j != jc) visit(i, j);
    return best;
}

// The surface under a point probe is, over each triangle, that triangle's
// plane, so along a segment it is linear over each triangle's stretch and
// its highest point lies at an end of one stretch (taken a hair inside it,
// where that triangle is sure to count). Vertical triangles hold no stretch:
// their top edges belong to the faces beside them.
std::optional<double> MeshPart::highest_drop_along(const Cutter& cutter, Vec2 a, Vec2 b) const {
    if (cutter.radius() > 0) return std::nullopt;
    const Index& ix = *index_;
    if (triangles_.empty()) return 0.0;
    const double qx0 = std::min(a.x, b.x), qx1 = std::max(a.x, b.x);
    const double qy0 = std::min(a.y, b.y), qy1 = std::max(a.y, b.y);
    if (qx1 < box_.xmin || qx0 > box_.xmax || qy1 < box_.ymin || qy0 > box_.ymax) return 0.0;
    int i0 = std::clamp(static_cast<int>(std::floor((qx0 - ix.x0) / ix.cell)), 0, ix.nx - 1);
    int i1 = std::clamp(static_cast<int>(std::floor((qx1 - ix.x0) / ix.cell)), 0, ix.nx - 1);
    int j0 = std::clamp(static_cast<int>(std::floor((qy0 - ix.y0) / ix.cell)), 0, ix.ny - 1);
    int j1 = std::clamp(static_cast<int>(std::floor((qy1 - ix.y0) / ix.cell)), 0, ix.ny - 1);
    const double dx = b.x - a.x, dy = b.y - a.y;
    std::optional<double> best_z;
    double best_t = 0.0;
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            for (std::uint32_t k : ix.cells[static_cast<std::size_t>(j) * ix.nx + i]) {
                if (best_z && ix.zmax[k] <= *best_z) break;
                if (ix.bx1[k] < qx0 || ix.bx0[k] > qx1 || ix.by1[k] < qy0 || ix.by0[k] > qy1) continue;
                const Vec3* v = triangles_[k].v;
                const double area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
                if (std::fabs(area) <= kStretchSlack) continue;
                const double s = area > 0 ? 1.0 : -1.0;
                // Clip the segment to the triangle: one half-plane an edge.
                double lo = 0.0, hi = 1.0;
                for (int e = 0; e < 3 && lo <= hi; ++e) {
                    const Vec3& p = v[e];
                    const Vec3& q = v[(e + 1) % 3];
                    const double ex = q.x - p.x, ey = q.y - p.y;
                    const double f0 = s * (ex * (a.y - p.y) - ey * (a.x - p.x));
                    const double df = s * (ex * dy - ey * dx);
                    if (df == 0) {
                        if (f0 < 0) hi = -1.0;
                    } else if (df > 0) {
                        lo = std::max(lo, -f0 / df);
                    } else {
                        hi = std::min(hi, -f0 / df);
                    }
                }
                if (lo > hi) continue;
                const double inset = std::min(kStretchInset, 0.5 * (hi - lo));
                for (double t : {lo + inset, hi - inset}) {
                    const double x = a.x + t * dx, y = a.y + t * dy;
                    // The plane's height by barycentric weights.
                    const double w1 = ((x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (y - v[0].y)) / area;
                    const double w2 = ((v[1].x - v[0].x) * (y - v[0].y) - (x - v[0].x) * (v[1].y - v[0].y)) / area;
                    const double z = v[0].z + w1 * (v[1].z - v[0].z) + w2 * (v[2].z - v[0].z);
                    if (!best_z || z > *best_z) {
                        best_z = z;
                        best_t = t;
                    }
                }
            }
        }
    }
    return best_t;
}

std::optional<double> MeshPart::drop_brute_force(const Cutter& cutter, double x, double y) const {
    std::optional<double> best;
    for (const Triangle& t : triangles_) {
        auto z = drop_on_triangle(cutter, t, x, y);
        if (z && (!best || *z > *best)) best = z;
    }
    return best;
}

std::vector<Triangle> MeshPart::tessellate(double) const { return triangles_; }

// The mesh's faces: the triangles facing straight up, one flat face per
// height, and all the others as one face. Each face's display polylines are
// its triangles' outlines.
std::vector<Face> MeshPart::faces(double) const {
    std::map<long long, Face> flats;
    Face rest;
    for (const Triangle& t : triangles_) {
        const Vec3& a = t.v[0];
        const Vec3& b = t.v[1];
        const Vec3& c = t.v[2];
        double nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
        double ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
        double nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        std::vector<Vec3> outline{a, b, c, a};
        if (len > 0 && nz / len >= kFlatNormal) {
            long long key = std::llround(a.z / kFlatHeightTolerance);
            Face& f = flats[key];
            f.flat = true;
            f.z = std::max({a.z, b.z, c.z});
            f.triangles.push_back(t);
            f.polylines.push_back(outline);
        } else {
            rest.triangles.push_back(t);
            rest.polylines.push_back(outline);
        }
    }
    std::vector<Face> out;
    for (auto& entry : flats) out.push_back(std::move(entry.second));
    if (!rest.triangles.empty()) out.push_back(std::move(rest));
    return out;
}

}  // namespace samplezone
