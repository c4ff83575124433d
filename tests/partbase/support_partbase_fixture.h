// Part bases for tests, built with the part base module's own writers
// (bsadd, bslink, bsadd3 ...) in the zone directory named by $KMRZONE, so
// that programs reading the part (level slicing, collision checking) can be
// tested on a known part.
//
// Each entity becomes one record of basepart.bas (type, flag, group and
// index, kind, value), its outlines a chain of basevisu.bas (polylines
// separated by break records (99999, 99999, 99999)), its patches a chain of
// baseface.bas, and its box (from all its points) record n of basedim.bas.
#pragma once

#include <vector>

struct FixturePoint {
    float x, y, z;
};

struct FixturePatch {
    int kind = 1;                                  // 1 grid, other: point groups
    int nu = 0;                                    // grid: points per row
    int nv = 0;                                    // grid: rows
    std::vector<FixturePoint> points;              // grid points, u fastest
    std::vector<std::vector<FixturePoint>> groups; // point groups
};

struct FixtureEntity {
    int type = 1;        // field 1
    int flag = 1;        // field 3: 1 takes part in boxes and height grids
    int kind = 0;        // field 6: 3 left out of mode-1 boxes
    int group = 1;       // field 5 = group x 1000 + the entity's index
    float value = 0;     // field 7
    std::vector<std::vector<FixturePoint>> outlines;  // display polylines
    std::vector<FixturePatch> patches;                // face patches
    bool with_box = true;                             // a basedim record
};

// Writes the part base of the entities into $KMRZONE (an existing base
// there is extended). With end_chains false the last chain of each
// companion file is left without its end record. Leaves every part base
// file closed and the open mode at 1; returns the entities' record numbers.
std::vector<int> build_part_base(const std::vector<FixtureEntity>& entities, bool end_chains = true);

// A 2 x 2 grid patch over the corners of a quad, in the order
// (u0 v0) (u1 v0) (u0 v1) (u1 v1).
FixturePatch quad_patch(FixturePoint a, FixturePoint b, FixturePoint c, FixturePoint d);

// A rectangular plate [0, length] x [0, width] from z = 0 up to z = height,
// with a rectangular boss [boss_x0, boss_x1] x [boss_y0, boss_y1] on it up
// to z = boss_top. Horizontal faces (the plate's top ring, outer outline and
// boss outline as two polylines, and the boss top) are closed outlines with
// grid patches; every wall (four of the plate, four of the boss) is an
// entity of its own. Field 7 holds each face's highest z.
struct PlateWithBoss {
    float length = 100;
    float width = 60;
    float height = 10;
    float boss_x0 = 30;
    float boss_y0 = 20;
    float boss_x1 = 70;
    float boss_y1 = 40;
    float boss_top = 25;
};
std::vector<FixtureEntity> plate_with_boss(const PlateWithBoss& p = PlateWithBoss());
