// Hand-made work zones for the offset-pass stage: the files that the pocket
// stage leaves in $TMP, written byte by byte, and a runner of the stage's
// programs as processes.
#pragma once

#include "tests/support/run_program.h"

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/curvereader/curvereader.h"

namespace passfix {

using curvereader::XY;
using Loop = std::vector<XY>; // a closed contour (first point repeated last)

// Axis-aligned rectangle, counter-clockwise (ccw) or clockwise.
Loop rectangle(float x0, float y0, float x1, float y1, bool ccw);
// Circle of n segments.
Loop circle(float cx, float cy, float r, int n, bool ccw);

// Segmented records (the unformatted sequential framing) from the records'
// bytes.
std::string segmented(const std::vector<std::string>& records);
std::string ints(std::initializer_list<int> v);
std::string reals(std::initializer_list<float> v);
// The records of a segmented file, each as its 32-bit reals.
std::vector<std::vector<float>> read_segmented_reals(const std::string& path);

class Zone {
public:
    Zone();
    const std::string& dir() const { return dir_.path(); }
    std::string tmp(const std::string& name) const { return dir_.file("tmp/" + name); }
    std::vector<std::string> env() const;

    void options(float a1, float a2, float a3, float a4, float r, float b);
    void stock(float xmin, float xmax, float ymin, float ymax);
    void level(int k, float z);
    // A region: its contours one after the other, each followed by a
    // separator record.
    void region(int level, int pocket, const std::vector<Loop>& contours);
    void start(int chain, int level, int pocket, float x, float y);
    void order(int level, int pocket, int chain, int mode);
    // Writes qmt.lev, qmt.rec, qmt.dat, qmt.pnt and qmt.opt.
    void write() const;

private:
    kmrtest::TempDir dir_;
    std::string lev_, rec_;
    std::vector<std::string> dat_, pnt_, opt_;
    int records_ = 0;
};

using RunResult = kmrtest::RunResult;
RunResult run_program(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env, int timeout_s = 120);
std::string build_path(const std::string& relative);

// Geometry of the checks.
bool inside(const Loop& loop, XY p);
float distance_to(const Loop& loop, XY p);

} // namespace passfix
