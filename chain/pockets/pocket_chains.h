// Step 5 of qmt98b, second half: the pockets of successive levels linked
// into chains, and a start point for every chain.
//
// qmt.opt, text form (list-directed, four integers a record): level, pocket,
// parent level, parent pocket. A pocket of level 1, and each pocket of a
// level under a level without pockets, is its own parent; a pocket of level
// k + 1 has the pocket of level k that covers it (box within 2 R1 and its
// start point inside, or boxes within 3 R1 altogether) nearest by box side
// as its parent, 0 when none does.
//
// qmt.opt, chain form (segmented, three integers a record): for each chain
// its pockets from the top down (level, pocket, chain number), then
// (9999, 9999, 9999). Chains are numbered from 1.
//
// qmt.pnt (segmented): one record per chain: chain number, level and pocket
// of its last pocket (three integers), then x, y of its start point and the
// level's height (three reals).
#pragma once

#include "chain/pockets/level_pockets.h"

// The level, pocket and chain values of the records that end a chain in
// the chain form and the final form of qmt.opt.
constexpr std::int32_t kChainEnd = 9999;

// The parent links (text form of qmt.opt), the chains (chain form) and the
// start points (qmt.pnt); pcont.tmp (open on pcont_unit) is closed and then
// removed.
void link_pocket_levels(const PocketTable& table, float r1, const LevelList& levels,
                        int pcont_unit);

// Writes the text form of qmt.opt from the pocket table.
void pocket_parent_links(const PocketTable& table, float r1);

// Turns the text form of qmt.opt into its chain form.
void pocket_chains();

// 1 when a segment of one contour and a segment of a later contour of the
// region meet (shared end points count), else 0. `ends` holds the 0-based
// position in `points` of each contour's last point.
int region_self_crossing(const PointList& points, const std::vector<int>& ends);

// An interior point of the region (contours each followed by a separator)
// far from its boundary: the point of a radial grid over the region's box
// (up to 31 radii, 73 directions) that is inside the region with the
// largest clearance to the boundary (the later one among equal
// clearances). dist is that clearance, below 0 when no grid point was
// inside or the region has 2 or fewer or more than 5000 entries (p is then
// the region's third entry).
void region_start_point(int n, const float* x, const float* y, Point2& p, float& dist);
