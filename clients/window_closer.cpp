/*
 * Closes a process's windows from inside window enumerations, and prints which threads and
 * processes own windows. Search_VDM_Window filters by process id and tries close_window; when that
 * fails it starts nested enumerations over the child windows and then the thread's windows, whose
 * callbacks go through search_other. Their outcome comes back through g_closed, not through return
 * values. The listing half shares g_listing between ListAllWindows and its two collecting
 * visitors. Neither global is locked, so one thread at a time may use these functions.
 */
#include "clients/window_closer.h"

#include <cstdio>
#include <vector>

#include "clients/client_support.h"
#include "platform/process/process.h"

namespace {

// Entries of the listing aids' thread and process lists.
constexpr std::size_t kMaxListed = 256;
constexpr unsigned long kThreadExitCode = 0;

// Outcome of the latest close attempt, read by Search_VDM_Window after its nested enumerations. An
// enumeration that meets no matching window leaves the earlier value in place.
bool g_closed = false;

struct Listing {
    std::vector<unsigned long> tids;
    std::vector<unsigned long> pids;
};
Listing g_listing;

unsigned long ul(long v) { return static_cast<unsigned long>(v); }

// Keeps the order of first sight. A new value beyond kMaxListed entries is dropped without a
// message, so a printed count of 256 may stand for more.
void add_distinct(std::vector<unsigned long>& list, unsigned long value) {
    for (unsigned long v : list)
        if (v == value) return;
    if (list.size() < kMaxListed) list.push_back(value);
}

// Quit request to the window's thread, else destruction; true on success.
bool close_window(plat::WindowHandle window, long tid, long pid, const char* tag) {
    if (plat::post_thread_quit(tid)) {
        // Success means that the request was posted; nothing here waits for the thread to end.
        g_closed = true;
        return true;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s Failed to post WM_QUIT to thread %lu (pid %lu)", tag, ul(tid),
                  ul(pid));
    ShowSystemError(text);
    if (plat::destroy_window(window)) {
        std::printf("\n\n\tVDM Window Destroyed !!!\n\n");
        std::fflush(stdout);
        g_closed = true;
        return true;
    }
    std::snprintf(text, sizeof text, "%s Failed to destroy VDM Window (thread %lu, pid %lu)", tag,
                  ul(tid), ul(pid));
    ShowSystemError(text);
    g_closed = false;
    return false;
}

// The child-window and thread-window callbacks share everything but names.
bool search_other(plat::WindowHandle window, long* wanted, const char* name, const char* tag) {
    long pid = 0;
    long tid = plat::get_window_thread_process_id(window, &pid);
    std::printf("%s(%lu) found process %lu in thread %lu\n", name, ul(window), ul(pid), ul(tid));
    std::fflush(stdout);
    // A window of another process gives true, which keeps the enumeration going; after a
    // successful close the inverted result is false and stops it.
    if (pid != *wanted) return true;
    return !close_window(window, tid, pid, tag);
}

bool sub_windows_visitor(plat::WindowHandle w, void* pid) {
    return Search_VDM_SubWindows(w, static_cast<long*>(pid));
}

bool thread_visitor(plat::WindowHandle w, void* pid) {
    return Search_VDM_Thread(w, static_cast<long*>(pid));
}

bool list_thread_visitor(plat::WindowHandle w, void*) {
    long pid = 0;
    long tid = plat::get_window_thread_process_id(w, &pid);
    if (tid == 0) std::printf("Search_Thread(%lu) failed to get WindowThreadProcessId\n", ul(w));
    else std::printf("Search_Thread(%lu) found process %lu in thread %lu\n", ul(w), ul(pid), ul(tid));
    return true;
}

bool collect_tids_visitor(plat::WindowHandle w, void*) {
    long tid = plat::get_window_thread_process_id(w, nullptr);
    if (tid != 0) add_distinct(g_listing.tids, ul(tid));
    return true;
}

bool collect_pids_visitor(plat::WindowHandle w, void*) {
    long pid = 0;
    if (plat::get_window_thread_process_id(w, &pid) != 0) add_distinct(g_listing.pids, ul(pid));
    return true;
}

void print_list(const char* what, const std::vector<unsigned long>& list) {
    std::printf("Found %d %s :", static_cast<int>(list.size()), what);
    for (unsigned long v : list) std::printf(" %3lu", v);
    std::printf("\n");
}

} // namespace

