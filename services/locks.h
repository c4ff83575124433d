// Lock files: mutual exclusion between the processes of a work zone.
//
// A lock is a file created exclusively that holds the owner's process
// number as decimal text followed by one zero byte, nothing else. A waiter
// polls every 200 ms and takes over a lock whose file has not changed for
// 10 s (left behind by a dead process); a change of the file restarts the
// count. A holder can later ask whether its lock is still its own.
//
#pragma once

#include <cstdint>

// Statuses of lock_acquire and wait_file_gone:
constexpr int kLockTaken = 0;        // taken (or gone) at once
constexpr int kLockTakenStale = 1;   // taken after a stale lock file was removed
constexpr int kLockFailed = 2;       // failed
constexpr int kLockAbandoned = 3;    // the wait callback asked to stop
// Statuses of lock_release: 1 removed, 2 failed.
constexpr int kLockReleased = 1;

// Times are file modification times in whole seconds.
using LockTime = std::int64_t;

// Called about once a second while waiting: user value, lock name, seconds
// the file stayed unchanged (at the end: the negated status). A non-zero
// answer abandons the wait.
using LockWaitCallback = int (*)(void* user, const char* name, int seconds);

// 0 when the lock is ours (created now, or already holding our number);
// -1 when it holds another number or cannot be read; -2 when it cannot be
// created for another reason than existing.
[[nodiscard]] int lock_try(const char* name);
// The lock file's modification time when it holds `pid`, else 0.
[[nodiscard]] LockTime lock_verify(const char* name, unsigned long pid);
// Waits until the lock is ours or the wait ends (at most 256 characters of
// the name are used); the lock file's modification time when taken, else 0.
LockTime lock_acquire(const char* name, int& status);
// Removes the lock file when it holds our own process number: status 1;
// 2 when it cannot be removed or belongs to another process.
void lock_release(const char* name, int& status);
// 1 when the lock file is still the one taken at `time`, else 0.
[[nodiscard]] int lock_is_ours(const char* name, LockTime time);

void lock_set_wait_callback(LockWaitCallback callback, void* user);
void wait_file_set_callback(LockWaitCallback callback, void* user);
// Diagnostics switch (off at start); the previous setting.
int lock_set_verbose(int on);
// Waits until `name` disappears; after `timeout_s` seconds (10 when
// negative) removes it: status 0 gone, 1 removed, 2 removal failed,
// 3 abandoned by the callback.
int wait_file_gone(const char* name, int timeout_s);

namespace lock_testing {
// Shortens the poll interval and the stale time so that tests stay fast.
void set_timing(int poll_ms, int stale_s);
// Makes a waiter pause between judging a lock stale and removing it, as a
// waiter the system does not run for a while would (0: no pause).
void set_takeover_delay(int ms);
} // namespace lock_testing
