// curvepts: curve file to point list.
#include "converters/curve_points.h"

#include <string>
#include <vector>

#include "converters/record_fields.h"
#include "platform/recio.h"
#include "stores/pointlist.h"
#include "surface/discretise.h"

namespace {

constexpr int kInputNameField = 80;
constexpr float kHeaderValue = 2.0f;
// Width and decimals repeat the formats (3f10.3,i6) and (3f10.2,i6) used for writing below; if one
// changes without the other, the fit check tests a different record from the one written.
constexpr int kFieldWidth = 10;
constexpr int kPointDecimals = 3;
constexpr int kSeparatorDecimals = 2;  // records whose x is 90000 or more

// Only x decides, and it does so for the whole record: with x = 99999, y and z are checked with 2
// decimals too, while a large y or z alone keeps 3.
int decimals_of(const float* p) { return p[0] >= kPointSeparatorX ? kSeparatorDecimals : kPointDecimals; }

} // namespace

int curvepts_run() {
    use_curvepts_variant();
    (void)rt::write_list(rt::kStar, "input file   : limit.kmr (curves in  kmr format ) ");
    std::string name = "limit.kmr";
    name.resize(kInputNameField, ' ');
    // Three consecutive floats per point, so point i starts at index 3 * i; the full capacity
    // takes 600000 floats, held on the heap.
    std::vector<float> points(3 * static_cast<std::size_t>(kCurveptsCapacity));
    int count = 0, status = 0;
    trtcrv(1.0f, name, kCurveptsCapacity, points.data(), count, kCurveptsTolerance, status);
    // Only this status ends the run early, with exit status 0; kTrtcrvFull goes on, so that the
    // points obtained are still checked and written.
    if (status == kTrtcrvCannotOpen) {
        (void)rt::write_list(rt::kStar, "limit.kmr not found ");
        return 0;
    }
    (void)rt::write_list(rt::kStar, "output file  : limit.res ", count, kCurveptsCapacity);
    // Every point is looked at before limit.res is opened: a point that the
    // list cannot hold stops the program with no list written.
    for (int i = 0; i < count; ++i) {
        const float* p = points.data() + 3 * static_cast<std::size_t>(i);
        if (record_fits(p, kFieldWidth, decimals_of(p))) continue;
        (void)rt::write_fmt(rt::kStar, "(a)",
                            " limit.res not written: point " + std::to_string(i + 1) + " (" +
                                point_text(p, kPointDecimals) + ") does not fit the fields of the list");
        return 1;
    }
    rt::OpenOptions opts;
    opts.status = rt::Status::Unknown;
    (void)rt::open(kCurveptsOutputUnit, "limit.res", opts);
    const int zero = 0;
    (void)rt::write_fmt(kCurveptsOutputUnit, "(f10.3,2i10,i6)", kHeaderValue, zero, zero, zero);
    for (int i = 0; i < count; ++i) {
        const float* p = points.data() + 3 * static_cast<std::size_t>(i);
        if (p[0] >= kPointSeparatorX)
            (void)rt::write_fmt(kCurveptsOutputUnit, "(3f10.2,i6)", p[0], p[1], p[2], kSeparatorCode);
        else
            (void)rt::write_fmt(kCurveptsOutputUnit, "(3f10.3,i6)", p[0], p[1], p[2], kPointCode);
    }
    (void)rt::close(kCurveptsOutputUnit);
    // Tested after the close, so the shortened list is already written when the run reports the
    // cut and returns 1.
    if (status == kTrtcrvFull) {
        // A cut tool path must not pass for a whole one.
        (void)rt::write_list(rt::kStar, "limit.res cut: the curves give more than ", kCurveptsCapacity,
                             " points");
        return 1;
    }
    return 0;
}
