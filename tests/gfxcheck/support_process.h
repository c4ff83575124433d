// Test support: temporary directories, child processes with a controlled
// environment and bounded waits, and PNG pictures read back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace gfxtest {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TempDir : public kmrtest::TempDir {
public:
    TempDir() : kmrtest::TempDir("gfxcheck_test.") {}
};

using kmrtest::read_file;
bool exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);

// Environment for a child: PATH and the sanitizer settings of the test run,
// and nothing else of the machine's, plus `extra`.
std::map<std::string, std::string> clean_environment(const std::map<std::string, std::string>& extra = {});

// A child process whose standard input is a pipe held by the test and whose
// standard output and error go to files in `dir`. Killed (and reaped) when
// still running at destruction.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& dir);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void write_stdin(const std::string& text);
    void close_stdin();
    // True once the child has ended within `limit`; its exit status (or
    // 128 + signal) is then in status().
    bool wait_for_exit(std::chrono::milliseconds limit);
    int status() const { return status_; }
    std::string out() const;
    std::string err() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    bool ended_ = false;
    int status_ = -1;
    std::string out_path_, err_path_;
};

// Runs a child to its end, feeding `input` and closing standard input;
// status -1 when it had not ended after `limit` (it is then killed).
struct Outcome {
    int status = -1;
    std::string out, err;
};
Outcome run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& dir, const std::string& input,
            std::chrono::milliseconds limit = std::chrono::seconds(60));

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool ok = false;
    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};
Picture read_png(const std::string& path);

// The program in the build tree (KMR_BUILD_DIR is defined for the tests).
inline std::string gfxcheck_path() { return std::string(KMR_BUILD_DIR) + "/gfxcheck/gfxcheck"; }

}  // namespace gfxtest
