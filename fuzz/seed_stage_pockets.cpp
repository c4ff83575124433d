// Seeds of fuzz_stage_pockets: the inputs of qmt98b in the sample work zones
// brought up to it, which the target runs in (fuzz/stage_zone.h).
#include "fuzz/stage_zone.h"

int main(int argc, char** argv) {
    return kmrfuzz::write_stage_seeds(argc, argv, KMR_FUZZ_BUILD_DIR, KMR_FUZZ_ZONES "/stage_pockets", "qmt98b",
                                      {"tmp/kmrcon.tab", "tmp/kmrcon.res", "tmp/opt00", "tmp/opt01", "tmp/opt02"});
}
