// Chaining the end points of scan sections into contours.
//
// A level of the part is cut by two families of parallel lines a step h
// apart: family A at constant x, family B at constant y. Every section is a
// stretch of material whose two end points lie on the boundary. The chaining
// links these end points, which come in scan order and not in boundary order,
// into contours.
//
// Input lists: (x, y) pairs of 32-bit reals. Positions 1, 3, 5, ... hold the
// first end point and positions 2, 4, 6, ... the second end point of
// consecutive sections; an entry with x >= 99998 is skipped. List A must come
// in increasing x and list B in increasing y (scan order); end points of one
// section line share its coordinate within 0.01.
//
// Capacities: 60000 entries per list (30000 points per end-point series):
// beyond that the routine writes "depassement tableau procedure lecture: "
// with the count and stops the program. The contour store (500 contours,
// 50000 points) and one chain's piece table (500 entries) only write their
// French console notes when passed; the storage grows and the computation
// goes on.
#pragma once

#include <vector>

// Chains the sections of list A (na entries) and list B (nb entries), step h,
// into the Contour list (cx, cy) of nc records, each contour followed by
// (99999, 99999); a contour that closes repeats its first point. With
// window != 0 every contour is simplified by a chord test (tolerance tol and
// 20 points, then 0.005 and `window` points); window 0 keeps every point.
// A step h that is not positive gives no contour. Names this module in
// kmrsccs; writes its notes to the console.
void ch_chain_sections(const float* ax, const float* ay, const float* bx, const float* by,
                       int na, int nb, float tol, int window, float h,
                       std::vector<float>& cx, std::vector<float>& cy, int& nc);
