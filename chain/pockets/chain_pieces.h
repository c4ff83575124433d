// Step 1 of qmt98b: chaining the contour pieces of each level.
//
// Inputs ($TMP, written outside the system):
//   kmrcon.tab  Text: one list-directed record per piece, four integers
//               (first, last, group, type); the records first..last of
//               kmrcon.res are the piece's points; type 1 walks them from
//               first to last, any other type from last to first; the pieces
//               of one level stand together (a change of the group value
//               starts the next level)
//   kmrcon.res  Fixed, 16-byte records: x, y, z (32-bit reals) and a word
//               that is not read
//   opt01       R1, R2, I1 (frame.h)
// Outputs ($TMP):
//   residu.tnp  Segmented: one record (x, y, z) per point of every piece
//               with last - first < I1, in table order
//   plan<k>.tmp Segmented, k = 1, 2, ... in group order: records (x, y).
//               Each run of the chained list (the points between two
//               separators) is written as
//                 (99999, 99999)
//                 per buffer of at most 4990 points: its first point, the
//                   points ch_simplify keeps of it at R2, its last point
//                   (a buffer of one point: that point twice)
//                 (99999, 99999)
// Both kmrcon files are deleted at the end of the step.
#pragma once

#include "contour/primitives.h"

#include <cstdint>
#include <vector>

// Points of one buffer of a plan file run.
constexpr int kPlanBufferPoints = 4990;
// A run of the chained list is cut when it holds this many points.
constexpr int kPlanRunPoints = 9999;

// One piece of the table with its end points.
struct ContourPiece {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t group = 0;
    std::int32_t type = 0;
    Point2 first_point{0.0f, 0.0f};
    Point2 last_point{0.0f, 0.0f};
    bool done = false;
    std::int32_t length() const { return last - first; }
};

// The start point of a group's chaining: the first point of the longest
// type-1 piece when it spans 4 records or more, else the last point of the
// longest piece of another type when it spans any, else (-99999, -99999);
// among equal lengths the later piece.
Point2 chain_start_point(const std::vector<ContourPiece>& pieces);

// Reads the points first..last of a piece (in record order).
using PiecePointReader = void (*)(void* context, std::int32_t first, std::int32_t last,
                                  std::vector<Point2>& points);

// Chains the group's pieces from `start` by nearest ends into the list
// (x, y), breaking it with a separator where the entry is farther than
// break_distance from the last exit; the list ends with a separator.
void chain_group(std::vector<ContourPiece>& pieces, Point2 start, float break_distance,
                 PiecePointReader read_points, void* context, std::vector<float>& x,
                 std::vector<float>& y);

// Writes the list (n entries ending with a separator) to plan<k>.tmp in
// its run and buffer framing, creating the file anew.
void prep_write_plane_file(float tolerance, std::int32_t k, int n, const float* x, const float* y);
