// Clipping the contours of one point list (the clipped set B) by the
// contours of another (the clipping set A).
//
// B's contours are cut at their crossings with A's edges; the pieces inside A
// (mode 0) or outside A (any other mode) are kept and chained again into
// contours. Inside and outside are decided by scanline parity in two
// directions, so the orientation of the contours does not matter.
//
// Separators: in A a point with x >= 99998 ends a contour and every contour
// must be followed by one (points after the last separator are not used); in
// B a point with x > 99998 ends a contour, a leading separator is skipped and
// the last contour may end without one. The output writes (99999, 99999)
// before every contour that does not continue the one before and after the
// last piece of every contour of B.
#pragma once

#include <vector>

// Modes.
constexpr int kClipKeepInside = 0;  // keep what lies inside A
constexpr int kClipKeepOutside = 1; // (any other value too) keep what lies outside

void ch_clip_contours(const float* ax, const float* ay, int na, const float* bx, const float* by,
                      int nb, int mode, std::vector<float>& ox, std::vector<float>& oy, int& nout);
