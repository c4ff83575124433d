/*
 * Forks and executes the probe, then polls for its end and collects what it printed. run_probe
 * puts start_probe and wait_probe together around an output file in the working directory, which
 * it deletes afterwards. A child that fails before the probe runs ends with status 120, 121 or 122
 * for the directory, the output file or the execution.
 */
#include "tests/stores/support_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::string probe_path() { return std::string(KMR_BUILD_DIR) + "/tests/stores/stores_probe"; }

int start_probe(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::string>& env, const std::string& output_file) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    // From here on only the child runs; it leaves by _exit so that the test program's exit
    // handlers and buffered output are not run a second time.
    if (chdir(cwd.c_str()) != 0) _exit(120);
    int fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(121);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    std::string exe = probe_path();
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(122);
}

int wait_probe(int pid, int timeout_s) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int st = 0;
    while (true) {
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return -1000;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, which would otherwise stay as a zombie.
            waitpid(pid, &st, 0);
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A probe ended by a signal has no exit status and is reported like a timeout.
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    return -1000;
}

ProbeResult run_probe(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env, int timeout_s) {
    std::string out = cwd + "/.probe-output";
    ProbeResult r;
    int pid = start_probe(args, cwd, env, out);
    r.status = wait_probe(pid, timeout_s);
    std::ifstream in(out, std::ios::binary);
    r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    unlink(out.c_str());
    return r;
}
