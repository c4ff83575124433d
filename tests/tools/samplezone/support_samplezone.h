// Helpers of the sample work zone maker's tests: running the program as a
// process and reading the files it writes.
#pragma once

#include <string>

namespace sztest {

struct Run {
    int status = -1;     // exit status
    std::string output;  // standard output and standard error
};

// Runs `samplezone <args>` from the build tree in directory `cwd`.
Run samplezone(const std::string& args, const std::string& cwd = ".");

// Whether the build runs with the sanitizers (big cases are made smaller).
bool sanitized();

}  // namespace sztest