bool Search_VDM_Window(plat::WindowHandle window, long* wanted) {
    long pid = 0;
    long tid = plat::get_window_thread_process_id(window, &pid);
    if (tid == 0 || pid != *wanted) return true;
    std::printf("Search_VDM_Window(%lu) found process %lu in thread %lu\n", ul(window), ul(pid), ul(tid));
    std::fflush(stdout);
    if (close_window(window, tid, pid, "[W]")) return false;
    g_closed = false;
    plat::enum_child_windows(window, sub_windows_visitor, wanted);
    // The thread's windows are tried only if no child was closed. A callback stops its enumeration
    // on success, so no later failure can set g_closed back to false.
    if (!g_closed) plat::enum_thread_windows(tid, thread_visitor, wanted);
    return !g_closed;
}

bool Search_VDM_SubWindows(plat::WindowHandle window, long* pid) {
    return search_other(window, pid, "Search_VDM_SubWindows", "[SW]");
}

bool Search_VDM_Thread(plat::WindowHandle window, long* pid) {
    return search_other(window, pid, "Search_VDM_Thread", "[T]");
}

bool Search_ChildWindow(plat::WindowHandle window, long*) {
    long pid = 0;
    long tid = plat::get_window_thread_process_id(window, &pid);
    if (tid == 0)
        std::printf("Search_ChildWindow(%lu) failed to get WindowThreadProcessId\n", ul(window));
    else
        std::printf("Search_ChildWindow(%lu) found process %lu (thread %lu)\n", ul(window), ul(pid), ul(tid));
    return true;
}

bool VdmWindowClosed() { return g_closed; }

// Terminates through a duplicated handle where one can be had, closing the duplicate afterwards,
// and uses the given handle only when duplication fails. A failed termination of the duplicate
// returns 0 without trying the original.
int KillThread(long thread) {
    long copy = -1;
    if (plat::duplicate_thread_handle(thread, &copy)) {
        bool done = plat::terminate_thread(copy, kThreadExitCode);
        if (!done) ShowSystemError("KilldupThread failed");
        (void)plat::close_process_handle(copy);
        return done ? 1 : 0;
    }
    bool done = plat::terminate_thread(thread, kThreadExitCode);
    if (!done) ShowSystemError("KillThread failed");
    return done ? 1 : 0;
}

void ListThreadWindows(long thread, long process) {
    std::printf("Listing windows of thread %lu (process %lu) :\n", ul(thread), ul(process));
    plat::enum_thread_windows(thread, list_thread_visitor, nullptr);
    std::fflush(stdout);
}

void ListAllWindows(long thread, long process) {
    std::printf("Listing all windows (pid = %lu, tid = %lu) ...\n", ul(process), ul(thread));
    // Entries of an earlier listing would otherwise be printed again and use up places in the
    // lists.
    g_listing = Listing{};
    plat::enum_windows(collect_tids_visitor, nullptr);
    print_list("tids", g_listing.tids);
    // Process ids come from a second pass over the windows of each collected thread: if threads 12
    // and 40 both own windows of process 7, the pids list shows 7 once.
    for (unsigned long tid : g_listing.tids) {
        std::printf("Checking thread %lu\n", tid);
        plat::enum_thread_windows(static_cast<long>(tid), collect_pids_visitor, nullptr);
    }
    if (!g_listing.pids.empty()) print_list("pids", g_listing.pids);
    std::printf("\n");
    std::fflush(stdout);
}
