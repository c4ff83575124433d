// Wall clock and sleeping, behind a seam.
//
// The client manager polls processes once a second and its dying-table sweep
// counts whole seconds. Both go through these two calls, so that a test can
// run the polls against a clock of its own instead of waiting for real.
#pragma once

namespace plat {

struct ClockHooks {
    long (*now_seconds)();       // whole seconds since some fixed origin
    void (*sleep_ms)(long ms);   // pause the caller for ms milliseconds
};

// Current time in whole seconds (default: the system's calendar time).
long now_seconds();
// Sleep ms milliseconds (default: a real sleep; a negative ms sleeps 0).
void sleep_ms(long ms);

// Replace the clock (a null member keeps the default); returns the previous.
ClockHooks set_clock_hooks(const ClockHooks& hooks);
// Back to the system clock and the real sleep.
void reset_clock_hooks();

} // namespace plat
