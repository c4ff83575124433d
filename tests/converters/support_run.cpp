/*
 * Runs a program in a forked child whose standard streams are files in /tmp, polls for its end
 * until a deadline, then reads the files back and deletes them. With files in place of pipes, a
 * child that prints a lot cannot block on a parent that is only waiting.
 */
#include "tests/converters/support_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

std::string build_path(const std::string& program) { return std::string(KMR_BUILD_DIR) + "/" + program; }

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& input,
                      const std::vector<std::string>& extra_env, int timeout_s) {
    // The process id and this counter together keep the file names of successive runs apart.
    static int serial = 0;
    std::string base = "/tmp/kmr-run-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    std::string in_path = base + ".in", out_path = base + ".out", err_path = base + ".err";
    {
        // The inner block closes the stream, so the whole input is in the file before the child
        // opens it.
        std::ofstream in(in_path, std::ios::binary);
        in << input;
    }
    std::string exe = build_path(program);
    pid_t pid = fork();
    if (pid == 0) {
        // Setup failures leave with 120, 121 or 122, which a caller sees as the exit status. _exit
        // keeps the child from flushing output buffers copied from the parent.
        if (chdir(cwd.c_str()) != 0) _exit(120);
        int fi = open(in_path.c_str(), O_RDONLY);
        int fo = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fe = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fi < 0 || fo < 0 || fe < 0) _exit(121);
        dup2(fi, 0);
        dup2(fo, 1);
        dup2(fe, 2);
        // putenv stores the pointer itself; the strings stay alive until execve copies them.
        for (const std::string& e : extra_env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(exe.c_str(), argv.data(), environ);
        _exit(122);
    }
    RunResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int st = 0;
    while (true) {
        pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, so st reports SIGKILL: signal is set and status stays at
            // -1000.
            waitpid(pid, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    unlink(in_path.c_str());
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return r;
}
