// The window table: what stands for the desktop's top-level and child
// windows.
//
// Every process started in a new console gets a console window here, titled
// as asked, owned by that process and its main thread (thread id = process
// id), with the console's output captured to a file (see process.h). Tests
// can also place windows of their own, with the behaviour of their thread
// chosen, so that every branch of a window closer can be reached.
//
// Requests on a console window act on its process: a close request or a
// quit request to its thread ends the process (SIGTERM to its process group)
// and removes its windows. Requests on a placed window are only recorded.
// Windows of a console whose process has ended disappear from the table.
#pragma once

#include <string>

namespace plat {

using WindowHandle = long;       // 0 none
constexpr WindowHandle kNoWindow = 0;

enum ShowState { kShowNormal = 1, kShowMinNoActive = 7, kShowHidden = 0 };

struct WindowInfo {
    std::string title;
    ShowState show = kShowNormal;
    long pid = 0;                // owning process
    long tid = 0;                // owning thread
    WindowHandle parent = kNoWindow;
    std::string console_file;    // console windows: where the output goes
    bool console = false;        // made by the process layer for a process
    // Placed windows: whether their thread takes a quit request and whether
    // DestroyWindow succeeds on them.
    bool accepts_quit = false;
    bool destroyable = false;
    // What happened to it.
    int close_requests = 0;
    int quit_requests = 0;
    bool destroyed = false;
};

// Place a window (console = false); returns its handle.
WindowHandle place_window(const WindowInfo& info);
// Remove every window (placed or console); tests start from a clean desk.
void clear_windows();
// A copy of a window's record, destroyed or not; false when unknown.
bool window_info(WindowHandle window, WindowInfo* info);

// The first live top-level window with exactly this title, or kNoWindow.
WindowHandle find_window(const std::string& title);
// False when the window does not exist.
bool show_window(WindowHandle window, ShowState show);
// Close request (WM_CLOSE); false when the window does not exist.
bool post_close_request(WindowHandle window);
// Quit request (WM_QUIT) to a thread; false when no window of the thread
// takes it.
bool post_thread_quit(long tid);
// False when the window does not exist or cannot be destroyed.
bool destroy_window(WindowHandle window);
// Thread id of the window (0 when unknown) and, through pid, its process.
long get_window_thread_process_id(WindowHandle window, long* pid);

// Enumerations call `visit` until it answers false; they answer false when
// stopped that way, true otherwise.
using WindowVisitor = bool (*)(WindowHandle window, void* user);
bool enum_windows(WindowVisitor visit, void* user);                  // top level
bool enum_child_windows(WindowHandle parent, WindowVisitor visit, void* user);
bool enum_thread_windows(long tid, WindowVisitor visit, void* user); // top level

// For the process layer: a console window for a started process.
WindowHandle add_console_window(const std::string& title, ShowState show, long pid,
                                const std::string& console_file);

} // namespace plat
