// Part sampling: fills the height grid with the part base's faces.
//
// Every entity record of basepart.bas of type 1 with flag 1, a kind other
// than 3 and a face patch chain is taken: its display polylines
// (basevisu.bas) and every face patch (baseface.bas) are cut by sections,
// planes x = k step and y = k step, and each section segment is raised into
// the grid at points at most one step apart, so that each cell ends up at
// the height of the highest part point sampled nearest to it. Part points
// are taken from the CAD frame (slot 1) into the computation frame.
//
// The patches' storage grows with them. A patch whose size does not fit in
// what is left of baseface.bas (a grid of less than one point a side, a
// negative count, or more points than the file holds) cannot be walked: its
// entity's remaining patches are left out, and the file is reported as not
// read whole.
#pragma once

#include <string>
#include <vector>

#include "collision/point.h"
#include "collision/stock.h"

// The sampling step of rasterizeSegmentMax (mm).
void setSamplingStep(float step);
float samplingStep();

// Raises the cells under the segment pq to the segment's height at n + 1
// points, n = trunc(|q - p| / step) + 1. A segment that reaches beyond the
// grid's cells or beyond the heights -99999 to 90000 is first cut to them
// (its points there raise no cell, or are held at the height 90000) and
// sampled along x and y only; one with an end that is not finite raises
// nothing.
void rasterizeSegmentMax(SimStock& grid, const Point3& p, const Point3& q);
// The same, as the part sampling calls it.
void stockRaiseSegment(SimStock& grid, const float p1[3], const float p2[3]);

// Samples the part base of the work zone into the grid with the step.
// Returns the name of the first part base file that exists but could not
// be read whole (a record that cannot be read, a patch that cannot be
// walked), "" when every file was read whole or there is no part base (an
// empty grid); what could be read is sampled either way.
[[nodiscard]] std::string crepiece(SimStock& grid, float step);

// A section segment (u1, z1)-(u2, z2) in the plane of its section.
struct SectionSegment {
    float w1, z1, w2, z2;
};

// A grid patch: nu x nv points, u fastest.
struct GridPatch {
    int nu = 0, nv = 0;
    std::vector<Point3> points;
};

// The segments of a grid patch's quads in the section at c; `alongX` true
// for sections x = c (w is y), false for y = c (w is x).
void sectionGridPatch(const GridPatch& patch, float c, bool alongX, std::vector<SectionSegment>& out);

// Point groups as read: rows (count, 0, 0) each followed by count points;
// a separator point is (99999, 99999, 99999); a count of 0 ends the table.
void sectionPointGroups(std::vector<Point3>& rows, float c, bool alongX, std::vector<SectionSegment>& out);

// The crossing of the segment (u1, w1, z1)-(u2, w2, z2) with the plane u = c.
// A u within 0.001 of c is moved to c + 0.001 in place. False when both ends
// lie on one side or the segment hardly moves in u.
bool intersectSegmentPlane(float& u1, float w1, float z1, float& u2, float w2, float z2, float c, float& w,
                           float& z);
