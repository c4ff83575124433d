/*
 * Sets up a temporary zone for tests that call the collision code directly and for those that run
 * it as a child process. Constructing a Zone creates the directories, sets the environment
 * variables and then resets the modules that keep state between calls; destruction resets them
 * again and unsets the variables. All of this is process-wide, so two Zones must not be alive at
 * once. The file writers and program runners build on that zone or on a directory the caller
 * names.
 */
#include "tests/collision/support_zone.h"

#include "tests/support/run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "collision/toolpath.h"
#include "partbase/partbase.h"
#include "services/environment.h"
#include "stores/frames.h"
#include "stores/toolparams.h"
#include "stores/zoneinfo.h"

namespace colltest {

namespace {

// Must hold the same names as variables() below: a name missing here would stay set after the Zone
// is gone.
const char* const kNames[] = {"KMRZONE", "KMRTMPDIR", "TMP", "KMRTMP", "KMRHOME", "KMRCONF", "KMRLANG",
                              "KMRUNITS", "ENVPATH", "TXTPATH", "CFGPATH"};

// The one source for both setenv and the child's environment, so code in the test and in collcheck
// sees the same zone.
std::vector<std::pair<std::string, std::string>> variables(const std::string& zone) {
    std::string home = zone + "/home";
    return {{"KMRZONE", zone},         {"KMRTMPDIR", zone + "/tmp"}, {"TMP", zone + "/tmp"},
            {"KMRTMP", zone},          {"KMRHOME", home},            {"KMRCONF", home},
            {"KMRLANG", "en"},         {"KMRUNITS", "mm"},           {"ENVPATH", home + "/config"},
            {"TXTPATH", home + "/txt"}, {"CFGPATH", home + "/cfg"}};
}

constexpr int kTextLength = 80;

} // namespace

Zone::Zone() : temp_("kmr-collision-") {
    zone_ = temp_.path() + "/zone";
    // Parent directories are created too, so /home needs no entry of its own.
    for (const char* sub : {"", "/tmp", "/home/config", "/home/txt", "/home/cfg"})
        std::filesystem::create_directories(zone_ + sub);
    std::ofstream(zone_ + "/home/config/environ.cfg");
    for (const auto& v : variables(zone_)) setenv(v.first.c_str(), v.second.c_str(), 1);
    // The resets come after setenv, so that later lookups start from the new zone's values.
    env_testing::reset();
    frames_reset();
    reset_zone_dir();
    bscloseall();
    bsmode(1);
}

Zone::~Zone() {
    // Files are closed first, while the directory still exists: temp_ is destroyed only after this
    // body.
    bscloseall();
    bsmode(1);
    frames_reset();
    for (const char* v : kNames) unsetenv(v);
    env_testing::reset();
    reset_zone_dir();
}

std::vector<std::string> Zone::environment() const {
    std::vector<std::string> env;
    for (const auto& v : variables(zone_)) env.push_back(v.first + "=" + v.second);
    env.push_back("PATH=/usr/bin:/bin");
    return env;
}

std::vector<float> toolParameters(int n, float r, float R) {
    std::vector<float> p(140, 0.0f);
    p[0] = 1;
    p[1] = static_cast<float>(n);
    p[2] = r;
    p[3] = R;
    return p;
}

void Zone::writeTool(int n, float r, float R, const std::vector<std::pair<int, float>>& more, bool frame) {
    std::vector<float> p = toolParameters(n, r, R);
    // Numbers must lie in 1 to 140, as nothing checks them. The pair {5, 0.5} sets p[4], and a
    // pair numbered 2, 3 or 4 replaces n, r or R.
    for (const auto& m : more) p[m.first - 1] = m.second;
    // One flat block of 140 blank texts, 80 characters each, without terminators.
    std::vector<char> texts(140 * kTextLength, ' ');
    wrpar(n, p.data(), texts.data(), kTextLength);
    if (!frame) return;
    std::ofstream mul(file("outil" + std::to_string(n) + ".mul"), std::ios::binary);
    mul << "view frame\r\n";
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) mul << (i == j ? " 1.0" : " 0.0");
            mul << "\r\n";
        }
}

void Zone::writeToolpath(int n, const std::vector<PathRecord>& records, int flag) {
    writeToolpathFile(file("outil" + std::to_string(n) + ".res"), records, flag);
}

void writeToolpathFile(const std::string& name, const std::vector<PathRecord>& records, int flag) {
    std::FILE* f = createToolpath(name, 2.0f, flag, 0, 0);
    if (!f) return;
    for (const PathRecord& r : records) {
        // Only x and y decide: x = 100000 passes 2 to the writer, x = 99998 with y = 10 passes 3.
        bool wide = r.x >= 99999.0f || r.y >= 99999.0f;
        writeToolpathRecord(f, r.x, r.y, r.z, r.code, wide ? 2 : 3);
    }
    std::fclose(f);
}

std::vector<std::string> environmentOf(const std::string& zoneEnv) {
    std::vector<std::string> env{"PATH=/usr/bin:/bin"};
    std::ifstream in(zoneEnv);
    std::string line;
    while (std::getline(in, line)) {
        // The prefix is 7 characters long. From export KMRLANG='en' the entry is KMRLANG='en', and
        // dropping the quotes gives KMRLANG=en. Nothing is expanded as a shell would do, and an
        // unreadable file yields PATH alone.
        if (line.rfind("export ", 0) != 0) continue;
        std::string entry = line.substr(7);
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::string value = entry.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
        env.push_back(entry.substr(0, eq + 1) + value);
    }
    return env;
}

RunResult runCollcheck(const Zone& zone, const std::vector<std::string>& args) {
    return runCollcheckIn(zone.dir(), zone.environment(), args);
}

RunResult runCollcheckIn(const std::string& dir, const std::vector<std::string>& env,
                         const std::vector<std::string>& args) {
    return runProgramIn(std::string(KMR_BUILD_DIR) + "/collision/collcheck", dir, env, args);
}

RunResult runProgramIn(const std::string& exe, const std::string& dir, const std::vector<std::string>& env,
                       const std::vector<std::string>& args) {
    const kmrtest::StreamsResult run = kmrtest::run_program_streams(exe, args, dir, env);
    RunResult result;
    // Maps the runner's special status to -1, the value of a RunResult that was never filled in.
    result.status = run.status == -1000 ? -1 : run.status;
    result.out = run.out;
    result.err = run.err;
    return result;
}

} // namespace colltest
