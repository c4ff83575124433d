// SimStock: grid set-up, cell operations, the grid file and the cutter's
// attachment.
#include "collision/stock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr float kMarginCells = 2.0f;       // cells in the margin besides kBlockMargin
constexpr float kReachMarginCells = 3.0f;  // cells besides twice the reach, for wide cutters
// One tool id byte, ten 4-byte floats and two 4-byte counts: 1 + 40 + 8 = 49.
constexpr std::size_t kGridHeaderBytes = 49;

// The number of cells of a side spanning `span` (already divided by the
// cell), or -1 when no grid can have it.
long long sideCells(float span) {
    // The negated test also catches NaN, and the upper bound is checked before the cast so that
    // the conversion is defined. A span of 10.4 cells gives 11 grid lines, 0 to 10.
    if (!(span >= 0) || span >= float(kMaxStockCells)) return -1;
    return static_cast<long long>(span) + 1;
}

// Copies the bytes in the machine's own order and moves p past them. memcpy is needed because the
// floats follow a single id byte and so are not aligned.
template <typename T>
void put(unsigned char*& p, T v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}
template <typename T>
void take(const unsigned char*& p, T& v) {
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
}

} // namespace

// 2.5 gives 3 and -2.5 gives -3. The caller must keep x within int range.
int roundHalfAway(float x) { return x < 0 ? static_cast<int>(x - 0.5f) : static_cast<int>(x + 0.5f); }

SimStock::SimStock() = default;

SimStock::~SimStock() { release(); }

// Returns the object to its state without a grid. The attached cutter is unlinked first, and its
// prepared cell size zeroed, so that a later selectTool prepares it again. Swapping with empty
// vectors gives the storage back, which clear() need not do.
void SimStock::release() {
    if (tool_) {
        tool_->grid_ = nullptr;
        tool_->preparedCell_ = 0;
    }
    tool_ = nullptr;
    measuring_ = false;
    originX_ = originY_ = 0;
    nx_ = ny_ = 0;
    cell_ = halfCell_ = 0;
    std::vector<StockCell>().swap(cells_);
    a_ = b_ = c_ = mL_ = qL_ = dL_ = mR_ = qR_ = dR_ = dzx_ = dzy_ = 0;
    std::vector<float>().swap(xs_);
    std::vector<float>().swap(ys_);
    rOut_ = rOut2_ = 0;
    current_ = Point3();
    xmin_ = xmax_ = ymin_ = ymax_ = 0;
    initialHeight_ = blockHeight_ = 0;
    blockWindow_ = ClipWindow();
    toolWindow_ = ClipWindow();
    toolId_ = 0;
    measure_ = 0;
    changed_ = 0;
}

// Clears only this side of the link. The cutter's own grid_ is left to the caller, as selectTool
// overwrites it straight afterwards.
void SimStock::dropTool(const SimTool* tool) {
    if (tool_ == tool) tool_ = nullptr;
}

// Lays out a grid larger than the block, with every cell at `height`. A grid already present is
// refused, so release() must come first. Corners may come in either order, and a cell below
// kMinCell is raised to it.
int SimStock::setBlock(float xmin, float ymin, float xmax, float ymax, float cell, float height, int toolId,
                       float reach) {
    if (hasGrid()) return kStockGridSet;
    if (cell < kMinCell) cell = kMinCell;
    halfCell_ = cell / 2;
    cell_ = cell;
    if (xmax < xmin) std::swap(xmin, xmax);
    if (ymax < ymin) std::swap(ymin, ymax);
    xmin_ = xmin;
    xmax_ = xmax;
    ymin_ = ymin;
    ymax_ = ymax;
    initialHeight_ = height;
    toolId_ = static_cast<std::uint8_t>(toolId);
    blockWindow_.set(xmin - cell, ymin - cell, xmax + cell, ymax + cell);

    // The swept cutter reaches its own width beyond the tool window, which
    // lies one cell and the cutter's radius outside the block.
    float m = kMarginCells * cell + kBlockMargin;
    // A wide cutter replaces the fixed margin altogether: with cell 0.5 and a wide reach of 40, m
    // = 1.5 + 80 = 81.5 on each side.
    if (reach >= kMarginReach) m = kReachMarginCells * cell + 2 * reach;
    originX_ = xmin - m;
    originY_ = ymin - m;
    long long nx = sideCells((xmax + m - originX_) / cell);
    long long ny = sideCells((ymax + m - originY_) / cell);
    if (nx < 0 || ny < 0 || nx * ny > kMaxStockCells) {
        // The block's extents and cell size are already stored by now, so a failure has to wipe
        // them too.
        release();
        return kStockNoMemory;
    }
    try {
        cells_.assign(static_cast<std::size_t>(nx * ny), StockCell{height, toolId_, {0, 0, 0}});
        nx_ = static_cast<int>(nx);
        ny_ = static_cast<int>(ny);
        buildCoordinates();
    } catch (const std::bad_alloc&) {
        release();
        return kStockNoMemory;
    }
    return kStockOk;
}

