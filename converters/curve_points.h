// curvepts: the curves of "limit.kmr" in the working directory become the
// point list "limit.res" in the working directory.
//
//   console   " input file   : limit.kmr (curves in  kmr format ) "
//             " output file  : limit.res " count 200000
//   limit.res header "(f10.3,2i10,i6)" 2, 0, 0, 0; each point "(3f10.3,i6)"
//             with code -1003, or "(3f10.2,i6)" with code 9999 when its x is
//             90000 or more (the separator after each curve)
#pragma once

constexpr int kCurveptsCapacity = 200000;   // points of the list
constexpr float kCurveptsTolerance = 0.01f; // chord tolerance
constexpr int kCurveptsOutputUnit = 25;

// The whole program; returns its exit status: 0, or 1 when the curves give
// more than 200000 points (the list written is cut and says so) or a point
// that the list's fields cannot hold (named; limit.res is not written).
[[nodiscard]] int curvepts_run();
