// An ISO program translated by isopts, then its point list read back by the
// point-list reader: every record the translation writes must read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "converters/iso_points.h"
#include "fuzz/fuzz_support.h"
#include "platform/recio.h"
#include "stores/pointlist.h"

namespace {
constexpr int kReadUnit = 12;
constexpr int kRecordsMax = 100000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = kmrfuzz::put_input("prog.ngc", data, size);
    const std::string out = kmrfuzz::path("prog.res");
    kmrfuzz::run(
        {"prog.ngc"},
        [&] {
            rt::OpenOptions o;
            o.status = rt::Status::Old;
            if (rt::open(rt::checked(kIsoInputUnit), in, o) != rt::kOk) return;
            o.status = rt::Status::Replace;
            if (rt::open(rt::checked(kIsoOutputUnit), out, o) != rt::kOk) return;
            bool whole = iso_translate(kIsoInputUnit, kIsoOutputUnit, 1.0f) == 0;
            (void)rt::close(rt::checked(kIsoOutputUnit));
            // A point the list cannot hold ends the translation and takes the
            // list away; a whole translation always leaves its list.
            if (!whole && !std::ifstream(out)) return;
            int flag = 0;
            float value = 0;
            opfres(kReadUnit, out, flag, value);
            if (flag != 0 || value != 99999.0f) std::abort();
            float x = 0, y = 0, z = 0;
            int code = 0, end = 0, records = 0, last = 0;
            for (; records < kRecordsMax; ++records) {
                lires(kReadUnit, x, y, z, code, end);
                if (end) break;
                if (code != kPointCode && code != kSeparatorCode && code != kStartMarkerCode) std::abort();
                last = code;
            }
            // A whole translation ends with a separator or a G9 position.
            if (whole && (records < 2 || (last != kSeparatorCode && last != kPointCode))) std::abort();
        },
        [&] {
            (void)rt::close(rt::checked(kIsoInputUnit));
            (void)rt::close(rt::checked(kIsoOutputUnit));
            (void)rt::close(rt::checked(kReadUnit));
            std::remove(out.c_str());
        });
    return 0;
}
