/*
 * Turns a command text into a full command line and starts it as a process. resolve does the
 * lookups for both ResolveCommand, which only returns the line, and KMRexec, which hands it on to
 * RunProcess and StartProcess. The interpreter, shell and procedure processor names are cached in
 * globals until forget_resolved_names clears them, and the outcome of the latest resolution is
 * kept for LastSearchStatus. Processes are known to callers by pid alone; ProcessAlive and
 * KillProcess open a handle of their own for each call.
 */
#include "clients/launcher.h"

#include <cstring>
#include <string>

#include "platform/process/process.h"
#include "services/messages.h"
#include "services/pathsearch.h"
#include "services/status.h"

namespace {

// Characters of a name looked up for a word, a procedure file or a script.
constexpr int kLookupChars = 384;
// Characters of the interpreter, shell and procedure processor names.
constexpr int kToolNameChars = 128;

// Where the system shell is and how it takes one command text.
constexpr const char* kSystemShell = "/bin/sh";
constexpr const char* kShellCommandSwitch = "-c";

enum class Missing { None, Path, Interpreter, Shell, Processor };

enum class Kind { Path, Procedure, Program, Script, Shell };

// head includes the tools that run the file, already quoted. The arguments stay apart because the
// procedure trace prints them separately, and line() joins them unchanged after one blank.
struct Resolution {
    Missing missing = Missing::None;
    Kind kind = Kind::Shell;
    std::string head;        // the line without the arguments
    std::string arguments;   // "" when there are none
    bool has_arguments = false;
    std::string line() const { return has_arguments ? head + " " + arguments : head; }
};

// Set by each resolution. Starting a process with EXEC_RESOLVED or EXEC_INTERPRETER looks up no
// command word and leaves it as it was.
int g_last_search_status = -1;

// A name resolved once per process; empty until found.
struct CachedName {
    std::string value;
};
CachedName g_interpreter, g_shell, g_processor;

// The name is expanded in place in a scratch buffer, after being cut to capacity - 1 characters if
// it is longer. The result is assigned only on success, so a failed lookup leaves the caller's
// string alone.
bool resolve_name(const std::string& name, int capacity, std::string* resolved) {
    std::string buffer(static_cast<std::size_t>(capacity) + 1, '\0');
    std::size_t n = name.size() < static_cast<std::size_t>(capacity) ? name.size()
                                                                      : static_cast<std::size_t>(capacity) - 1;
    std::memcpy(buffer.data(), name.data(), n);
    buffer[n] = '\0';
    if (expand_file_name(buffer.data(), capacity) != 0) return false;
    *resolved = buffer.c_str();
    return true;
}

// A failure is not remembered: the value stays empty and the next call searches again.
bool cached(CachedName& cache, const char* name) {
    if (!cache.value.empty()) return true;
    return resolve_name(name, kToolNameChars, &cache.value);
}

bool interpreter() { return cached(g_interpreter, "?EXE/kmrmain.exe"); }
bool shell() { return cached(g_shell, kSystemShell); }
// $KMRCMD takes precedence, but only until a name is cached; a later change of it has no effect
// before forget_resolved_names.
bool processor() {
    if (!g_processor.value.empty()) return true;
    if (resolve_name("$KMRCMD", kToolNameChars, &g_processor.value)) return true;
    g_processor.value.clear();
    return cached(g_processor, "?EXE/kmdcmd01.exe");
}

// A name holding a blank goes into double quotes.
std::string quoted(const std::string& name) {
    if (name.find(' ') == std::string::npos && name.find('\t') == std::string::npos) return name;
    return "\"" + name + "\"";
}

// "<interpreter> exec -<option> <shell> -c <what>".
bool shell_line(const char* option, const std::string& what, Resolution* r) {
    if (!interpreter()) {
        r->missing = Missing::Interpreter;
        return false;
    }
    if (!shell()) {
        r->missing = Missing::Shell;
        return false;
    }
    // The last part is inserted as given: resolve quotes a file name it has found, but passes a
    // text meant for the shell unchanged.
    r->head = quoted(g_interpreter.value) + " exec -" + option + " " + quoted(g_shell.value) + " " +
              kShellCommandSwitch + " " + what;
    return true;
}

// A drive prefix counts only with its backslash: C:\x is a path word, C:x is not. A slash further
// inside, as in a/b, does not make one either.
bool is_path_word(const std::string& word) {
    if (word.empty()) return false;
    char c = word[0];
    if (c == '?' || c == '.' || c == '/' || c == '\\') return true;
    return word.size() >= 3 && word[1] == ':' && word[2] == '\\';
}

// The lookups of ResolveCommand; on failure r->missing says what.
bool resolve(const char* text, const char* option, Resolution* r) {
    // Assumes that a file will be found; the shell fallback changes this to -1 and a failure to 0
    // further down.
    g_last_search_status = 1;
    const std::string all = text;
    // Only a space ends the word, not a tab. "copy a b" gives the word "copy" and the arguments "a
    // b"; with no space, the whole text is the word.
    const std::size_t blank = all.find(' ');
    std::string word = all.substr(0, blank);
    if (word.size() > static_cast<std::size_t>(kLookupChars)) word.resize(kLookupChars);
    if (blank != std::string::npos) {
        r->has_arguments = true;
        r->arguments = all.substr(blank + 1);
    }
    std::string found;
    bool ok;
    // A path word is final: if it cannot be resolved, the command fails here and neither the other
    // lookups nor the shell fallback is tried.
    if (is_path_word(word)) {
        r->kind = Kind::Path;
        if (!resolve_name(word, kLookupChars, &found)) {
            r->missing = Missing::Path;
            ok = false;
        } else {
            ok = shell_line(option, quoted(found), r);
        }
    } else if (resolve_name("?PROCDATA/" + word + ".prc", kLookupChars, &found)) {
        r->kind = Kind::Procedure;
        ok = processor();
        if (ok) r->head = quoted(g_processor.value) + " " + quoted(found);
        else r->missing = Missing::Processor;
    } else if (resolve_name("?EXE/" + word + ".exe", kLookupChars, &found)) {
        r->kind = Kind::Program;
        r->head = quoted(found);
        ok = true;
    } else if (resolve_name("?/" + word + ".bat", kLookupChars, &found)) {
        r->kind = Kind::Script;
        ok = shell_line(option, quoted(found), r);
    } else {
        r->kind = Kind::Shell;
        // The whole text goes into head, so the arguments split off above must be dropped or
        // line() would append them a second time.
        r->has_arguments = false;
        r->arguments.clear();
        ok = shell_line(option, all, r);
        if (ok) g_last_search_status = -1;
    }
    if (!ok) g_last_search_status = 0;
    return ok;
}

void error_report(const std::string& text) { error_sink(text.c_str()); }
void trace_report(const std::string& text) { trace_sink(text.c_str()); }

} // namespace

