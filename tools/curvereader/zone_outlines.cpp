// Outlines of a sample work zone's part at the levels of a curve file.
#include "tools/curvereader/zone_outlines.h"

namespace curvereader {

bool zone_outlines(const std::string& zone, const CurveFile& file, Outlines& outlines, std::string& error) {
    (void)file;
    (void)outlines;
    error = "no outlines of " + zone + ": the sample work zone maker is not part of this build";
    return false;
}

} // namespace curvereader
