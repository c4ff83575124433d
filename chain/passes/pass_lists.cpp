// The stage's lists, the option derivation and the stops of the geometry.
#include "chain/passes/passes.h"

#include <algorithm>
#include <cmath>

#include "contour/contour.h"
#include "platform/recio.h"

void PointList::add_separator() { add(kSeparator, kSeparator); }

void PointList::append(const PointList& other) {
    x.insert(x.end(), other.x.begin(), other.x.end());
    y.insert(y.end(), other.y.begin(), other.y.end());
}

void PointList::append_range(const PointList& other, int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, other.n());
    for (int i = first; i <= last; ++i) add(other.x[i - 1], other.y[i - 1]);
}

PointList PointList::reversed() const {
    PointList r;
    r.x.assign(x.rbegin(), x.rend());
    r.y.assign(y.rbegin(), y.rend());
    return r;
}

Box2 list_box(const PointList& list) {
    Box2 b;
    for (int i = 0; i < list.n(); ++i) {
        if (list.x[i] >= 90000.0f) continue;
        b.xmin = std::min(b.xmin, list.x[i]);
        b.xmax = std::max(b.xmax, list.x[i]);
        b.ymin = std::min(b.ymin, list.y[i]);
        b.ymax = std::max(b.ymax, list.y[i]);
    }
    return b;
}

std::vector<ListRun> list_runs(const PointList& list) {
    std::vector<ListRun> runs;
    int start = 0;
    for (int i = 1; i <= list.n(); ++i) {
        if (is_separator(list.x[i - 1])) {
            if (start) runs.push_back({start, i - 1});
            start = 0;
        } else if (!start) {
            start = i;
        }
    }
    if (start) runs.push_back({start, list.n()});
    return runs;
}

// J bounds the loop radius and the spiral's lead, L the loop step, P the
// loop radius, S the corner-rounding radius of the passes. P falls to 0 (no
// loops) when it would not reach half a step, or 1.
void derive_options(PassOptions& o) {
    o.j = 2 * o.r;
    if (o.a2 <= 2 * o.r) o.j = o.a2;
    o.l = o.j / 2;
    if (o.b <= o.j / 2) o.l = o.b;
    o.p = o.l / 4 + o.j / 2;
    // S = (1 - (B / 2) / R) R; R = 0 only when opt02 could not be read, and
    // then the division is skipped (S falls to its floor of 0.5 below).
    o.s = o.r != 0 ? (1 - (o.b / 2) / o.r) * o.r : 0;
    if (o.s > o.r / 2) o.s = o.r / 2;
    if (o.a3 <= o.s) o.s = o.a3;
    if (o.s <= 0.5f) o.s = 0.5f;
    if (o.p < std::min(o.b / 2, 1.0f)) o.p = 0;
}

namespace {
// A contour of a union counts as closed when its ends lie this close (the
// offset's own test).
constexpr float kClosedWithin = 0.2f;
} // namespace

PointList merge_closed(const PointList& a, const PointList& k, int mode) {
    PointList merged, united, out;
    std::vector<int> ends;
    list_merge_indexed(a, k, merged, ends);
    if (merged.n() < 3 || ends.empty()) return out;
    int m = 0, status = 0;
    ch_merge_contours(merged.n(), static_cast<int>(ends.size()), merged.px(), merged.py(), ends.data(), m, united.x,
                      united.y, mode, status);
    united.x.resize(m);
    united.y.resize(m);
    for (const ListRun& run : list_runs(united)) {
        if (run.last - run.first < 3) continue;
        if (std::fabs(united.x[run.first - 1] - united.x[run.last - 1]) > kClosedWithin ||
            std::fabs(united.y[run.first - 1] - united.y[run.last - 1]) > kClosedWithin)
            continue;
        out.append_range(united, run.first, run.last);
        out.add_separator();
    }
    return out;
}

void calc_error_stop() {
    rt::write_list(rt::kStar, "Calculation error");
    rt::stop();
}

PointList offset_list(const PointList& list, float d, int& status) {
    PointList out;
    int m = 0;
    status = 0;
    ch_offset_contours(d, list.n(), list.px(), list.py(), m, out.x, out.y, status);
    out.x.resize(m);
    out.y.resize(m);
    return out;
}

PointList offset_or_stop(const PointList& list, float d) {
    int status = 0;
    PointList out = offset_list(list, d, status);
    if (status != 0) calc_error_stop();
    return out;
}

PointList simplify_list(const PointList& list, float tol) {
    PointList out;
    int m = 0;
    if (list.empty()) return out;
    ch_simplify(tol, list.n(), list.px(), list.py(), m, out.x, out.y);
    out.x.resize(m);
    out.y.resize(m);
    return out;
}
