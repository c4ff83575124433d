// Step 7 of qmt98b: a machining mode for every pocket and the order of the
// chains.
//
// Modes (pocket_mode of the outer contour against qmt.ccv offset inwards by
// A1 + 0.2): 1 open (outside the part), 2 crossing, 3 closed (inside); every
// pocket gets mode 3 when a side of the box of qmt.ccv differs from the
// same side of the stock box (qmt.dim) by more than 2 max(A1, 1).
//
// Order: a chain whose first pocket lies below level 1 waits until a pocket
// of the level above whose region holds its start point has been placed;
// among the chains that may go, the nearest to the reference point (the
// first chain's start point moved 9999 in -x) by |dx| + |dy| goes first,
// mode 3 chains counting 10000 more; a chain of level 1 takes the turn from
// the chains before it in the scan.
//
// qmt.opt, final form (segmented): per chain in machining order a record
// (level, pocket, chain number, mode) of four integers per pocket, then
// (9999, 9999, g, g) with g the chain's position among the chains read.
#pragma once

#include "chain/pockets/pocket_lists.h"

#include <cstdint>
#include <vector>

// One record of qmt.dat.
struct PocketIndexEntry {
    std::int32_t level;
    std::int32_t pocket;
    std::int32_t first;
    std::int32_t last;
};

// The 1-based number of the first index entry of that level and pocket, 0
// when there is none.
int pocket_index_find(const std::vector<PocketIndexEntry>& index, int level, int pocket);

// A chain of pockets as step 7 orders it.
struct PocketChain {
    std::vector<int> pockets;  // 1-based index numbers, top down
    std::int32_t number = 0;   // chain number of the chain form
    int mode = 0;              // mode of its first pocket
    Point2 start{0.0f, 0.0f};  // start point of its first pocket
    float cover = 0.0f;        // the lowest level height that covers it
    bool placed = false;
};

// For every chain not placed whose start point lies inside the region, the
// cover height becomes min(cover, height).
void chain_cover_update(std::vector<PocketChain>& chains, const PointList& region, float height);

// The chain that goes after the placed ones, 0 when none qualifies (the
// caller then takes the first chain left). z[k] is the height of level k.
int next_chain(const std::vector<PocketChain>& chains, const std::vector<PocketIndexEntry>& index,
               const std::vector<float>& z, Point2 reference);
