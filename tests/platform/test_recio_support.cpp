// Shared helpers of the runtime tests (compiled into the test program only).
#include "recio_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace recio_test {

constexpr auto kProcessTimeout = std::chrono::seconds(20); // longest a child may run

void TempDir::SetUp() {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/kmr_recio_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
}

void TempDir::TearDown() {
    // The error_code overload reports a filesystem error through ec instead of throwing out of the
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

std::string le32(std::int32_t v) {
    // Shifting the unsigned copy works on the plain bit pattern: -2 becomes 0xfffffffe and is
    // stored as fe ff ff ff.
    auto u = static_cast<std::uint32_t>(v);
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xff);
    return s;
}

std::string le32f(float v) {
    std::int32_t i;
    // Copies the bits without converting the value: 1.0f is 0x3f800000 and comes out as 00 00 80
    // 3f.
    std::memcpy(&i, &v, 4);
    return le32(i);
}

// Plain files carry the three streams, so a child with much output cannot block on a full pipe
// while the parent only polls for its end. dir has to be absolute, because the child opens the
// stream paths after changing into it. args[0] has to be a path, since execve does not search
// PATH.
ProcessResult run_process(const std::vector<std::string>& args, const std::string& dir, const std::string& input) {
    ProcessResult r;
    const std::string in_path = dir + "/.stdin", out_path = dir + "/.stdout", err_path = dir + "/.stderr";
    write_file(in_path, input);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(121);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char path_env[] = "PATH=/usr/bin:/bin";
        char* envp[] = {path_env, nullptr};
        execve(argv[0], argv.data(), envp);
        // Reached only when execve fails. _exit keeps the child from running exit handlers and
        // flushing stream buffers copied from the parent.
        _exit(122);
    }
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + kProcessTimeout;
    for (;;) {
        pid_t w = waitpid(pid, &wstatus, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child and sets wstatus to a death by signal,
            // which becomes status -1 below.
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "child did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

} // namespace recio_test
