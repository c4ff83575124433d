/*
 * Starts client programs and talks to them through a fixed table of slots, whose index is the
 * number callers hold. RunClient picks a free slot and starts the client either in a console of
 * its own (mode 1) or on pipes with a pipeview terminal beside it. For a piped client SendMessage
 * feeds its input, while ReceiveMessage takes its output and passes the same bytes to the
 * terminal. InitClients has to come first, because it resets the slots and saves the standard
 * handles that piped starts redirect and put back. Starts also change the directory and
 * environment of the whole process, so they must not overlap.
 */
#include "clients/client_manager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "clients/client_support.h"
#include "clients/dying.h"
#include "clients/launcher.h"
#include "platform/process/clock.h"
#include "platform/process/process.h"
#include "platform/process/window_table.h"
#include "services/status.h"
#include "services/expand.h"

namespace {


// Characters of a resolved command line.
constexpr int kLineChars = 1024;
// Characters of the log path after normalisation.
constexpr int kLogPathChars = 1024;
// Characters of a client's title.
constexpr std::size_t kTitleLimit = 256;
// Characters of the expanded "keybatch" command.
constexpr int kKeybatchChars = 512;
// Bytes read from a client at a time.
constexpr long kReadBlock = 4096;
// Tries of a forwarding write that fails while the reader is still there,
// and the pause between two, in ms.
constexpr int kForwardAttempts = 10;
constexpr long kForwardPauseMs = 10;
// Zero-byte writes of SendMessage before it gives up.
constexpr int kMaxEmptyWrites = 10;

// RunClient takes a slot as free when its termState is -1, so a running client must hold another
// value there.
ClientSlot g_slots[kMaxClients];
// Indexed by the StdHandle value. InitClients replaces these starting values with the real
// handles.
plat::Handle g_saved_std[3] = {0, 1, 2};

bool in_range(int slot) { return slot >= 0 && slot < kMaxClients; }

// Only resets the fields. Handles still open must be closed before, or nothing refers to them any
// more.
void free_slot(ClientSlot& s) { s = ClientSlot{}; }

// Clearing the handle makes a second call harmless, which the failure paths below rely on: they
// close all ends, whether opened, already closed or never created.
void close_if_open(plat::Handle& h) {
    if (h != plat::kNoHandle) (void)plat::close_handle(h);
    h = plat::kNoHandle;
}

void restore_std_handles() {
    (void)plat::set_std_handle(plat::kStdOutput, g_saved_std[plat::kStdOutput]);
    (void)plat::set_std_handle(plat::kStdInput, g_saved_std[plat::kStdInput]);
    (void)plat::set_std_handle(plat::kStdError, g_saved_std[plat::kStdError]);
}

// Flushes before the change of mode, so that text already buffered goes out ahead of what the
// child will print.
void unbuffer_std_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// A name holding a blank goes into double quotes on a command line.
std::string quoted(const std::string& name) {
    if (name.find(' ') == std::string::npos) return name;
    return "\"" + name + "\"";
}

// The mode-1 start: a console of its own, or hidden with its output
// appended to the log.
bool CreateTermChild(const char* command, int slot, const char* title, bool minimise,
                     const char* log_path) {
    ClientSlot& s = g_slots[slot];
    char line[kLineChars];
    bool resolved;
    // Without a log the command is resolved for a console. With one, a keybatch command goes
    // through kmdcmd01 and the others through ResolveCommandFwd.
    if (log_path == nullptr) {
        resolved = ResolveCommandFw(command, line, sizeof line) == 0;
    } else if (const char* key = std::strstr(command, "keybatch")) {
        // Whatever stands before "keybatch" is dropped: "dir/keybatch a b" becomes
        // "$KMRBIN/kmdcmd01 keybatch a b" before expansion.
        std::string text = std::string("$KMRBIN/kmdcmd01 ") + key;
        // expand_path works in place, so the text is copied into a buffer with room for the
        // expanded form and its terminator.
        std::string expanded(kKeybatchChars + 1, '\0');
        CopyBounded(expanded.data(), text.c_str(), kKeybatchChars + 1);
        resolved = expand_path(expanded.data(), kKeybatchChars) == 0;
        if (resolved) CopyBounded(line, expanded.c_str(), sizeof line);
    } else {
        resolved = ResolveCommandFwd(command, line, sizeof line) == 0;
    }
    if (!resolved) {
        CommTrace("CreateTermChild : %s not found\n", command);
        return false;
    }
    std::string full = line;
    // A log path with a blank needs the quotes: prog >> "/my dir/run.log" would otherwise name the
    // file /my.
    if (log_path != nullptr) full += std::string(" >> ") + quoted(log_path);

    plat::CreateOptions options;
    options.new_console = true;
    options.std_handles = true;
    options.title = title;
    // With a log the window is hidden, even when the caller asked for a minimised one.
    if (log_path != nullptr) options.show = plat::kShowHidden;
    else if (minimise) options.show = plat::kShowMinNoActive;
    plat::ProcessInfo info;
    if (!plat::create_process(full, options, &info)) {
        char text[kLineChars + 64];
        std::snprintf(text, sizeof text, "Client %d : process not created (%s)\n", slot, command);
        ShowSystemError(text);
        s.pid = -1;
        s.tid = -1;
        s.state = 0;
        return false;
    }
    (void)plat::close_process_handle(info.thread);
    (void)plat::close_process_handle(info.process);
    // The process handles were closed just above, so from here on the client is reached through
    // its ids.
    s.pid = static_cast<int>(info.pid);
    s.tid = static_cast<int>(info.tid);
    s.state = 1;
    // Any value but -1 marks the slot as taken, and 0 says there is no echo terminal.
    s.termState = 0;
    // Kept for CloseClientWindow, which looks the window up by this title.
    CopyBounded(s.title, title, kClientTitleChars);
    CommTrace("[%s] Process %lu (thread %lu) created !\n", log_path ? "LOGFILE" : "CONSOLE",
          static_cast<unsigned long>(info.pid), static_cast<unsigned long>(info.tid));
    // The window may not be there, which is only traced: the client counts as started either way.
    if (log_path != nullptr) {
        plat::WindowHandle w = plat::find_window(title);
        if (w != plat::kNoWindow) {
            bool hidden = plat::show_window(w, plat::kShowHidden);
            CommTrace("Message%sposted to window ! (%s)\n", hidden ? " " : " not ", title);
        } else {
            CommTrace("\nUnable to find window title '%s'\n", title);
        }
    }
    return true;
}

// The piped start. The caller's copies of the child's pipe ends are closed
// once it runs, so that its end can be seen on both pipes.
bool CreateChild(const char* command, int slot) {
    // The child takes its standard handles from this process, so they are pointed at the pipes,
    // the child is started, and they are put back. The order matters: the handles must still be
    // redirected when KMRexec runs.
    ClientSlot& s = g_slots[slot];
    plat::Handle out_write = plat::kNoHandle, in_read = plat::kNoHandle, in_write = plat::kNoHandle;
    bool redirected = false;
    // Every failure: standard handles back, every pipe end closed.
    auto release = [&] {
        if (redirected) restore_std_handles();
        redirected = false;
        close_if_open(out_write);
        close_if_open(in_read);
        close_if_open(in_write);
        close_if_open(s.hRead);
        close_if_open(s.hWrite);
        s.fdRead = plat::kNoHandle;
        s.state = 0;
        return false;
    };
    // The error is printed before the cleanup, whose own system calls could replace the last
    // error.
    auto give_up = [&](const char* message) {
        PrintLastError(message);
        return release();
    };
    // The slot keeps the read end. The write end becomes both stdout and stderr of the child, so
    // the two arrive mixed in one stream.
    if (!plat::create_pipe(&s.hRead, &out_write, plat::kPipeBytes))
        return give_up("CreateChild : CreatePipe (stdout)");
    // Set before the first handle is changed, so that a failure from here on puts all three back.
    redirected = true;
    if (!plat::set_std_handle(plat::kStdOutput, out_write))
        return give_up("CreateChild : SetStdHandle (detournement out)");
    if (!plat::set_std_handle(plat::kStdError, out_write))
        return give_up("CreateChild : SetStdHandle (detournement err)");
    // The same handle as hRead, not a second one. That is why release closes hRead and merely
    // clears fdRead.
    s.fdRead = s.hRead;
    if (!plat::create_pipe(&in_read, &in_write, plat::kPipeBytes))
        return give_up("CreateChild : CreatePipe (stdin)");
    if (!plat::set_std_handle(plat::kStdInput, in_read))
        return give_up("CreateChild : SetStdHandle (detournement in)");
    // The slot keeps a duplicate of the write end and the first one is closed, which leaves hWrite
    // as the one write end this function holds open.
    if (!plat::duplicate_handle(in_write, &s.hWrite))
        return give_up("CreateChild : DuplicateHandle");
    close_if_open(in_write);
    unbuffer_std_streams();

    char line[kLineChars];
    // The handles are already redirected here, so an unknown command has to leave through release
    // as well.
    if (ResolveCommandFw(command, line, sizeof line) != 0) {
        CommTrace("CreateChild : %s not found\n", command);
        return release();
    }
    int pid = KMRexec(line, "Calculation running !", EXEC_RESOLVED | EXEC_MINIMIZED | EXEC_STDHANDLES);
    s.pid = pid;
    s.tid = -1;
    const bool started = pid != -1;
    if (started) {
        s.state = 1;
        s.termState = 0;
    } else {
        s.state = 0;
        s.termState = -1;
    }
    if (!plat::set_std_handle(plat::kStdOutput, g_saved_std[plat::kStdOutput]))
        return give_up("CreateChild : SetStdHandle (restauration out)");
    if (!plat::set_std_handle(plat::kStdInput, g_saved_std[plat::kStdInput]))
        return give_up("CreateChild : SetStdHandle (restauration in)");
    if (!plat::set_std_handle(plat::kStdError, g_saved_std[plat::kStdError]))
        return give_up("CreateChild : SetStdHandle (restauration err)");
    // The handles are back, so the release after a failed start must not restore them a second
    // time.
    redirected = false;
    close_if_open(out_write);
    close_if_open(in_read);
    CommTrace("Create Child [%s] is %s\n", line, started ? "TRUE" : "FALSE");
    if (!started) release();
    return started;
}

// The echo terminal of a piped client.
bool CreateTermProcess(const char* program, const char* title, int slot, int flags,
                       const char* log_path) {
    // Only standard input is redirected here: the terminal shows what forward_to_term writes into
    // hTerm. As in CreateChild, the handle is put back once the process has been started.
    ClientSlot& s = g_slots[slot];
    plat::Handle read_end = plat::kNoHandle, write_end = plat::kNoHandle;
    bool redirected = false;
    auto give_up = [&](const char* message) {
        PrintLastError(message);
        if (redirected) (void)plat::set_std_handle(plat::kStdInput, g_saved_std[plat::kStdInput]);
        close_if_open(read_end);
        close_if_open(write_end);
        close_if_open(s.hTerm);
        s.termState = 0;
        s.hTermProcess = -1;
        return false;
    };
    if (!plat::create_pipe(&read_end, &write_end, plat::kPipeBytes))
        return give_up("CreateTermProcess : CreatePipe");
    redirected = true;
    if (!plat::set_std_handle(plat::kStdInput, read_end))
        return give_up("CreateTermProcess : SetStdHandle (detournement)");
    if (!plat::duplicate_handle(write_end, &s.hTerm))
        return give_up("CreateTermProcess : DuplicateHandle");
    close_if_open(write_end);

    // The log path is an argument of the terminal program here, not a redirection as in
    // CreateTermChild.
    std::string line = program;
    if (log_path != nullptr) line += " " + quoted(log_path);
    unbuffer_std_streams();
    plat::CreateOptions options;
    options.new_console = true;
    options.std_handles = true;
    options.title = title;
    // With a log the terminal is minimised, where CreateTermChild hides its window.
    if (flags & (CLIENT_MINIMIZE | CLIENT_LOGFILE)) options.show = plat::kShowMinNoActive;
    plat::ProcessInfo info;
    const bool started = plat::create_process(line, options, &info);
    if (started) {
        (void)plat::close_process_handle(info.thread);
        // The process handle is kept, unlike in CreateTermChild, because WaitTermOut polls it and
        // may have to terminate the terminal.
        s.termState = 1;
        s.hTermProcess = info.process;
    } else {
        s.termState = 0;
        s.hTermProcess = -1;
    }
    if (!plat::set_std_handle(plat::kStdInput, g_saved_std[plat::kStdInput]))
        return give_up("CreateTermProcess : SetStdHandle (restauration)");
    redirected = false;
    close_if_open(read_end);
    CommTrace("Create Term [%s] is %s\n", program, started ? "TRUE" : "FALSE");
    if (!started) close_if_open(s.hTerm);
    return started;
}

// Slot 0 in /work running "calc a" gives "/work [1] calc a". The tag tells apart clients of one
// directory. From 256 characters on the command is left out, and if that is still too long, the
// first 256 characters of the directory remain.
std::string client_title(const std::string& dir, int slot, const char* command) {
    const std::string tag = "[" + std::to_string(slot + 1) + "]";
    std::string full = dir + " " + tag + " " + command;
    if (full.size() < kTitleLimit) return full;
    std::string shorter = dir + " " + tag;
    if (shorter.size() < kTitleLimit) return shorter;
    return dir.substr(0, kTitleLimit);
}

// Forwards what was read to the echo terminal. 0 done, 1 the terminal has
// gone (or there is none), -26 it could not take the bytes.
int forward_to_term(plat::Handle term, const char* data, long count) {
    for (int attempt = 1;; ++attempt) {
        int answer = WriteAll(term, data, count);
        // Three outcomes count as no error for the caller: all written, no terminal at all, and a
        // terminal whose reader has gone. Only a plain write failure with the reader still there
        // is tried again.
        if (answer >= 0) return 0;
        if (answer == kNoHandle) return 1;
        if (answer != kWriteFailed) return kWriteError;
        if (plat::is_broken_pipe(plat::last_error())) return 1;
        // The tenth failure returns without a pause, so a terminal that stays blocked costs nine
        // pauses of 10 ms, 90 ms in all.
        if (attempt >= kForwardAttempts) return kWriteError;
        plat::sleep_ms(kForwardPauseMs);
    }
}

} // namespace

