#include <gtest/gtest.h>

#include "platform/process/clock.h"
#include "platform/process/cmdline.h"
#include "platform/process/handles.h"
#include "platform/process/process.h"
#include "platform/process/window_table.h"
#include "support_process.h"

using namespace testsupport;

namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

TEST(CommandLine, SplitsLikeTheCRuntime) {
    // The literals double every backslash. The 2n row really holds two backslashes and a quote:
    // they become one backslash and an opening quote, so the blank in "b c" does not split. An
    // empty line gives no words, whereas a pair of quotes gives one empty word.
    const SplitCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\\b", {"p", "a\\\\b"}},           // backslashes not before a quote
        {"p a\\\"b", {"p", "a\"b"}},             // 2n+1 backslashes: literal quote
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},     // 2n backslashes: quote acts
        {"p \"a\"\"b\"", {"p", "a\"b"}},         // "" inside quotes
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
        {"c:\\dir\\prog.exe \\x", {"c:\\dir\\prog.exe", "\\x"}},
        {"p\ta\tb", {"p", "a", "b"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(plat::split_command_line(c.line), c.words) << c.line;
}

class ProcessLayer : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so children that hang do not outlive their test and no
    // window is left for the next one.
    void TearDown() override {
        for (long pid : started_) kill_group(pid);
        plat::clear_windows();
    }
    // Gives -1 when nothing was started. Only real pids are recorded, so the teardown does not
    // signal a process that never existed.
    long start(const std::string& line, const plat::CreateOptions& o) {
        plat::ProcessInfo info;
        if (!plat::create_process(line, o, &info)) return -1;
        started_.push_back(info.pid);
        return info.pid;
    }
    std::vector<long> started_;
};

TEST_F(ProcessLayer, ExitCodeAndStandardHandlesFromTheTable) {
    plat::Handle out_r, out_w;
    ASSERT_TRUE(plat::create_pipe(&out_r, &out_w, plat::kPipeBytes));
    const plat::Handle saved = plat::get_std_handle(plat::kStdOutput);
    // With std_handles set, the child gets whatever the table holds at the moment of its start, so
    // the pipe has to be in place before that call.
    ASSERT_TRUE(plat::set_std_handle(plat::kStdOutput, out_w));
    plat::CreateOptions o;
    o.std_handles = true;
    long pid = start(standin_path() + " print \"hello  there\"", o);
    // Put back before the pid is checked, so that a failed start does not leave the test's own
    // output pointing at the pipe.
    ASSERT_TRUE(plat::set_std_handle(plat::kStdOutput, saved));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(plat::close_handle(out_w));
    // Waiting before reading works because the output is only 13 bytes and fits into the pipe.
    EXPECT_EQ(plat::wait_process(pid, 10000), plat::kWaitSignaled);
    char buf[64];
    std::size_t got = 0;
    ASSERT_TRUE(plat::read_handle(out_r, buf, sizeof buf, &got));
    // Both blanks survive because the quoted words reach the program as one argument.
    EXPECT_EQ(std::string(buf, got), "hello  there\n");
    ASSERT_TRUE(plat::close_handle(out_r));

    long code_pid = start(standin_path() + " exit 7", plat::CreateOptions{});
    ASSERT_GT(code_pid, 0);
    EXPECT_EQ(plat::wait_process(code_pid, plat::kInfinite), plat::kWaitSignaled);
    unsigned long code = 0;
    ASSERT_TRUE(plat::get_exit_code(code_pid, &code));
    EXPECT_EQ(code, 7u);
}