// Each coordinate is computed from its index, not by repeated addition, so rounding errors do not
// build up across a long side.
void SimStock::buildCoordinates() {
    xs_.resize(static_cast<std::size_t>(nx_));
    ys_.resize(static_cast<std::size_t>(ny_));
    for (int i = 0; i < nx_; ++i) xs_[i] = static_cast<float>(i) * cell_ + originX_;
    for (int j = 0; j < ny_; ++j) ys_[j] = static_cast<float>(j) * cell_ + originY_;
}

// The whole grid starts at the lower z and only the block's own cells are then lifted to the upper
// one. With z1 = 20 and z2 = 0 the margin stays at 0 and the block stands at 20.
int SimStock::setBlockSlab(float xmin, float ymin, float z1, float xmax, float ymax, float z2, float cell,
                           int toolId) {
    int status = setBlock(xmin, ymin, xmax, ymax, cell, std::min(z1, z2), toolId);
    if (status != kStockOk) return status;
    return fillBlock(std::max(z1, z2));
}

bool SimStock::cellIndex(float x, float y, int& i, int& j) const {
    float u = (x - originX_) / cell_, v = (y - originY_) / cell_;
    // Outside the grid (NaN included): no cell.
    if (!(u > -1.0f && u < float(nx_) + 1.0f && v > -1.0f && v < float(ny_) + 1.0f)) return false;
    // Picks the nearest grid line, not the one below: u = 2.4 gives column 2, u = 2.5 column 3.
    // The last test is still needed, since u = -0.7 passes the range check but rounds to -1.
    i = roundHalfAway(u);
    j = roundHalfAway(v);
    return i >= 0 && i < nx_ && j >= 0 && j < ny_;
}

float SimStock::heightAt(float x, float y) const {
    int i = 0, j = 0;
    if (!hasGrid() || !cellIndex(x, y, i, j)) return kNoMaterial;
    return cellAt(i, j).height;
}

// The columns and rows of the cells of the block's corners, kept on the grid.
void SimStock::blockCells(int& i0, int& i1, int& j0, int& j1) const {
    // With the origin at -4, a cell of 1 and xmin_ = 0, the block's first column is 4.
    i0 = std::max(0, roundHalfAway((xmin_ - originX_) / cell_));
    i1 = std::min(nx_ - 1, roundHalfAway((xmax_ - originX_) / cell_));
    j0 = std::max(0, roundHalfAway((ymin_ - originY_) / cell_));
    j1 = std::min(ny_ - 1, roundHalfAway((ymax_ - originY_) / cell_));
}

// Sets the block's cells whether they stood higher or lower, and records the height. Margin cells
// and the cells' tool ids stay as they are.
int SimStock::fillBlock(float height) {
    if (!hasGrid()) return kStockNoGrid;
    int i0, i1, j0, j1;
    blockCells(i0, i1, j0, j1);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) cells_[static_cast<std::size_t>(i) * ny_ + j].height = height;
    blockHeight_ = height;
    return kStockOk;
}

