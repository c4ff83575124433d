/*
 * Writes buffers whole to a handle, polls a process handle for its state, tidies path separators
 * and reports errors and traces. CommTrace and PrintLastError stay silent until SetCommVerbose
 * turns on the one flag they share, while ShowSystemError prints regardless of it. The other
 * functions keep no state between calls.
 */
#include "clients/client_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/process/clock.h"
#include "platform/process/process.h"
#include "services/status.h"

namespace {

// Writes that move nothing before WriteAll gives up.
constexpr int kMaxEmptyWrites = 10;
constexpr long kMillisecondsPerSecond = 1000;

bool g_verbose = false;


} // namespace

void SetCommVerbose(int on) { g_verbose = on != 0; }

bool CommVerbose() { return g_verbose; }

void CommTrace(const char* format, ...) {
    if (!g_verbose) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

int WriteAll(plat::Handle handle, const void* data, long count) {
    if (handle == plat::kNoHandle) return kNoHandle;
    const char* p = static_cast<const char*>(data);
    long left = count;
    int empty_writes = 0;
    while (left > 0) {
        std::size_t written = 0;
        if (!plat::write_handle(handle, p, static_cast<std::size_t>(left), &written))
            return kWriteFailed;
        // The count of empty writes is not reset by progress, so ten of them anywhere in one call
        // end it, even when part of the data has already gone out.
        if (written == 0) {
            if (++empty_writes >= kMaxEmptyWrites) return kWriteError;
            continue;
        }
        p += written;
        left -= static_cast<long>(written);
    }
    return count > 0 ? static_cast<int>(count) : 0;
}

int HandleState(long process) {
    if (process == -1) return -1;
    switch (plat::wait_process(process, 0)) {
    case plat::kWaitSignaled: return 0;
    case plat::kWaitTimeout: return 1;
    default: return -1;
    }
}

void SleepSeconds(int n) { plat::sleep_ms(static_cast<long>(n) * kMillisecondsPerSecond); }

void PrintLastError(const char* text) {
    if (!g_verbose) return;
    std::fprintf(stderr, "%s -> %s\n", text, plat::error_text(plat::last_error()).c_str());
    std::fflush(stderr);
}

void ShowSystemError(const char* text) {
    // Fetched before anything else, because later library calls may overwrite the last error.
    unsigned long code = plat::last_error();
    std::string sys = plat::error_text(code);
    if (text != nullptr)
        std::printf("\n%s (error %lu) :\n\t%s\n\n", text, code, sys.c_str());
    else
        std::printf("\nError %lu :\n\t%s\n\n", code, sys.c_str());
    std::fflush(stdout);
}

int NormalizeSlashes(char* path, int capacity) {
    std::size_t length = std::strlen(path);
    // A length equal to the capacity passes, so the capacity counts characters without the
    // terminating zero.
    if (capacity < 0 || length > static_cast<std::size_t>(capacity)) return kBufferTooSmall;
    std::string out;
    try {
        out.reserve(length);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Both kinds of separator belong to the same run: a\/b//c becomes a/b/c.
    bool in_run = false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = path[i];
        bool separator = c == '/' || c == '\\';
        if (separator) {
            if (!in_run) out += '/';
            in_run = true;
        } else {
            out += c;
            in_run = false;
        }
    }
    // The result is never longer than the input, so it fits back in place with its zero.
    std::memcpy(path, out.c_str(), out.size() + 1);
    return 0;
}

bool HasSlash(const char* text) { return std::strchr(text, '/') != nullptr; }
