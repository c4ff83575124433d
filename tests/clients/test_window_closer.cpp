/*
 * Checks the closer's fallback order on windows that exist only as records in the platform's
 * window table: a quit request to the thread, then destroying the window, then its child windows,
 * then the thread's other windows. A typical test places windows, runs search_vdm_window_visitor
 * over the table, and compares both the printed text and the state each window is left in. The
 * table is shared by all the tests, so the fixture empties it before and after each one. Two tests
 * start real processes to see them end, and the last two check the printed listings.
 */
#include <gtest/gtest.h>

#include "clients/launcher.h"
#include "clients/window_closer.h"
#include "platform/process/handles.h"
#include "platform/process/process.h"
#include "platform/process/window_table.h"
#include "support_zone.h"

using namespace testsupport;

namespace {

// Labels for table records only; no process is started under them. The expected texts spell them
// out as 4242 and 77, so change both together.
constexpr long kPid = 4242;
constexpr long kTid = 77;

class WindowCloser : public ::testing::Test {
protected:
    void SetUp() override { plat::clear_windows(); }
    void TearDown() override { plat::clear_windows(); }
    // The two flags decide how far the closer gets: quit true ends it at the first step, quit
    // false with destroy true at the second, and both false sends it on to child windows and the
    // thread's other windows.
    plat::WindowHandle place(const std::string& title, long pid, long tid, bool quit, bool destroy,
                             plat::WindowHandle parent = plat::kNoWindow) {
        plat::WindowInfo w;
        w.title = title;
        w.pid = pid;
        w.tid = tid;
        w.accepts_quit = quit;
        w.destroyable = destroy;
        w.parent = parent;
        return plat::place_window(w);
    }
    // EXPECT is used because ASSERT macros cannot return from a function with a result; a failed
    // lookup still fails the test. Destroyed windows must remain readable here, since tests check
    // their destroyed flag afterwards.
    plat::WindowInfo info(plat::WindowHandle w) {
        plat::WindowInfo i;
        EXPECT_TRUE(plat::window_info(w, &i));
        return i;
    }
    // Runs the closer over all top-level windows for kPid; its output.
    std::string close_windows_of(long pid, bool* stopped) {
        ::testing::internal::CaptureStdout();
        // The visitor takes the wanted pid by address. The enumeration returns false when a
        // visitor ends it early, so the negated result means that a window was dealt with.
        long wanted = pid;
        *stopped = !plat::enum_windows(search_vdm_window_visitor, &wanted);
        return ::testing::internal::GetCapturedStdout();
    }
    static std::string n(long v) { return std::to_string(v); }
};

// The window would allow both steps, so an untouched destroyed flag proves that the accepted quit
// request ended the work. The window of process 1 is placed first and must be passed over without
// output.
TEST_F(WindowCloser, QuitRequestToTheThreadFirst) {
    plat::WindowHandle other = place("other", 1, 2, true, true);
    plat::WindowHandle w = place("vdm", kPid, kTid, true, true);
    bool stopped = false;
    std::string out = close_windows_of(kPid, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(VdmWindowClosed());
    EXPECT_EQ(out, "Search_VDM_Window(" + n(w) + ") found process 4242 in thread 77\n");
    EXPECT_EQ(info(w).quit_requests, 1);
    EXPECT_FALSE(info(w).destroyed);
    EXPECT_EQ(info(other).quit_requests, 0);
}

TEST_F(WindowCloser, DestroysTheWindowWhenTheThreadRefusesTheQuit) {
    plat::WindowHandle w = place("vdm", kPid, kTid, false, true);
    // The warning prints an error number, so a known one is set before the run. Its wording is
    // taken from error_text instead of being fixed here.
    plat::set_last_error(1);
    bool stopped = false;
    std::string out = close_windows_of(kPid, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(info(w).destroyed);
    const std::string sys = plat::error_text(1);
    EXPECT_EQ(out, "Search_VDM_Window(" + n(w) + ") found process 4242 in thread 77\n"
                   "\n[W] Failed to post WM_QUIT to thread 77 (pid 4242) (error 1) :\n\t" + sys + "\n\n"
                   "\n\n\tVDM Window Destroyed !!!\n\n");
}

// The parent refuses both steps, which leads to its children. The first child could be destroyed
// but belongs to process 9, so it is reported and left alone; the second has the right pid and is
// destroyed although its thread, 80, differs from the parent's.
TEST_F(WindowCloser, ThenTriesTheChildWindows) {
    plat::WindowHandle w = place("vdm", kPid, kTid, false, false);
    plat::WindowHandle foreign_child = place("c1", 9, 10, false, true, w);
    plat::WindowHandle child = place("c2", kPid, 80, false, true, w);
    bool stopped = false;
    std::string out = close_windows_of(kPid, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(info(w).destroyed);
    EXPECT_FALSE(info(foreign_child).destroyed);
    EXPECT_TRUE(info(child).destroyed);
    EXPECT_NE(out.find("[W] Failed to destroy VDM Window (thread 77, pid 4242)"), std::string::npos);
    EXPECT_NE(out.find("Search_VDM_SubWindows(" + n(foreign_child) + ") found process 9 in thread 10\n"),
              std::string::npos);
    EXPECT_NE(out.find("Search_VDM_SubWindows(" + n(child) + ") found process 4242 in thread 80\n"),
              std::string::npos);
    EXPECT_NE(out.find("[SW] Failed to post WM_QUIT to thread 80 (pid 4242)"), std::string::npos);
    // Success among the children must end the search before the thread's other windows are tried.
    EXPECT_EQ(out.find("Search_VDM_Thread"), std::string::npos);
}

TEST_F(WindowCloser, ThenTheOtherWindowsOfTheThread) {
    plat::WindowHandle w = place("vdm", kPid, kTid, false, false);
    plat::WindowHandle sibling = place("sibling", kPid, kTid, false, true);
    bool stopped = false;
    std::string out = close_windows_of(kPid, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(info(sibling).destroyed);
    // The thread search meets the starting window again and fails on it a second time before it
    // reaches the sibling.
    EXPECT_NE(out.find("Search_VDM_Thread(" + n(w) + ") found process 4242 in thread 77\n"), std::string::npos);
    EXPECT_NE(out.find("[T] Failed to destroy VDM Window (thread 77, pid 4242)"), std::string::npos);
    EXPECT_NE(out.find("Search_VDM_Thread(" + n(sibling) + ") found process 4242 in thread 77\n"),
              std::string::npos);
    EXPECT_NE(out.find("[T] Failed to post WM_QUIT to thread 77 (pid 4242)"), std::string::npos);
}

TEST_F(WindowCloser, NothingWorksTheEnumerationGoesOn) {
    plat::WindowHandle w = place("vdm", kPid, kTid, false, false);
    // Starts as true so that the false expected below must come from the run. VdmWindowClosed must
    // likewise be false even if earlier tests in this process closed a window.
    bool stopped = true;
    std::string out = close_windows_of(kPid, &stopped);
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(VdmWindowClosed());
    EXPECT_FALSE(info(w).destroyed);
    EXPECT_NE(out.find("[T] Failed to destroy VDM Window (thread 77, pid 4242)"), std::string::npos);
    // Windows of other processes are not touched, and not even reported.
    plat::WindowHandle other = place("other", 5, 6, true, true);
    out = close_windows_of(12345, &stopped);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(out, "");
    EXPECT_EQ(info(other).quit_requests, 0);
}

TEST_F(WindowCloser, QuitRequestEndsAConsoleProcess) {
    Installation inst;
    inst.add_program("prog");
    int pid = KMRexec("prog hang", "DOS box", EXEC_CONSOLE);
    ASSERT_GT(pid, 0);
    inst.track(pid);
    bool stopped = false;
    close_windows_of(pid, &stopped);
    EXPECT_TRUE(stopped);
    // An accepted request does not mean the process has already ended, so its end is awaited
    // before the table is searched for its window.
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(pid) == 0; }, 10000));
    EXPECT_EQ(plat::find_window("DOS box"), plat::kNoWindow);
}

TEST_F(WindowCloser, KillThread) {
    Installation inst;
    inst.add_program("prog");
    int pid = StartProcess((inst.exe() + "/prog.exe hang").c_str(), "", 0);
    ASSERT_GT(pid, 0);
    inst.track(pid);
    // The argument is a process id, and the whole process is expected to end, not just one thread.
    EXPECT_EQ(KillThread(pid), 1);
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(pid) == 0; }, 10000));
    ::testing::internal::CaptureStdout();
    // A negative id makes the call fail: the result is 0 and a message is printed, checked only up
    // to the error number.
    EXPECT_EQ(KillThread(-5), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("\nKillThread failed (error "), std::string::npos);
}

