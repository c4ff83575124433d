// Processes: creation, waiting, exit codes and termination.
//
// A process is started from one command line, split as described in
// cmdline.h; a program name without "/" is looked up in PATH. Every process
// started here leads a new process group (a detached one a new session, with
// no terminal), and inherits only its three standard handles:
// - with `std_handles`, the entries of the standard-handle table (handles.h);
//   in a new console an entry still holding this process's own descriptor is
//   replaced by the new console, as console handles do not cross consoles;
// - otherwise, detached: none (all three on /dev/null); new console: the
//   console's; else this process's own 0, 1 and 2.
// A new console is a console window in the window table (window_table.h).
// Its input is empty; its output and error go to the file
// "$KMRCONSOLEDIR/console<window>.txt" when KMRCONSOLEDIR is set, or else
// to this process's own output and error.
//
// Process handles and thread handles are the process id (the main thread's
// id is the process id); closing them releases nothing.
#pragma once

#include <string>

#include "platform/process/window_table.h"

namespace plat {

struct CreateOptions {
    bool detached = false;          // no console, no terminal
    bool new_console = false;       // a console window of its own
    ShowState show = kShowNormal;   // how that console shows
    bool std_handles = false;       // take the standard-handle table
    std::string title;              // console title (new console only)
};

struct ProcessInfo {
    long process = -1;   // process handle
    long thread = -1;    // main thread handle
    long pid = -1;
    long tid = -1;
    WindowHandle console = kNoWindow;
};

// Exit code reported while a process runs.
constexpr unsigned long kStillActive = 259;
// Wait result codes.
constexpr int kWaitSignaled = 0;    // the process has ended
constexpr int kWaitTimeout = 1;     // still running after the time given
constexpr int kWaitFailed = -1;     // no such process handle
constexpr long kInfinite = -1;      // wait without limit

// False (with last_error()) when the program cannot be found or started.
[[nodiscard]] bool create_process(const std::string& command_line, const CreateOptions& options,
                                  ProcessInfo* info);
// A handle on a running or not yet waited-for process; -1 when there is none.
long open_process(long pid);
bool close_process_handle(long process);
// Lets a child of ours go: nobody will wait for its end, which is collected
// as it comes (the process table keeps no ended child of ours behind).
// A process ended by terminate_process is let go the same way. After it,
// the child counts as ended once it is gone; its own exit code is lost.
void release_process(long process);
// Wait up to timeout_ms (kInfinite: no limit) for the end of the process.
int wait_process(long process, long timeout_ms);
// Exit code of the process (kStillActive while it runs); false when unknown.
// A process ended by terminate_process reports the code given there; one
// ended by a signal otherwise reports 128 + the signal number.
bool get_exit_code(long process, unsigned long* code);
// End the process (and its process group when it leads one of ours).
[[nodiscard]] bool terminate_process(long process, unsigned long exit_code);
// Threads: a thread handle is its id; only main threads exist here, so
// ending one ends its process.
[[nodiscard]] bool duplicate_thread_handle(long thread, long* copy);
[[nodiscard]] bool terminate_thread(long thread, unsigned long exit_code);
// Id of this process.
long current_process_id();

} // namespace plat
