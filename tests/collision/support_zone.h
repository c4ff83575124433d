// Work zones for the collision checker's tests: a temporary zone directory
// with its temporary directory, the environment a run of the package sets,
// and writers of the tool's files (parameters, view frame, tool path)
// through the project's own writers; and collcheck run as a process.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace colltest {

struct PathRecord {
    float x, y, z;
    int code;
};

class Zone {
public:
    Zone();
    ~Zone();
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    const std::string& dir() const { return zone_; }
    std::string file(const std::string& name) const { return zone_ + "/" + name; }
    // "NAME=value" entries of the zone's environment (for a child process).
    std::vector<std::string> environment() const;

    // outil<n>.par with parameter 2 = n, 3 = r, 4 = R and the others given
    // (1-based numbers), and the identity view frame outil<n>.mul.
    void writeTool(int n, float r, float R, const std::vector<std::pair<int, float>>& more = {},
                   bool frame = true);
    // outil<n>.res: header (flag as given) and the records.
    void writeToolpath(int n, const std::vector<PathRecord>& records, int flag = 0);

private:
    kmrtest::TempDir temp_;
    std::string zone_;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs collcheck with the arguments in the zone (working directory and
// environment), with a bounded wait.
RunResult runCollcheck(const Zone& zone, const std::vector<std::string>& args);
RunResult runProgramIn(const std::string& exe, const std::string& dir, const std::vector<std::string>& env,
                       const std::vector<std::string>& args);
RunResult runCollcheckIn(const std::string& dir, const std::vector<std::string>& env,
                         const std::vector<std::string>& args);
// The "export NAME=value" lines of a zone.env file as "NAME=value" entries.
std::vector<std::string> environmentOf(const std::string& zoneEnv);
// Writes a tool path file through the tool path writers.
void writeToolpathFile(const std::string& name, const std::vector<PathRecord>& records, int flag = 0);

// The parameter set of a tool in a vector of 140 reals (parameter k at k-1).
std::vector<float> toolParameters(int n, float r, float R);

} // namespace colltest
