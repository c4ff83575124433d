// The passes as the tool's point list outil<n>.res.
#include "tools/curvereader/curvereader.h"

#include "platform/recio.h"
#include "services/fileunits.h"
#include "stores/pointlist.h"

namespace curvereader {

namespace {
// Header value of a point list made from curves.
constexpr float kHeaderValue = 2.0f;
constexpr float kMark = 99999.0f;
} // namespace

void write_point_list(int tool, const CurveFile& file, float tol) {
    const int unit = free_unit();
    // The header of the package's point lists made from curves: four fields,
    // as the collision checker reads them (the store's own header holds two).
    creres(unit, tool, 0, kHeaderValue);
    (void)rt::rewind(rt::checked(unit));
    const int zero = 0;
    if (rt::write_fmt(rt::checked(unit), "(f10.3,2i10,i6)", kHeaderValue, zero, zero, zero) != rt::kOk)
        rt::fatal("curvereader: the point list cannot be written");
    ecores(unit, kMark, kMark, kMark, kStartMarkerCode);
    bool first = true;
    for (const Region& region : file.regions)
        for (const Curve& curve : region.curves) {
            const std::vector<XY> pts = curve_polyline(curve, tol);
            if (pts.empty()) continue;
            if (!first) ecores(unit, kMark, kMark, kMark, kSeparatorCode);
            first = false;
            for (const XY& p : pts) ecores(unit, p.x, p.y, region.z, kPointCode);
        }
    if (rt::close(rt::checked(unit)) != rt::kOk) rt::fatal("curvereader: the point list cannot be completed");
}

} // namespace curvereader
