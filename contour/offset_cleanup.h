// Clean-up of offset loops inside the kernel: loops that cross themselves are
// split into simple ones, and loops that keep too close to the contours they
// were offset from are recognised as strays.
#pragma once

#include "contour/primitives.h"
#include "contour/segment_buckets.h"

#include <vector>

// Splits the closed loop q (its last point not repeating the first) at every
// proper crossing of two of its edges into simple loops (see
// ch_cut_at_crossings). Where a loop crosses itself, each crossing X cuts it
// into two loops that share X: both turn the
// way q turns where two stretches of one offset ran through a closing channel
// and touched, while the small stretch between two crossings of a twist turns
// the other way. Only the loops that turn the way q turns (by the sign of the
// signed area) are returned, each without repeating its first point; q itself
// when it does not cross itself. A loop that encloses nothing (a sliver, see
// ch_degenerate: the small folds of a few short edges) is left out, and so is
// a loop lying inside another one returned: a fold winding twice round a
// small area adds nothing to what the outer loop encloses, and as a piece of
// its own it would meet the outer loop at the crossing.
std::vector<std::vector<Point2>> ch_split_crossing_loop(const std::vector<Point2>& q);

// The closed loop q (its last point not repeating the first) cut at its
// proper self-crossings into loops without crossings, each without repeating
// its first point. Each loop's first crossing (its lowest edge, then the
// lowest edge crossing it, counted from the loop's first point) cuts it at X
// into the loop l[0 .. i], X, l[j + 1 ..], which goes on as the same loop,
// and the loop X, l[i + 1 .. j]; a crossing whose two edges have come to lie
// in different loops cuts nothing. Every loop keeps the edges of q in their
// order along q, so the first crossings of the loops are the crossings of q
// taken in order of their edges, each where it still lies in one loop: all
// crossings are found in one pass and each cut costs the smaller loop's
// length. The loops come in the order of their first points along q: the
// loops cut off a loop, in the order they were cut off and each preceded by
// the loops cut off it, then the loop itself.
std::vector<std::vector<Point2>> ch_cut_at_crossings(const std::vector<Point2>& q);

// The segments of a set of contours, for "is P closer than r to any of them".
// The segments of each contour are kept in blocks of consecutive ones with
// their box, and a bucket grid over the blocks' boxes finds the blocks near
// P: a few boxes to a contour where a grid over every segment would cost
// more to fill than the few queries of a contour's vote.
class ContourClearance {
public:
    // Adds the segments of one contour of n points (1 .. n, in order).
    void add_contour(const float* x, const float* y, int n);
    // Whether P lies closer than r to a segment added.
    bool closer_than(Point2 p, float r);

private:
    struct Segment {
        Point2 a, b;
    };
    struct Block {
        int first, end; // segments first .. end - 1
        SegmentBox box;
    };
    std::vector<Segment> segments_;
    std::vector<Block> blocks_;
    PackedSegmentBuckets buckets_;
    bool built_ = false;
    std::vector<int> found_;
    void build();
};