const ClientSlot* client_slot(int slot) { return in_range(slot) ? &g_slots[slot] : nullptr; }

// Must run while the standard handles are the process's own, since what it saves is what later
// starts restore. It closes nothing, so a client still in the table is forgotten. A non-null array
// needs room for kMaxClients entries.
void InitClients(int* clients) {
    for (ClientSlot& s : g_slots) free_slot(s);
    reset_dying_table();
    for (int k = 0; k < 3; ++k) g_saved_std[k] = plat::get_std_handle(static_cast<plat::StdHandle>(k));
    if (clients != nullptr)
        for (int i = 0; i < kMaxClients; ++i) clients[i] = -1;
}

// Returns the slot number, -1 when the start fails, or kWriteFailed when the table is full.
// log_name matters only together with CLIENT_LOGFILE.
int RunClient(const char* command, const char* directory, const char* log_name, int flags,
              int /*unused*/, int mode) {
    if (command == nullptr) return -1;
    if (directory == nullptr) directory = ".";
    int slot = -1;
    for (int i = 0; i < kMaxClients; ++i)
        if (g_slots[i].termState == -1) {
            slot = i;
            break;
        }
    if (slot < 0) return kWriteFailed;  // no free slot

    const std::string saved_dir = plat::current_directory();
    if (!plat::change_directory(directory)) return -1;
    // Read back after the change, so that a relative name such as "." becomes the full path used
    // in KMRZONE, the log path and the title.
    const std::string dir = plat::current_directory();
    std::string saved_zone;
    const bool had_zone = plat::get_environment("KMRZONE", &saved_zone);
    char assignment[kLineChars + 16];
    // Set before the start so that the child inherits it: directory /work/job gives
    // KMRZONE=/work/job/.
    std::snprintf(assignment, sizeof assignment, "%s=%s%c", "KMRZONE", dir.c_str(), '/');
    (void)plat::put_environment(assignment);

    // From here on all outcomes run through to the end, because the directory and KMRZONE are
    // changed and have to be put back. An early return would leave the whole process in the
    // client's directory.
    bool started = false;
    std::string log_path;
    bool log_ok = true;
    if (flags & CLIENT_LOGFILE) {
        log_path = dir + "/" + (log_name ? log_name : "");
        std::string buffer(log_path.size() + 1, '\0');
        std::memcpy(buffer.data(), log_path.c_str(), log_path.size() + 1);
        log_ok = NormalizeSlashes(buffer.data(), kLogPathChars) == 0;
        // Assigning from c_str() cuts the text at its terminator, in case the normalised path is
        // shorter than the buffer.
        log_path = buffer.c_str();
    }
    const char* log = (flags & CLIENT_LOGFILE) ? log_path.c_str() : nullptr;
    const std::string title = client_title(dir, slot, command);
    char term_program[kLineChars] = "";
    if (!log_ok) {
        started = false;
    } else if (mode == 1) {
        started = CreateTermChild(command, slot, title.c_str(), (flags & CLIENT_MINIMIZE) != 0, log);
        if (!started) PrintLastError("RunClient : CreateTermChild failed");
    } else if (ResolveCommandFw("pipeview", term_program, sizeof term_program) == 0) {
        if (!CreateChild(command, slot)) {
            PrintLastError("RunClient : CreateChild failed");
        } else if (!CreateTermProcess(term_program, title.c_str(), slot, flags, log)) {
            PrintLastError("RunClient : CreateTerm failed");
            // The caller never learns this slot: end its child here.
            (void)KillProcess(g_slots[slot].pid);
            (void)EndClient(slot);
        } else {
            started = true;
        }
    }
    // The failed start has closed its handles by now, so resetting the fields is enough to make
    // the slot free again.
    if (!started) free_slot(g_slots[slot]);

    (void)plat::change_directory(saved_dir);
    // A KMRZONE that was not set before becomes "." and is not removed.
    if (had_zone) std::snprintf(assignment, sizeof assignment, "%s=%s", "KMRZONE", saved_zone.c_str());
    else std::snprintf(assignment, sizeof assignment, "%s=%s", "KMRZONE", ".");
    (void)plat::put_environment(assignment);

    CommTrace("%s is %s\n", command, started ? "running" : "not running");
    if (started && mode != 1) CommTrace("%s is using %s\n", command, term_program);
    return started ? slot : -1;
}

