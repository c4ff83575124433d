// SimStock: the height grid of the collision checker, a regular raster of
// cells over the part's box, each holding the height of the highest
// material above it and the id of the tool that cut it last; the scan
// conversion of triangles into it; and the sweep of a cutter (SimTool)
// through it along a tool path.
//
// Cell (i, j) stands at x = origin x + i cell, y = origin y + j cell and is
// kept at index i ny + j (column-major). The cell of a point is the nearest
// one (roundHalfAway); the scan lines truncate instead and draw the cells of
// a triangle whose row (column) line lies above its lower bound and at most
// at its upper bound.
//
// Grid file (saveGrid / loadGrid), binary, little-endian, no gaps:
//
//   OFFSET  SIZE        FIELD
//        0  1           tool id of the initial fill
//        1  4           block xmin (real)
//        5  4           block xmax
//        9  4           block ymin
//       13  4           block ymax
//       17  4           initial height
//       21  4           block height
//       25  4           origin x
//       29  4           origin y
//       33  4           cell size
//       37  4           half cell size
//       41  4           nx (32-bit integer)
//       45  4           ny
//       49  8 nx ny     the cells in memory order: height (real), tool id
//                       (byte), 3 padding bytes (written as zeros)
//
// No cell outside the grid is ever touched: points and triangle parts that
// fall outside it are dropped. The margin around the block is 2 cells + 200
// mm; for a cutter that reaches 100 mm or more from its axis (the reach
// given to setBlock) it grows to 3 cells + twice the reach, so that the
// whole swept cutter stays on the grid.
//
// Error codes: 0 success, 1 no grid, 2 grid already set, 3 no memory (also
// a grid of more than kMaxStockCells cells), 4 file cannot be opened, 5 read
// failure (also a header that describes no grid), 6 write failure, 10 no
// cutter.
#pragma once

#include <cstdint>
#include <vector>

#include "collision/point.h"
#include "collision/tool.h"
#include "collision/wclip.h"

constexpr float kMinCell = 0.1f;             // mm: the finest cell of a grid
constexpr float kBlockMargin = 200.0f;       // mm around the block, with 2 cells
constexpr float kMarginReach = 100.0f;       // mm: cutters reaching this far widen the margin
constexpr long long kMaxStockCells = 1LL << 28;  // cells of one grid at most (2 GB)
constexpr float kNoMaterial = -99999.0f;     // height of a cell without material

enum SimStockError : int {
    kStockOk = 0,
    kStockNoGrid = 1,
    kStockGridSet = 2,
    kStockNoMemory = 3,
    kStockCannotOpen = 4,
    kStockReadFailed = 5,
    kStockWriteFailed = 6,
    kStockNoTool = 10
};

struct StockCell {
    float height;
    std::uint8_t toolId;
    std::uint8_t pad[3];
};
static_assert(sizeof(StockCell) == 8, "cell of 8 bytes");

// x - 0.5 truncated for negative x, x + 0.5 truncated otherwise.
int roundHalfAway(float x);
// Orders points by ascending y, points whose y differ by at most 0.0001 by
// ascending x (pairwise exchange over all pairs i < j).
void sortByY(Point3** points, int count);
// 0 when the three y are equal (within 0.0001), 1 when only y0 and y1 are,
// 2 when only y1 and y2 are, else 3 for nz > 0 and 4 for nz <= 0.
int classifyTriangle(float y0, float y1, float y2, float nz);

class SimStock;
// The scan-line routines: rows of (y from, y to] of the triangle set up in
// the grid's scan state. Cut lowers cells above the plane (and sets the
// changed flag); measure takes the largest height of a cell above it.
void cutScanLines(SimStock& grid, float yFrom, float yTo);
void measureScanLines(SimStock& grid, float yFrom, float yTo);

class SimStock {
public:
    SimStock();
    ~SimStock();
    SimStock(const SimStock&) = delete;
    SimStock& operator=(const SimStock&) = delete;

    // Frees the grid and lets go of the cutter: as constructed.
    void release();

    // ------------------------------------------------------------ grid set-up
    // `reach`: how far the cutter that will sweep the grid extends from its
    // axis (0 when not known; only a reach of kMarginReach or more widens
    // the margin).
    [[nodiscard]] int setBlock(float xmin, float ymin, float xmax, float ymax, float cell, float height, int toolId,
                               float reach = 0);
    [[nodiscard]] int setBlockSlab(float xmin, float ymin, float z1, float xmax, float ymax, float z2, float cell,
                                   int toolId);
    [[nodiscard]] int fillBlock(float height);
    [[nodiscard]] int raiseBlock(float height);
    [[nodiscard]] int selectTool(SimTool* tool);

