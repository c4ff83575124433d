// The pocket stage qmt98b as a whole, on a sample work zone brought up to
// it: its inputs kmrcon.tab, kmrcon.res, opt00, opt01 and opt02 come from
// the fuzzer's bytes (fuzz/stage_zone.h), the other files are the zone's. A
// stop of the stage is counted; a success is checked: qmt.rec must hold
// whole records of finite points, every region of qmt.dat must lie within
// it, and the start points of qmt.pnt must be finite.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <string>

#include "chain/pockets/steps.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/stage_zone.h"
#include "platform/recio.h"
#include "services/fileunits.h"
#include "stores/recfile.h"

namespace {

const std::vector<std::string> kInputs{"tmp/kmrcon.tab", "tmp/kmrcon.res", "tmp/opt00", "tmp/opt01", "tmp/opt02"};
constexpr int kCheckUnit = 90;
constexpr long kMostRecords = 1L << 22; // records of one output the check reads at most

bool finite(float v) { return std::isfinite(v); }

void check_outputs(const kmrfuzz::StageZoneCopy& zone) {
    for (const char* name : {"tmp/qmt.rec", "tmp/qmt.dat", "tmp/qmt.opt", "tmp/qmt.pnt", "tmp/qmt.dim"})
        if (!std::filesystem::exists(zone.file(name))) kmrfuzz::false_success(std::string(name) + " is missing");
    const std::string rec = kmrfuzz::read_whole(zone.file("tmp/qmt.rec"));
    if (rec.size() % 8 != 0) kmrfuzz::false_success("qmt.rec ends inside a record");
    const long points = static_cast<long>(rec.size() / 8);
    for (long i = 0; i < 2 * points; ++i) {
        float v = 0;
        std::memcpy(&v, rec.data() + 4 * i, 4);
        if (!finite(v)) kmrfuzz::false_success("qmt.rec holds a coordinate that is not finite");
    }
    int status = 0;
    open_unformatted(kCheckUnit, "$TMP/qmt.dat", kOpenRead, status);
    for (long n = 0; n < kMostRecords; ++n) {
        std::int32_t level = 0, pocket = 0, first = 0, last = 0;
        if (rt::read_raw(kCheckUnit, level, pocket, first, last) != rt::kOk) break;
        if (first < 1 || last < first || last > points)
            kmrfuzz::false_success("qmt.dat names records " + std::to_string(first) + " to " + std::to_string(last) +
                                   " of the " + std::to_string(points) + " of qmt.rec");
    }
    (void)rt::close(kCheckUnit);
    open_unformatted(kCheckUnit, "$TMP/qmt.pnt", kOpenRead, status);
    for (long n = 0; n < kMostRecords; ++n) {
        std::int32_t chain = 0, level = 0, pocket = 0;
        float x = 0, y = 0, z = 0;
        if (rt::read_raw(kCheckUnit, chain, level, pocket, x, y, z) != rt::kOk) break;
        if (!finite(x) || !finite(y)) kmrfuzz::false_success("qmt.pnt holds a start point that is not finite");
    }
    (void)rt::close(kCheckUnit);
}

void tidy() {
    kmrfuzz::close_units();
    fbcloseall();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kmrfuzz::StageZoneCopy zone(KMR_FUZZ_ZONES "/stage_pockets", 3);
    if (!zone.prepare(data, size, kInputs)) return 0;
    const bool success = zone.run_stage([] { pocket_prep_main(); }, tidy);
    if (success) {
        check_outputs(zone);
        tidy();
    }
    return 0;
}
