#include "platform/process/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/process/cmdline.h"
#include "platform/process/handles.h"

extern char** environ;

namespace plat {
namespace {

// Pause between two looks at a process that is waited for with a limit, ms.
constexpr long kWaitPollMs = 5;
// Exit status of a child whose exec failed (never seen: the parent reports).
constexpr int kExecFailedStatus = 127;

struct Child {
    bool reaped = false;
    int status = 0;             // waitpid status once reaped
    bool terminated = false;    // ended through terminate_process
    unsigned long terminate_code = 0;
};

std::map<long, Child>& children() {
    static std::map<long, Child> table;
    return table;
}

bool fail_with(int code) {
    set_last_error(static_cast<unsigned long>(code));
    return false;
}

// Reap a child of ours when it has ended (block: wait for it).
void reap(long pid, Child& child, bool block) {
    if (child.reaped) return;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(static_cast<pid_t>(pid), &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == static_cast<pid_t>(pid)) {
        child.reaped = true;
        child.status = status;
    } else if (r < 0) {
        // Someone else reaped it: it has ended, its code is lost.
        child.reaped = true;
        child.status = 0;
    }
}

// Children that ended and that nobody waited for yet are collected before
// each start, so that a long-running caller does not pile up zombies; their
// exit codes stay known.
void reap_ended_children() {
    for (auto& [pid, child] : children()) reap(pid, child, false);
}

// Children let go: nobody will wait for them, so a reaper thread collects
// each as it ends instead of leaving it in the process table until the
// next start. It owns nothing but this list and runs while it is not empty.
constexpr long kReaperPollMs = 20;

struct Released {
    std::mutex lock;
    std::vector<long> pids;
    bool reaper_running = false;
};

Released& released() {
    static Released* r = new Released();  // used by a detached thread: never destroyed
    return *r;
}

void reaper_loop() {
    Released& r = released();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(r.lock);
            for (std::size_t i = 0; i < r.pids.size();) {
                int status = 0;
                pid_t got = waitpid(static_cast<pid_t>(r.pids[i]), &status, WNOHANG);
                bool gone = got == static_cast<pid_t>(r.pids[i]) || (got < 0 && errno == ECHILD);
                if (gone) {
                    r.pids[i] = r.pids.back();
                    r.pids.pop_back();
                } else {
                    ++i;
                }
            }
            if (r.pids.empty()) {
                r.reaper_running = false;
                return;
            }
        }
        timespec pause{0, kReaperPollMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

bool foreign_alive(long pid) {
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = list.find(':', start);
        std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::string();
}

// Descriptor the child gets as standard handle `which`; -1: left closed.
struct ChildFds {
    int fd[3] = {-1, -1, -1};
    std::vector<int> owned;     // opened here for the child, closed after
    ~ChildFds() {
        for (int f : owned) close(f);
    }
};

int open_owned(ChildFds& fds, const char* path, int flags) {
    int f = open(path, flags | O_CLOEXEC, 0644);
    if (f >= 0) fds.owned.push_back(f);
    return f;
}

int valid_or_closed(Handle h) { return handle_valid(h) ? static_cast<int>(h) : -1; }

std::string console_file_name(long serial) {
    const char* dir = std::getenv("KMRCONSOLEDIR");
    if (dir == nullptr || *dir == '\0') return std::string();
    return std::string(dir) + "/console" + std::to_string(serial) + ".txt";
}

long next_console_serial() {
    static long serial = 0;
    return ++serial;
}

void choose_fds(const CreateOptions& o, const std::string& console_file, ChildFds& fds) {
    int console_in = -1, console_out = 1, console_err = 2;
    if (o.new_console && !o.detached) {
        console_in = open_owned(fds, "/dev/null", O_RDONLY);
        if (!console_file.empty()) {
            int f = open_owned(fds, console_file.c_str(), O_WRONLY | O_CREAT | O_APPEND);
            if (f >= 0) console_out = console_err = f;
        }
    }
    if (o.std_handles) {
        const int console_fd[3] = {console_in, console_out, console_err};
        for (int k = 0; k < 3; ++k) {
            Handle h = get_std_handle(static_cast<StdHandle>(k));
            fds.fd[k] = (o.new_console && h == k) ? console_fd[k] : valid_or_closed(h);
        }
    } else if (o.detached) {
        int null_in = open_owned(fds, "/dev/null", O_RDONLY);
        int null_out = open_owned(fds, "/dev/null", O_WRONLY);
        fds.fd[0] = null_in;
        fds.fd[1] = fds.fd[2] = null_out;
    } else if (o.new_console) {
        fds.fd[0] = console_in;
        fds.fd[1] = console_out;
        fds.fd[2] = console_err;
    } else {
        for (int k = 0; k < 3; ++k) fds.fd[k] = valid_or_closed(k);
    }
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void child_exec(const ChildFds& fds, bool detached, const char* program,
                             char* const argv[], int report_fd) {
    if (detached) setsid();
    else setpgid(0, 0);
    int moved[3];
    for (int k = 0; k < 3; ++k) moved[k] = fds.fd[k] >= 0 ? fcntl(fds.fd[k], F_DUPFD, 3) : -1;
    for (int k = 0; k < 3; ++k) {
        if (moved[k] >= 0) dup2(moved[k], k);
        else close(k);
    }
    // Close everything above the standard handles except the report pipe,
    // which closes itself on exec.
    for (int f = 3; f < report_fd; ++f) close(f);
    if (syscall(SYS_close_range, static_cast<unsigned>(report_fd + 1), ~0U, 0) != 0) {
        long max = sysconf(_SC_OPEN_MAX);
        for (long f = report_fd + 1; f < max && f < 65536; ++f) close(static_cast<int>(f));
    }
    signal(SIGPIPE, SIG_DFL);
    execve(program, argv, environ);
    int code = errno;
    ssize_t ignored = write(report_fd, &code, sizeof code);
    (void)ignored;
    _exit(kExecFailedStatus);
}

} // namespace

bool create_process(const std::string& command_line, const CreateOptions& options,
                    ProcessInfo* info) {
    *info = ProcessInfo{};
    reap_ended_children();
    std::vector<std::string> words = split_command_line(command_line);
    if (words.empty() || words[0].empty()) return fail_with(ENOENT);
    std::string program = find_program(words[0]);
    struct stat st;
    if (program.empty() || stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(program.c_str(), X_OK) != 0)
        return fail_with(program.empty() || errno == 0 ? ENOENT : errno);

    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const bool console = options.new_console && !options.detached;
    const long serial = console ? next_console_serial() : 0;
    const std::string console_file = console ? console_file_name(serial) : std::string();
    ChildFds fds;
    choose_fds(options, console_file, fds);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return fail_with(errno);
    // Keep the report pipe above every descriptor the child may need.
    pid_t pid = fork();
    if (pid < 0) {
        int code = errno;
        close(report[0]);
        close(report[1]);
        return fail_with(code);
    }
    if (pid == 0) child_exec(fds, options.detached, program.c_str(), argv.data(), report[1]);

    close(report[1]);
    // Also set the group from here, so that it exists as soon as we return.
    if (!options.detached) setpgid(pid, pid);
    int code = 0;
    ssize_t n;
    do {
        n = read(report[0], &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof code)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return fail_with(code);
    }
    children()[pid] = Child{};
    info->process = info->thread = info->pid = info->tid = pid;
    if (console)
        info->console = add_console_window(options.title, options.show, pid, console_file);
    return true;
}

long open_process(long pid) {
    if (pid <= 0) {
        set_last_error(EINVAL);
        return -1;
    }
    auto it = children().find(pid);
    if (it != children().end()) return pid;
    if (foreign_alive(pid)) return pid;
    set_last_error(ESRCH);
    return -1;
}

bool close_process_handle(long process) { return process > 0; }

void release_process(long process) {
    auto it = children().find(process);
    if (it == children().end()) return;
    reap(process, it->second, false);
    if (it->second.reaped) return;
    Released& r = released();
    std::lock_guard<std::mutex> hold(r.lock);
    for (long p : r.pids)
        if (p == process) return;
    r.pids.push_back(process);
    if (!r.reaper_running) {
        try {
            std::thread(reaper_loop).detach();
            r.reaper_running = true;
        } catch (const std::system_error&) {
            // No thread: the child is collected at the next start instead.
        }
    }
}

int wait_process(long process, long timeout_ms) {
    if (process <= 0) {
        set_last_error(EINVAL);
        return kWaitFailed;
    }
    auto it = children().find(process);
    if (it != children().end()) {
        Child& child = it->second;
        if (timeout_ms < 0) {
            reap(process, child, true);
            return kWaitSignaled;
        }
        long waited = 0;
        for (;;) {
            reap(process, child, false);
            if (child.reaped) return kWaitSignaled;
            if (waited >= timeout_ms) return kWaitTimeout;
            timespec pause{0, kWaitPollMs * 1000000L};
            nanosleep(&pause, nullptr);
            waited += kWaitPollMs;
        }
    }
    long waited = 0;
    for (;;) {
        if (!foreign_alive(process)) return kWaitSignaled;
        if (timeout_ms >= 0 && waited >= timeout_ms) return kWaitTimeout;
        timespec pause{0, kWaitPollMs * 1000000L};
        nanosleep(&pause, nullptr);
        waited += kWaitPollMs;
    }
}

bool get_exit_code(long process, unsigned long* code) {
    auto it = children().find(process);
    if (it == children().end()) {
        if (process > 0 && foreign_alive(process)) {
            *code = kStillActive;
            return true;
        }
        return fail_with(ESRCH);
    }
    Child& child = it->second;
    reap(process, child, false);
    if (!child.reaped) {
        *code = kStillActive;
    } else if (child.terminated) {
        *code = child.terminate_code;
    } else if (WIFEXITED(child.status)) {
        *code = static_cast<unsigned long>(WEXITSTATUS(child.status));
    } else if (WIFSIGNALED(child.status)) {
        *code = 128UL + static_cast<unsigned long>(WTERMSIG(child.status));
    } else {
        *code = 0;
    }
    return true;
}

bool terminate_process(long process, unsigned long exit_code) {
    if (process <= 0) return fail_with(EINVAL);
    auto it = children().find(process);
    if (it != children().end()) {
        Child& child = it->second;
        reap(process, child, false);
        if (child.reaped) return fail_with(ESRCH);  // already ended
        // The whole group: a shell's own children go with it.
        if (kill(static_cast<pid_t>(-process), SIGKILL) != 0 &&
            kill(static_cast<pid_t>(process), SIGKILL) != 0)
            return fail_with(errno);
        child.terminated = true;
        child.terminate_code = exit_code;
        // Its code is known from here on: the end itself is collected as it
        // comes.
        release_process(process);
        return true;
    }
    if (kill(static_cast<pid_t>(process), SIGKILL) != 0) return fail_with(errno);
    return true;
}

bool duplicate_thread_handle(long thread, long* copy) {
    if (open_process(thread) < 0) return false;
    *copy = thread;
    return true;
}

bool terminate_thread(long thread, unsigned long exit_code) {
    return terminate_process(thread, exit_code);
}

long current_process_id() { return static_cast<long>(getpid()); }

} // namespace plat
