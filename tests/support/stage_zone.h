// A sample work zone brought up to one stage of the roughing chain, for the
// tests that run a stage as a process on inputs changed byte by byte: the
// sample work zone maker writes the zone ("samplezone make ..."), then the
// stages before the named one run in it as the main job runs them (qmt98a,
// samplezone pieces, qmt98b, qmt98c, then the curve reader's point list
// outil1.res for collcheck), each with the zone's environment.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kmrtest {

class StageZone {
public:
    // `build` is the build directory, `make_args` the arguments after
    // "samplezone make" (without --zone), `stage` one of "qmt98a", "qmt98b",
    // "qmt98c", "collcheck": the stages before it are run.
    StageZone(const std::string& build, const std::vector<std::string>& make_args, const std::string& stage);

    // False, with the failing step's output in error(), when a step failed.
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::string& zone() const { return zone_; }
    std::string file(const std::string& name) const { return zone_ + "/" + name; }
    std::string tmp(const std::string& name) const { return zone_ + "/tmp/" + name; }
    // The variables zone.env exports, with PATH.
    const std::vector<std::string>& env() const { return env_; }

    // Runs a program of the build directory (a path relative to it) in the
    // zone with the zone's environment.
    RunResult run(const std::string& program, const std::vector<std::string>& args = {}, int timeout_s = 120) const;

private:
    TempDir dir_;
    std::string build_, zone_, error_;
    std::vector<std::string> env_;
};

// The environment that a zone's zone.env exports ("export NAME='value'"
// lines), with PATH.
std::vector<std::string> zone_environment(const std::string& zone);

// Little-endian bytes of 32-bit integers and reals, as the files hold them.
std::string le_ints(std::initializer_list<std::int32_t> values);
std::string le_floats(std::initializer_list<float> values);

// Writes `bytes` over the file's content from `offset` on (the file grows
// when they reach past its end).
void patch_file(const std::string& path, long offset, const std::string& bytes);

} // namespace kmrtest
