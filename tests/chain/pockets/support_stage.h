// Test helpers of the pocket stage: a work zone with its $TMP, record
// bytes built by hand, readers of the stage's files and qmt98b as a
// process.
#pragma once

#include "contour/primitives.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stagetest {

// Little-endian bytes of one 32-bit real / integer.
std::string f32(float v);
std::string i32(std::int32_t v);
// The data bytes of a record of reals.
std::string reals(const std::vector<float>& values);

// A segmented file built by hand: byte 75, then per record its segments
// (L, L bytes, L; L = 129 for a full 128-byte segment that is continued),
// then byte 130.
std::string segmented(const std::vector<std::string>& records);
// Each record of a record of reals.
std::string segmented_reals(const std::vector<std::vector<float>>& records);
// The records of a segmented file (empty when the framing is broken,
// with ok = false).
std::vector<std::string> parse_segmented(const std::string& bytes, bool& ok);
// The records of a file of reals, each as its values.
std::vector<std::vector<float>> read_real_records(const std::string& path);

// The runs of a file of (x, y, ...) records: the points between records
// whose x is 90000 or more.
std::vector<std::vector<Point2>> runs_of_file(const std::string& path);

bool exists(const std::string& path);
// The file exists and holds no record: empty, or only the opening and
// closing bytes of a segmented file.
bool holds_no_records(const std::string& path);

// A temporary work zone: <dir>/tmp is $TMP (KMRTMPDIR), <dir>/config holds
// an empty environ.cfg (KMRHOME, ENVPATH). The constructor points this
// process's environment at it; the destructor clears those variables.
class StageZone {
public:
    StageZone();
    ~StageZone();
    StageZone(const StageZone&) = delete;
    StageZone& operator=(const StageZone&) = delete;
    std::string path() const { return dir_.path(); }
    std::string tmp(const std::string& name) const { return dir_.file("tmp/" + name); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& tmp_name, const std::string& bytes) const;

    // Inputs built by hand.
    void opt01(float r1, float r2, int i1) const;
    void opt00(float a1) const;
    void levels(const std::vector<float>& z) const;
    // kmrcon.res from points (x, y, z, 0) and kmrcon.tab from rows
    // (first, last, group, type).
    void pieces(const std::vector<std::vector<float>>& points,
                const std::vector<std::vector<int>>& rows) const;

private:
    kmrtest::TempDir dir_;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs qmt98b with the zone's environment in `cwd` (the zone when empty),
// the input given on its standard input.
RunResult run_qmt98b(const StageZone& zone, const std::string& cwd = "", const std::string& input = "");
// Any program of the build with the zone's environment.
RunResult run_program(const StageZone& zone, const std::string& program, const std::string& args,
                const std::string& cwd, const std::string& input = "");

std::vector<std::string> lines(const std::string& text);

} // namespace stagetest
