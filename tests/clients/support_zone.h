// A temporary installation for the client manager's tests: directories for
// EXE, PROCDATA and PATH with the stand-in programs linked in, a work zone,
// a console capture directory and the environment pointing at them.
#pragma once

#include <string>
#include <vector>

#include "support_process.h"

namespace testsupport {

class Installation {
public:
    Installation();
    ~Installation();
    std::string root() const { return dir_.path(); }
    std::string exe() const { return dir_.file("exe"); }
    std::string procdata() const { return dir_.file("procdata"); }
    std::string bin() const { return dir_.file("bin"); }
    std::string zone() const { return dir_.file("zone"); }
    std::string consoles() const { return dir_.file("consoles"); }
    std::string log() const { return dir_.file("standin.log"); }
    // A program "?EXE/<name>.exe" behaving as the stand-in.
    void add_program(const std::string& name) const;
    // Processes started by a test, ended at tear-down.
    void track(long pid) { pids_.push_back(pid); }
    EnvGuard& env() { return env_; }

private:
    TempDir dir_;
    EnvGuard env_;
    std::vector<long> pids_;
};

} // namespace testsupport
