// SimStock: scan conversion of triangles into the height grid.
//
// A triangle is drawn row by row: with its vertices ordered by y, the plane
// through them is z = a x + b y + c, and its left and right borders are
// edges written x = m y + q. Walking the rows of the grid from the lowest
// row line above y from to the highest at or below y to, each row's cells
// between the borders (above the left, at most the right) are visited with
// z advanced by a cell each step, so the inner loop is one addition and one
// comparison per cell. Cutter facets carry their slopes ready, scaled to the
// cell (SimTool::prepareForCell), so only the intercepts depend on where the
// cutter stands.
#include <cmath>
#include <utility>

#include "collision/stock.h"

namespace {

constexpr float kSameY = 0.0001f;           // y closer than this count as equal
constexpr float kSnapGap = 0.001f;          // a coordinate this near above a grid line moves off it
constexpr float kDegenerateNormal = 0.0001f; // a cross product this short: no triangle
constexpr float kVerticalTriangle = 0.001f;  // |nz| of the unit normal below this: vertical

// trunc(v), kept within [-1, n] so that the conversion is defined and every
// index beyond the grid stays beyond it.
int truncIndex(float v, int n) {
    if (!(v > -1.0f)) return -1;
    if (v > static_cast<float>(n)) return n;
    return static_cast<int>(v);
}

} // namespace

void sortByY(Point3** p, int count) {
    for (int i = 0; i < count - 1; ++i)
        for (int j = i + 1; j < count; ++j) {
            bool swap = p[j]->y < p[i]->y - kSameY || (std::fabs(p[j]->y - p[i]->y) <= kSameY && p[j]->x < p[i]->x);
            if (swap) std::swap(p[i], p[j]);
        }
}

int classifyTriangle(float y0, float y1, float y2, float nz) {
    bool flat01 = std::fabs(y0 - y1) <= kSameY;
    bool flat12 = std::fabs(y1 - y2) <= kSameY;
    if (flat01 && flat12) return 0;
    if (flat01) return 1;
    if (flat12) return 2;
    return nz > 0 ? 3 : 4;
}

int SimStock::snapToGrid(Point3* points, Point3** pointers, int count) {
    int moved = 0;
    for (int k = 0; k < count; ++k) {
        Point3& p = points[k];
        pointers[k] = &p;
        int i = truncIndex((p.x - originX_) / cell_, nx_);
        if (i >= 0 && i < nx_ && std::fabs(p.x - xs_[i]) < kSnapGap) {
            p.x = xs_[i] + kSnapGap;
            moved = 1;
        }
        int j = truncIndex((p.y - originY_) / cell_, ny_);
        if (j >= 0 && j < ny_ && std::fabs(p.y - ys_[j]) < kSnapGap) {
            p.y = ys_[j] + kSnapGap;
            moved = 1;
        }
    }
    return moved;
}

void SimStock::scanLines(float yFrom, float yTo) {
    if (measuring_)
        measureScanLines(*this, yFrom, yTo);
    else
        cutScanLines(*this, yFrom, yTo);
}

namespace {

// The walk shared by both scan-line routines; `visit` gets the cell and the
// plane's height at it.
template <typename Visit>
void walkRows(int nx, int ny, float originX, float originY, float cell, const float* xs, const float* ys, float a,
              float b, float c, float mL, float qL, float dL, float mR, float qR, float dR, float dzx, float dzy,
              float yFrom, float yTo, Visit visit) {
    int row0 = truncIndex((yFrom - originY) / cell, ny) + 1;
    int row1 = truncIndex((yTo - originY) / cell, ny);
    if (row0 < 0) row0 = 0;
    if (row1 > ny - 1) row1 = ny - 1;
    if (row0 > row1) return;
    float y = ys[row0];
    float xl = mL * y + qL;
    float xr = mR * y + qR;
    float zrow = b * y + c;
    for (int row = row0; row <= row1; ++row) {
        int col0 = truncIndex((xl - originX) / cell, nx) + 1;
        int col1 = truncIndex((xr - originX) / cell, nx);
        if (col0 < 0) col0 = 0;
        if (col1 > nx - 1) col1 = nx - 1;
        if (col0 <= col1) {
            float z = a * xs[col0] + zrow;
            std::size_t index = static_cast<std::size_t>(col0) * ny + row;
            for (int col = col0; col <= col1; ++col) {
                visit(index, z);
                z += dzx;
                index += static_cast<std::size_t>(ny);
            }
        }
        xl += dL;
        xr += dR;
        zrow += dzy;
    }
}

} // namespace

