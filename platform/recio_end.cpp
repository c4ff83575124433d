// The end of a program: end handlers, stop, pause, the runtime's fatal end
// and error line, and the assertion check.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/recio_internal.h"

namespace rt::impl {
namespace {

constexpr std::size_t kPauseLineChars = 128; // longest command line a pause takes
constexpr int kAssertionStatus = 3;           // exit status of a failed assertion
constexpr int kRuntimeErrorStatus = 1;        // exit status of the runtime's fatal end

struct EndState {
    testing::EndHook hook = nullptr;
    std::vector<std::function<void()>> handlers;
    bool exiting = false;
    bool incomplete = false;   // a handler's file could not be completed
};

// Never destroyed: it is used from the exit hooks.
EndState& end_state() {
    static EndState* s = new EndState();
    return *s;
}

// Runs the handlers not run yet, last registered first, then closes units;
// false when a unit could not be completed (its error line is printed).
bool run_end() {
    EndState& s = end_state();
    while (!s.handlers.empty()) {
        std::function<void()> h = std::move(s.handlers.back());
        s.handlers.pop_back();
        h();
    }
    bool units_completed = close_all_units();
    bool handlers_completed = !s.incomplete;
    s.incomplete = false; // told once: a later exit hook keeps the status
    return units_completed && handlers_completed;
}

// A file left incomplete turns the end of a success into a failure.
int end_status(bool completed, int status) { return completed || status != 0 ? status : kRuntimeErrorStatus; }

// The end through a return from main or std::exit: the status is not known
// here; the end of a success after a file could not be completed still
// becomes a failure.
void exit_hook() {
    end_state().exiting = true;
    if (!run_end()) {
        std::fflush(nullptr);
        std::_Exit(kRuntimeErrorStatus);
    }
}

} // namespace

const char* error_text(int code) {
    switch (code) {
    case kErrNotConnected: return "no file connected to the unit";
    case kErrOpen: return "file cannot be opened";
    case kErrFileExists: return "file already exists";
    case kErrFileMissing: return "file not found";
    case kErrBadNumber: return "field cannot be read as a number";
    case kErrRecordTooShort: return "read past the end of the record";
    case kErrWrongForm: return "call does not match the form of the unit";
    case kErrFormat: return "format does not fit the items";
    case kErrWrite: return "write refused by the system";
    case kErrRead: return "read refused by the system";
    case kErrFraming: return "broken record framing";
    case kErrBadUnit: return "invalid unit or record number";
    case kErrRecordTooLong: return "record longer than the file allows";
    case kErrDelete: return "file cannot be deleted";
    default: return "unknown error";
    }
}

int fail(const Ctx& ctx, int code, std::string_view detail) {
    if (code == kErrWrite && ctx.state) ctx.state->write_failed = true;
    if (code == kEnd || ctx.report) return code;
    fatal(error_line(ctx, code, detail));
}

std::string error_line(const Ctx& ctx, int code, std::string_view detail) {
    std::string line = "Run-time error ";
    line += std::to_string(code);
    line += ": ";
    line += ctx.op;
    if (ctx.internal) {
        line += " on an internal file";
    } else {
        line += " on unit ";
        line += ctx.unit == kStar ? std::string("*") : std::to_string(ctx.unit);
        if (ctx.state && ctx.state->console) line += " (console)";
        else if (ctx.state && !ctx.state->name.empty()) line += " (file \"" + ctx.state->name + "\")";
        else if (ctx.state) line += " (scratch file)";
    }
    line += ": ";
    line += error_text(code);
    if (!detail.empty()) {
        line += " [";
        line.append(detail);
        line += "]";
    }
    return line;
}

void register_exit_hook() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit(exit_hook);
}

} // namespace rt::impl

namespace rt {
using namespace rt::impl;

void at_end(std::function<void()> handler) {
    end_state().handlers.push_back(std::move(handler));
    // A hook per handler: the hook registered last runs first at exit, before
    // the static objects built before this call (which the handler may use)
    // are destroyed.
    std::atexit(exit_hook);
}

void end_incomplete() { end_state().incomplete = true; }

void exit_program(int status) {
    EndState& s = end_state();
    if (s.hook && !s.exiting) s.hook(status);
    if (s.exiting) {
        // Called again from a handler or from an exit hook: finish the rest
        // here, std::exit must not run twice.
        bool completed = run_end();
        std::fflush(nullptr);
        std::_Exit(end_status(completed, status));
    }
    s.exiting = true;
    bool completed = run_end();
    std::exit(end_status(completed, status));
}

void stop() {
    console_put("Stop - Program terminated.", true);
    exit_program(0);
}

void stop(std::string_view text) {
    console_put(text, true);
    exit_program(0);
}

void fatal(std::string_view message) {
    std::fflush(stdout);
    std::string line(message);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    exit_program(kRuntimeErrorStatus);
}

void pause() {
    console_put("Pause - Please enter a blank line (to continue) or a DOS command.", true);
    std::string line;
    if (read_line(checked(kStdin), line) != kOk) return;
    if (line.size() > kPauseLineChars) line.resize(kPauseLineChars);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) return;
    // The operator's own command line: running it is what the pause is for.
    int rc = std::system(line.c_str());
    (void)rc;
    std::fflush(stdout);
}

void assertion_failed(const char* expr, const char* file, int line) {
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::fflush(stderr);
    exit_program(kAssertionStatus);
}

} // namespace rt

namespace rt::testing {
void set_end_hook(EndHook hook) { rt::impl::end_state().hook = hook; }
} // namespace rt::testing