    // --------------------------------------------------------- cell operations
    void raiseCell(float x, float y, float z);
    void lowerAlongSegment(float x1, float y1, float z1, float x2, float y2, float z2);
    void raiseAlongSegment(float x1, float y1, float z1, float x2, float y2, float z2);
    [[nodiscard]] int loadGrid(const char* name);
    [[nodiscard]] int saveGrid(const char* name) const;
    // Largest depth by which the cutter placed with its reference at (x, y,
    // 0) would enter the grid, plus one cell; -99999 outside the tool window.
    float depthAt(float x, float y);

    // ---------------------------------------------------------- scan conversion
    // Pointers to the points in order; moves every coordinate lying less
    // than 0.001 above a grid line to 0.001 above it; 1 when any moved.
    int snapToGrid(Point3* points, Point3** pointers, int count);
    // One triangle, vertices ordered by sortByY.
    void scanTriangle(const Point3& p0, const Point3& p1, const Point3& p2);
    // One prepared cutter facet, vertices in the facet's stored order.
    void scanFacet(const SimFacet& facet, const Point3& p0, const Point3& p1, const Point3& p2);

    // ------------------------------------------------------------ the sweep
    // Each returns the changed flag.
    int beginPath(float x, float y, float z);
    int moveTo(float x, float y, float z);
    int endPath();
    int placeTool(const Point3& position);
    int toolAt(float x, float y, float z);
    int sweepSegment(float x1, float y1, float z1, float x2, float y2, float z2);
    int sweepTool(const Point3& a, const Point3& b);
    int sweepToolIncremental(const Point3& a, const Point3& b);

    // ------------------------------------------------------------ inspection
    bool hasGrid() const { return !cells_.empty(); }
    int nx() const { return nx_; }
    int ny() const { return ny_; }
    float cell() const { return cell_; }
    float halfCell() const { return halfCell_; }
    float originX() const { return originX_; }
    float originY() const { return originY_; }
    const StockCell& cellAt(int i, int j) const { return cells_[static_cast<std::size_t>(i) * ny_ + j]; }
    // Height of the cell of (x, y); kNoMaterial outside the grid.
    float heightAt(float x, float y) const;
    float xOf(int i) const { return xs_[i]; }
    float yOf(int j) const { return ys_[j]; }
    const ClipWindow& blockWindow() const { return blockWindow_; }
    const ClipWindow& toolWindow() const { return toolWindow_; }
    float rOut() const { return rOut_; }
    int changed() const { return changed_; }
    void clearChanged() { changed_ = 0; }
    const Point3& current() const { return current_; }
    const SimTool* tool() const { return tool_; }
    float blockHeight() const { return blockHeight_; }
    float initialHeight() const { return initialHeight_; }
    int initialToolId() const { return toolId_; }

private:
    friend class SimTool;
    friend void cutScanLines(SimStock&, float, float);
    friend void measureScanLines(SimStock&, float, float);

    void dropTool(const SimTool* tool);
    bool cellIndex(float x, float y, int& i, int& j) const;
    void buildCoordinates();
    void blockCells(int& i0, int& i1, int& j0, int& j1) const;
    void drawFacet(const SimFacet& facet, const Point3& at);
    void drawSilhouettes(const Point3& a, const Point3& b);
    void scanLines(float yFrom, float yTo);
    struct Borders;
    void scanCase(int scanCase, const Borders& borders, const Point3& p0, const Point3& p1, const Point3& p2);
    void alongSegment(float x1, float y1, float z1, float x2, float y2, float z2, bool raise);

    bool measuring_ = false;  // the scan routine in force: cut or measure
    float originX_ = 0, originY_ = 0;
    int nx_ = 0, ny_ = 0;
    float cell_ = 0, halfCell_ = 0;
    std::vector<StockCell> cells_;
    // Scan state of the triangle being drawn.
    float a_ = 0, b_ = 0, c_ = 0;
    float mL_ = 0, qL_ = 0, dL_ = 0;
    float mR_ = 0, qR_ = 0, dR_ = 0;
    float dzx_ = 0, dzy_ = 0;
    std::vector<float> xs_, ys_;
    SimTool* tool_ = nullptr;
    float rOut_ = 0, rOut2_ = 0;
    Point3 current_;
    float xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
    float initialHeight_ = 0, blockHeight_ = 0;
    ClipWindow blockWindow_;
    ClipWindow toolWindow_;
    std::uint8_t toolId_ = 0;
    float measure_ = 0;
    int changed_ = 0;
    // Vertex scratch of the drawing operations.
    Point3 scratch_[4];
    Point3* scratchPtr_[4] = {nullptr, nullptr, nullptr, nullptr};
};
