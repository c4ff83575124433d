// Seeds of fuzz_recio_text: text files written by the runtime's formatted
// and list-directed writers.
#include <cstdint>
#include <string>

#include "platform/recio.h"

// Writes two text files into the directory given as the first argument, one by list-directed
// writes and one by a format.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    rt::OpenOptions o;
    // Both files are opened with these options, so a second run replaces what the first one left.
    o.status = rt::Status::Replace;
    (void)rt::open(44, dir + "/list", o);
    for (int r = 0; r < 4; ++r)
        (void)rt::write_list(44, static_cast<std::int32_t>(r), static_cast<std::int32_t>(-r), 2.5f * static_cast<float>(r),
                             " 'a b'");
    (void)rt::write_list(44, " 2*'x y',last 3*1.5 , , /");
    (void)rt::close(44);
    (void)rt::open(44, dir + "/fmt", o);
    // The slash in the format ends a line, so four rounds give eight lines, numbers and name by
    // turns.
    for (int r = 0; r < 4; ++r)
        (void)rt::write_fmt(44, "(2I5,F10.3/A8)", static_cast<std::int32_t>(r), static_cast<std::int32_t>(r * 3),
                            0.125 * r, std::string("name"));
    (void)rt::close(44);
    return 0;
}
