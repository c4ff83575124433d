/*
 * Runs test programs as child processes with bounded waits, and swaps the platform clock and the
 * environment for the length of a test. run_program puts the child in a process group of its own,
 * feeds it through a pipe, collects its output in two files and kills the group before it reads
 * them. FastClock installs hooks over counters that live at file level, so two instances would
 * share one time. EnvGuard notes the old value before each change and puts the values back in its
 * destructor.
 */
#include "support_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/process/clock.h"

namespace testsupport {

void sleep_real_ms(long ms) {
    // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time left back into t when a
    // signal interrupts it, so the loop sleeps just the rest.
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
    TempDir capture;
    // Files instead of pipes take the output: a child that writes a lot can't block on a full pipe
    // while the parent is still sending input.
    const std::string out_path = capture.file("out"), err_path = capture.file("err");
    int in_pipe[2];
    // Without O_CLOEXEC the program would inherit the write end of its own input and never see end
    // of input. The dup2 copies made below don't carry the flag, so they survive execve.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (std::string& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = options.env;
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Parent and child both set the group, so it exists before kill(-pid) whichever of them
        // runs first.
        setpgid(0, 0);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in_pipe[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        // Closing comes after the dup2 calls, which would otherwise open the descriptor again.
        if (options.close_stdin) close(0);
        if (options.close_stdout) close(1);
        // Status 120 means the directory could not be entered, 121 that execve failed. _exit keeps
        // the child from flushing stdio buffers copied from the parent.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(120);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(121);
    }
    setpgid(pid, pid);
    close(in_pipe[0]);
    // A child that ends without reading makes write return -1 instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    const char* p = options.input.data();
    std::size_t left = options.input.size();
    while (left > 0) {
        ssize_t n = write(in_pipe[1], p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Must come before the wait: a program reading until end of input would otherwise run into the
    // timeout.
    close(in_pipe[1]);

    RunResult result;
    int status = 0;
    bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                            options.timeout_ms);
    if (!ended) {
        result.timed_out = true;
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    kill(-pid, SIGKILL);  // whatever the program left behind in its group
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

void link_as(const std::string& target, const std::string& dir, const std::string& name) {
    std::filesystem::create_symlink(target, dir + "/" + name);
}

void make_dir(const std::string& path) { std::filesystem::create_directories(path); }

std::string standin_path() { return std::string(KMR_BUILD_DIR) + "/tests/clients/clients_standin"; }

std::string pipeview_path() { return std::string(KMR_BUILD_DIR) + "/clients/pipeview"; }

void kill_group(long pid) {
    // kill with 0 would signal the caller's own group, so a pid that was never set must stop here.
    if (pid <= 0) return;
    kill(static_cast<pid_t>(-pid), SIGKILL);
    kill(static_cast<pid_t>(pid), SIGKILL);
    int status;
    // Doesn't block: a process that has not died yet is left unreaped.
    waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
}

bool pid_alive(long pid) {
    if (pid <= 0) return false;
    // A zombie child of ours counts as ended.
    int status;
    // Reaps the child as a side effect, so its exit status can't be fetched afterwards.
    if (waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == pid) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) return false;
    // The program name in parentheses may itself hold a ')', so the last one counts. In "7 (prog)
    // Z 1" it is at index 7 and the state letter at 9.
    std::size_t close_paren = text.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= text.size() ||
           text[close_paren + 2] != 'Z';
}

namespace {
long g_virtual_seconds = 1000;
long g_real_ms_per_second = 10;
long fast_now() { return g_virtual_seconds; }
// With 10 real ms per second, a sleep of 2000 ms takes 20 ms and adds 2 virtual seconds. Parts of
// a second are dropped: 500 ms adds none.
void fast_sleep(long ms) {
    sleep_real_ms(ms * g_real_ms_per_second / 1000);
    g_virtual_seconds += ms / 1000;
}
} // namespace

FastClock::FastClock(long real_ms_per_second) {
    g_real_ms_per_second = real_ms_per_second;
    g_virtual_seconds = 1000;
    plat::set_clock_hooks(plat::ClockHooks{fast_now, fast_sleep});
}

FastClock::~FastClock() { plat::reset_clock_hooks(); }

void FastClock::advance(long seconds) { g_virtual_seconds += seconds; }

long FastClock::now() { return g_virtual_seconds; }

EnvGuard::~EnvGuard() {
    // Backwards, so that a variable changed twice ends with its oldest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
        else unsetenv(it->name.c_str());
    }
}

void EnvGuard::remember(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    saved_.push_back(Saved{name, v != nullptr, v ? v : ""});
}

void EnvGuard::set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
}

} // namespace testsupport
