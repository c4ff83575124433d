// Point lists and file helpers shared by steps 4 to 7 of qmt98b.
#include "chain/pockets/pocket_lists.h"

#include "platform/recio.h"
#include "services/fileunits.h"
#include "services/pathsearch.h"

#include <algorithm>

namespace {

// A coordinate above this marks a separator in a box.
constexpr float kBoxSeparator = 90000.0f;
// Unit numbers for the steps' files start here.
constexpr int kFirstStepUnit = 3;

} // namespace

// Adds no separator between the two lists; a caller that needs one must push it first.
void PointList::append(const PointList& other) {
    x.insert(x.end(), other.x.begin(), other.x.end());
    y.insert(y.end(), other.y.begin(), other.y.end());
}

void Box4::add(float px, float py) {
    xmin = std::min(xmin, px);
    xmax = std::max(xmax, px);
    ymin = std::min(ymin, py);
    ymax = std::max(ymax, py);
}

// Separators are left out, as they would stretch the box to their own value. Without any point the
// box stays as constructed.
Box4 list_box(int n, const float* x, const float* y) {
    Box4 b;
    for (int i = 0; i < n; ++i)
        if (x[i] < kBoxSeparator) b.add(x[i], y[i]);
    return b;
}

// Any result other than kOk ends the list, so a read error looks like the end of the file. The
// unit stays open for the caller to close.
PointList read_xy_records(int unit) {
    PointList list;
    for (;;) {
        float x = 0.0f, y = 0.0f;
        if (rt::read_raw(unit, x, y) != rt::kOk) break;
        list.push(x, y);
    }
    return list;
}

// The unit is not reserved: two calls with no open between them return the same number, so open it
// before asking for the next.
int step_unit() {
    for (int unit = kFirstStepUnit;; ++unit) {
        if (unit == rt::kStdin || unit == rt::kStdout) continue;
        if (!rt::is_connected(unit)) return unit;
    }
}

// Returns -1 when the open fails, which callers must test before reading.
int open_tmp_records(const std::string& name) {
    const int unit = step_unit();
    int status = 0;
    open_unformatted(unit, name, kOpenRead, status);
    return status == 0 ? unit : -1;
}

int create_tmp_records(const std::string& name) {
    const int unit = step_unit();
    int status = 0;
    open_unformatted(unit, name, kOpenWrite, status);
    return unit;
}

void write_xy_records(int unit, const PointList& list) {
    for (int i = 0; i < list.size(); ++i) rt::write_raw(unit, list.x[i], list.y[i]);
}

std::string expanded_tmp_name(const char* name) {
    char field[kUnitNameField];
    int status = 0;
    expand_file_name_f(name, field, kUnitNameField, status);
    // Takes the whole field at its fixed length, then cuts the trailing blanks; an all-blank field
    // gives an empty name.
    std::string text(field, kUnitNameField);
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}
