// The road of qmt98b: the crash marker protocol around the seven steps, a
// progress line before each step and, in trace mode, a pause before steps
// 2 to 7.
#include "chain/pockets/frame.h"
#include "chain/pockets/steps.h"

#include "platform/recio.h"
#include "services/crashmarker.h"

namespace {

constexpr int kStepCount = 7;
// The line ahead of the progress lines: the record holds 7 blanks.
constexpr const char* kLeadBlanks = "      ";

using StepRoutine = void (*)();
constexpr StepRoutine kSteps[kStepCount] = {
    prep_chain_pieces, prep_plane_passes, prep_outer_contour, prep_link_levels,
    prep_find_pockets, prep_pack_pockets, prep_classify_pockets,
};

} // namespace

int pocket_prep_main() {
    // The marker is created before step 1 names the program, so a marker
    // left by a failed run holds the buffer as it was at the start.
    error_trace_start(0);
    const bool trace = trace_mode();
    rt::write_list(rt::kStar, kLeadBlanks);
    for (int n = 1; n <= kStepCount; ++n) {
        if (n > 1 && trace) trace_pause();
        progress_line(n);
        kSteps[n - 1]();
    }
    error_trace_end();
    return 0;
}
