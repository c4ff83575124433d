// Point lists and the small file helpers that steps 4 to 7 of qmt98b share:
// contour lists held as two vectors, their boxes, and whole-file reads of the
// segmented (x, y) records of the level and pocket files.
#pragma once

#include "contour/primitives.h"

#include <cstdint>
#include <string>
#include <vector>

// A contour list (count, x[], y[]) owned by the step that builds it.
struct PointList {
    std::vector<float> x;
    std::vector<float> y;

    int size() const { return static_cast<int>(x.size()); }
    bool empty() const { return x.empty(); }
    void clear() { x.clear(); y.clear(); }
    void push(float px, float py) { x.push_back(px); y.push_back(py); }
    void push(Point2 p) { push(p.x, p.y); }
    void push_separator() { push(kSeparator, kSeparator); }
    Point2 at(int i) const { return {x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]}; }
    void append(const PointList& other);
};

// A box (xmin, xmax, ymin, ymax), empty at first.
struct Box4 {
    float xmin = 1e7f;
    float xmax = -1e7f;
    float ymin = 1e7f;
    float ymax = -1e7f;
    void add(float px, float py);
};

// Box of the points of (n, x, y) with x < 90000.
Box4 list_box(int n, const float* x, const float* y);
inline Box4 list_box(const PointList& l) { return list_box(l.size(), l.x.data(), l.y.data()); }

// The pieces of a list: runs of points between separators, as 0-based
// [first, last] positions of the list.
struct PieceRange {
    int first;
    int last;
    int count() const { return last - first + 1; }
};

// Every (x, y) record of a segmented file that is open on `unit`, read to
// the end of the file (a record holding more values gives its first two).
PointList read_xy_records(int unit);

// A unit number no file is connected to, from 3 upward, never 5 or 6 (the
// console's numbers, which free_unit can hand out while files are
// connected to 3 and 4).
[[nodiscard]] int step_unit();

// Opens a segmented file of $TMP for reading on a free unit: the unit, or
// -1 when the file does not exist.
int open_tmp_records(const std::string& name);
// Creates a segmented file of $TMP anew on a free unit.
int create_tmp_records(const std::string& name);

// The name expanded (expand_file_name_f) without its trailing blanks, for
// the direct-access files that the runtime opens by their full name.
std::string expanded_tmp_name(const char* name);

// Writes one record (x, y) per entry of the list.
void write_xy_records(int unit, const PointList& list);
