// Flat levels from the sections: the heights of the flat segments of both
// directions, voted on between the two directions.
#include "chain/levels/flat_levels.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "chain/levels/levels.h"
#include "platform/recio.h"
#include "services/fileunits.h"

namespace {

constexpr float kSameHeight = 0.05f;     // heights within it are one candidate
constexpr float kMergeDistance = 0.02f;  // flat_level_merge replaces within it
constexpr float kShiftMargin = 0.1f;     // a moved level lies m - 0.1 below the flat level

struct Candidate {
    float height;
    int count;
};

// The first candidate within 0.05 of v, or -1.
int find_candidate(const std::vector<Candidate>& list, float v) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (std::fabs(list[i].height - v) <= kSameHeight) return static_cast<int>(i);
    return -1;
}

// Two readings of one zplat file: the distinct heights, then their counts.
// The file is deleted afterwards.
std::vector<Candidate> read_candidates(const char* name) {
    std::vector<Candidate> list;
    const int unit = free_unit();
    int status = 0;
    open_unformatted(unit, name, kOpenRead, status);
    float v = 0.0f;
    while (static_cast<int>(list.size()) < kCandidateHeights &&
           rt::read_raw(rt::checked(unit), v) == rt::kOk) {
        if (find_candidate(list, v) < 0) list.push_back({v, 0});
    }
    (void)rt::rewind(rt::checked(unit));
    while (rt::read_raw(rt::checked(unit), v) == rt::kOk) {
        const int i = find_candidate(list, v);
        if (i >= 0) ++list[static_cast<std::size_t>(i)].count;
    }
    (void)rt::close(rt::checked(unit), true);
    return list;
}

// Counts of heights that the other direction does not confirm become 0.
void keep_confirmed(std::vector<Candidate>& list, const std::vector<Candidate>& other) {
    for (Candidate& a : list)
        if (find_candidate(other, a.height) < 0) a.count = 0;
}

} // namespace

// The vote between the directions, for each pair of candidates closer than
// 0.05: both counts at least T, or (with T >= 6) only one below it, average
// the two heights; otherwise the counts below T are dropped and this height
// of list 1 looks no further.
void merge_flat_levels(int threshold) {
    std::vector<Candidate> list1 = read_candidates("$TMP/zplat.x");
    std::vector<Candidate> list2 = read_candidates("$TMP/zplat.y");
    keep_confirmed(list1, list2);
    keep_confirmed(list2, list1);
    const int t = threshold;
    for (Candidate& a : list1) {
        if (a.count == 0) continue;
        for (Candidate& b : list2) {
            if (b.count == 0 || !(std::fabs(a.height - b.height) < kSameHeight)) continue;
            const bool both = a.count >= t && b.count >= t;
            const bool one_below = (a.count < t) != (b.count < t);
            if (both || (t >= 6 && one_below)) {
                const float mean = (a.height + b.height) / 2.0f;
                a.height = mean;
                b.height = mean;
                continue;
            }
            if (a.count < t) a.count = 0;
            if (b.count < t) b.count = 0;
            break;
        }
    }

    const int unit = free_unit();
    int status = 0;
    open_unformatted(unit, "$TMP/zrep.tmp", kOpenWrite, status);
    std::vector<float>& flats = levels_state().flat_levels;
    flats.clear();
    while (true) {
        int best = -1;
        for (std::size_t i = 0; i < list1.size(); ++i) {
            if (list1[i].count == 0) continue;
            if (best < 0 || list1[i].height >= list1[static_cast<std::size_t>(best)].height)
                best = static_cast<int>(i);
        }
        if (best < 0) break;
        Candidate& c = list1[static_cast<std::size_t>(best)];
        c.count = 0;
        if (static_cast<int>(flats.size()) < kFlatLevelsFromSections) {
            flats.push_back(c.height);
            rt::write_raw(unit, static_cast<std::int32_t>(flats.size()), c.height);
        }
    }
    rt::close(unit);
}

void flat_level_merge(float z, int& found) {
    found = 0;
    for (float& f : levels_state().flat_levels) {
        if (std::fabs(f - z) <= kMergeDistance) {
            f = z;
            found = 1;
            return;
        }
    }
}

void level_shift_off_flat(float level, float c, float m, float& new_level, int& moved) {
    new_level = level;
    moved = 0;
    const float s = level + c;
    for (float f : levels_state().flat_levels) {
        if (std::fabs(s - f) < m - kShiftMargin) {
            new_level = f - m - c + kShiftMargin;
            moved = 1;
        }
    }
}