// Does not stop a running child, so a caller who wants that calls KillProcess first. A handle that
// fails to close is reported and the rest is still done; the slot is free afterwards even when the
// answer is -1.
int EndClient(int slot) {
    if (!in_range(slot)) return -1;
    ClientSlot& s = g_slots[slot];
    bool ok = true;
    if (s.hRead != plat::kNoHandle && !plat::close_handle(s.hRead)) {
        PrintLastError("EndClient : Close hRead");
        ok = false;
    }
    if (s.hWrite != plat::kNoHandle && !plat::close_handle(s.hWrite)) {
        PrintLastError("EndClient : Close hWrite");
        ok = false;
    }
    if (s.hTerm != plat::kNoHandle) {
        // The terminal has to get this message before its pipe is closed. A failed write is
        // printed but does not change the result, as the terminal may have gone already.
        if (WriteAll(s.hTerm, KILLMSG, kKillMsgLength) != static_cast<int>(kKillMsgLength))
            PrintLastError("EndClient : write KILLMSG to hTerm");
        if (!plat::close_handle(s.hTerm)) {
            PrintLastError("EndClient : Close hTerm");
            ok = false;
        }
    }
    if (s.hTermProcess != -1) (void)plat::close_process_handle(s.hTermProcess);
    // The slot forgets its child (and its echo terminal): their ends are
    // collected as they come.
    if (s.pid > 0) plat::release_process(plat::open_process(s.pid));
    if (s.hTermProcess > 0) plat::release_process(s.hTermProcess);
    free_slot(s);
    return ok ? 0 : -1;
}

