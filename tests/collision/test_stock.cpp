// SimStock: the grid, its cell operations, its file and the scan conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "collision/stock.h"
#include "tests/support/temp_dir.h"

namespace {

void putFloat(std::string& b, float v) {
    char c[4];
    std::memcpy(c, &v, 4);
    b.append(c, 4);
}
void putInt(std::string& b, std::int32_t v) {
    char c[4];
    std::memcpy(c, &v, 4);
    b.append(c, 4);
}

TEST(SimStock, BlockMarginOriginAndCounts) {
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 10, 10, 1, -99999, 0), kStockOk);
    EXPECT_FLOAT_EQ(s.originX(), -202);
    EXPECT_FLOAT_EQ(s.originY(), -202);
    EXPECT_EQ(s.nx(), 415);
    EXPECT_EQ(s.ny(), 415);
    EXPECT_FLOAT_EQ(s.xOf(202), 0);
    EXPECT_EQ(s.setBlock(0, 0, 10, 10, 1, 0, 0), kStockGridSet);
    s.release();
    EXPECT_FALSE(s.hasGrid());
    // Corners in any order; a cell below 0.1 is taken as 0.1.
    ASSERT_EQ(s.setBlock(10, 10, 0, 0, 0.05f, 3, 7), kStockOk);
    EXPECT_FLOAT_EQ(s.cell(), 0.1f);
    EXPECT_FLOAT_EQ(s.halfCell(), 0.05f);
    EXPECT_FLOAT_EQ(s.blockWindow().xmin, -0.1f);
    EXPECT_FLOAT_EQ(s.blockWindow().xmax, 10.1f);
    EXPECT_FLOAT_EQ(s.cellAt(0, 0).height, 3);
    EXPECT_EQ(s.cellAt(0, 0).toolId, 7);
}

TEST(SimStock, MarginGrowsOnlyForCuttersReachingAHundred) {
    struct Case {
        float reach, origin;
    } cases[] = {{0, -202}, {60, -202}, {99.9f, -202}, {100, -203}, {150, -303}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reach);
        SimStock s;
        ASSERT_EQ(s.setBlock(0, 0, 10, 10, 1, 0, 0, c.reach), kStockOk);
        EXPECT_FLOAT_EQ(s.originX(), c.origin);
    }
}

TEST(SimStock, GridsNoMemoryCanHoldAreRefused) {
    SimStock s;
    // The empty box of the part base's box routines, as a block.
    EXPECT_EQ(s.setBlock(9999999, 9999999, -9999999, -9999999, 1, 0, 0), kStockNoMemory);
    EXPECT_FALSE(s.hasGrid());
    EXPECT_EQ(s.setBlock(0, 0, std::nanf(""), 10, 1, 0, 0), kStockNoMemory);
    EXPECT_EQ(s.setBlock(0, 0, 10, 10, 1, 0, 0), kStockOk);
}

TEST(SimStock, FillRaiseAndSlab) {
    SimStock s;
    EXPECT_EQ(s.fillBlock(1), kStockNoGrid);
    ASSERT_EQ(s.setBlockSlab(0, 0, 5, 4, 3, -2, 1, 0), kStockOk);
    EXPECT_FLOAT_EQ(s.initialHeight(), -2);
    EXPECT_FLOAT_EQ(s.blockHeight(), 5);
    EXPECT_FLOAT_EQ(s.heightAt(0, 0), 5);
    EXPECT_FLOAT_EQ(s.heightAt(4, 3), 5);
    EXPECT_FLOAT_EQ(s.heightAt(5, 3), -2);   // the column beyond xmax
    EXPECT_FLOAT_EQ(s.heightAt(-1, 0), -2);
    s.raiseCell(2, 2, 4);                      // lower than the cell: no change
    s.raiseCell(2.4f, 1.6f, 9);
    EXPECT_FLOAT_EQ(s.heightAt(2, 2), 9);
    EXPECT_EQ(s.raiseBlock(7), kStockOk);
    EXPECT_FLOAT_EQ(s.heightAt(1, 1), 7);
    EXPECT_FLOAT_EQ(s.heightAt(2, 2), 9);
    // Points beyond the grid are dropped.
    s.raiseCell(1e6f, 0, 100);
    s.raiseCell(-1e30f, std::nanf(""), 100);
    EXPECT_FLOAT_EQ(s.heightAt(1e6f, 0), kNoMaterial);
}

TEST(SimStock, SegmentsLowerAndRaiseTheirCells) {
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 10, 10, 1, 5, 0), kStockOk);
    // From (0, 3, 0) to (10, 3, 10): every cell on the row gets its x as z.
    s.lowerAlongSegment(0, 3, 0, 10, 3, 10);
    for (int x = 0; x <= 10; ++x) EXPECT_NEAR(s.heightAt(float(x), 3), std::min(5.0f, float(x)), 0.5f) << x;
    s.raiseAlongSegment(-50, 7, 8, 50, 7, 8);  // clipped to the block window
    EXPECT_FLOAT_EQ(s.heightAt(-1, 7), 8);
    EXPECT_FLOAT_EQ(s.heightAt(11, 7), 8);
    EXPECT_FLOAT_EQ(s.heightAt(12, 7), 5);
    s.raiseAlongSegment(-50, -50, 9, -40, -40, 9);  // outside: nothing
    EXPECT_FLOAT_EQ(s.heightAt(-45, -45), 5);
}

