/*
 * Keeps console windows and placed windows as records in one map keyed by handle. A window that
 * goes away is marked destroyed instead of being erased, so window_info can still show its request
 * counts; clear_windows alone empties the map. Queries and requests start with prune(), through
 * live() for one window or snapshot() for a set, so a console whose process has ended is dropped
 * first. Nothing here takes a lock, so callers on several threads must take turns.
 */
#include "platform/process/window_table.h"

#include <csignal>
#include <map>
#include <vector>

#include "platform/process/process.h"

namespace plat {
namespace {

std::map<WindowHandle, WindowInfo>& table() {
    static std::map<WindowHandle, WindowInfo> windows;
    return windows;
}

// Handles only grow, even across clear_windows, so a stale handle does not come to mean a newer
// window, and the map's order is creation order.
WindowHandle g_next = 0x100;

void end_console_process(long pid) {
    // The console's process group: the process and what it started.
    if (kill(static_cast<pid_t>(-pid), SIGTERM) != 0) kill(static_cast<pid_t>(pid), SIGTERM);
}

// Console windows whose process has ended go away.
void prune() {
    // A limit of 0 makes wait_process look once without pausing. Placed windows are skipped, since
    // their pid need not name a real process.
    for (auto& [handle, w] : table()) {
        if (!w.console || w.destroyed) continue;
        if (wait_process(w.pid, 0) == kWaitSignaled) w.destroyed = true;
    }
}

WindowInfo* live(WindowHandle window) {
    prune();
    auto it = table().find(window);
    if (it == table().end() || it->second.destroyed) return nullptr;
    return &it->second;
}

void remove_console_windows_of(long pid) {
    for (auto& [handle, w] : table())
        if (w.console && w.pid == pid) w.destroyed = true;
}

// Handles of live windows matching a test, in creation order (a snapshot, so
// that a visitor may change the table).
template <class Test>
std::vector<WindowHandle> snapshot(Test test) {
    prune();
    std::vector<WindowHandle> out;
    for (const auto& [handle, w] : table())
        if (!w.destroyed && test(w)) out.push_back(handle);
    return out;
}

// Each handle is looked up again because an earlier visit may have destroyed the window or emptied
// the table. Windows added meanwhile are not visited.
bool visit_all(const std::vector<WindowHandle>& handles, WindowVisitor visit, void* user) {
    for (WindowHandle h : handles) {
        auto it = table().find(h);
        if (it == table().end() || it->second.destroyed) continue;
        if (!visit(h, user)) return false;
    }
    return true;
}

// Climbs the parent links: with 0x102 under 0x101 under 0x100, the first step compares 0x101, the
// second 0x100 and answers true. The limit of 1000 steps ends a cycle of parents. An ancestor of
// kNoWindow matches nothing, as the loop stops there.
bool descends_from(const WindowInfo& w, WindowHandle ancestor) {
    WindowHandle p = w.parent;
    for (int depth = 0; p != kNoWindow && depth < 1000; ++depth) {
        if (p == ancestor) return true;
        auto it = table().find(p);
        if (it == table().end()) return false;
        p = it->second.parent;
    }
    return false;
}

} // namespace

WindowHandle place_window(const WindowInfo& info) {
    WindowHandle h = g_next++;
    WindowInfo w = info;
    // Overrides the caller's flags, so that no request on a placed window signals its pid.
    w.console = false;
    w.destroyed = false;
    table()[h] = w;
    return h;
}

void clear_windows() { table().clear(); }

bool window_info(WindowHandle window, WindowInfo* info) {
    prune();
    auto it = table().find(window);
    if (it == table().end()) return false;
    *info = it->second;
    return true;
}

WindowHandle find_window(const std::string& title) {
    for (WindowHandle h : snapshot([&](const WindowInfo& w) {
             return w.parent == kNoWindow && w.title == title;
         }))
        return h;
    return kNoWindow;
}

bool show_window(WindowHandle window, ShowState show) {
    WindowInfo* w = live(window);
    if (w == nullptr) return false;
    w->show = show;
    return true;
}

bool post_close_request(WindowHandle window) {
    WindowInfo* w = live(window);
    if (w == nullptr) return false;
    ++w->close_requests;
    // The window is not marked here; it goes when prune() sees that the process has ended.
    if (w->console) end_console_process(w->pid);
    return true;
}

bool post_thread_quit(long tid) {
    bool taken = false;
    for (WindowHandle h : snapshot([&](const WindowInfo& w) { return w.tid == tid; })) {
        WindowInfo& w = table()[h];
        if (w.console) {
            end_console_process(w.pid);
            // Marked at once, without waiting for the process to end, unlike a close request.
            remove_console_windows_of(w.pid);
            ++w.quit_requests;
            taken = true;
        } else if (w.accepts_quit) {
            ++w.quit_requests;
            taken = true;
        }
    }
    return taken;
}

bool destroy_window(WindowHandle window) {
    WindowInfo* w = live(window);
    if (w == nullptr || !w->destroyable) return false;
    w->destroyed = true;
    // Descendants go too, whatever their own destroyable flag says.
    for (auto& [handle, child] : table())
        if (descends_from(child, window)) child.destroyed = true;
    return true;
}

long get_window_thread_process_id(WindowHandle window, long* pid) {
    WindowInfo* w = live(window);
    if (w == nullptr) return 0;
    if (pid != nullptr) *pid = w->pid;
    return w->tid;
}

bool enum_windows(WindowVisitor visit, void* user) {
    return visit_all(snapshot([](const WindowInfo& w) { return w.parent == kNoWindow; }), visit,
                     user);
}

bool enum_child_windows(WindowHandle parent, WindowVisitor visit, void* user) {
    return visit_all(snapshot([&](const WindowInfo& w) { return descends_from(w, parent); }),
                     visit, user);
}

bool enum_thread_windows(long tid, WindowVisitor visit, void* user) {
    return visit_all(snapshot([&](const WindowInfo& w) {
                         return w.parent == kNoWindow && w.tid == tid;
                     }),
                     visit, user);
}

WindowHandle add_console_window(const std::string& title, ShowState show, long pid,
                                const std::string& console_file) {
    WindowHandle h = g_next++;
    WindowInfo w;
    w.title = title;
    w.show = show;
    w.pid = pid;
    w.tid = pid;
    w.console = true;
    w.console_file = console_file;
    table()[h] = w;
    return h;
}

} // namespace plat