void EndAllClients() {
    for (int i = 0; i < kMaxClients; ++i)
        if (g_slots[i].hRead != plat::kNoHandle) (void)EndClient(i);
}

int CloseClientWindow(int slot) {
    if (!in_range(slot)) return -1;
    ClientSlot& s = g_slots[slot];
    // Only CreateTermChild stores a title, so a piped client is ended through its pid. A window
    // found is merely asked to close, and the slot is given up without waiting for the client to
    // do so.
    plat::WindowHandle w = s.title[0] ? plat::find_window(s.title) : plat::kNoWindow;
    if (w != plat::kNoWindow) (void)plat::post_close_request(w);
    else if (s.pid != -1) (void)KillProcess(s.pid);
    return EndClient(slot);
}

// Returns the number of bytes of text written, without the added newline: "go" sends three bytes
// and returns 2. An empty text sends nothing and returns 0.
int SendMessage(int slot, const char* text) {
    if (!in_range(slot) || text == nullptr) return kBadMode;
    ClientSlot& s = g_slots[slot];
    const std::size_t length = std::strlen(text);
    std::size_t written = 0;
    int empty_writes = 0;
    bool failed = false;
    auto report = [&] {
        PrintLastError(s.hWrite == plat::kNoHandle ? "SendMessage : invalid hWrite" : "SendMessage");
    };
    while (written < length) {
        std::size_t n = 0;
        if (!plat::write_handle(s.hWrite, text + written, length - written, &n)) {
            report();
            failed = true;
            break;
        }
        // Counts the empty writes of the whole call, not only those in a row, so a pipe that takes
        // nothing cannot hold the loop for ever.
        if (n == 0 && ++empty_writes >= kMaxEmptyWrites) {
            failed = true;
            break;
        }
        written += n;
    }
    if (failed) s.state = 0;
    // Also runs after a partial write, so that the piece already sent ends as a line of its own.
    if (written > 0 && text[written - 1] != '\n') {
        std::size_t n = 0;
        if (!plat::write_handle(s.hWrite, "\n", 1, &n) || n != 1) {
            report();
            s.state = 0;
        }
    }
    // After a partial write the caller gets the count, and the failure shows only in the state,
    // which is 0.
    if (written == 0 && failed) return kWriteError;
    return static_cast<int>(written);
}

