// Seeds of fuzz_recio_segmented: segmented files written by the runtime.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/recio.h"

// Writes four unformatted files that differ in the number and length of their records, into the
// directory given as the first argument.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    const int unit = 41;
    rt::OpenOptions o;
    o.status = rt::Status::Replace;
    o.form = rt::Form::Unformatted;
    struct Seed {
        const char* name;
        int records;
        int values;
    };
    // With "long" the first record of a round holds 3 integers and 100 reals, 412 bytes of data.
    // With "empty" the file is opened and closed with no record in it.
    for (Seed s : {Seed{"short", 3, 5}, Seed{"long", 2, 100}, Seed{"empty", 0, 0}, Seed{"many", 20, 3}}) {
        (void)rt::open(unit, dir + "/" + s.name, o);
        std::vector<float> v(static_cast<std::size_t>(s.values));
        for (int k = 0; k < s.values; ++k) v[static_cast<std::size_t>(k)] = 0.5f * static_cast<float>(k);
        // Each round writes two records, so "short" gets six.
        for (int r = 0; r < s.records; ++r) {
            const std::int32_t head[3] = {r, r * 2, -r};
            (void)rt::write_raw(unit, rt::array(head, 3), rt::array(v.data(), v.size()));
            (void)rt::write_raw(unit, 3.25, std::string("text"));
        }
        (void)rt::close(unit);
    }
    return 0;
}
