// Seeds of fuzz_stage_collision: the inputs of collcheck in the sample work zones
// brought up to it, which the target runs in (fuzz/stage_zone.h).
#include "fuzz/stage_zone.h"

int main(int argc, char** argv) {
    return kmrfuzz::write_stage_seeds(argc, argv, KMR_FUZZ_BUILD_DIR, KMR_FUZZ_ZONES "/stage_collision", "collcheck",
                                      {"basepart.bas", "basevisu.bas", "baseface.bas", "basedim.bas", "outil1.res"});
}
