// Clean-up of offset loops inside the kernel: loops that cross themselves are
// split into simple ones, and loops that keep too close to the contours they
// were offset from are recognised as strays.
#pragma once

#include "contour/primitives.h"
#include "contour/segment_buckets.h"

#include <vector>

// Splits the closed loop q (its last point not repeating the first) at every
// proper crossing of two of its edges into simple loops. Where a loop crosses
// itself, each crossing X cuts it into two loops that share X: both turn the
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

// The segments of a set of contours, for "is P closer than r to any of them".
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
    std::vector<Segment> segments_;
    SegmentBuckets buckets_;
    bool built_ = false;
    std::vector<int> found_;
    void build();
};
