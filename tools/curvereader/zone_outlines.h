// Each level's outline of the part of a sample work zone, for drawing
// beside the passes.
#pragma once

#include <string>

#include "tools/curvereader/curvereader.h"

namespace curvereader {

// Outlines of the part at the levels of the curve file, from the zone made
// by samplezone; false (with a message) when the zone cannot be read or the
// outlines are not available in this build. `exact` places every crossing
// of a grid edge on the part itself (by bisection with the drop-cutter),
// else between the grid points' heights by linear interpolation, which is
// much faster on a large mesh and close enough for a picture.
bool zone_outlines(const std::string& zone, const CurveFile& file, Outlines& outlines, std::string& error,
                   bool exact = true);

// The part's own sections at the levels of the curve file, at each level's
// height and at its tool tip's height, with a title naming the part and the
// tool, for the sheet of levels; false (with a message) as zone_outlines.
bool zone_sections(const std::string& zone, const CurveFile& file, SheetLayers& layers, std::string& error,
                   bool exact = true);

} // namespace curvereader
