// Checks of qmt98c's passes shared by the stage's process tests: the stage
// run in a hand-made zone with its curve file read back, the passes as
// polylines, and the region and coverage checks.
#pragma once

#include <string>
#include <vector>

#include "tests/chain/passes/zone_fixture.h"

namespace passfix {

// Slack of a pass point against its region: the simplification (0.03) and
// fitting (0.025) tolerances, and the flattening of the drawn curves.
constexpr float kPassSlack = 0.08f;

struct StageRun {
    RunResult result;
    curvereader::CurveFile curves;
    std::string error;
    bool read = false;
};

// Level 2 (z -10) holding the one pocket `region`, its chain starting at
// (x, y), written out with the zone's other files.
void write_pocket_zone(Zone& zone, const std::vector<Loop>& region, float x, float y);

// qmt98c as a process in the zone, and its qmt.bin read back.
// KMR_KEEP_ZONE=DIR keeps a copy of the zone before the run and
// KMR_KEEP_QMT_BIN=FILE a copy of the curve file, for a look at a failure.
StageRun run_stage(const Zone& zone);

// Every curve of the file as a polyline.
std::vector<Loop> all_passes(const curvereader::CurveFile& f);

// The polyline with points added along its segments every `step`, so that
// a long straight segment across an island is seen.
std::vector<XY> densified(const Loop& line, float step = 0.25f);
std::vector<XY> all_points(const std::vector<Loop>& passes);

// The largest distance from a point of the region to the passes, sampled on
// a grid of the given step.
float largest_gap(const std::vector<Loop>& region, const std::vector<Loop>& passes, float step);

// Every pass point inside the outer contour and outside the islands, within
// the slack (a test failure otherwise).
void expect_inside_region(const std::vector<Loop>& region, const std::vector<XY>& passes);

} // namespace passfix