// out is written only on success. A line that does not fit is cut without notice, and the answer
// is still 0.
int ResolveCommand(const char* text, char* out, int size, const char* option) {
    if (text == nullptr) {
        g_last_search_status = 0;
        return kCannotOpen;
    }
    Resolution r;
    if (option == nullptr) option = "";
    if (!resolve(text, option, &r)) return kCannotOpen;
    CopyBounded(out, r.line().c_str(), size);
    return 0;
}

int ResolveCommandFw(const char* text, char* out, int size) {
    return ResolveCommand(text, out, size, "fw");
}

int ResolveCommandFwd(const char* text, char* out, int size) {
    return ResolveCommand(text, out, size, "fwd");
}

void forget_resolved_names() {
    g_interpreter.value.clear();
    g_shell.value.clear();
    g_processor.value.clear();
    g_last_search_status = -1;
}

int LastSearchStatus() { return g_last_search_status; }

// EXEC_RESOLVED is tested first and wins over EXEC_INTERPRETER. With EXEC_INTERPRETER alone the
// text is ignored and may be null, since the line consists of the interpreter and the shell only.
int KMRexec(const char* text, const char* title, unsigned flags) {
    if (text == nullptr && !(flags & EXEC_INTERPRETER)) return -1;
    if (flags & EXEC_RESOLVED) return RunProcess(text, title, flags);
    std::string line;
    if (flags & EXEC_INTERPRETER) {
        if (!interpreter()) {
            error_report("KMRexec : could not locate the Kelmor command interpreter.\n");
            return -1;
        }
        if (!shell()) {
            error_report("KMRexec : could not locate the system command interpreter.\n");
            return -1;
        }
        line = quoted(g_interpreter.value) + " exec -fw " + quoted(g_shell.value);
    } else {
        Resolution r;
        const bool found = resolve(text, "fw", &r);
        // Reported even when the fallback succeeds, because the kind only says that no file
        // matched the word.
        if (r.kind == Kind::Shell)
            trace_report(std::string("KMRexec : could not find an executable file for '") + text +
                         "'\n");
        if (!found) {
            switch (r.missing) {
            case Missing::Path:
                error_report(std::string("KMRexec : could not find '") +
                             std::string(text).substr(0, std::string(text).find(' ')) + "'\n");
                break;
            case Missing::Interpreter:
                error_report("KMRexec : could not locate the Kelmor command interpreter.\n");
                break;
            case Missing::Shell:
                error_report("KMRexec : could not locate the system command interpreter.\n");
                break;
            case Missing::Processor:
                error_report("KMRexec : could not locate the KELMOR command interpreter.\n");
                break;
            case Missing::None: break;
            }
            return -1;
        }
        line = r.line();
        if (r.kind == Kind::Procedure)
            trace_report("KMRexec : " + r.head + " " + r.arguments + "\n");
        else
            trace_report("KMRexec : " + line + "\n");
    }
    return RunProcess(line.c_str(), title, flags);
}

