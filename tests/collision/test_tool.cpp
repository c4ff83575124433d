// SimTool: the cutter meshes, their tables and their scan data.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "collision/stock.h"
#include "collision/tool.h"

namespace {

struct MeshCase {
    const char* name;
    float r, R, chord, offset;
    int points, facets, edges;
    float outer, zOffset;
};

TEST(SimTool, MeshCountsAndRadiiOfFlatBallAndBullNoseCutters) {
    const MeshCase cases[] = {
        {"flat R5", 0, 5, 0.5f, 0, 16, 28, 42, 5, 0},
        {"ball r5", 5, 0, 0.5f, 0, 26, 48, 72, 5, 0},
        {"bull r2 R6", 2, 6, 0.5f, 0, 34, 64, 96, 6, 0},
        {"bull with a chord not below r: flat R6", 2, 6, 2.5f, 0, 0, 0, 0, 6, 0},
        {"flat R5 shrunk by 1.5", 0, 5, 0.5f, -1.5f, 0, 0, 0, 3.5f, 1.5f},
        {"bull r2 R6 grown by 1", 2, 6, 0.5f, 1, 0, 0, 0, 7, 0},
        {"bull r2 R6 shrunk by 3: flat R3", 2, 6, 0.5f, -3, 0, 0, 0, 3, 1},
        {"flat R5 grown by 1: bull r1 R6", 0, 5, 0.5f, 1, 0, 0, 0, 6, 0},
        {"ball r5 shrunk by 2", 5, 0, 0.5f, -2, 0, 0, 0, 3, 0},
        {"tiny offset keeps the cutter", 0, 5, 0.5f, 0.01f, 16, 28, 42, 5, 0},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimTool t;
        ASSERT_EQ(t.setKmrEndMill(c.r, c.R, c.chord, c.offset), kToolOk);
        if (c.points) {
            EXPECT_EQ(t.pointCount(), c.points);
            EXPECT_EQ(t.facetCount(), c.facets);
            EXPECT_EQ(t.edgeCount(), c.edges);
        }
        EXPECT_EQ(t.edgeCount(), t.pointCount() + t.facetCount() - 2);
        EXPECT_FLOAT_EQ(t.outerRadius(), c.outer);
        EXPECT_FLOAT_EQ(t.zOffset(), c.zOffset);
    }
    // The bull-nose with r = 2 and a chord of 2.5 is the flat end mill of
    // radius 6: flat counts for R 6, chord 2.5.
    SimTool a, b;
    ASSERT_EQ(a.makeBullNose(2, 6, 2.5f), kToolOk);
    ASSERT_EQ(b.makeFlatEndMill(6, 2.5f), kToolOk);
    EXPECT_EQ(a.pointCount(), b.pointCount());
    EXPECT_FLOAT_EQ(a.cornerRadius(), 0);
}

TEST(SimTool, BallRingsAndPole) {
    SimTool t;
    ASSERT_EQ(t.makeBallEndMill(5, 0.5f), kToolOk);
    const Point3* p = t.points();
    EXPECT_FLOAT_EQ(p[0].z, 5);                // top centre
    EXPECT_FLOAT_EQ(p[1].x, 5);                // top ring at angle 0
    EXPECT_FLOAT_EQ(p[9].z, 0);                // sphere ring 0
    EXPECT_NEAR(p[17].z, -3.536f, 0.001f);     // sphere ring 1
    EXPECT_NEAR(p[17].x, 3.536f, 0.001f);
    EXPECT_FLOAT_EQ(p[25].z, -5);              // pole
}

TEST(SimTool, MeshesAreClosedConvexAndInscribed) {
    struct Cutter {
        float r, R, chord;
    };
    for (Cutter c : {Cutter{0, 5, 0.5f}, Cutter{5, 0, 0.3f}, Cutter{2, 6, 0.2f}, Cutter{0, 0.4f, 0.1f},
                     Cutter{1, 8, 0.1f}, Cutter{12, 0, 0.1f}}) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " R " << c.R << " chord " << c.chord);
        SimTool t;
        ASSERT_EQ(t.setKmrEndMill(c.r, c.R, c.chord, 0), kToolOk);
        const Point3* p = t.points();
        const SimFacet* f = t.facets();
        // Every edge joins two facets; every facet side is an edge.
        std::set<std::pair<int, int>> edges;
        for (int e = 0; e < t.edgeCount(); ++e) {
            const SimEdge& edge = t.edges()[e];
            EXPECT_LT(edge.a, edge.b);
            EXPECT_GE(edge.facet1, 0);
            EXPECT_GE(edge.facet2, 0);
            edges.insert({edge.a, edge.b});
        }
        EXPECT_EQ(static_cast<int>(edges.size()), t.edgeCount());
        // Convex, with outward normals: every point lies on the inner side
        // of each facet's plane (the plane's normal turned to the side of
        // the stored normal, which for the ball's bottom cone is (0, 0, -1)),
        // and every vertex lies on or inside the true cutter.
        const float outer = t.outerRadius();
        for (int i = 0; i < t.facetCount(); ++i) {
            const Point3& q = p[f[i].v[0]];
            EXPECT_NEAR(f[i].normal.length(), 1.0f, 1e-5f);
            Point3 plane = (p[f[i].v[1]] - q).cross(p[f[i].v[2]] - q);
            if (plane.dot(f[i].normal) < 0) plane = plane * -1.0f;
            ASSERT_GT(plane.dot(f[i].normal), 0) << "facet " << i;
            plane.normalize();
            for (int k = 0; k < t.pointCount(); ++k) ASSERT_LE(plane.dot(p[k] - q), 1e-4f) << "facet " << i;
        }
        for (int k = 0; k < t.pointCount(); ++k) EXPECT_LE(std::hypot(p[k].x, p[k].y), outer + 1e-5f);
        // Vertex order once prepared: by y, then x.
        for (int i = 0; i < t.facetCount(); ++i) {
            if (f[i].scanCase == 0) continue;
            EXPECT_LE(p[f[i].v[0]].y, p[f[i].v[1]].y + 0.0001f);
            EXPECT_LE(p[f[i].v[1]].y, p[f[i].v[2]].y + 0.0001f);
        }
    }
}

