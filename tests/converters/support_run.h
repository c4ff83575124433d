// Runs a program of the build tree as a child process in a directory, with
// text on its standard input and a bounded wait.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1000;    // exit status 0-255; -1000 when it did not end by exit
    int signal = 0;        // the signal that ended it, if any
    std::string out;       // standard output
    std::string err;       // standard error
};

// `program` relative to the build directory (e.g. "converters/isopts").
std::string build_path(const std::string& program);
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& input,
                      const std::vector<std::string>& extra_env = {}, int timeout_s = 120);
