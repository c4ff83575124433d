// Test helpers of the level slicing stage: hand-built segmented files, a
// work zone with its temporary directory and the current tool, and qmt98a
// run as a process in it.
#pragma once

#include "tests/support/run_program.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lvtest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian values appended to a record.
void put_i32(Bytes& b, std::int32_t v);
void put_f32(Bytes& b, float v);
Bytes rec_f(std::initializer_list<float> values);
Bytes rec_if(std::int32_t i, float f);

// A segmented file: the byte 75, each record as segments of at most 128
// data bytes (L, data, L with L = 129 where another segment follows), then
// the byte 130.
Bytes segmented(const std::vector<Bytes>& records);
// The records of a segmented file (empty and `ok` false when the framing
// is broken; an empty file, to which no record was written, holds none).
std::vector<Bytes> records_of(const Bytes& file, bool* ok = nullptr);
float f32_at(const Bytes& record, std::size_t index);
std::int32_t i32_at(const Bytes& record, std::size_t index);

// One section of a section file: its fixed coordinate and points (u, z).
struct Section {
    float c;
    std::vector<std::pair<float, float>> points;
};
// usi.x (flag 0) or usi.y (flag 1): header, per section its start, its
// points and the end point (99999, 99999).
Bytes section_file(std::int32_t flag, const std::vector<Section>& sections);

// A crossing record of dz.x / dz.y.
struct Crossing {
    float x, y, z;
    std::int32_t kind;
};
// The crossings of a dz file after its header, end records included.
std::vector<Crossing> crossings_of(const Bytes& file);

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);
bool exists(const std::string& path);

using RunResult = kmrtest::RunResult;

// A work zone: zone/ ($KMRZONE), tmp/ ($TMP), txt/ (label files, textg.en
// holding "Level slicing" at line 68), config/ (an empty environ.cfg).
class Zone {
public:
    Zone();
    std::string zone(const std::string& name) const { return dir_.file("zone/" + name); }
    std::string tmp(const std::string& name) const { return dir_.file("tmp/" + name); }
    const std::string& path() const { return dir_.path(); }
    std::vector<std::string> environment() const;

    // $TMP/outil.par from the parameters given (the others 0); tool
    // parameter 1 is 1 unless given.
    void write_tool(std::map<int, float> parameters);
    void write_sections(const std::vector<Section>& x, const std::vector<Section>& y);
    // The Z max file of tool n in the zone.
    void write_zmax(int tool, const std::string& text);

    RunResult run_qmt98a(int timeout_s = 120) const;
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  int timeout_s = 120) const;

private:
    kmrtest::TempDir dir_;
};

// Runs `program` with `args` in directory `cwd` with exactly the environment
// `env` ("NAME=value" entries).
RunResult run_in(const std::string& cwd, const std::vector<std::string>& env, const std::string& program,
                 const std::vector<std::string>& args = {}, int timeout_s = 120);

// The path of a program of the build tree.
std::string built(const std::string& relative);

// Lines of a text file without their line ends.
std::vector<std::string> lines_of(const std::string& path);

} // namespace lvtest
