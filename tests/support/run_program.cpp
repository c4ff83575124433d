/*
 * Each run forks, points the child's descriptors 1 and 2 at freshly made temporary files, and
 * polls for its end until a deadline. Both entry points make their OutputFile objects first, lend
 * the raw descriptors to run_with, and read the files back by name once the child is gone. Since
 * the output goes to files and not to pipes, a program that prints a lot can't block on a full
 * pipe while the parent merely waits.
 */
#include "tests/support/run_program.h"

#include "tests/support/temp_dir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kmrtest {

namespace {

// A temporary file for a program's output: its name, and an open descriptor
// (-1 when none could be made).
struct OutputFile {
    std::string name;
    int fd = -1;
    OutputFile() {
        const char* base = std::getenv("TMPDIR");
        name = std::string(base && *base ? base : "/tmp") + "/kmr-run-output-XXXXXX";
        // mkstemp replaces the XXXXXX inside name itself, so name afterwards holds the path that
        // was created, for the later read and unlink.
        fd = mkstemp(name.data());
    }
    ~OutputFile() {
        if (fd >= 0) close(fd);
        unlink(name.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
};

// Runs the program with its output on out_fd and its errors on err_fd;
// returns its exit status, -1000 when it did not end in time.
int run_with(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::string>& env, int timeout_s, int out_fd, int err_fd) {
    const pid_t pid = fork();
    if (pid < 0) return -1000;
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        // When both descriptors are the same, 1 and 2 share one file offset, so normal and error
        // output follow each other in the order written and neither overwrites the other.
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // argv and envp only borrow the strings' characters, and execve needs each array to end
        // with a null pointer.
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(exe.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit leaves out the exit handlers and the stdio buffers
        // inherited from the parent, which exit would run and flush a second time.
        _exit(122);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int st = 0;
    while (true) {
        const pid_t w = waitpid(pid, &st, WNOHANG);
        // A real exit status lies in 0 to 255, so -1000 can't be mistaken for one; a child ended
        // by a signal gets -1000 too.
        if (w == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1000;
        // An interrupted wait is simply tried again. On timeout the blocking waitpid after the
        // kill collects the child, so that no zombie stays behind.
        if ((w < 0 && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

RunResult run_program(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env, int timeout_s) {
    RunResult r;
    OutputFile out;
    // The result still has its defaults here: status -1000 and no output.
    if (out.fd < 0) return r;
    r.status = run_with(exe, args, cwd, env, timeout_s, out.fd, out.fd);
    r.output = read_file(out.name);
    return r;
}

StreamsResult run_program_streams(const std::string& exe, const std::vector<std::string>& args,
                                  const std::string& cwd, const std::vector<std::string>& env, int timeout_s) {
    StreamsResult r;
    OutputFile out, err;
    if (out.fd < 0 || err.fd < 0) return r;
    r.status = run_with(exe, args, cwd, env, timeout_s, out.fd, err.fd);
    r.out = read_file(out.name);
    r.err = read_file(err.name);
    return r;
}

} // namespace kmrtest
