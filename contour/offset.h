// Contour offsetting: every closed contour of a list moved to its left by a
// distance d, with its loops removed, the results united and their circular
// stretches evenly re-spaced.
//
// With an outer boundary running counter-clockwise and islands running
// clockwise, the left side is the material side of every contour, so one
// call shrinks a pocket by d.
//
// Separators: points with x >= 99990. Each input contour ends with one; a
// trailing contour without a separator is ignored.
#pragma once

#include "contour/primitives.h"
#include "contour/segment_buckets.h"

#include <vector>

// Statuses of ch_offset_contours and ch_offset_one.
constexpr int kOffsetOk = 0;
// d < 0.01, raw offset above 19950 points, no clean offset; a point or a
// distance outside the kernel's range (see kMaxCoordinate), or not finite.
constexpr int kOffsetFailed = -1;
constexpr int kOffsetTooLong = 1;        // a contour above 10000 points, or above 19990 arc records
constexpr int kOffsetNotClosed = 2;      // a contour not closed within 0.2
constexpr int kOffsetTooManyPieces = 3;  // above 20000 assembled points or 500 pieces
constexpr int kOffsetUnionFailed = 4;    // the union could not chain its pieces

// Uniform grid of the segments of one contour, for the near-contour queries.
// Cells are numbered 10 i + j for column i and row j (1-based, nc x nc with
// 1 <= nc <= 9); cell 100 stands for the whole contour. Each cell owns the
// positions first .. last (1-based) of the segment list (segment s runs from
// point s to point s + 1); a cell that received no segment has first = 0 and
// last = the list length reached when it was filled.
struct OffsetGrid {
    int nc = 1;
    float col_lo[10] = {}, col_hi[10] = {}; // column i: [col_lo[i], col_hi[i]]
    float row_lo[10] = {}, row_hi[10] = {};
    // Whether the bounds are finite and grow (each column ends where the
    // next begins; so do rows), and the columns and rows per unit of x and
    // y: ch_grid_cell then finds P's column and row from their quotients.
    bool ordered_cells = false;
    float cols_per_unit = 0, rows_per_unit = 0;
    // The column and row of the last cell ch_grid_cell found with ordered
    // bounds (0: none yet).
    mutable int last_column = 0, last_row = 0;
    int first[101] = {}, last[101] = {};
    std::vector<int> segments;
    // Point positions (1-based) ordered by x, and their x, for the point
    // scans of ch_segment_clear without the index; made by the first such
    // scan.
    std::vector<int> by_x;
    std::vector<float> sorted_x;
    // A finer index giving the same answers as the scans: buckets 2 d wide
    // (narrower where the points are dense) holding the segments s < n with
    // their boxes, starts, unit normals (0 for a segment without length)
    // and lengths, and the points with their coordinates. Not made for a
    // contour with a coordinate that is not finite or beyond
    // kIndexMaxCoordinate (indexed is false).
    static constexpr float kIndexMaxCoordinate = 1e6f;
    struct SegmentEntry {
        float x0, x1, y0, y1;
        float ax, ay;
        double nx, ny, length;
        int s;
    };
    struct PointEntry {
        float x, y;
        int i;
    };
    bool indexed = false;
    PackedBuckets<SegmentEntry> segment_index;
    PackedBuckets<PointEntry> point_index;
    Point2 cached_foot{1e7f, 1e7f}; // the last foot found near the contour
    void reset_cache() { cached_foot = {1e7f, 1e7f}; }
};

// Offsets every closed contour of (n, x, y) by d to its left and returns the
// united, cleaned result (m, xo, yo): closed contours each followed by
// (99999, 99999). No result contour crosses itself or another one, and a
// loop that keeps closer than d to the input (an island's offset where the
// boundary around it vanished) is not part of the result. An empty result with status 0 means that nothing of the
// region survives. A distance or a point of a contour that is not finite or
// lies beyond +-kMaxCoordinate is status -1. With a status other than 0 the
// output is empty. Names this module in kmrsccs (and the arc module after a
// non-empty offset).
void ch_offset_contours(float d, int n, const float* x, const float* y,
                        int& m, std::vector<float>& xo, std::vector<float>& yo, int& status);

// The cleaned offset loops of one closed contour, each followed by a
// separator; status 0 or -1; k = 0 when fewer than 5 points result.
void ch_offset_one(float d, int n, const float* x, const float* y,
                   int& k, std::vector<float>& xo, std::vector<float>& yo, int& status);

// The last cleaning of ch_offset_contours over its expanded result (n, x, y):
// contours each followed by a separator. A point is dropped when it folds
// back, within 0.05 and strictly inside, onto one of the 4 segments before it
// in (n, x, y) itself (the list being walked, not the points kept so far), or
// near either end of the list onto the segments at the other end; the first
// point of a contour and the last entry are always kept. A point within
// 0.002 of the last kept one (in x and in y) replaces it; each contour ends
// on its first point and loses its small twisted loops, and a contour left
// with fewer than three distinct points goes. Result (m, xo, yo): contours
// each followed by (99999, 99999).
void ch_final_pass(int n, const float* x, const float* y,
                   int& m, std::vector<float>& xo, std::vector<float>& yo);

// The grid of one contour for distance d.
void ch_build_grid(int n, const float* x, const float* y, float d, OffsetGrid& grid);

// The first cell, columns then rows in increasing order, whose ranges contain
// P strictly; 100 when none does.
void ch_grid_cell(const OffsetGrid& grid, Point2 p, int& cell);

// hit = 1 when P lies closer than r - 2 tol to the contour, looking at the
// segments of the given cell and first at the grid's cached foot.
void ch_near_contour(float tol, int n, const float* x, const float* y, Point2 p, float r,
                     OffsetGrid& grid, int cell, int& hit);

// Whether the straight move E -> F comes within a - tol of the contour (the
// contour the grid was built from)
// (mode 0: hit = 1) or stays within it all along (mode 1: hit = 1), sampled
// every step; h is the smallest distance of a contour point to the move found
// by the point scan of mode 0 (1e7 when none).
void ch_segment_clear(OffsetGrid& grid, int n, const float* x, const float* y, int mode, float a,
                      float step, float tol, Point2 e, Point2 f, int& hit, float& h);

// flag = 1 when the points i0 .. i1 (1-based, separators skipped) form a
// sliver: a box narrower than 0.1, or all points within 0.1 of the line of
// the longest segment.
void ch_degenerate(int n, const float* x, const float* y, int i0, int i1, int& flag);
