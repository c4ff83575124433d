// isopts' translation of an ISO program into a point list at scale 1.
#include <cstdint>
#include <cstdio>
#include <string>

#include "converters/iso_points.h"
#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

// Each input is written to prog.ngc, opened on the input unit and translated into prog.res, whose
// content is not examined here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = kmrfuzz::put_input("prog.ngc", data, size);
    const std::string out = kmrfuzz::path("prog.res");
    kmrfuzz::run(
        {"prog.ngc"},
        [&] {
            rt::OpenOptions o;
            o.status = rt::Status::Old;
            // With a checked unit a failed open comes back as a status, so the body can return
            // before the translation.
            if (rt::open(rt::checked(kIsoInputUnit), in, o) != rt::kOk) return;
            o.status = rt::Status::Replace;
            if (rt::open(rt::checked(kIsoOutputUnit), out, o) != rt::kOk) return;
            (void)iso_translate(kIsoInputUnit, kIsoOutputUnit, 1.0f);
        },
        [&] {
            (void)rt::close(rt::checked(kIsoInputUnit));
            (void)rt::close(rt::checked(kIsoOutputUnit));
            // The result is removed so that none is left over for the next input.
            std::remove(out.c_str());
        });
    return 0;
}
