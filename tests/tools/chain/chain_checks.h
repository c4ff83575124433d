// Checks of a finished chain run against the sample part's own geometry:
// every pass point clear of the part by the tool radius (less the stages'
// tolerances), inside the stock box, no band of uncut material at any level
// outside the regions too small to be cut, and the fitted curves of the
// first region on its pass points.
#pragma once

#include <string>

#include "tools/curvereader/curvereader.h"

namespace chaincheck {

struct Run {
    std::string zone;               // the work zone (samplezone.cfg, tmp/)
    curvereader::CurveFile curves;  // its qmt.bin
};

void check_tool_paths(const Run& run);

// The reader's picture of each level, written as PNG to `png` and read
// back: every pixel in the level's colour lies outside the part's outline
// at that level (beyond a pixel or two of its edge).
void check_picture(const Run& run, const std::string& png);

} // namespace chaincheck
