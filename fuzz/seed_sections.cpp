// Seeds of fuzz_sections: pairs of section files written with the runtime's
// segmented writes, as the programs that prepare the chain write them.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

namespace {

// Builds three seeds, each a pair of section files packed together. A section is a value c and its
// points; section_file writes a list of them to disk as unformatted records and returns the bytes,
// which main packs in pairs. The files pass through one scratch path that each call replaces, so a
// result has to be read back before the next call.
struct Section {
    float c;
    std::vector<std::pair<float, float>> points;
};

std::string section_file(const std::string& path, std::int32_t flag, const std::vector<Section>& sections) {
    const int unit = 41;
    rt::OpenOptions o;
    o.status = rt::Status::Replace;
    o.form = rt::Form::Unformatted;
    (void)rt::open(unit, path, o);
    (void)rt::write_raw(unit, 0.0f, flag);
    for (const Section& s : sections) {
        (void)rt::write_raw(unit, s.c);
        // A c above 90000 stands alone, with no points and no closing pair of 99999s after it.
        if (s.c > 90000.0f) continue;
        for (const auto& p : s.points) (void)rt::write_raw(unit, p.first, p.second);
        (void)rt::write_raw(unit, 99999.0f, 99999.0f);
    }
    (void)rt::close(unit);
    return kmrfuzz::read_whole(path);
}

std::vector<Section> slopes(int count) {
    std::vector<Section> out;
    for (int c = 0; c < count; ++c) {
        Section s{static_cast<float>(c), {}};
        // The second value falls from 10 at u = 0 to 4 at u = 6, then jumps back to 10 at u = 7,
        // as 7 % 7 is 0.
        for (int u = 0; u <= 10; ++u) s.points.push_back({static_cast<float>(u), 10.0f - static_cast<float>(u % 7)});
        out.push_back(s);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    const std::string scratch = dir + "/.usi";
    // The third point has 99999 as its second value only, unlike the closing pair, where both are
    // 99999.
    const std::vector<Section> gap = {{1, {{0, 5}, {1, 5}, {2, 99999}, {3, 5}, {4, 5}, {5, 2}}}, {99999, {}}};
    // The two sections differ only at u = 7, with 4.005 against 4.
    const std::vector<Section> flats = {{0, {{0, 1}, {1, 4}, {7, 4.005f}, {8, 2}, {14, 2}}},
                                        {1, {{0, 1}, {1, 4}, {7, 4}, {8, 2}, {14, 2}}}};
    kmrfuzz::put_seed(argv[1], "slopes", kmrfuzz::pack_files({section_file(scratch, 0, slopes(3)), section_file(scratch, 1, slopes(2))}));
    kmrfuzz::put_seed(argv[1], "gap", kmrfuzz::pack_files({section_file(scratch, 0, gap), section_file(scratch, 1, slopes(1))}));
    kmrfuzz::put_seed(argv[1], "flats", kmrfuzz::pack_files({section_file(scratch, 0, flats), section_file(scratch, 1, flats)}));
    std::remove(scratch.c_str());
    return 0;
}
