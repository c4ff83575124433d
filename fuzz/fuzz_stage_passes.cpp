// The offset-pass stage qmt98c as a whole, on a sample work zone brought up
// to it: its inputs qmt.rec, qmt.dat, qmt.opt and qmt.pnt come from the
// fuzzer's bytes (fuzz/stage_zone.h), the other files are the zone's. A
// stop of the stage is counted; a success is checked: qmt.bin must read
// back whole, with finite numbers only.
#include <cmath>
#include <cstdint>
#include <string>

#include "chain/passes/passes.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/stage_zone.h"
#include "platform/recio.h"
#include "stores/curvefile.h"
#include "stores/recfile.h"
#include "tools/curvereader/curvereader.h"

namespace {

const std::vector<std::string> kInputs{"tmp/qmt.rec", "tmp/qmt.dat", "tmp/qmt.opt", "tmp/qmt.pnt"};

bool finite(float v) { return std::isfinite(v); }

void check_curve_file(const std::string& name) {
    curvereader::CurveFile file;
    std::string error;
    if (!curvereader::read_curve_file(name, file, error)) kmrfuzz::false_success("qmt.bin does not read: " + error);
    for (const curvereader::Region& r : file.regions) {
        if (!finite(r.z) || !finite(r.start.x) || !finite(r.start.y)) kmrfuzz::false_success("a region header is not finite");
        for (const curvereader::Curve& c : r.curves)
            for (const curvereader::Segment& s : c.segments)
                for (const curvereader::XY& p : s.points)
                    if (!finite(p.x) || !finite(p.y)) kmrfuzz::false_success("qmt.bin holds a point that is not finite");
    }
}

void tidy() {
    kmrfuzz::close_units();
    nurbsbin_closeall();
    fbcloseall();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kmrfuzz::StageZoneCopy zone(KMR_FUZZ_ZONES "/stage_passes", 3);
    if (!zone.prepare(data, size, kInputs)) return 0;
    const bool success = zone.run_stage([] { offset_pass_main(); }, tidy);
    if (success) check_curve_file(zone.file("tmp/qmt.bin"));
    return 0;
}
