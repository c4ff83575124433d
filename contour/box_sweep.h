// Pairs of overlapping boxes by a sweep along x: the boxes sorted by their
// left side, each compared with the boxes still open at that side. For
// the boxes of a polyline's segments, which are short beside the polyline,
// few boxes are open at once.
#pragma once

#include "contour/segment_buckets.h"

#include <utility>
#include <vector>

// Every pair (i, j), i < j, of the given ids whose boxes overlap (closed
// boxes, as SegmentBox::overlaps), in no particular order. boxes[id] is the
// box of id.
void ch_overlapping_pairs(const std::vector<int>& ids, const std::vector<SegmentBox>& boxes,
                          std::vector<std::pair<int, int>>& pairs);