// Unlike fillBlock it never lowers a cell, and blockHeight_ keeps its value.
int SimStock::raiseBlock(float height) {
    if (!hasGrid()) return kStockNoGrid;
    int i0, i1, j0, j1;
    blockCells(i0, i1, j0, j1);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            StockCell& c = cells_[static_cast<std::size_t>(i) * ny_ + j];
            if (c.height < height) c.height = height;
        }
    return kStockOk;
}

int SimStock::selectTool(SimTool* tool) {
    if (!hasGrid()) return kStockNoGrid;
    if (!tool) return kStockNoTool;
    // The facets' slopes are scaled to the cell, so a cutter coming from another grid or cell size
    // is prepared anew. This happens before any link changes: on failure the present cutter stays
    // selected.
    if (tool->grid_ != this || tool->preparedCell_ != cell_) {
        int status = tool->prepareForCell(cell_);
        if (status != kToolOk) return status;
    }
    // A cutter belongs to one grid at a time, so its former grid must forget it before this one
    // takes it.
    if (tool->grid_ && tool->grid_ != this) tool->grid_->dropTool(tool);
    if (tool_ && tool_ != tool) {
        tool_->grid_ = nullptr;
        tool_->preparedCell_ = 0;
    }
    tool_ = tool;
    tool->grid_ = this;
    // One cell more than the cutter's radius. A block from 0 to 100 with cell 1 and radius 5 gives
    // a tool window from -6 to 106.
    rOut_ = cell_ + tool->outerRadius();
    rOut2_ = rOut_ * rOut_;
    toolWindow_.set(xmin_ - rOut_, ymin_ - rOut_, xmax_ + rOut_, ymax_ + rOut_);
    return kStockOk;
}

void SimStock::raiseCell(float x, float y, float z) {
    int i = 0, j = 0;
    if (!hasGrid() || !cellIndex(x, y, i, j)) return;
    StockCell& c = cells_[static_cast<std::size_t>(i) * ny_ + j];
    if (c.height < z) c.height = z;
}

// Walks the part of the segment inside the block window and moves each nearest cell to the
// segment's height, up or down only as `raise` says. Tool ids are not touched.
void SimStock::alongSegment(float x1, float y1, float z1, float x2, float y2, float z2, bool raise) {
    if (!hasGrid()) return;
    bool out1 = false, out2 = false;
    if (!blockWindow_.clipSegment3D(x1, y1, z1, out1, x2, y2, z2, out2)) return;
    Point3 a(x1, y1, z1), b(x2, y2, z2);
    float steps = Point3::distance(a, b) / halfCell_;
    // A segment clipped to the block window is at most its diagonal long.
    if (!(steps >= 0) || steps > float(kMaxStockCells)) return;
    // Points lie at most half a cell apart. A length of 3 with cell 1 gives 6 steps, so m = 7 and
    // 8 points, both ends included.
    int m = static_cast<int>(steps) + 1;
    Point3 d = (b - a) * (1.0f / static_cast<float>(m));
    for (int k = 0; k <= m; ++k) {
        Point3 p = a + d * static_cast<float>(k);
        int i = 0, j = 0;
        if (!cellIndex(p.x, p.y, i, j)) continue;
        StockCell& c = cells_[static_cast<std::size_t>(i) * ny_ + j];
        if (raise ? c.height < p.z : c.height > p.z) c.height = p.z;
    }
}

void SimStock::lowerAlongSegment(float x1, float y1, float z1, float x2, float y2, float z2) {
    alongSegment(x1, y1, z1, x2, y2, z2, false);
}

void SimStock::raiseAlongSegment(float x1, float y1, float z1, float x2, float y2, float z2) {
    alongSegment(x1, y1, z1, x2, y2, z2, true);
}

