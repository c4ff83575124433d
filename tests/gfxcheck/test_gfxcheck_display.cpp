// gfxcheck with an X display: a virtual X server of the test's own, the
// picture in a window at the subscreen, and a key sent to that window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <sstream>

#include "tests/gfxcheck/support_process.h"

using namespace gfxtest;
using namespace std::chrono_literals;

namespace {

bool have_program(const std::string& name)
{
    for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/"})
        if (access((dir + name).c_str(), X_OK) == 0) return true;
    return false;
}

std::string program_path(const std::string& name)
{
    for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/"})
        if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
    return name;
}

// Xvfb on a display number it picks itself (-displayfd), 1280 x 1024 in
// true colour, stopped when the test ends.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const TempDir& dir)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        fcntl(fds[1], F_SETFD, 0);  // the server writes its number here
        server_ = std::make_unique<Child>(
            std::vector<std::string>{program_path("Xvfb"), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp", "-noreset"},
            clean_environment(), dir.path());
        close(fds[1]);
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, std::size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
    }

    ~VirtualDisplay()
    {
        // Terminated politely, so that it removes its lock and socket.
        if (server_ && server_->pid() > 0) {
            kill(server_->pid(), SIGTERM);
            server_->wait_for_exit(10s);
        }
    }

    const std::string& name() const { return name_; }
    std::string log() const { return server_ ? server_->err() : std::string(); }

private:
    std::unique_ptr<Child> server_;
    std::string name_;
};

}  // namespace

TEST(GfxcheckDisplay, ShowsThePictureInAWindowAndEndsOnAKeyInIt)
{
    if (!have_program("Xvfb") || !have_program("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed (bash .ci/run installs them)";
    TempDir server_dir, dir;
    VirtualDisplay display(server_dir);
    ASSERT_FALSE(display.name().empty()) << display.log();
    auto env = clean_environment({{"DISPLAY", display.name()}});

    auto program_env = env;
    program_env["KMRGFXTRACE"] = dir.file("trace.txt");
    Child program({gfxcheck_path()}, program_env, dir.path());

    // The window appears under its segment's name, at the subscreen of the
    // 1280 x 1024 screen.
    Outcome search = run({program_path("xdotool"), "search", "--sync", "--name", "^/driver/msw/window0$"}, env,
                         server_dir.path(), "", 30s);
    ASSERT_EQ(search.status, 0) << search.err << program.err();
    std::string window = search.out.substr(0, search.out.find('\n'));
    Outcome geometry = run({program_path("xdotool"), "getwindowgeometry", window}, env, server_dir.path(), "", 30s);
    EXPECT_NE(geometry.out.find("Position: 128,102"), std::string::npos) << geometry.out;
    EXPECT_NE(geometry.out.find("Geometry: 768x615"), std::string::npos) << geometry.out;

    // With a display, standard input is not the key.
    program.write_stdin("\n");
    program.close_stdin();
    EXPECT_FALSE(program.wait_for_exit(500ms)) << "ended without a key in the window";

    // Only the press: the program may be gone before a release could follow.
    Outcome key =
        run({program_path("xdotool"), "keydown", "--window", window, "a"}, env, server_dir.path(), "", 30s);
    EXPECT_EQ(key.status, 0) << key.err;
    ASSERT_TRUE(program.wait_for_exit(30s)) << "the key did not end the wait";
    EXPECT_EQ(program.status(), 0) << program.err();
    EXPECT_EQ(program.err(), "");

    // The same fifteen calls; no picture file when there is a window.
    std::string trace = read_file(dir.file("trace.txt"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 15);
    EXPECT_EQ(trace.rfind("4 buffer:64\n"), trace.size() - 12);
    EXPECT_FALSE(exists(dir.file("window0.png")));
}
