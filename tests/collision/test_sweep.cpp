// The sweep of the cutter through the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "collision/stock.h"
#include "collision/tool.h"

namespace {

constexpr float kHigh = 1000;  // initial height: every cell the cutter passes is lowered

struct Grid {
    SimStock stock;
    SimTool tool;
    Grid(float r, float R, float cell = 0.5f, float chord = 0.2f) {
        EXPECT_EQ(stock.setBlock(0, 0, 60, 60, cell, kHigh, 0), kStockOk);
        EXPECT_EQ(tool.setKmrEndMill(r, R, chord, 0), kToolOk);
        EXPECT_EQ(stock.selectTool(&tool), kStockOk);
    }
    int lowered() const {
        int n = 0;
        for (int i = 0; i < stock.nx(); ++i)
            for (int j = 0; j < stock.ny(); ++j) n += stock.cellAt(i, j).height < kHigh;
        return n;
    }
};

TEST(Sweep, APathStartedOutsideTheToolWindowDrawsNothingThere) {
    Grid g(0, 3);
    EXPECT_EQ(g.stock.beginPath(-20, 30, 0), 0);
    EXPECT_EQ(g.lowered(), 0);
    // The first move into the window is a full sweep of its clipped part:
    // the backward facets drawn where it enters, the forward ones at its end.
    EXPECT_EQ(g.stock.moveTo(30, 30, 0), 1);
    EXPECT_FLOAT_EQ(g.stock.heightAt(30, 30), 0);
    EXPECT_FLOAT_EQ(g.stock.heightAt(32.5f, 30), 0);
    EXPECT_FLOAT_EQ(g.stock.heightAt(0, 30), 0);
    // The window starts rOut = 3.5 before the block; the cutter reaches 3
    // beyond it.
    EXPECT_FLOAT_EQ(g.stock.heightAt(-6, 30), 0);
    EXPECT_FLOAT_EQ(g.stock.heightAt(-7, 30), kHigh);
    EXPECT_FLOAT_EQ(g.stock.heightAt(34, 30), kHigh);
    const SimFacet* f = g.tool.facets();
    for (int i = 0; i < g.tool.facetCount(); ++i) EXPECT_EQ(f[i].facing, f[i].normal.x > 0 ? 1 : 0) << i;
}

TEST(Sweep, TheIncrementalSweepLeavesForwardFacetsForLater) {
    Grid g(0, 3);
    g.stock.beginPath(20, 30, 5);
    EXPECT_GT(g.lowered(), 0);
    EXPECT_EQ(g.stock.sweepToolIncremental(Point3(20, 30, 5), Point3(30, 30, 5)), 1);
    // The bottom and top caps face away (n . d = 0) and were drawn at the
    // start; the side facets facing the move stay undrawn.
    const SimFacet* f = g.tool.facets();
    for (int i = 0; i < g.tool.facetCount(); ++i) EXPECT_EQ(f[i].facing, f[i].normal.x > 0 ? 1 : 0) << i;
    // The band swept by the front of the bottom ring is at the tip's height.
    for (float x = 20; x <= 30; x += 0.5f) EXPECT_FLOAT_EQ(g.stock.heightAt(x, 30), 5) << x;
    EXPECT_FLOAT_EQ(g.stock.heightAt(30, 32.5f), 5);
    // A plunge in place: the bottom faces the move and waits; nothing else
    // is drawn (the band's quads stand upright).
    g.stock.clearChanged();
    EXPECT_EQ(g.stock.sweepToolIncremental(Point3(30, 30, 5), Point3(30, 30, 4)), 0);
    EXPECT_FLOAT_EQ(g.stock.heightAt(30, 30), 5);
}

TEST(Sweep, AMoveDrawsTheCuttersFrontAtItsEnd) {
    Grid g(0, 3);
    g.stock.beginPath(20, 30, 5);
    EXPECT_EQ(g.stock.moveTo(30, 30, 5), 1);
    int afterMove = g.lowered();
    g.stock.endPath();
    EXPECT_EQ(g.lowered(), afterMove);  // the end has nothing left to draw
    // A plunge: the bottom faces the move and is drawn at its end at once.
    g.stock.clearChanged();
    EXPECT_EQ(g.stock.moveTo(30, 30, 4), 1);
    EXPECT_FLOAT_EQ(g.stock.heightAt(30, 30), 4);
    EXPECT_FLOAT_EQ(g.stock.current().z, 4);
}

TEST(Sweep, AMoveOfNoLengthDrawsThePendingFacetsAndNoSilhouette) {
    Grid g(2, 0);
    g.stock.beginPath(30, 30, 5);
    g.stock.sweepToolIncremental(Point3(30, 30, 5), Point3(35, 30, 5));  // the forward half stays pending
    EXPECT_GT(g.stock.heightAt(36.5f, 30), 6.9f);  // only the top ring's trail so far
    g.stock.sweepToolIncremental(Point3(35, 30, 5), Point3(35, 30, 5));
    const SimFacet* f = g.tool.facets();
    for (int i = 0; i < g.tool.facetCount(); ++i) EXPECT_EQ(f[i].facing, 0) << i;
    // The pending half, drawn at 35: the ball's lower half there.
    EXPECT_NEAR(g.stock.heightAt(36.5f, 30), 5 - std::sqrt(4 - 1.5f * 1.5f), 0.25f);
    EXPECT_NEAR(g.stock.heightAt(35, 30), 3, 0.01f);
}

TEST(Sweep, EndsAndPlacementsOutsideTheWindowDrawNothing) {
    Grid g(0, 3);
    g.stock.beginPath(30, 30, 0);
    int placed = g.lowered();
    g.stock.moveTo(100, 30, 0);  // leaves the window: swept up to its edge
    int swept = g.lowered();
    g.stock.endPath();
    EXPECT_EQ(g.lowered(), swept);
    EXPECT_GT(swept, placed);
    EXPECT_EQ(g.stock.toolAt(-30, -30, 0), 1);  // the flag of the path stands
    g.stock.beginPath(-30, -30, 0);
    EXPECT_EQ(g.stock.changed(), 0);
    EXPECT_EQ(g.stock.moveTo(-30, 100, 0), 0);  // wholly outside
    EXPECT_EQ(g.stock.sweepSegment(-30, -30, 0, -30, 100, 0), 0);
    EXPECT_EQ(g.stock.endPath(), 0);
    EXPECT_EQ(g.lowered(), swept);
}

TEST(Sweep, TheZOffsetLiftsEveryPosition) {
    Grid g(0, 3);
    g.tool.setZOffset(2);
    g.stock.toolAt(10, 10, 1);
    EXPECT_FLOAT_EQ(g.stock.heightAt(10, 10), 3);
    g.stock.sweepSegment(20, 20, 0, 25, 20, 0);
    EXPECT_FLOAT_EQ(g.stock.heightAt(22, 20), 2);
    g.stock.beginPath(40, 40, -1);
    g.stock.endPath();
    EXPECT_FLOAT_EQ(g.stock.heightAt(40, 40), 1);
    EXPECT_FLOAT_EQ(g.stock.current().z, 1);
}

// Every cell the placements lowered is lowered as far by the sweep (or a
// neighbour of it is), and no cell of the sweep lies below the placements
// about it by more than the scallop.
void expectAgreement(const Grid& sweep, const Grid& placed, float scallop, const char* name) {
    SCOPED_TRACE(name);
    const float eps = 2e-3f;
    int compared = 0;
    for (int i = 1; i + 1 < sweep.stock.nx(); ++i)
        for (int j = 1; j + 1 < sweep.stock.ny(); ++j) {
            float s = sweep.stock.cellAt(i, j).height, p = placed.stock.cellAt(i, j).height;
            float sMin = kHigh, pMin = kHigh;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    sMin = std::min(sMin, sweep.stock.cellAt(i + di, j + dj).height);
                    pMin = std::min(pMin, placed.stock.cellAt(i + di, j + dj).height);
                }
            if (p < kHigh) {
                ++compared;
                ASSERT_TRUE(s <= p + eps || sMin <= p + eps) << "cell " << i << "," << j << ": " << s << " " << p;
            }
            if (s < kHigh) {
                ASSERT_GE(s, pMin - scallop - eps) << "cell " << i << "," << j << ": " << s;
            }
        }
    EXPECT_GT(compared, 1000);
}