TEST_F(ProcessLayer, TerminatedProcessReportsTheGivenCode) {
    long pid = start(standin_path() + " hang", plat::CreateOptions{});
    ASSERT_GT(pid, 0);
    // A timeout of 0 only asks for the state and returns at once.
    EXPECT_EQ(plat::wait_process(pid, 0), plat::kWaitTimeout);
    unsigned long code = 0;
    ASSERT_TRUE(plat::get_exit_code(pid, &code));
    // Asking a running process for its code succeeds and gives kStillActive, so success alone does
    // not mean that the process has ended.
    EXPECT_EQ(code, plat::kStillActive);
    ASSERT_TRUE(plat::terminate_process(pid, 0));
    EXPECT_EQ(plat::wait_process(pid, 10000), plat::kWaitSignaled);
    ASSERT_TRUE(plat::get_exit_code(pid, &code));
    // The code is the one passed to terminate_process, with no trace of how the process was
    // stopped.
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(plat::terminate_process(pid, 0));  // already ended
}

TEST_F(ProcessLayer, EndedChildrenAreCollectedAtTheNextStart) {
    long first = start(standin_path() + " exit 3", plat::CreateOptions{});
    ASSERT_GT(first, 0);
    const std::string stat = "/proc/" + std::to_string(first) + "/stat";
    // Ended but not waited for: a zombie until the next start.
    ASSERT_TRUE(wait_until([&] {
        // In /proc the state letter follows the bracket that closes the program name, so ") Z"
        // means a zombie. An empty text means the child has already been collected, which is
        // accepted too.
        std::string text = read_file(stat);
        return text.empty() || text.find(") Z") != std::string::npos;
    }, 10000));
    // This start is what collects the first child; its own exit code does not matter.
    long second = start(standin_path() + " exit 0", plat::CreateOptions{});
    ASSERT_GT(second, 0);
    EXPECT_EQ(read_file(stat), "");
    unsigned long code = 0;
    // The code must have been kept when the child was collected, since its entry in /proc is gone
    // by now.
    ASSERT_TRUE(plat::get_exit_code(first, &code));
    EXPECT_EQ(code, 3u);
}

TEST_F(ProcessLayer, MissingProgramFails) {
    plat::ProcessInfo info;
    EXPECT_FALSE(plat::create_process("/nonexistent/prog a b", plat::CreateOptions{}, &info));
    // A failed start leaves -1 in the pid, so a caller that looks only at info can still tell.
    EXPECT_EQ(info.pid, -1);
    EXPECT_FALSE(plat::error_text(plat::last_error()).empty());
    EXPECT_FALSE(plat::create_process("", plat::CreateOptions{}, &info));
}

TEST_F(ProcessLayer, OnlyTheStandardHandlesAreInherited) {
    TempDir dir;
    plat::Handle r, w;
    ASSERT_TRUE(plat::create_pipe(&r, &w, plat::kPipeBytes));
    const std::string out = dir.file("fds");
    // The shell and ls inherit whatever the layer lets through, so the listing shows any pipe end
    // that leaked into the child.
    long pid = start("/bin/sh -c \"ls /proc/self/fd > " + out + "\"", plat::CreateOptions{});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(plat::wait_process(pid, 10000), plat::kWaitSignaled);
    // 0, 1, 2 and the descriptor ls itself opens on the directory.
    std::string listing = read_file(out);
    // Only w is looked for: ls takes a low free number for the directory it opens, and that could
    // be the same number as r.
    EXPECT_EQ(listing.find(std::to_string(w) + "\n"), std::string::npos) << listing;
    EXPECT_TRUE(plat::close_handle(r));
    EXPECT_TRUE(plat::close_handle(w));
}

