// Seeds of fuzz_partbase: part bases written by the part base module's own
// writers (entities, outlines, a face patch, boxes).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "partbase/partbase.h"
#include "platform/sys.h"

namespace {

// The order counts: pack_files() stores lengths and bytes but no names, so a reader can tell the
// files apart only by position.
const char* const kFiles[] = {"basepart.bas", "basevisu.bas", "baseusib.bas",
                              "baseusis.bas", "baseface.bas", "basedim.bas"};

// Writes one entity's outline, face patch and box at height z. The outline repeats its first point
// to close, while the patch lists its corners row by row, not round the edge.
void square(int n, float z, float side) {
    int st = 0;
    bslinkv(n, st);
    const float c[5][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
    for (const auto& p : c) bsaddv(p[0], p[1], z);
    bslinkf(n, st);
    bsaddf(1, 0, 0);
    bsaddf(2, 2, 0);
    bsaddf(0, 0, z);
    bsaddf(side, 0, z);
    bsaddf(0, side, z);
    bsaddf(side, side, z);
    // Lowest and highest value for x, y and z in turn; both z values are equal because the square
    // is flat.
    const float box[6] = {0, side, 0, side, z, z};
    bswritedim(n, box, st);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string work = std::string(argv[1]) + "/.zone";
    std::filesystem::create_directories(work);
    if (sys::set_env("KMRZONE", work.c_str()) != 0) return 1;
    int st = 0;
    bsmode(3);
    bsopenv(st);
    bsopenf(st);
    // Gives squares of side 10, 11 and 12 at heights 0, 5 and 10, with first arguments 1, 2, 1 to
    // bsadd.
    for (int k = 0; k < 3; ++k) {
        int n = 0;
        bsadd(1 + k % 2, n, st);
        bsset3(n, 1, st);
        bsset5(n, 1000 + k, st);
        bsset7(n, 5.0f * static_cast<float>(k), st);
        square(n, 5.0f * static_cast<float>(k), 10.0f + static_cast<float>(k));
    }
    // The end marks follow the last entity's points, so they are added once, after the loop and
    // before saving.
    bsaddv(kChainEnd, kChainEnd, kChainEnd);
    bsaddf(kChainEnd, kChainEnd, kChainEnd);
    bssavev();
    bssavef();
    bscloseall();
    std::vector<std::string> files;
    for (const char* f : kFiles) files.push_back(kmrfuzz::read_whole(work + "/" + f));
    kmrfuzz::put_seed(argv[1], "part", kmrfuzz::pack_files(files));
    std::filesystem::remove_all(work);
    return 0;
}