TEST(SimStock, HelpersRoundSortAndClassify) {
    EXPECT_EQ(roundHalfAway(2.5f), 3);
    EXPECT_EQ(roundHalfAway(-2.5f), -3);
    EXPECT_EQ(roundHalfAway(-2.4f), -2);
    EXPECT_EQ(roundHalfAway(0.49f), 0);
    Point3 a(5, 2, 0), b(1, 1, 0), c(0, 1.00005f, 0);
    Point3* p[3] = {&a, &b, &c};
    sortByY(p, 3);
    EXPECT_EQ(p[0], &c);  // equal y within 0.0001: by x
    EXPECT_EQ(p[1], &b);
    EXPECT_EQ(p[2], &a);
    struct Case {
        float y0, y1, y2, nz;
        int expected;
    } cases[] = {{0, 0.00005f, 0.0001f, 1, 0}, {0, 0.0001f, 1, 1, 1}, {0, 1, 1.00005f, -1, 2},
                 {0, 1, 2, 0.5f, 3},          {0, 1, 2, 0, 4},         {0, 1, 2, -0.5f, 4}};
    for (const Case& k : cases) EXPECT_EQ(classifyTriangle(k.y0, k.y1, k.y2, k.nz), k.expected);
}

TEST(SimStock, SnappingMovesCoordinatesOffGridLines) {
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 10, 10, 1, 0, 0), kStockOk);
    Point3 pts[3] = {{3.0004f, 5.5f, 0}, {4.9996f, 6.0f, 0}, {7.5f, 8.5f, 0}};
    Point3* ptr[3];
    EXPECT_EQ(s.snapToGrid(pts, ptr, 3), 1);
    EXPECT_EQ(ptr[1], &pts[1]);
    EXPECT_NEAR(pts[0].x, 3.001f, 1e-5f);  // 0.0004 above a line: moved
    EXPECT_NEAR(pts[1].x, 4.9996f, 1e-5f); // 0.0004 below the next: kept
    EXPECT_NEAR(pts[1].y, 6.001f, 1e-5f);
    Point3 clear[1] = {{7.5f, 8.5f, 0}};
    EXPECT_EQ(s.snapToGrid(clear, ptr, 1), 0);
}

// The cells a horizontal triangle lowers: those whose row line lies above
// its lowest y and at most at its highest, and whose column line lies above
// the left border and at most at the right one.
TEST(SimStock, ScanConversionBounds) {
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 20, 20, 1, 10, 0), kStockOk);
    // A right triangle (2, 2) (8, 2) (2, 8) at z = 1, exactly on grid lines.
    Point3 a(2, 2, 1), b(8, 2, 1), c(2, 8, 1);
    s.scanTriangle(a, b, c);
    EXPECT_EQ(s.changed(), 1);
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y) {
            bool inside = y > 2 && y <= 8 && x > 2 && x <= 10 - y;
            EXPECT_FLOAT_EQ(s.heightAt(float(x), float(y)), inside ? 1.0f : 10.0f) << x << "," << y;
        }
    // A sloped triangle takes its plane's height at each cell.
    s.clearChanged();
    Point3 d(10.5f, 10.5f, 0), e(15.5f, 10.5f, 5), f(10.5f, 15.5f, 0);
    s.scanTriangle(d, e, f);
    EXPECT_FLOAT_EQ(s.heightAt(12, 12), 1.5f);
    EXPECT_FLOAT_EQ(s.heightAt(11, 14), 0.5f);
    // A vertical triangle and one of no area draw nothing; nor one above.
    s.clearChanged();
    s.scanTriangle(Point3(3, 15, 0), Point3(6, 15.00005f, 0), Point3(3, 15, 5));
    s.scanTriangle(Point3(3, 12, 0), Point3(4, 13, 0), Point3(5, 14, 0));
    s.scanTriangle(Point3(13, 2, 11), Point3(18, 2, 11), Point3(13, 7, 11));
    EXPECT_EQ(s.changed(), 0);
}

TEST(SimStock, TrianglesReachingBeyondTheGridAreCutToIt) {
    SimStock s;
    ASSERT_EQ(s.setBlock(0, 0, 1, 1, 1, 10, 0), kStockOk);
    // Half the plane x + y <= 0, far wider than the grid.
    s.scanTriangle(Point3(-5000, -5000, 0), Point3(5000, -5000, 0), Point3(-5000, 5000, 0));
    EXPECT_EQ(s.changed(), 1);
    EXPECT_FLOAT_EQ(s.cellAt(0, 0).height, 0);
    EXPECT_FLOAT_EQ(s.cellAt(0, 200).height, 0);
    EXPECT_FLOAT_EQ(s.cellAt(s.nx() - 1, s.ny() - 1).height, 10);
    s.scanTriangle(Point3(-1e30f, 0, 0), Point3(1e30f, 0.5f, 0), Point3(0, 1e30f, 0));
}

