// Lock files: exclusive creation, polling waits with stale takeover,
// release of our own lock only.
#include "services/locks.h"

#include "platform/recio.h"
#include "platform/sys.h"
#include "services/directory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kDefaultPollMs = 200;     // ms between two tries of a waiter
constexpr int kDefaultStaleS = 10;      // s a lock file stays unchanged before it is stale
constexpr LockTime kStillOursS = 6;     // s after taking within which the file is still ours
constexpr std::size_t kNameMax = 256;   // characters of a lock name that are used
constexpr std::size_t kTryRead = 19;    // bytes read of a foreign lock file by lock_try
constexpr std::size_t kVerifyRead = 256; // bytes read by lock_verify

int g_poll_ms = kDefaultPollMs;
int g_takeover_delay_ms = 0;  // test seam: a waiter slow between judging and removing
int g_stale_s = kDefaultStaleS;
bool g_verbose = false;
LockWaitCallback g_lock_callback = nullptr;
void* g_lock_user = nullptr;
LockWaitCallback g_gone_callback = nullptr;
void* g_gone_user = nullptr;

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    if (!g_verbose) return;
    char msg[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(msg, sizeof msg, format, args);
    va_end(args);
    rt::console_write(msg);
}

bool mtime_of(const char* name, LockTime& t) { return sys::modification_time(name, t); }

bool exists(const char* name) { return sys::exists(name); }

unsigned long own_pid() { return static_cast<unsigned long>(sys::process_id()); }

// The decimal number at the start of the file's first `limit` bytes.
bool read_owner(const char* name, std::size_t limit, unsigned long& pid, std::string* text = nullptr) {
    int fd = sys::open_read(name);
    if (fd < 0) return false;
    char buf[kVerifyRead + 1] = {};
    long n = sys::read_fd(fd, buf, limit);
    sys::close_fd(fd);
    buf[n > 0 ? n : 0] = '\0';
    if (text) *text = buf;
    pid = std::strtoul(buf, nullptr, 10);
    return true;
}

void sleep_poll() { sys::sleep_ms(g_poll_ms); }

std::int64_t now() { return sys::now_seconds(); }

// The directory part of a name (up to the last "/", else the last "\") and
// its base name.
void split_name(const std::string& name, std::string& dir, std::string& base) {
    std::size_t p = name.rfind('/');
    if (p == std::string::npos) p = name.rfind('\\');
    if (p == std::string::npos) {
        dir.clear();
        base = name;
    } else {
        dir = name.substr(0, p);
        base = name.substr(p + 1);
    }
}

// True when the name's directory part is empty or names no directory, so
// that the base name stands in for it.
bool base_name_stands_in(const std::string& name, std::string& base) {
    std::string dir;
    split_name(name, dir, base);
    return base != name && (dir.empty() || !is_directory(dir.c_str()));
}

// Removes the lock file when it holds our number, and only the file that
// was read: one that a waiter replaced meanwhile (after taking our lock over
// as stale) is not ours to remove.
bool remove_if_ours(const char* name) {
    sys::FileIdentity before, after;
    if (!sys::file_identity(name, before)) return false;
    unsigned long owner = 0;
    if (!read_owner(name, kTryRead, owner) || owner != own_pid()) return false;
    if (!sys::file_identity(name, after) || after != before) return false;
    return sys::remove_file(name) == 0;
}

// Removes the lock file `name` only when it is still the very file judged
// stale (`judged`): the removal of a stale lock is the one step that could
// otherwise hit a lock another waiter has just taken over. Takers of stale
// locks go one at a time through the takeover file "<name>.take", created
// exclusively; under it the lock file is examined again and removed only
// when its device, inode, time and size are those judged stale. A takeover
// file older than the stale time was left by a taker that died: it is
// removed. Answers 1 removed, 0 not removed (someone else took over, or
// is taking over right now: wait on), -1 the lock cannot be removed.
int remove_stale(const char* name, const sys::FileIdentity& judged) {
    const std::string take = std::string(name) + ".take";
    int fd = sys::create_exclusive(take.c_str());
    if (fd < 0) {
        LockTime t = 0;
        if (fd == -sys::kErrExists && mtime_of(take.c_str(), t) && now() - t > g_stale_s)
            (void)sys::remove_file(take.c_str());
        return 0;
    }
    sys::close_fd(fd);
    int result = 0;
    sys::FileIdentity current;
    if (sys::file_identity(name, current) && current == judged)
        result = sys::remove_file(name) == 0 ? 1 : (exists(name) ? -1 : 0);
    (void)sys::remove_file(take.c_str());
    return result;
}

// One call of the wait callback per new second of the clock.
bool callback_says_stop(LockWaitCallback cb, void* user, const char* name, std::int64_t& last_call,
                        std::int64_t start) {
    if (!cb) return false;
    std::int64_t t = now();
    if (t == last_call) return false;
    last_call = t;
    return cb(user, name, static_cast<int>(t - start)) != 0;
}

} // namespace