TEST_F(ProcessLayer, NewConsoleIsAWindowWithItsOutputCaptured) {
    TempDir dir;
    EnvGuard env;
    env.set("KMRCONSOLEDIR", dir.path());
    plat::CreateOptions o;
    o.new_console = true;
    o.show = plat::kShowMinNoActive;
    o.title = "My console";
    plat::ProcessInfo info;
    ASSERT_TRUE(plat::create_process(standin_path() + " printhang in console", o, &info));
    // Recorded by hand because start() returns only the pid, while this test also needs the
    // console handle and the thread id.
    started_.push_back(info.pid);
    plat::WindowHandle w = plat::find_window("My console");
    ASSERT_NE(w, plat::kNoWindow);
    EXPECT_EQ(w, info.console);
    plat::WindowInfo wi;
    ASSERT_TRUE(plat::window_info(w, &wi));
    EXPECT_EQ(wi.show, plat::kShowMinNoActive);
    EXPECT_EQ(wi.pid, info.pid);
    long pid = 0;
    EXPECT_EQ(plat::get_window_thread_process_id(w, &pid), info.tid);
    EXPECT_EQ(pid, info.pid);
    // The program prints and then hangs, so the text is polled for and the window is still there
    // for the close request.
    EXPECT_TRUE(wait_until([&] { return read_file(wi.console_file) == "in console\n"; }, 10000));

    // A close request ends the console's process; its window goes.
    EXPECT_TRUE(plat::post_close_request(w));
    EXPECT_EQ(plat::wait_process(info.pid, 10000), plat::kWaitSignaled);
    EXPECT_EQ(plat::find_window("My console"), plat::kNoWindow);
}

TEST_F(ProcessLayer, DetachedProcessHasNoTerminalAndEmptyInput) {
    TempDir dir;
    plat::CreateOptions o;
    o.detached = true;
    const std::string out = dir.file("tty");
    long pid = start("/bin/sh -c \"(tty; cat) > " + out + " 2>&1\"", o);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(plat::wait_process(pid, 10000), plat::kWaitSignaled);
    // The line comes from tty, which finds no terminal. cat adds nothing and ends at once because
    // the input is empty; otherwise the wait above would time out.
    EXPECT_EQ(read_file(out), "not a tty\n");
}

TEST(Pipes, BrokenPipeAndWaitingBytes) {
    plat::Handle r, w;
    ASSERT_TRUE(plat::create_pipe(&r, &w, plat::kPipeBytes));
    long waiting = -1;
    ASSERT_TRUE(plat::bytes_waiting(r, &waiting));
    EXPECT_EQ(waiting, 0);
    std::size_t n = 0;
    ASSERT_TRUE(plat::write_handle(w, "12345", 5, &n));
    ASSERT_TRUE(plat::bytes_waiting(r, &waiting));
    EXPECT_EQ(waiting, 5);
    plat::Handle copy;
    ASSERT_TRUE(plat::duplicate_handle(w, &copy));
    // Closing the copy must leave w open, since the write below has to fail for lack of a reader
    // and not for a closed handle.
    EXPECT_TRUE(plat::close_handle(copy));
    ASSERT_TRUE(plat::close_handle(r));
    // The reader has gone: the write fails instead of ending this process.
    EXPECT_FALSE(plat::write_handle(w, "x", 1, &n));
    EXPECT_TRUE(plat::is_broken_pipe(plat::last_error()));
    EXPECT_TRUE(plat::close_handle(w));
    // A closed handle is reported as a failure, as is kNoHandle.
    EXPECT_FALSE(plat::bytes_waiting(w, &waiting));
    EXPECT_FALSE(plat::close_handle(plat::kNoHandle));
}

TEST(PlatformServices, IdentityEnvironmentAndDirectory) {
    EXPECT_STREQ(plat::platform_name(), "Windows NT");
    EnvGuard env;
    env.set("KMR_LAYER_TEST", "x");
    // The text is divided at the first "=", so the value itself may contain one: "a=b".
    ASSERT_TRUE(plat::put_environment("KMR_LAYER_TEST=a=b"));
    std::string v;
    ASSERT_TRUE(plat::get_environment("KMR_LAYER_TEST", &v));
    EXPECT_EQ(v, "a=b");
    // An empty value removes the variable, so the following read fails instead of giving an empty
    // string. A text without a name is refused.
    ASSERT_TRUE(plat::put_environment("KMR_LAYER_TEST="));
    EXPECT_FALSE(plat::get_environment("KMR_LAYER_TEST", &v));
    EXPECT_FALSE(plat::put_environment("=x"));

    TempDir dir;
    const std::string before = plat::current_directory();
    ASSERT_TRUE(plat::change_directory(dir.path()));
    EXPECT_EQ(plat::current_directory(), dir.path());
    // Must come before dir goes out of scope, or the process would be left standing in a directory
    // that is being removed.
    ASSERT_TRUE(plat::change_directory(before));
    EXPECT_FALSE(plat::change_directory(dir.file("missing")));
}

