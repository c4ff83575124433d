/*
 * Routes the time and sleep calls through one process-wide pair of function pointers, which
 * set_clock_hooks keeps non-null by filling gaps with the system versions.
 */
#include "platform/process/clock.h"

#include <ctime>
#include <cerrno>

namespace plat {
namespace {

long system_now_seconds() { return static_cast<long>(std::time(nullptr)); }

void system_sleep_ms(long ms) {
    if (ms <= 0) return;
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep stores the unslept time back in left, so a signal resumes the pause, not restarts
    // it.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

ClockHooks g_hooks{system_now_seconds, system_sleep_ms};

} // namespace

long now_seconds() { return g_hooks.now_seconds(); }

void sleep_ms(long ms) { g_hooks.sleep_ms(ms); }

ClockHooks set_clock_hooks(const ClockHooks& hooks) {
    ClockHooks previous = g_hooks;
    g_hooks.now_seconds = hooks.now_seconds ? hooks.now_seconds : system_now_seconds;
    g_hooks.sleep_ms = hooks.sleep_ms ? hooks.sleep_ms : system_sleep_ms;
    return previous;
}

void reset_clock_hooks() { g_hooks = ClockHooks{system_now_seconds, system_sleep_ms}; }

} // namespace plat