TEST(SimTool, CylinderSideIsNeverDrawnAndCapsAre) {
    SimTool t;
    ASSERT_EQ(t.makeFlatEndMill(5, 0.5f), kToolOk);
    const int n = 7;
    for (int i = 0; i < t.facetCount(); ++i) {
        bool side = i >= n && i < 3 * n;
        EXPECT_EQ(t.facets()[i].scanCase == 0, side) << "facet " << i;
        EXPECT_EQ(t.facets()[i].facing, 1);
        float z = i < n ? 1.0f : (side ? 0.0f : -1.0f);
        EXPECT_EQ(t.facets()[i].normal.z, z);
    }
}

TEST(SimTool, RefusalsAndRebuild) {
    SimTool t;
    EXPECT_EQ(t.makeFlatEndMill(0.1f, 0.05f), kToolBadChord);  // the chord floor 0.1 is not below 0.1
    EXPECT_EQ(t.makeBallEndMill(-1, 0.5f), kToolBadChord);
    EXPECT_EQ(t.setKmrEndMill(0, 0, 0.5f, -2), kToolBadChord);
    EXPECT_EQ(t.pointCount(), 0);
    ASSERT_EQ(t.makeFlatEndMill(0.15f, 0.05f), kToolOk);
    EXPECT_FLOAT_EQ(t.chord(), 0.1f);
    EXPECT_EQ(t.makeBallEndMill(3, 0.5f), kToolAlreadyBuilt);
    EXPECT_EQ(t.setKmrEndMill(0, 4, 0.5f, 0), kToolAlreadyBuilt);
    t.setZOffset(2);
    t.release();
    EXPECT_EQ(t.pointCount(), 0);
    EXPECT_EQ(t.zOffset(), 0);
    EXPECT_EQ(t.makeBallEndMill(3, 0.5f), kToolOk);
    // A radius no mesh can hold is refused as lack of memory, not built.
    SimTool huge;
    EXPECT_EQ(huge.makeFlatEndMill(1e30f, 0.1f), kToolNoMemory);
    EXPECT_EQ(huge.makeFlatEndMill(std::nanf(""), 0.1f), kToolBadChord);
}

TEST(SimTool, SlopesScaledToTheCell) {
    SimTool t;
    ASSERT_EQ(t.makeBallEndMill(4, 0.3f), kToolOk);
    ASSERT_EQ(t.prepareForCell(0.5f), kToolOk);
    const Point3* p = t.points();
    for (int i = 0; i < t.facetCount(); ++i) {
        const SimFacet& f = t.facets()[i];
        if (f.scanCase == 0) continue;
        EXPECT_FLOAT_EQ(f.aCell, f.a * 0.5f);
        EXPECT_FLOAT_EQ(f.leftCell[0], f.left[0] * 0.5f);
        // The plane through the ordered vertices: z = a x + b y + c.
        float c = p[f.v[0]].z - (f.b * p[f.v[0]].y + f.a * p[f.v[0]].x);
        for (int k = 1; k < 3; ++k)
            EXPECT_NEAR(f.a * p[f.v[k]].x + f.b * p[f.v[k]].y + c, p[f.v[k]].z, 1e-3f);
    }
}

TEST(SimToolDeathTest, DegenerateBandIsAFailedConsistencyCheck) {
    // A bull-nose whose corner fills its radius closes its last corner ring
    // onto the axis: a facet of no area has no normal.
    SimTool t;
    EXPECT_EXIT((void)t.makeBullNose(5, 5, 0.5f), ::testing::ExitedWithCode(3),
                "^Assertion failed: norm != 0.f, file point.cpp, line 36\n$");
}

} // namespace
