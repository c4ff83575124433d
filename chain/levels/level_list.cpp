// The level list: stepped from the top down to the bottom, or as the tool's
// level file lists it.
#include "chain/levels/levels.h"

#include <algorithm>
#include <cmath>

#include "platform/recio.h"
#include "services/fileunits.h"
#include "stores/toolnames.h"
#include "stores/units.h"

namespace {

constexpr float kBelowBottom = 0.1f;   // the stepped list runs to bottom - 0.1
constexpr float kMaxBottomGap = 1.0f;  // the bottom is appended beyond min(step / 2, 1)
constexpr float kOldBottomGap = 1.0f;  // the earlier form: the bottom replaces a last level this near
constexpr float kRowMargin = 0.01f;    // a row's end b is lowered by it, then raised again
constexpr int kNameField = 200;
constexpr double kMaxCount = 1.0e9;    // values of one run counted at most

// Appends a level; one more than the table holds stops the program.
void append_level(std::vector<float>& levels, int& nlev, float z) {
    if (nlev >= kLevelTable) levels_stop("level number > 1000");
    levels.push_back(z);
    ++nlev;
}

// The number of values of a run from `from` down to `to` at `step`:
// trunc((from - to + step) / step), none when it is not positive.
long run_count(float from, float to, float step) {
    const float q = (from - to + step) / step;
    if (!(q >= 1.0f)) return 0;
    return static_cast<long>(std::min(static_cast<double>(q), kMaxCount));
}

// How the stepped list (no level file) ends on the bottom.
enum class BottomEnd {
    AppendBeyondGap,   // the bottom is appended when the last level lies more than the gap above it
    ReplaceOrAppend,   // the earlier form: the bottom replaces a last level at most 1.0 from it
};

// Heights are 32-bit reals and the values of a run come by repeated
// subtraction of the step.
void build_level_list(float top, float bottom, float step, int& nlev, std::vector<float>& levels, int n,
                      int unit, float least_gap, BottomEnd bottom_end) {
    nlev = 0;
    levels.clear();
    float last = 99999.0f;
    if (step <= 0.0f) step = top - bottom;
    char name[kNameField];
    tool_file_name(n, name, kNameField, ".niv");
    int status = 0;
    opensq(unit, std::string_view(name, kNameField), kOpenRead, status);
    if (status != 0) {
        const float b = bottom - kBelowBottom;
        const long count = step > 0.0f ? run_count(top, b, step) : 1;
        float z = top;
        for (long i = 0; i < count; ++i) {
            append_level(levels, nlev, z);
            last = z;
            z = z - step;
        }
        if (bottom_end == BottomEnd::ReplaceOrAppend) {
            if (nlev > 0 && std::fabs(last - bottom) <= kOldBottomGap)
                levels.back() = bottom;
            else
                append_level(levels, nlev, bottom);
            return;
        }
        const float gap = std::min(std::fabs(step) * 0.5f, kMaxBottomGap);
        if (last - bottom > gap) append_level(levels, nlev, bottom);
        return;
    }
    float scale = 1.0f;
    zone_scale_get(scale);
    last = top;
    while (true) {
        float a = 0, b = 0, d = 0;
        if (rt::read_list(rt::checked(unit), a, b, d) != rt::kOk) break;
        a *= scale;
        b *= scale;
        d *= scale;
        if (a >= last && nlev == 0) append_level(levels, nlev, last);
        if (d <= 0.0f) {
            d = a - b;
            if (b == a) d = 1.0f;
        }
        b = b - kRowMargin;
        const long count = d > 0.0f ? run_count(a, b, d) : 1;
        float z = a;
        for (long i = 0; i < count; ++i) {
            const float zc = std::max(z, bottom);
            if (zc < last && (std::fabs(zc - last) >= least_gap || nlev == 0)) {
                append_level(levels, nlev, zc);
                last = zc;
            }
            const float next = z - d;
            // Below the bottom, or where the step no longer changes the
            // height, no further value of the run can be taken.
            if (z <= bottom || next == z) break;
            z = next;
        }
        const float zc = std::max(b + kRowMargin, bottom);
        if (zc < last && std::fabs(zc - last) >= least_gap) {
            append_level(levels, nlev, zc);
            last = zc;
        }
    }
    (void)rt::close(rt::checked(unit));
}

} // namespace

void level_list(float top, float bottom, float step, int& nlev, std::vector<float>& levels, int n, int unit,
                float least_gap) {
    build_level_list(top, bottom, step, nlev, levels, n, unit, least_gap, BottomEnd::AppendBeyondGap);
}

void level_list_old(float top, float bottom, float step, int& nlev, std::vector<float>& levels, int n, int unit,
                    float least_gap) {
    build_level_list(top, bottom, step, nlev, levels, n, unit, least_gap, BottomEnd::ReplaceOrAppend);
}