// Windows a and b share thread 7 but not a process, and both are listed for process 100, so the
// thread alone selects them. Three top-level windows give 2 distinct threads and 3 processes; the
// child's ids 103 and 9 appear in neither list.
TEST_F(WindowCloser, ListingAids) {
    plat::WindowHandle a = place("a", 100, 7, false, false);
    place("b", 101, 7, false, false);
    plat::WindowHandle c = place("c", 102, 8, false, false);
    place("child", 103, 9, false, false, c);
    ::testing::internal::CaptureStdout();
    ListThreadWindows(7, 100);
    ListAllWindows(7, 100);
    long wanted = 0;
    Search_ChildWindow(a, &wanted);
    Search_ChildWindow(999999, &wanted);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The second window's handle is written as a + 1, which relies on the table numbering windows
    // consecutively.
    EXPECT_EQ(out, "Listing windows of thread 7 (process 100) :\n"
                   "Search_Thread(" + n(a) + ") found process 100 in thread 7\n"
                   "Search_Thread(" + n(a + 1) + ") found process 101 in thread 7\n"
                   "Listing all windows (pid = 100, tid = 7) ...\n"
                   "Found 2 tids :   7   8\n"
                   "Checking thread 7\n"
                   "Checking thread 8\n"
                   "Found 3 pids : 100 101 102\n"
                   "\n"
                   "Search_ChildWindow(" + n(a) + ") found process 100 (thread 7)\n"
                   "Search_ChildWindow(999999) failed to get WindowThreadProcessId\n");
}

TEST_F(WindowCloser, ListsStopAt256Entries) {
    // Every window gets its own thread and process id, so 300 distinct values compete for each
    // list and 44 are left out of both.
    for (long i = 0; i < 300; ++i) place("w", 1000 + i, 1 + i, false, false);
    ::testing::internal::CaptureStdout();
    ListAllWindows(0, 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Found 256 tids :"), std::string::npos);
    EXPECT_NE(out.find("Found 256 pids :"), std::string::npos);
}

} // namespace