int lock_try(const char* name) {
    int fd = sys::create_exclusive(name);
    if (fd >= 0) {
        char text[32];
        int n = std::snprintf(text, sizeof text, "%lu", own_pid());
        long written = sys::write_fd(fd, text, static_cast<std::size_t>(n) + 1);
        sys::close_fd(fd);
        return written == n + 1 ? 0 : -2;
    }
    if (fd != -sys::kErrExists) return -2;
    unsigned long owner = 0;
    if (!read_owner(name, kTryRead, owner)) return -1;
    return owner == own_pid() ? 0 : -1;
}

LockTime lock_verify(const char* name, unsigned long pid) {
    LockTime t = 0;
    if (!mtime_of(name, t)) {
        say("\nstat error : nomfic = %s\n\n", name);
        return 0;
    }
    unsigned long owner = 0;
    std::string text;
    if (!read_owner(name, kVerifyRead, owner, &text)) {
        say("\nopen error : handle = %d , nomfic = %s\n\n", -1, name);
        return 0;
    }
    if (text.empty()) {
        say("\nread error : nblu = %d\n\n", 0);
        return 0;
    }
    if (owner != pid) {
        say("\nverif error : startpid = %lu , lockpid = %s\n\n", pid, text.c_str());
        return 0;
    }
    return t;
}

LockTime lock_acquire(const char* full_name, int& status) {
    std::string name_text(full_name, std::min(std::strlen(full_name), kNameMax));
    const char* name = name_text.c_str();
    status = kLockTaken;
    std::int64_t start = now();
    std::int64_t last_call = -1;
    LockTime last_seen = 0;
    if (!mtime_of(name, last_seen)) last_seen = 0;
    sys::FileIdentity seen;  // the lock file whose time is last_seen
    LockTime result = 0;
    bool waiting = true;
    while (waiting) {
        int r = lock_try(name);
        if (r >= 0) {
            LockTime t = lock_verify(name, own_pid());
            if (t != 0) {
                result = t;
                break;
            }
            sleep_poll();  // replaced under us: try again
            continue;
        }
        if (r == -2) {
            status = kLockFailed;
            break;
        }
        sys::FileIdentity current;
        if (sys::file_identity(name, current)) {
            LockTime file_time = current.mtime;
            if (last_seen == 0) last_seen = file_time;
            if (file_time == last_seen && (seen.inode == 0 || current == seen)) {
                seen = current;
                if (now() - start > g_stale_s - 1) {
                    say("TIME OUT [Lock %s] (%lld , %lld)\n", name, static_cast<long long>(last_seen),
                        static_cast<long long>(file_time));
                    if (g_takeover_delay_ms > 0) sys::sleep_ms(g_takeover_delay_ms);
                    int removed = remove_stale(name, current);
                    if (removed == 1) {
                        status = kLockTakenStale;
                    } else if (removed < 0) {
                        status = kLockFailed;
                        break;
                    }
                }
            } else {
                seen = current;
                say("[Lock %s] %lld -> %lld\n", name, static_cast<long long>(last_seen),
                    static_cast<long long>(file_time));
                last_seen = file_time;
                start = now();
            }
        }
        if (callback_says_stop(g_lock_callback, g_lock_user, name, last_call, start)) {
            status = kLockAbandoned;
            break;
        }
        sleep_poll();
    }
    if (g_lock_callback) g_lock_callback(g_lock_user, name, -status);
    return status == kLockFailed || status == kLockAbandoned ? 0 : result;
}

void lock_release(const char* name, int& status) {
    status = kLockFailed;
    if (remove_if_ours(name)) {
        status = kLockReleased;
        return;
    }
    if (exists(name)) return;  // another process's lock, or not removable
    std::string base;
    if (base_name_stands_in(name, base) && remove_if_ours(base.c_str())) status = kLockReleased;
}

int lock_is_ours(const char* name, LockTime time) {
    LockTime t = 0;
    std::string base;
    bool found = mtime_of(name, t) || (base_name_stands_in(name, base) && mtime_of(base.c_str(), t));
    return found && time != 0 && t - time < kStillOursS ? 1 : 0;
}

void lock_set_wait_callback(LockWaitCallback callback, void* user) {
    g_lock_callback = callback;
    g_lock_user = user;
}

void wait_file_set_callback(LockWaitCallback callback, void* user) {
    g_gone_callback = callback;
    g_gone_user = user;
}

int lock_set_verbose(int on) {
    int previous = g_verbose;
    g_verbose = on != 0;
    return previous;
}

int wait_file_gone(const char* name, int timeout_s) {
    if (timeout_s < 0) timeout_s = g_stale_s;
    std::int64_t start = now();
    std::int64_t last_call = -1;
    int status = kLockTaken;
    while (exists(name)) {
        if (now() - start >= timeout_s) {
            status = sys::remove_file(name) == 0 ? kLockTakenStale : kLockFailed;
            break;
        }
        if (callback_says_stop(g_gone_callback, g_gone_user, name, last_call, start)) {
            status = kLockAbandoned;
            break;
        }
        sleep_poll();
    }
    if (g_gone_callback) g_gone_callback(g_gone_user, name, -status);
    return status;
}

void lock_testing::set_takeover_delay(int ms) { g_takeover_delay_ms = ms > 0 ? ms : 0; }

void lock_testing::set_timing(int poll_ms, int stale_s) {
    g_poll_ms = poll_ms > 0 ? poll_ms : kDefaultPollMs;
    g_stale_s = stale_s > 0 ? stale_s : kDefaultStaleS;
}
