// The collision checker collcheck as a whole ("collcheck 1 2 1 0.5"), on a
// sample work zone brought up to it by the chain: the part base (basepart,
// basevisu, baseface, basedim) and the tool's point list outil1.res come
// from the fuzzer's bytes (fuzz/stage_zone.h), the other files are the
// zone's. An end of the program is counted; a success is checked: a
// verdict file, when there is one, must hold its whole line. Parts larger
// than the limits of within_limits() are not run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "collision/collcheck.h"
#include "collision/formfile.h"
#include "collision/toolpath.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/stage_zone.h"
#include "partbase/partbase.h"
#include "platform/recio.h"
#include "stores/recfile.h"

namespace {

const std::vector<std::string> kInputs{"basepart.bas", "basevisu.bas", "baseface.bas", "basedim.bas", "outil1.res"};

// collcheck's work grows with the part: its grid with the area of the
// part's box (up to 2^28 cells, 2 GB, by design) and its sampling with the
// heights of its faces. Parts beyond these are not run, so that the limits
// of the run stay out of reach of a sound stage.
constexpr double kMostCells = 1 << 22;   // cells of the grid at step 1
constexpr double kMostHeight = 2000.0;   // mm from the box's bottom to its top
constexpr double kGridMargin = 404.0;    // mm the grid adds to each side's length

bool within_limits() {
    std::string toolpath;
    int cuts = 0;
    std::vector<float> record;
    float box[6] = {0, 0, 0, 0, 0, 0}, scale = 1;
    if (!loadToolAndPart(1, toolpath, cuts, record, box, scale)) return true;
    for (float v : box)
        if (!std::isfinite(v)) return false;
    const double cells = (double(box[1]) - box[0] + kGridMargin) * (double(box[3]) - box[2] + kGridMargin);
    return cells <= kMostCells && double(box[5]) - box[4] <= kMostHeight;
}

void check_verdict(const kmrfuzz::StageZoneCopy& zone) {
    const std::string name = zone.file("outil1.col");
    if (!std::filesystem::exists(name)) return;
    const std::string text = kmrfuzz::read_whole(name);
    int position = 0;
    char tail[64] = "";
    if (std::sscanf(text.c_str(), "%d : COLLIDING TOOL POSITION%63[^\n]", &position, tail) != 2 ||
        std::string(tail) != "\r" || position < 1 || text.back() != '\n')
        kmrfuzz::false_success("outil1.col does not hold a whole verdict: \"" + text.substr(0, 80) + "\"");
}

void tidy() {
    // The count of the tool path's records keeps its unit open, as the
    // program's end would close it.
    for (int u = 0; u < kFormUnits; ++u) (void)Closedf(u);
    kmrfuzz::close_units();
    bscloseall();
    fbcloseall();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kmrfuzz::StageZoneCopy zone(KMR_FUZZ_ZONES "/stage_collision", 3);
    if (!zone.prepare(data, size, kInputs)) return 0;
    const bool success = zone.run_stage(
        [&] {
            char program[] = "collcheck", tool[] = "1", offset[] = "2", step[] = "1", chord[] = "0.5";
            char* argv[] = {program, tool, offset, step, chord, nullptr};
            const bool run = within_limits();
            tidy();
            if (run) collcheck_main(5, argv);
        },
        tidy);
    if (success) check_verdict(zone);
    return 0;
}