// The sweep of a path, incremental and move by move, against placements of the cutter at
// every point of a dense sampling of each move. The sweep is the hull of
// the cutter's positions, so it lies nowhere above the placements (allowing
// one cell for where a border falls), and nowhere below them by more than
// the sampling's scallop plus one cell.
TEST(Sweep, IncrementalSweepAgreesWithDensePlacements) {
    struct Cutter {
        const char* name;
        float r, R;
    };
    const Cutter cutters[] = {{"flat", 0, 3}, {"ball", 3, 0}, {"bull-nose", 1, 4}};
    std::mt19937 random(17);
    std::uniform_real_distribution<float> xy(12, 48), dz(-3, 3);
    for (const Cutter& c : cutters) {
        SCOPED_TRACE(c.name);
        std::vector<Point3> path{{xy(random), xy(random), 5}};
        for (int k = 0; k < 8; ++k) {
            Point3 p(xy(random), xy(random), 0);
            // Keep the slope of a move at most 1.
            float run = std::hypot(p.x - path.back().x, p.y - path.back().y);
            p.z = path.back().z + std::clamp(dz(random), -run, run);
            path.push_back(p);
        }
        Grid swept(c.r, c.R), full(c.r, c.R), placed(c.r, c.R);
        swept.stock.beginPath(path[0].x, path[0].y, path[0].z);
        for (std::size_t k = 1; k < path.size(); ++k) swept.stock.moveTo(path[k].x, path[k].y, path[k].z);
        swept.stock.endPath();
        // The full sweep of every move on its own.
        for (std::size_t k = 1; k < path.size(); ++k)
            full.stock.sweepSegment(path[k - 1].x, path[k - 1].y, path[k - 1].z, path[k].x, path[k].y, path[k].z);

        const float h = 0.05f;  // spacing of the placements
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            Point3 a = path[k], b = path[k + 1];
            int m = static_cast<int>(Point3::distance(a, b) / h) + 1;
            for (int j = 0; j <= m; ++j) placed.stock.toolAt(a.x + (b.x - a.x) * j / m, a.y + (b.y - a.y) * j / m,
                                                             a.z + (b.z - a.z) * j / m);
        }
        // The scallop of spheres h apart, and how far the heights of a move
        // of slope 1 change between two samples.
        const float radius = std::max(c.r, 1.0f);
        const float scallop = radius - std::sqrt(radius * radius - h * h / 4) + h;
        expectAgreement(swept, placed, scallop, "incremental");
        expectAgreement(full, placed, scallop, "full");
    }
}

} // namespace

