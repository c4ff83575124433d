// The level slicing stage's readers of the section files usi.x and usi.y:
// the first pass (stretches, height range, flat segments), the flat vote,
// and the second pass (loading, thinning, crossings) at a few levels inside
// the height range found. The input holds the two files packed one after
// the other (fuzz_support.h, unpack_files).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chain/levels/flat_levels.h"
#include "chain/levels/levels.h"
#include "chain/levels/sections.h"
#include "fuzz/fuzz_support.h"
#include "platform/recio.h"
#include "services/fileunits.h"

namespace {

constexpr int kLevels = 4;              // levels of the crossing pass
constexpr float kHeightBound = 1.0e6f;  // ranges beyond it are not sliced
const char* const kOutputs[] = {"usict.tmp", "zplat.x", "zplat.y", "zrep.tmp", "dz.x", "dz.y", "kmrfic.tmp"};

void set_zone() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string& dir = kmrfuzz::work_dir();
    setenv("KMRTMPDIR", dir.c_str(), 1);
    setenv("KMRZONE", dir.c_str(), 1);
    setenv("KMRHOME", dir.c_str(), 1);
    setenv("KMRUNITS", "mm", 1);
}

void slice() {
    LevelsState& st = levels_state();
    st = LevelsState{};
    sections_first_pass(st);
    merge_flat_levels(5);
    st.bottom = std::max(st.zmin_x, st.zmin_y);
    st.top = std::min(st.zmax_x, st.zmax_y);
    if (!(st.top >= st.bottom) || std::fabs(st.top) > kHeightBound || std::fabs(st.bottom) > kHeightBound) return;
    for (int k = 0; k < kLevels; ++k)
        st.levels.push_back(st.top - (st.top - st.bottom) * static_cast<float>(k) / (kLevels - 1));
    section_crossings(1);
    section_crossings(2);
}

void tidy() {
    for (int u = 3; u < 64; ++u)
        if (rt::is_connected(u)) (void)rt::close(rt::checked(u));
    section_points_clear();
    levels_state() = LevelsState{};
    for (const char* name : kOutputs) std::remove(kmrfuzz::path(name).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    set_zone();
    const std::vector<std::string> files = kmrfuzz::unpack_files(data, size, 2);
    kmrfuzz::write_whole(kmrfuzz::path("usi.x"), files[0]);
    kmrfuzz::write_whole(kmrfuzz::path("usi.y"), files[1]);
    kmrfuzz::run({"usi.x", "usi.y"}, slice, tidy);
    return 0;
}
