// Formatted sequential (text) reads of the record runtime: whole lines,
// list-directed and edit-descriptor reads over records, and internal reads
// of the same text.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

namespace {
constexpr int kUnit = 44;
// The limit holds for each loop by itself, since the unit is rewound between them.
constexpr int kMaxRecords = 64;
} // namespace

// The same bytes are read twice over: from memory as internal records, then from the file through
// a unit. The checked reads return a status, and only the last two calls can end the program by an
// error, so they come after everything else.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file = kmrfuzz::put_input("text.txt", data, size);
    std::string_view whole(reinterpret_cast<const char*>(data), size);
    kmrfuzz::run(
        {"text.txt"},
        [&] {
            std::int32_t i[2] = {};
            float f = 0;
            double d = 0;
            std::string s;
            char t[8];
            (void)rt::read_list(rt::checked(rt::InternalIn{whole}), rt::array(i, 2), f, d, s, rt::Text{t, sizeof t});
            (void)rt::read_fmt(rt::checked(rt::InternalIn{whole}), "(2I5,F10.3,A8)", rt::array(i, 2), f, s);

            rt::OpenOptions o;
            o.status = rt::Status::Old;
            // The internal reads have already run by now, so a failed open skips only the file
            // part.
            if (rt::open(rt::checked(kUnit), file, o) != rt::kOk) return;
            std::string line;
            for (int r = 0; r < kMaxRecords; ++r)
                if (rt::read_line(rt::checked(kUnit), line) != rt::kOk) break;
            (void)rt::rewind(rt::checked(kUnit));
            for (int r = 0; r < kMaxRecords; ++r)
                if (rt::read_list(rt::checked(kUnit), rt::array(i, 2), f, s) != rt::kOk) break;
            (void)rt::rewind(rt::checked(kUnit));
            // The slash moves on to the next record, so one pass takes two lines: columns 1 to 20
            // of the first for the three numbers, then eight characters of the second. 64 passes
            // can use 128 lines.
            for (int r = 0; r < kMaxRecords; ++r)
                if (rt::read_fmt(rt::checked(kUnit), "(2I5,F10.3/A8)", rt::array(i, 2), d, rt::Text{t, sizeof t}) !=
                    rt::kOk)
                    break;
            (void)rt::backspace(rt::checked(kUnit));
            // Unchecked: an error ends the program, as in the numeric modules.
            (void)rt::rewind(kUnit);
            (void)rt::read_list(kUnit, rt::array(i, 2), f);
        },
        [] { (void)rt::close(rt::checked(kUnit)); });
    return 0;
}
