// Segmented (unformatted sequential) reads of the record runtime: records of
// integers, reals and text, backspace and rewind, and an unchecked read whose
// error ends the program.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

namespace {
constexpr int kUnit = 41;
constexpr int kMaxRecords = 64;
} // namespace

// The first pass reads through rt::checked, so a failing read comes back as a status and ends the
// loop. The second pass uses the bare unit, where an error throws out of the work through run()'s
// end hook. The closing step runs after either.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file = kmrfuzz::put_input("seg.bin", data, size);
    kmrfuzz::run(
        {"seg.bin"},
        [&] {
            rt::OpenOptions o;
            o.status = rt::Status::Old;
            o.form = rt::Form::Unformatted;
            if (rt::open(rt::checked(kUnit), file, o) != rt::kOk) return;
            std::int32_t i[3] = {};
            float f[2] = {};
            double d = 0;
            char text[12];
            // Three shapes take turns: three integers with two reals, a double with 12 characters,
            // and a read that asks for no items.
            for (int r = 0; r < kMaxRecords; ++r) {
                int st = r % 3 == 0 ? rt::read_raw(rt::checked(kUnit), rt::array(i, 3), rt::array(f, 2))
                         : r % 3 == 1 ? rt::read_raw(rt::checked(kUnit), d, rt::Text{text, sizeof text})
                                      : rt::read_raw(rt::checked(kUnit));
                if (st != rt::kOk) break;
                // Steps back one record, so what r = 5 read with no items is read again at r = 6
                // as integers and reals.
                if (r == 5) (void)rt::backspace(rt::checked(kUnit));
            }
            (void)rt::rewind(rt::checked(kUnit));
            for (int r = 0; r < kMaxRecords; ++r)
                if (rt::read_raw(kUnit, i[0], f[0]) != rt::kOk) break;
        },
        [] { (void)rt::close(rt::checked(kUnit)); });
    return 0;
}
