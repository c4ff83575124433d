// Pairs of overlapping boxes, for the boxes of a polyline's segments: the
// segments in runs along which x only grows or only falls (within a run only
// neighbours can overlap), the runs' boxes paired by a sweep along x, and
// the segments of two overlapping runs paired by one walk along both.
#pragma once

#include "contour/segment_buckets.h"

#include <utility>
#include <vector>

// Every pair (i, j), i < j, of the given ids whose boxes overlap (closed
// boxes, as SegmentBox::overlaps), once each, in no particular order.
// boxes[id] is the box of id; ids are distinct, and runs are looked for
// among consecutive ids that follow each other in the list.
void ch_overlapping_pairs(const std::vector<int>& ids, const std::vector<SegmentBox>& boxes,
                          std::vector<std::pair<int, int>>& pairs);