int RunProcess(const char* line, const char* title, unsigned flags) {
    if (line == nullptr) return -1;
    // Cleared here as well as being overruled in StartProcess, so the flags passed on no longer
    // contradict each other.
    if (flags & EXEC_DETACHED) flags &= ~static_cast<unsigned>(EXEC_CONSOLE | EXEC_MINIMIZED);
    if (flags & EXEC_EXITCODE) {
        int pid = StartProcess(line, title, flags);
        if (pid == -1) return -1;
        if (plat::wait_process(pid, plat::kInfinite) != plat::kWaitSignaled) return -1;
        unsigned long code = 0;
        if (!plat::get_exit_code(pid, &code)) return -1;
        return static_cast<int>(code);
    }
    int pid = StartProcess(line, title, flags);
    if (pid != -1 && (flags & EXEC_WAIT)) {
        // StartProcess has closed its handles, so waiting needs a new one. If the process cannot
        // be opened there is no wait, and the pid is returned all the same.
        long process = plat::open_process(pid);
        if (process != -1) {
            (void)plat::wait_process(process, plat::kInfinite);
            (void)plat::close_process_handle(process);
        }
    }
    return pid;
}

// Either console flag is enough for a new console, so EXEC_MINIMIZED works without EXEC_CONSOLE.
// The title is used only when a console is created.
int StartProcess(const char* line, const char* title, unsigned flags) {
    if (line == nullptr) return -1;
    plat::CreateOptions options;
    options.detached = (flags & EXEC_DETACHED) != 0;
    options.new_console = !options.detached && (flags & (EXEC_CONSOLE | EXEC_MINIMIZED)) != 0;
    if (options.new_console && title != nullptr) options.title = title;
    if (options.new_console && (flags & EXEC_MINIMIZED)) options.show = plat::kShowMinNoActive;
    options.std_handles = (flags & EXEC_STDHANDLES) != 0;
    plat::ProcessInfo info;
    if (!plat::create_process(line, options, &info)) return -1;
    (void)plat::close_process_handle(info.thread);
    (void)plat::close_process_handle(info.process);
    // Closing the two handles does not end the child, which runs on and is reached through this
    // pid.
    return static_cast<int>(info.pid);
}

int ProcessAlive(int pid) {
    long process = plat::open_process(pid);
    if (process == -1) return -1;
    int answer = -1;
    // A zero timeout makes this a poll: a signaled process has ended, and a timeout means it is
    // still running.
    switch (plat::wait_process(process, 0)) {
    case plat::kWaitSignaled: answer = 0; break;
    case plat::kWaitTimeout: answer = 1; break;
    default: break;
    }
    (void)plat::close_process_handle(process);
    return answer;
}

// Termination is forced, so the process gets no chance to clean up. A pid that cannot be opened
// gives 0, just like a failed termination.
int KillProcess(int pid) {
    long process = plat::open_process(pid);
    if (process == -1) return 0;
    bool done = plat::terminate_process(process, 0);
    (void)plat::close_process_handle(process);
    return done ? 1 : 0;
}

// A null text is copied as an empty one, while a null out or a size of 0 or less writes nothing.
// With size 8, a text of 10 characters is cut to 7 plus the zero. memmove allows text to lie
// within out.
void CopyBounded(char* out, const char* text, int size) {
    if (out == nullptr || size <= 0) return;
    if (text == nullptr) text = "";
    std::size_t n = std::strlen(text);
    if (n > static_cast<std::size_t>(size) - 1) n = static_cast<std::size_t>(size) - 1;
    std::memmove(out, text, n);
    out[n] = '\0';
}