TEST(WindowTable, PlacedWindowsRecordRequests) {
    plat::clear_windows();
    plat::WindowInfo top;
    top.title = "Top";
    // The ids are made up. Windows placed by hand have no process behind them, so requests to them
    // are only counted in their record.
    top.pid = 4242;
    top.tid = 77;
    top.accepts_quit = true;
    plat::WindowHandle t = plat::place_window(top);
    plat::WindowInfo child;
    child.title = "Child";
    child.pid = 4242;
    child.tid = 78;
    // The parent has to be placed first, because its handle is what makes this window a child.
    child.parent = t;
    child.destroyable = true;
    plat::WindowHandle c = plat::place_window(child);

    EXPECT_EQ(plat::find_window("Top"), t);
    EXPECT_EQ(plat::find_window("Child"), plat::kNoWindow);  // not top level
    std::vector<plat::WindowHandle> seen;
    // The callback captures nothing and gets the vector through the user pointer. Returning true
    // keeps the enumeration going; returning false makes the enumeration itself return false, as
    // checked below.
    auto collect = [](plat::WindowHandle w, void* user) {
        static_cast<std::vector<plat::WindowHandle>*>(user)->push_back(w);
        return true;
    };
    EXPECT_TRUE(plat::enum_windows(collect, &seen));
    EXPECT_EQ(seen, std::vector<plat::WindowHandle>{t});
    seen.clear();
    EXPECT_TRUE(plat::enum_child_windows(t, collect, &seen));
    EXPECT_EQ(seen, std::vector<plat::WindowHandle>{c});
    seen.clear();
    EXPECT_TRUE(plat::enum_thread_windows(77, collect, &seen));
    EXPECT_EQ(seen, std::vector<plat::WindowHandle>{t});
    EXPECT_FALSE(plat::enum_windows([](plat::WindowHandle, void*) { return false; }, nullptr));

    // Thread 77 owns the window that accepts quit requests. Thread 78 has only the child window,
    // which does not, so the post is refused.
    EXPECT_TRUE(plat::post_thread_quit(77));
    EXPECT_FALSE(plat::post_thread_quit(78));
    // destroyable was set for the child only, so the top window stays and can take the requests
    // that follow.
    EXPECT_FALSE(plat::destroy_window(t));
    EXPECT_TRUE(plat::show_window(t, plat::kShowHidden));
    EXPECT_TRUE(plat::post_close_request(t));
    plat::WindowInfo info;
    ASSERT_TRUE(plat::window_info(t, &info));
    EXPECT_EQ(info.quit_requests, 1);
    EXPECT_EQ(info.close_requests, 1);
    EXPECT_EQ(info.show, plat::kShowHidden);
    EXPECT_TRUE(plat::destroy_window(c));
    // After its window is destroyed the handle is dead: showing it fails and its thread id reads
    // as 0.
    EXPECT_FALSE(plat::show_window(c, plat::kShowNormal));
    EXPECT_EQ(plat::get_window_thread_process_id(c, nullptr), 0);
    plat::clear_windows();
}

TEST(Clock, SeamReplacesTimeAndSleep) {
    {
        FastClock clock(0);
        long t0 = plat::now_seconds();
        plat::sleep_ms(3000);
        // The sleep of 3000 ms shows up as exactly 3 seconds, which a real clock could not
        // promise.
        EXPECT_EQ(plat::now_seconds(), t0 + 3);
    }
    long real = plat::now_seconds();
    // The block has ended and real time is back; the bound is in seconds since 1970.
    EXPECT_GT(real, 1600000000L);
}

} // namespace
