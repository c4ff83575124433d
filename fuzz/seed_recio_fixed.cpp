// Seeds of fuzz_recio_fixed: raw and formatted direct-access files written by
// the runtime.
#include <cstdint>
#include <string>

#include "platform/recio.h"

// Writes two direct-access files into the directory given as the first argument, one unformatted
// with six records and one formatted with five.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    rt::OpenOptions raw;
    raw.status = rt::Status::Replace;
    raw.form = rt::Form::Unformatted;
    raw.access = rt::Access::Direct;
    // One 4-byte integer and two 4-byte reals fill the record: 4 + 8 = 12.
    raw.recl = 12;
    (void)rt::open(42, dir + "/raw", raw);
    for (int r = 1; r <= 6; ++r) {
        const float f[2] = {0.25f * static_cast<float>(r), -1.5f};
        (void)rt::write_raw(rt::rec(42, r), static_cast<std::int32_t>(r), rt::array(f, 2));
    }
    (void)rt::close(42);
    rt::OpenOptions text = raw;
    text.form = rt::Form::Formatted;
    // I6 and F10.3 fill the record: 6 + 10 = 16. Replace and direct access are carried over from
    // raw.
    text.recl = 16;
    (void)rt::open(43, dir + "/text", text);
    for (int r = 1; r <= 5; ++r)
        (void)rt::write_fmt(rt::rec(43, r), "(I6,F10.3)", static_cast<std::int32_t>(r * 7), 1.5f * static_cast<float>(r));
    (void)rt::close(43);
    return 0;
}