// Looks how much is waiting before it reads, so it returns 0 at once when there is nothing. The
// buffer needs length + 1 bytes, because the terminator follows up to length bytes of data.
int ReceiveMessage(int slot, char* buffer, int length) {
    if (!in_range(slot)) return kBadMode;
    ClientSlot& s = g_slots[slot];
    if (buffer == nullptr || length < 0) return kBadMode;
    buffer[0] = '\0';
    long waiting = 0;
    // A failed look at fdRead marks the client as ended. Without fdRead the same failure on hRead
    // just counts as nothing waiting.
    if (s.fdRead != plat::kNoHandle) {
        if (!plat::bytes_waiting(s.fdRead, &waiting)) {
            s.state = 0;
            return -1;
        }
    } else if (!plat::bytes_waiting(s.hRead, &waiting)) {
        waiting = 0;
    }
    // The smallest of the three limits wins: 10000 bytes waiting and length 8000 give 4096, and
    // the rest stays in the pipe for the next call.
    long want = waiting;
    if (want > length) want = length;
    if (want > kReadBlock) want = kReadBlock;
    if (want <= 0) return 0;
    std::string data(static_cast<std::size_t>(want), '\0');
    std::size_t got = 0;
    if (!plat::read_handle(s.hRead, data.data(), data.size(), &got)) {
        s.state = 0;
        return kReadError;
    }
    // A terminal that has gone answers 1, and the caller still gets the bytes. On kWriteError they
    // have left the pipe but are not handed over, and the buffer holds an empty string.
    if (forward_to_term(s.hTerm, data.data(), static_cast<long>(got)) < 0) return kWriteError;
    std::memcpy(buffer, data.data(), got);
    buffer[got] = '\0';
    return static_cast<int>(got);
}