TEST(SimStock, GridFileBytesAndRoundTrip) {
    kmrtest::TempDir dir("kmr-collision-");
    SimStock s;
    EXPECT_EQ(s.saveGrid(dir.file("none").c_str()), kStockNoGrid);
    ASSERT_EQ(s.setBlock(0, 0, 1, 1, 100, -5, 3), kStockOk);
    ASSERT_EQ(s.nx(), 9);  // trunc((1 + 400 + 400) / 100) + 1
    s.raiseCell(0, 0, 2);
    ASSERT_EQ(s.saveGrid(dir.file("grid").c_str()), kStockOk);

    std::string expected;
    expected += char(3);
    for (float v : {0.0f, 1.0f, 0.0f, 1.0f, -5.0f, 0.0f, -400.0f, -400.0f, 100.0f, 50.0f}) putFloat(expected, v);
    putInt(expected, 9);
    putInt(expected, 9);
    for (int i = 0; i < 81; ++i) {
        putFloat(expected, i == 4 * 9 + 4 ? 2.0f : -5.0f);
        expected += char(3);
        expected.append(3, '\0');
    }
    EXPECT_EQ(kmrtest::read_file(dir.file("grid")), expected);

    SimStock t;
    ASSERT_EQ(t.loadGrid(dir.file("grid").c_str()), kStockOk);
    EXPECT_EQ(t.nx(), 9);
    EXPECT_FLOAT_EQ(t.cell(), 100);
    EXPECT_FLOAT_EQ(t.heightAt(0, 0), 2);
    EXPECT_FLOAT_EQ(t.xOf(8), 400);
    EXPECT_FLOAT_EQ(t.blockWindow().xmax, 101);
    EXPECT_EQ(t.loadGrid(dir.file("grid").c_str()), kStockGridSet);
}

TEST(SimStock, BrokenGridFilesLeaveNoGrid) {
    kmrtest::TempDir dir("kmr-collision-");
    SimStock s;
    EXPECT_EQ(s.loadGrid(dir.file("missing").c_str()), kStockCannotOpen);
    ASSERT_EQ(s.setBlock(0, 0, 1, 1, 100, -5, 3), kStockOk);
    ASSERT_EQ(s.saveGrid(dir.file("grid").c_str()), kStockOk);
    std::string whole = kmrtest::read_file(dir.file("grid"));
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    std::string negative = whole;
    std::int32_t minus = -7;
    std::memcpy(&negative[41], &minus, 4);
    std::string huge = whole;
    std::int32_t big = 1 << 30;
    std::memcpy(&huge[41], &big, 4);
    std::memcpy(&huge[45], &big, 4);
    const Case cases[] = {{"header cut", whole.substr(0, 30), kStockReadFailed},
                          {"cells cut", whole.substr(0, whole.size() - 1), kStockReadFailed},
                          {"negative count", negative, kStockReadFailed},
                          {"too many cells", huge, kStockNoMemory}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmrtest::write_file(dir.file("bad"), c.bytes);
        SimStock t;
        EXPECT_EQ(t.loadGrid(dir.file("bad").c_str()), c.status);
        EXPECT_FALSE(t.hasGrid());
        EXPECT_EQ(t.loadGrid(dir.file("grid").c_str()), kStockOk);
    }
}

TEST(SimStock, SelectToolAndDepth) {
    SimStock s;
    SimTool t;
    EXPECT_EQ(s.selectTool(&t), kStockNoGrid);
    ASSERT_EQ(s.setBlockSlab(0, 0, 0, 20, 20, 10, 1, 0), kStockOk);
    EXPECT_EQ(s.selectTool(nullptr), kStockNoTool);
    ASSERT_EQ(t.makeFlatEndMill(3, 0.2f), kToolOk);
    ASSERT_EQ(s.selectTool(&t), kStockOk);
    EXPECT_FLOAT_EQ(s.rOut(), 4);
    EXPECT_FLOAT_EQ(s.toolWindow().xmin, -4);
    EXPECT_FLOAT_EQ(s.toolWindow().ymax, 24);
    // Outside the tool window: -99999; inside, the cutter placed with its
    // tip at 0 lies 10 deep in the slab: 10 + one cell.
    EXPECT_FLOAT_EQ(s.depthAt(-5, 10), -99999);
    EXPECT_FLOAT_EQ(s.depthAt(10, 10), 11);
    EXPECT_EQ(s.changed(), 0);  // measuring cuts nothing
    EXPECT_FLOAT_EQ(s.heightAt(10, 10), 10);
    // Releasing the cutter detaches it from the grid.
    t.release();
    EXPECT_EQ(s.tool(), nullptr);
    EXPECT_FLOAT_EQ(s.depthAt(10, 10), -99999);
}

} // namespace
