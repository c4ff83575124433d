// The runtime's format parser and the formatted writes and reads it drives.
// Input: the format text, a line end, then a record to read with it. A
// malformed format ends the program (the runtime's fatal end): caught.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

namespace {
constexpr std::size_t kField = 80;
constexpr int kUnit = 45;
constexpr long kMaxFileWrites = 4096;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view text = kmrfuzz::take_piece(rest, '\n');
    kmrfuzz::run(
        {"out.txt"},
        [&] {
            rt::Format f(text); // not the cache: every input is a new text
            const std::int32_t i[3] = {7, -123456, 0};
            const float x[2] = {1.5f, -0.001f};
            const double d = 12345.678;
            const std::string s = "kelmor";
            char field[kField];
            (void)rt::write_fmt(rt::checked(rt::InternalOut{field, sizeof field}), f, rt::array(i, 3),
                                rt::array(x, 2), d, s);
            std::int32_t ri[3] = {};
            float rx[2] = {};
            double rd = 0;
            std::string rs;
            (void)rt::read_fmt(rt::checked(rt::InternalIn{rest}), f, rt::array(ri, 3), rt::array(rx, 2), rd, rs);
            rt::OpenOptions o;
            o.status = rt::Status::Replace;
            if (rt::open(rt::checked(kUnit), kmrfuzz::path("out.txt"), o) == rt::kOk) {
                // Slashes behind nested repeat counts may ask for billions of
                // records, which a file takes: the write seam refuses all
                // but the first few thousand.
                rt::testing::fail_writes_after(kMaxFileWrites);
                (void)rt::write_fmt(rt::checked(kUnit), f, rt::array(i, 3), rt::array(x, 2), d, s);
                rt::testing::reset_write_failures();
                (void)rt::close(rt::checked(kUnit));
            }
        },
        [] {
            rt::testing::reset_write_failures();
            (void)rt::close(rt::checked(kUnit));
        });
    return 0;
}