int SimStock::saveGrid(const char* name) const {
    if (!hasGrid()) return kStockNoGrid;
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return kStockCannotOpen;
    unsigned char head[kGridHeaderBytes];
    unsigned char* p = head;
    // The order of fields here and in loadGrid must stay the same, as the file carries no tags.
    put(p, toolId_);
    for (float v : {xmin_, xmax_, ymin_, ymax_, initialHeight_, blockHeight_, originX_, originY_, cell_, halfCell_})
        put(p, v);
    put(p, static_cast<std::int32_t>(nx_));
    put(p, static_cast<std::int32_t>(ny_));
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    std::vector<unsigned char> body(cells_.size() * sizeof(StockCell));
    unsigned char* q = body.data();
    for (const StockCell& c : cells_) {
        // Fields are written one by one, with three zero bytes filling each record to the size of
        // a StockCell.
        put(q, c.height);
        put(q, c.toolId);
        put(q, std::uint8_t(0));
        put(q, std::uint8_t(0));
        put(q, std::uint8_t(0));
    }
    ok = ok && std::fwrite(body.data(), 1, body.size(), f) == body.size();
    // fclose comes first in the expression so that it runs even after a failed write. It flushes
    // the last data, so its failure counts as a write failure.
    ok = (std::fclose(f) == 0) && ok;
    return ok ? kStockOk : kStockWriteFailed;
}

int SimStock::loadGrid(const char* name) {
    if (hasGrid()) return kStockGridSet;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return kStockCannotOpen;
    unsigned char head[kGridHeaderBytes];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) {
        std::fclose(f);
        return kStockReadFailed;
    }
    const unsigned char* p = head;
    std::int32_t nx = 0, ny = 0;
    // From here the header goes straight into the members, so every later failure must call
    // release(). The short read above returns without it because nothing has been changed yet.
    take(p, toolId_);
    for (float* v : {&xmin_, &xmax_, &ymin_, &ymax_, &initialHeight_, &blockHeight_, &originX_, &originY_, &cell_,
                     &halfCell_})
        take(p, *v);
    take(p, nx);
    take(p, ny);
    // A header that describes no grid is no grid file.
    if (nx < 1 || ny < 1 || !(cell_ >= kMinCell) || !std::isfinite(cell_) || !std::isfinite(originX_) ||
        !std::isfinite(originY_)) {
        std::fclose(f);
        release();
        return kStockReadFailed;
    }
    // Widened before multiplying, since two valid 32-bit counts can overflow an int.
    if (static_cast<long long>(nx) * ny > kMaxStockCells) {
        std::fclose(f);
        release();
        return kStockNoMemory;
    }
    std::vector<unsigned char> body;
    try {
        body.resize(static_cast<std::size_t>(nx) * ny * sizeof(StockCell));
        cells_.resize(static_cast<std::size_t>(nx) * ny);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        release();
        return kStockNoMemory;
    }
    bool ok = std::fread(body.data(), 1, body.size(), f) == body.size();
    std::fclose(f);
    if (!ok) {
        release();
        return kStockReadFailed;
    }
    const unsigned char* q = body.data();
    for (StockCell& c : cells_) {
        take(q, c.height);
        take(q, c.toolId);
        q += 3;
        c.pad[0] = c.pad[1] = c.pad[2] = 0;
    }
    nx_ = nx;
    ny_ = ny;
    buildCoordinates();
    // The window is derived, not stored in the file. The cutter is not stored either, so
    // selectTool must follow before depthAt can measure.
    blockWindow_.set(xmin_ - cell_, ymin_ - cell_, xmax_ + cell_, ymax_ + cell_);
    return kStockOk;
}

// Finds the greatest height of stock above the cutter placed at z = 0, without cutting. Outside
// the tool window, or with no cutter, it returns kNoMaterial itself, with no cell added.
float SimStock::depthAt(float x, float y) {
    measure_ = kNoMaterial;
    if (!hasGrid() || !tool_ || !toolWindow_.contains(x, y)) return measure_;
    // The flag makes scanLines measure instead of cut. It must be cleared again afterwards, or
    // later passes would leave the stock unchanged.
    measuring_ = true;
    placeTool(Point3(x, y, 0));
    measuring_ = false;
    // One cell is added as an allowance for the grid's coarseness: a measured 12 with cell 0.5
    // returns 12.5.
    return measure_ + cell_;
}
