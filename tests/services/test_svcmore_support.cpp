// Test fixture and process helpers of the system-service tests (a test_
// file, not a support_ one: the benchmarks do not link GoogleTest).
#include "tests/services/svcmore_support.h"

#include "services/environment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

// Gives the service tests a controlled environment, a temporary directory and a way to run other
// programs. TempDirTest::SetUp first removes inherited settings and then creates dir_;
// minimal_home() can afterwards add a small home directory with a configuration file, and TearDown
// deletes the whole tree. run_program() applies the same clean-up in a forked child, adds the
// caller's variables and returns the status with both output texts.
extern char** environ;

namespace svctest {

void clean_environment() {
    // Names are collected first because unsetenv changes the array that the loop is walking
    // through.
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        // "TXTPATH" matches, but plain "PATH" has only four characters and is kept, so programs
        // can still be found.
        bool pathlist = name.size() > 4 && name.compare(name.size() - 4, 4, "PATH") == 0;
        if (name.rfind("KMR", 0) == 0 || pathlist) names.push_back(name);
    }
    for (const std::string& n : names) ::unsetenv(n.c_str());
}

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

// True for directories too; a stat that fails for another reason, such as a forbidden directory,
// also counts as absent.
bool file_present(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void make_dir(const std::string& path) { std::filesystem::create_directories(path); }

// Escapes the regular expression characters so that a death test matches the text itself: "a.cfg"
// becomes "a\.cfg".
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out;
}

// The status is the exit code, -1 when a signal ended the program, or -2 after a timeout; 127 also
// results when chdir or execv fails in the child.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::vector<std::string>& env, int timeout_s) {
    RunResult r;
    std::string out_file = cwd + "/.stdout.txt";
    std::string err_file = cwd + "/.stderr.txt";
    pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before chdir, because these names contain cwd and a relative cwd would no longer
        // resolve afterwards.
        int o = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::dup2(in, 0);
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        clean_environment();
        // Added after the cleaning, which would remove KMR names again. putenv keeps the pointer
        // it is given, hence the copy, which is not freed because execv replaces the process.
        for (const std::string& kv : env) ::putenv(::strdup(kv.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int wstatus = 0;
    while (true) {
        pid_t w = ::waitpid(pid, &wstatus, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            // Marks the timeout so that the status of the killed child is not evaluated below.
            r.status = -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (r.status != -2) r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_file(out_file);
    r.err = read_file(err_file);
    std::remove(out_file.c_str());
    std::remove(err_file.c_str());
    return r;
}

void TempDirTest::SetUp() {
    clean_environment();
    env_testing::reset();
    std::string tmpl = (std::filesystem::temp_directory_path() / "kmrsvc.XXXXXX").string();
    // mkdtemp writes into its argument, so it gets a modifiable copy ending in a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
}

// Needs dir_ and therefore has to be called after SetUp, whose cleaning would also remove the two
// variables set here.
void TempDirTest::minimal_home(const std::string& cfg) {
    make_dir(path("home/config"));
    write_file(path("home/config/environ.cfg"), cfg);
    set_env("KMRHOME", path("home"));
    set_env("ENVPATH", "");
}

void TempDirTest::TearDown() {
    env_testing::reset();
    std::error_code ec;
    // This overload reports failure through ec instead of throwing, so a leftover directory does
    // not fail the test.
    std::filesystem::remove_all(dir_, ec);
}

} // namespace svctest
