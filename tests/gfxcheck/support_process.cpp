/*
 * Runs a program as a child process in a given folder and environment, feeds it input and collects
 * its output and exit status; it also reads PNG files into memory. run() shows the order of calls:
 * start the child, write its input, close the pipe so that it sees the end of input, wait, then
 * read what it wrote. Output goes to .stdout and .stderr in the folder rather than through pipes,
 * so a talkative child can't block on a full pipe, but two children at once need separate folders.
 */
#include "tests/gfxcheck/support_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace gfxtest {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> list_dir(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename());
    return names;
}

std::map<std::string, std::string> clean_environment(const std::map<std::string, std::string>& extra)
{
    std::map<std::string, std::string> env;
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env[name] = v;
    // Applied last, so a caller's value replaces PATH or a sanitizer option.
    for (const auto& [k, v] : extra) env[k] = v;
    return env;
}

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& dir)
    : out_path_(dir + "/.stdout"), err_path_(dir + "/.stderr")
{
    int fds[2];
    // Close-on-exec, so that no other child holds this pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    // These pointers refer to the strings in argv and env_text, which must not change before
    // execve. The lists are built before the fork, so the child allocates nothing of its own here.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Opened before chdir, because the paths are built from dir and a relative one would no
        // longer lead to the same place afterwards.
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(120);
        // Descriptors made by dup2 don't inherit close-on-exec, so these three survive execve
        // while the originals close.
        dup2(fds[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(args[0], args.data(), envp.data());
        // Status 121 means the program could not be started, and 120 that its files or folder
        // failed. _exit leaves the test's own buffers and exit handlers alone.
        _exit(121);
    }
    close(fds[0]);
    stdin_fd_ = fds[1];
    // A child that ends early must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
}

Child::~Child()
{
    close_stdin();
    // A child already waited for is left alone, since its process number may belong to another by
    // now. One still running is killed and then reaped, so that no zombie stays.
    if (!ended_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
    }
}

void Child::write_stdin(const std::string& text)
{
    if (stdin_fd_ >= 0) {
        ssize_t n = write(stdin_fd_, text.data(), text.size());
        (void)n;
    }
}

void Child::close_stdin()
{
    if (stdin_fd_ >= 0) close(stdin_fd_);
    // Makes a second call do nothing; the destructor closes again after run() has done so.
    stdin_fd_ = -1;
}

bool Child::wait_for_exit(std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            // An end by signal is reported as 128 plus its number, so SIGKILL, 9, gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        // Tested after waitpid, so even a limit of zero looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string Child::out() const { return read_file(out_path_); }
std::string Child::err() const { return read_file(err_path_); }

Outcome run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& dir, const std::string& input, std::chrono::milliseconds limit)
{
    Child child(argv, env, dir);
    child.write_stdin(input);
    child.close_stdin();
    Outcome outcome;
    // On a timeout the status keeps its initial value, and the child is killed when it goes out of
    // scope on return.
    if (child.wait_for_exit(limit)) outcome.status = child.status();
    outcome.out = child.out();
    outcome.err = child.err();
    return outcome;
}

Picture read_png(const std::string& path)
{
    Picture picture;
    png_image image;
    // libpng requires the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, here three bytes per pixel, the layout the
    // buffer was sized for.
    picture.ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return picture;
}

}  // namespace gfxtest
