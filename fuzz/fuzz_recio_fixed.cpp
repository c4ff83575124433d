// Direct-access reads of the record runtime: raw fixed records and formatted
// direct records (RECL characters and CR LF).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

namespace {
constexpr int kRaw = 42;
constexpr int kText = 43;
// One 4-byte integer and two 4-byte reals: 4 + 2 * 4 = 12.
constexpr int kRawRecl = 12;
// The widths of I6 and F10.3 add up to 16. With CR LF a record takes 18 bytes in the file, so
// record 2 starts at byte offset 18.
constexpr int kTextRecl = 16;
constexpr int kMaxRecords = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file = kmrfuzz::put_input("fixed.bin", data, size);
    kmrfuzz::run(
        {"fixed.bin"},
        [&] {
            rt::OpenOptions raw;
            raw.status = rt::Status::Old;
            raw.form = rt::Form::Unformatted;
            raw.access = rt::Access::Direct;
            raw.recl = kRawRecl;
            if (rt::open(rt::checked(kRaw), file, raw) == rt::kOk) {
                std::int32_t i = 0;
                float f[2] = {};
                // The first record that cannot be read ends the loop, so a short file stops it
                // early.
                for (int r = 1; r <= kMaxRecords; ++r)
                    if (rt::read_raw(rt::checked(rt::rec(kRaw, r)), i, rt::array(f, 2)) != rt::kOk) break;
                (void)rt::close(rt::checked(kRaw));
            }
            // The copy keeps the Old status and the direct access; only the form and the record
            // length change.
            rt::OpenOptions text = raw;
            text.form = rt::Form::Formatted;
            text.recl = kTextRecl;
            // This unit is closed in the cleanup below, since the last read may end the program
            // before the body is finished.
            if (rt::open(rt::checked(kText), file, text) == rt::kOk) {
                std::int32_t i = 0;
                float f = 0;
                for (int r = 1; r <= kMaxRecords; ++r)
                    if (rt::read_fmt(rt::checked(rt::rec(kText, r)), "(I6,F10.3)", i, f) != rt::kOk) break;
                // Direct access allows starting again at record 1, now with list-directed reads,
                // which split the items at separators and not by column.
                for (int r = 1; r <= 4; ++r)
                    if (rt::read_list(rt::checked(rt::rec(kText, r)), i, f) != rt::kOk) break;
                // An unchecked read: a bad field ends the program.
                (void)rt::read_fmt(rt::rec(kText, 1), "(I6,F10.3)", i, f);
            }
        },
        [] {
            (void)rt::close(rt::checked(kRaw));
            (void)rt::close(rt::checked(kText));
        });
    return 0;
}
