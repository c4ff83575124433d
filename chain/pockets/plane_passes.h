// Step 2 of qmt98b: plane passes. Every level's chained pieces
// (plan<k>.tmp) are closed into contours of the level file niv<k>.tmp:
// a pass closes the pieces whose ends have come close, pairs the others end
// to start and writes them back to the plan file; the link distance grows
// from pass to pass; once passes change nothing, a final pass bridges each
// gap through the level's loose points by a shortest path.
//
// Files ($TMP):
//   residu.tnp, residu.tmp  Segmented (x, y, z): the loose points; both
//                           are deleted once read
//   plan<k>.tmp             Segmented (x, y), rewritten by every pass:
//                           ordinary passes write each piece as separator,
//                           points, separator; the final pass writes each
//                           piece as separator, points (and its bridge) and
//                           one separator at the end; deleted when the
//                           level is done
//   niv<k>.tmp              Segmented (x, y): a separator, then per closed
//                           contour its points, its first point again and
//                           a separator
#pragma once

#include "contour/primitives.h"

#include <cstdint>
#include <string>
#include <vector>

// The loose points of the step: entry 0 the separator (99999, 99999,
// 99999), then residu.tnp while the list holds fewer than 49999 entries,
// then residu.tmp while it holds fewer than 9999.
struct ResidualPoint {
    float x, y, z;
};
std::vector<ResidualPoint> read_residual_points();

// What the passes of one level share.
struct PassState {
    int p = 0;       // pass number; 50 for the final pass
    float r = 0.0f;  // R1 of opt01
    int f = 0;       // 1 once a final pass of the level has bridged a gap
};

// One pass over plan_name; returns 1 when it joined a pair or bridged a gap.
// level_unit is the open level file, z the level's height.
int plane_pass(PassState& state, const std::vector<ResidualPoint>& residual, const std::string& plan_name,
               int level_unit, float z);

// The least number of segments of a closable piece in pass p.
int pass_min_points(int p);

// 1 when Q lies back on the segment A -> B: its foot strictly inside it,
// within 0.05, and Q more than 0.002 (|dx| + |dy|) from both ends.
int point_on_fold(Point2 q, Point2 a, Point2 b);

// Shortest path from node 1 to node n (nodes[0..n-1]) over edges no longer
// than a limit that starts at r and grows by max(|limit - r| / 4, 0.2) for
// each failed attempt. path[0..n-1]: the path's node numbers (1-based) at
// its end, zeros in front; length 0 when no attempt succeeds. More than 300
// nodes stop the program with " n > 300".
void shortest_link_path(float r, float limit, int n, const std::vector<Point2>& nodes, std::vector<int>& path,
                        float& length);
