// Minimum distance between two polylines, searched on a shrinking grid of
// candidate cells instead of over all point-segment pairs.
#pragma once

// Value of dist when no cell holds both polylines (an empty list).
constexpr float kNoCommonCell = 1e6f;
// Value of dist when it cannot be computed: more than 10000 points in a list,
// or a separator inside a list.
constexpr float kDistanceUnknown = -1.0f;

// Smallest distance between the polylines (x, y) of n points and (px, py) of
// np points; a trailing separator (x > 90000) of either list is not counted.
// The search stops as soon as a distance below 0.01 is found. Names this
// module in kmrsccs.
void ch_min_distance(int n, const float* x, const float* y, int np, const float* px,
                     const float* py, float& dist);