void cutScanLines(SimStock& g, float yFrom, float yTo) {
    std::uint8_t id = g.tool_ ? static_cast<std::uint8_t>(g.tool_->toolId()) : 0;
    StockCell* cells = g.cells_.data();
    int changed = g.changed_;
    walkRows(g.nx_, g.ny_, g.originX_, g.originY_, g.cell_, g.xs_.data(), g.ys_.data(), g.a_, g.b_, g.c_, g.mL_,
             g.qL_, g.dL_, g.mR_, g.qR_, g.dR_, g.dzx_, g.dzy_, yFrom, yTo, [&](std::size_t index, float z) {
                 StockCell& cell = cells[index];
                 if (cell.height > z) {
                     cell.height = z;
                     cell.toolId = id;
                     changed = 1;
                 }
             });
    g.changed_ = changed;
}

void measureScanLines(SimStock& g, float yFrom, float yTo) {
    const StockCell* cells = g.cells_.data();
    float measure = g.measure_;
    walkRows(g.nx_, g.ny_, g.originX_, g.originY_, g.cell_, g.xs_.data(), g.ys_.data(), g.a_, g.b_, g.c_, g.mL_,
             g.qL_, g.dL_, g.mR_, g.qR_, g.dR_, g.dzx_, g.dzy_, yFrom, yTo, [&](std::size_t index, float z) {
                 float depth = cells[index].height - z;
                 if (depth > measure) measure = depth;
             });
    g.measure_ = measure;
}

// The borders of a triangle by its case, each a slope dx/dy with the slope
// times the cell: the first left and right borders, and the one that takes
// over at p1 (the right one in case 3, the left one in case 4).
struct SimStock::Borders {
    float left, leftCell, right, rightCell, second, secondCell;
};

void SimStock::scanCase(int scanCase, const Borders& e, const Point3& p0, const Point3& p1, const Point3& p2) {
    // Border x = m y + q through `through`.
    auto set = [](float slope, float slopeCell, const Point3& through, float& m, float& q, float& d) {
        m = slope;
        q = through.x - slope * through.y;
        d = slopeCell;
    };
    switch (scanCase) {
    case 1:
        set(e.left, e.leftCell, p0, mL_, qL_, dL_);
        set(e.right, e.rightCell, p1, mR_, qR_, dR_);
        scanLines(p1.y, p2.y);
        break;
    case 2:
    case 3:
    case 4:
        set(e.left, e.leftCell, p0, mL_, qL_, dL_);
        set(e.right, e.rightCell, p0, mR_, qR_, dR_);
        scanLines(p0.y, p1.y);
        if (scanCase == 3) set(e.second, e.secondCell, p1, mR_, qR_, dR_);
        if (scanCase == 4) set(e.second, e.secondCell, p1, mL_, qL_, dL_);
        if (scanCase != 2) scanLines(p1.y, p2.y);
        break;
    default:
        break;
    }
}

void SimStock::scanTriangle(const Point3& p0, const Point3& p1, const Point3& p2) {
    if (!hasGrid()) return;
    Point3 n = (p1 - p0).cross(p2 - p0);
    float len = n.length();
    if (len <= kDegenerateNormal || std::fabs(n.z / len) <= kVerticalTriangle) return;
    n = n * (1.0f / len);
    a_ = -n.x / n.z;
    b_ = -n.y / n.z;
    c_ = p0.z - (b_ * p0.y + a_ * p0.x);
    dzx_ = a_ * cell_;
    dzy_ = b_ * cell_;
    // The case says which edges span more than kSameY in y, so no slope
    // divides by ~0.
    auto slope = [](const Point3& p, const Point3& q) { return (q.x - p.x) / (q.y - p.y); };
    const int triangleCase = classifyTriangle(p0.y, p1.y, p2.y, n.z);
    Borders e{0, 0, 0, 0, 0, 0};
    switch (triangleCase) {
    case 1:
        e.left = slope(p0, p2);
        e.right = slope(p1, p2);
        break;
    case 2:
        e.left = slope(p0, p1);
        e.right = slope(p0, p2);
        break;
    case 3:
        e.left = slope(p0, p2);
        e.right = slope(p0, p1);
        e.second = slope(p1, p2);
        break;
    case 4:
        e.left = slope(p0, p1);
        e.right = slope(p0, p2);
        e.second = slope(p1, p2);
        break;
    default:
        return;
    }
    e.leftCell = e.left * cell_;
    e.rightCell = e.right * cell_;
    e.secondCell = e.second * cell_;
    scanCase(triangleCase, e, p0, p1, p2);
}

void SimStock::scanFacet(const SimFacet& f, const Point3& p0, const Point3& p1, const Point3& p2) {
    if (!hasGrid() || f.scanCase == 0 || f.scanCase > 4) return;
    a_ = f.a;
    b_ = f.b;
    c_ = p0.z - (b_ * p0.y + a_ * p0.x);
    dzx_ = f.aCell;
    dzy_ = f.bCell;
    const bool leftTakesOver = f.scanCase == 4;
    const Borders e{f.left[0],
                    f.leftCell[0],
                    f.right[0],
                    f.rightCell[0],
                    leftTakesOver ? f.left[1] : f.right[1],
                    leftTakesOver ? f.leftCell[1] : f.rightCell[1]};
    scanCase(f.scanCase, e, p0, p1, p2);
}
