// SimTool: the cutter of the collision checker as a closed triangle mesh, a
// flat end mill (a cylinder), a ball end mill (a cylinder on a hemisphere)
// or a bull-nose cutter (a cylinder on a quarter torus with a flat bottom),
// inscribed in the true cutter within a chord tolerance.
//
// Every mesh is a stack of rings of N points around the axis, closed by a
// centre point on top and one at the bottom:
//
//   point 0          top centre (0, 0, top ring z)
//   points 1..N      top ring
//   next N per ring  the lower rings, from the top down
//   last point       bottom centre
//
// The facets are the top fan, one band of 2N facets between each ring and
// the next, and the bottom fan; a band between upper ring U and lower ring L
// holds, for i = 0 .. N-2, (U_i, L_i, L_i+1) and (U_i, L_i+1, U_i+1), then
// (U_N-1, L_N-1, L_0) and (U_N-1, L_0, U_0).
//
//   cutter     rings below the top ring (radius, z)                  bottom
//   flat R     one: (R, 0)                                           (0, 0, 0)
//   ball r     e + 1: (r cos aj, -r sin aj), aj = j (pi/2)/(e + 1)   (0, 0, -r)
//   bull r, R  n + 2: (r cos ak + R - r, -r sin ak), ak = k (pi/2)/(n + 1)
//                                                                    (0, 0, -r)
//
// The mesh's reference point (0, 0, 0) is the centre height of the corner
// radius on the axis: the tip of a flat end mill, the ball's centre, r above
// the tip of a bull-nose; the z offset moves the mesh along z wherever it is
// placed.
//
// Facet record (88 bytes, 22 four-byte words):
//
//   WORDS  FIELD
//    0-2   outward normal: (0, 0, 1) top, (0, 0, -1) flat bottom, the unit
//          normal with z forced to 0 for the band under the top ring, else
//          (the other bands, the ball's bottom cone) the unit normal
//    3-5   vertex indices, ordered by y then x once prepared
//     6    byte 0 facing flag (1 forward, 0 backward), byte 1 scan case (255
//          before preparation, 0 never drawn, 1-4 the triangle's case),
//          bytes 2-3 padding
//    7-9   unit normal of the ordered vertices
//   10-11  plane slopes a = -nx/nz, b = -ny/nz (z = a x + b y + c)
//   12-13  left edge slopes 1 and 2 (dx/dy)
//   14-15  right edge slopes 1 and 2
//   16-19  words 12-15 times the cell size
//   20-21  a and b times the cell size
//
// Edge record (16 bytes): vertex a < vertex b, facet 1, facet 2 (-1 absent).
//
// Error codes: 0 success, 3 no memory, 8 a mesh already exists, 10 the chord
// (raised to 0.1 when below) is not below the builder's radius. The builders
// check their counts with the runtime's consistency check, which ends the
// program with status 3 on failure.
#pragma once

#include <cstdint>
#include <vector>

#include "collision/point.h"

class SimStock;

constexpr float kMinChord = 0.1f;  // mm: the finest chord tolerance of a mesh

enum SimToolError : int { kToolOk = 0, kToolNoMemory = 3, kToolAlreadyBuilt = 8, kToolBadChord = 10 };

struct SimFacet {
    Point3 normal;              // outward normal
    std::int32_t v[3];          // vertex indices
    std::uint8_t facing = 1;    // 1 forward, 0 backward
    std::uint8_t scanCase = 255;
    std::uint8_t pad[2] = {0, 0};
    Point3 unitNormal;          // of the ordered vertices
    float a = 0, b = 0;         // plane slopes
    float left[2] = {0, 0};     // left edge slopes dx/dy
    float right[2] = {0, 0};    // right edge slopes dx/dy
    float leftCell[2] = {0, 0}; // the slopes times the cell size
    float rightCell[2] = {0, 0};
    float aCell = 0, bCell = 0;
};
static_assert(sizeof(SimFacet) == 88, "facet record of 22 words");

struct SimEdge {
    std::int32_t a = -1, b = -1, facet1 = -1, facet2 = -1;
};
static_assert(sizeof(SimEdge) == 16, "edge record of 4 words");

class SimTool {
public:
    SimTool();
    ~SimTool();
    SimTool(const SimTool&) = delete;
    SimTool& operator=(const SimTool&) = delete;

    // Frees the mesh; counts and z offset 0; the grid it was prepared for
    // lets go of it.
    void release();

    // The mesh of the cutter (r, R) shrunk (offset < 0) or grown by offset.
    [[nodiscard]] int setKmrEndMill(float r, float R, float chord, float offset);
    [[nodiscard]] int makeFlatEndMill(float R, float chord);
    [[nodiscard]] int makeBallEndMill(float r, float chord);
    // A chord not below r gives the flat end mill of radius R.
    [[nodiscard]] int makeBullNose(float r, float R, float chord);

    void buildEdges();
    void preparePlanes();
    // Edge slopes and the cell-scaled words of every drawn facet.
    int prepareForCell(float cell);
    void setFacing(int flag);

    float cornerRadius() const { return r_; }
    float radius() const { return R_; }
    float outerRadius() const { return outer_; }
    int toolId() const { return toolId_; }
    float chord() const { return chord_; }
    int pointCount() const { return nPts_; }
    int facetCount() const { return nFacets_; }
    int edgeCount() const { return nEdges_; }
    const Point3* points() const { return pts_.data(); }
    SimFacet* facets() { return facets_.data(); }
    const SimFacet* facets() const { return facets_.data(); }
    const SimEdge* edges() const { return edges_.data(); }
    float zOffset() const { return zOffset_; }
    void setZOffset(float z) { zOffset_ = z; }

private:
    friend class SimStock;
    struct Ring {
        float radius, z;
    };
    int buildMesh(float topZ, const std::vector<Ring>& rings, float bottomZ, int pointsPerRing, int pointLine,
                  int facetLine);

    float r_ = 0, R_ = 0, outer_ = 0;
    int toolId_ = 1;
    float chord_ = 0;
    int nPts_ = 0, nFacets_ = 0, nEdges_ = 0;
    std::vector<Point3> pts_;
    std::vector<SimFacet> facets_;
    std::vector<SimEdge> edges_;
    float zOffset_ = 0;
    SimStock* grid_ = nullptr;   // the grid it is prepared for
    float preparedCell_ = 0;     // the cell size it was prepared for
};