void WaitClientEnd(int slot) {
    while (ClientChildAlive(slot) == 1) SleepSeconds(1);
}

// With seconds = 3 the child is checked at the start and after each of three pauses, then killed.
// With 0 there is one check. A slot out of range returns 0 before the table is indexed, since
// ClientChildAlive answers -1.
int WaitClientOrKill(int slot, int seconds) {
    for (int i = 0; i < seconds; ++i) {
        if (ClientChildAlive(slot) != 1) return 0;
        SleepSeconds(1);
    }
    if (ClientChildAlive(slot) != 1) return 0;
    return KillProcess(g_slots[slot].pid);
}

// Returns 1 when the terminal had to be terminated, 0 when there was none or it ended by itself
// within the time.
int WaitTermOut(int slot, int seconds) {
    if (!in_range(slot)) return 0;
    ClientSlot& s = g_slots[slot];
    if (HandleState(s.hTermProcess) != 1) return 0;
    if (s.hTerm != plat::kNoHandle) {
        int code = WriteAll(s.hTerm, KILLMSG, kKillMsgLength);
        if (code != static_cast<int>(kKillMsgLength))
            CommTrace("(WaitTermOut) Failed to send KILL message to client %d [code = %d]\n", slot, code);
        // Closing the pipe also clears hTerm, so a later call for a terminal that is still running
        // skips the wait and terminates it.
        close_if_open(s.hTerm);
        for (int i = 0; i < seconds; ++i) {
            if (HandleState(s.hTermProcess) != 1) return 0;
            SleepSeconds(1);
        }
        if (HandleState(s.hTermProcess) != 1) return 0;
    }
    (void)plat::terminate_process(s.hTermProcess, 0);
    (void)plat::wait_process(s.hTermProcess, plat::kInfinite);
    (void)plat::close_process_handle(s.hTermProcess);
    // Marks the handle as closed, so that EndClient does not close it again.
    s.hTermProcess = -1;
    return 1;
}

int ClientChildAlive(int slot) {
    if (!in_range(slot)) return -1;
    return ProcessAlive(g_slots[slot].pid);
}

// True with a running echo terminal, or with both pipe ends open even if there is no terminal.
int ClientHasTerm(int slot) {
    if (!in_range(slot)) return 0;
    const ClientSlot& s = g_slots[slot];
    return (s.termState == 1 || (s.hRead != plat::kNoHandle && s.hWrite != plat::kNoHandle)) ? 1 : 0;
}

int ClientValid(int slot) {
    if (!in_range(slot)) return 0;
    const ClientSlot& s = g_slots[slot];
    return (s.hRead != plat::kNoHandle && s.hWrite != plat::kNoHandle) ? 1 : 0;
}

// A slot out of range answers 0, the same as a client that has ended or failed.
int GetClientState(int slot) { return in_range(slot) ? g_slots[slot].state : 0; }

int SetClientState(int slot, int value) {
    if (!in_range(slot)) return 0;
    g_slots[slot].state = value;
    return 1;
}
