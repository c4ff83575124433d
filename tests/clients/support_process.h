// Test helpers: temporary directories, running programs as processes with
// bounded waits, the stand-in programs and a fast clock.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

// A fresh directory under $TMPDIR (or /tmp), removed with its content.
class TempDir : public kmrtest::TempDir {
public:
    TempDir() : kmrtest::TempDir("kmrclients.") {}
};

struct RunOptions {
    std::string input;                 // written to the standard input, then closed
    std::vector<std::string> env;      // the whole environment ("NAME=value")
    std::string cwd;                   // working directory ("" keeps ours)
    bool close_stdin = false;          // start with descriptor 0 closed
    bool close_stdout = false;         // start with descriptor 1 closed
    long timeout_ms = 20000;           // then the process group is killed
};

struct RunResult {
    int status = -1;                   // exit status; -1 killed by a signal
    bool timed_out = false;
    std::string out;
    std::string err;
};

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options);

using kmrtest::read_file;
using kmrtest::write_file;
// Symbolic link `dir/name` to `target`.
void link_as(const std::string& target, const std::string& dir, const std::string& name);
void make_dir(const std::string& path);

std::string standin_path();
std::string pipeview_path();

// Polls pred every 10 ms for at most timeout_ms; its last answer.
template <class Pred>
bool wait_until(Pred pred, long timeout_ms);
void sleep_real_ms(long ms);

// Ends a process group (and reaps its leader when it is our child).
void kill_group(long pid);
bool pid_alive(long pid);

// While alive, the platform clock runs on virtual seconds: every sleep of
// the client code advances it by the time asked and really sleeps only
// real_ms_per_second per second asked.
class FastClock {
public:
    explicit FastClock(long real_ms_per_second = 10);
    ~FastClock();
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;
    static void advance(long seconds);
    static long now();
};

// Sets and restores environment variables for one test.
class EnvGuard {
public:
    EnvGuard() = default;
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    void remember(const std::string& name);
    std::vector<Saved> saved_;
};

template <class Pred>
bool wait_until(Pred pred, long timeout_ms) {
    for (long waited = 0;; waited += 10) {
        if (pred()) return true;
        if (waited >= timeout_ms) return pred();
        sleep_real_ms(10);
    }
}

} // namespace testsupport
