// Step 5 of qmt98b, first half: the pockets of each level.
//
// The contours of niv<k>.tmp that are at least 4 R1 wide or high are kept
// (at most 94 per level: the 95th ends the search with "Limit to 100
// pockets"); a contour inside no other is an outer contour, whatever its
// turn, and the outer contours, smallest box first, each with the islands
// (clockwise contours) inside it, become the pockets 1, 2, ... of the level.
//
// pm<k>.<j> (segmented, records (x, y)): for each contour of the pocket,
// outer contour first (counter-clockwise), then its islands (clockwise):
// a separator record (99999, 99999), the contour's points and its first
// point again; after the last contour a separator record.
//
// pcont.tmp (text): one record "(3i5,2f10.2)" per contour written: level,
// pocket, kind (1 outer, +1 nested outer, -1 island), inner point x and y.
#pragma once

#include "chain/pockets/frame.h"
#include "chain/pockets/pocket_lists.h"

// Box value that marks a pocket as absent.
constexpr float kAbsentPocket = 99999.0f;
// The pocket numbers a level can have (the names hold two digits).
constexpr int kMaxPocketNumber = 99;

// Box and start point of each pocket, by level and pocket number.
struct PocketEntry {
    Box4 box{kAbsentPocket, kAbsentPocket, kAbsentPocket, kAbsentPocket};
    Point2 start{0.0f, 0.0f};
};
class PocketTable {
public:
    // Whether pocket j of level k was found (its box's xmin at most 99990).
    bool exists(int k, int j) const;
    const PocketEntry& at(int k, int j) const;
    void set(int k, int j, const PocketEntry& e);

private:
    std::vector<std::vector<PocketEntry>> levels_;
};

// The segment A -> B moved sideways by w: to its left for s = +1, to its
// right for s = -1 (the normal's length is |B - A| + 1e-5).
void segment_shift_side(int s, Point2 a, Point2 b, float w, Point2& p, Point2& q);

// A point near the contour's longest segment, 0.2 to its left, that lies
// inside the contour; the segment's first point when none of the three
// tried does. A contour without a segment below 9990 (|dx| + |dy|) uses its
// first segment.
void contour_inner_point(int n, const float* x, const float* y, Point2& p);

// The level loop: pocket files, pcont.tmp records (on the open unit) and
// the pocket table.
void find_level_pockets(const LevelList& levels, float r1, int pcont_unit, PocketTable& table);
