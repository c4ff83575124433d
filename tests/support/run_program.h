// Runs a program of the project as a process, the way the tests see it: in a
// working directory, with an environment of its own, its standard output and
// standard error gathered.
#pragma once

#include <string>
#include <vector>

namespace kmrtest {

struct RunResult {
    int status = -1000;   // exit status, -1000 when it did not end in time or was killed
    std::string output;   // standard output and standard error, in the order written
};

struct StreamsResult {
    int status = -1000;   // as in RunResult
    std::string out, err; // standard output, standard error
};

// Runs exe with args in cwd with exactly the environment env (NAME=value
// entries); a program still running after timeout_s seconds is killed. The
// output goes through temporary files outside cwd, which are removed.
RunResult run_program(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env, int timeout_s = 120);
// The same with standard output and standard error apart.
StreamsResult run_program_streams(const std::string& exe, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::vector<std::string>& env, int timeout_s = 120);

} // namespace kmrtest
