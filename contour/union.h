// Union of closed contours: counter-clockwise contours enclose material,
// clockwise contours are holes.
#pragma once

#include <vector>

// Union modes.
constexpr int kMergeEmptyWhenEnclosed = 0; // like 2, but empty in the enclosed case
constexpr int kMergeCopy = 1;              // no union: copy, a separator after each
constexpr int kMergeUnion = 2;             // union; contours that never cross come back as they are
constexpr int kMergeAlwaysClassify = 3;    // union, always through the classification

// Unites the np closed contours held back to back (no separators) in the m
// points (x, y); ends[s] is the last position (1-based) of contour s + 1. The
// result (k, xo, yo) holds closed contours each followed by (99999, 99999);
// a single contour is copied as it is, without a separator. status 0, or 1
// when a piece cannot be joined because the nearest free piece starts more
// than 0.1 away (the output then holds what was chained so far).
void ch_merge_contours(int m, int np, const float* x, const float* y, const int* ends,
                       int& k, std::vector<float>& xo, std::vector<float>& yo, int mode,
                       int& status);