namespace {

// A cutter reaching past the margin of 2 cells + 200: the grid sized for it
// holds the whole swept cutter; one sized without it keeps every cut on
// its own cells.
TEST(Sweep, WideCuttersStayOnTheGrid) {
    for (float reach : {0.0f, 120.0f}) {
        SCOPED_TRACE(reach);
        SimStock s;
        SimTool t;
        ASSERT_EQ(s.setBlock(0, 0, 10, 10, 1, kHigh, 0, reach), kStockOk);
        ASSERT_EQ(t.makeFlatEndMill(120, 0.5f), kToolOk);
        ASSERT_EQ(s.selectTool(&t), kStockOk);
        s.beginPath(-120, 5, 0);
        s.moveTo(130, 130, 0);
        s.moveTo(130, -120, 0);
        s.endPath();
        // The cutter at (130, -120) covers the cell at (250, -120) when the
        // grid reaches that far.
        float far = s.heightAt(249, -120);
        if (reach > 0) {
            EXPECT_FLOAT_EQ(far, 0);
        } else {
            EXPECT_FLOAT_EQ(far, kNoMaterial);  // beyond the grid
            EXPECT_FLOAT_EQ(s.cellAt(s.nx() - 1, 0).height, 0);
        }
    }
}

} // namespace

namespace {

// Positions no tool path should hold still leave the grid as it was.
TEST(Sweep, StrayPositionsDrawNothingAndEndTheirWork) {
    Grid g(2, 6);
    const float nan = std::nanf(""), inf = INFINITY;
    const Point3 stray[] = {{1e30f, 1e30f, 0}, {-1e30f, 30, 100}, {nan, 30, 5}, {30, nan, 5}, {inf, -inf, 0}};
    for (const Point3& p : stray) {
        g.stock.beginPath(30, 30, 100);
        g.stock.moveTo(p.x, p.y, p.z);
        g.stock.moveTo(30, 30, 100);
        g.stock.endPath();
        g.stock.toolAt(p.x, p.y, p.z);
        g.stock.sweepSegment(p.x, p.y, p.z, 30, 30, 100);
    }
    // Only the parked cutter's cells (its tip at 98), high above the rest.
    for (int i = 0; i < g.stock.nx(); i += 7)
        for (int j = 0; j < g.stock.ny(); j += 7) {
            float h = g.stock.cellAt(i, j).height;
            ASSERT_TRUE(h == kHigh || h >= 98 - 0.001f) << i << "," << j << ": " << h;
        }
}

} // namespace
