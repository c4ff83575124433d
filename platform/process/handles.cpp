/*
 * Offers a Windows-like handle interface on top of POSIX file descriptors, where a handle is
 * simply the descriptor's number. Calls that fail through the common helper save errno as the last
 * error, which stays until another failure or set_last_error replaces it; success does not clear
 * it. The standard handles are a table of their own, separate from descriptors 0 to 2.
 */
#include "platform/process/handles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace plat {
namespace {

Handle g_std[3] = {0, 1, 2};
unsigned long g_last_error = 0;

// Must run straight after the failing call, before anything else can change errno; callers that
// reject an argument themselves set errno first.
bool fail() {
    g_last_error = static_cast<unsigned long>(errno);
    return false;
}

void ignore_sigpipe_once() {
    // The static initialiser runs once per process. With the signal ignored, writing to a pipe
    // without readers fails with EPIPE, which is_broken_pipe recognises, instead of ending the
    // process.
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// Checked before each cast to int, as a wider value could be cut down to the number of some
// unrelated open descriptor.
bool fits_int(Handle h) { return h >= 0 && h <= 0x7fffffffL; }

} // namespace

Handle get_std_handle(StdHandle which) {
    if (which < kStdInput || which > kStdError) return kNoHandle;
    return g_std[which];
}

bool set_std_handle(StdHandle which, Handle handle) {
    if (which < kStdInput || which > kStdError) {
        errno = EBADF;
        return fail();
    }
    // Only the table entry changes: nothing is duplicated or closed, and the handle is not
    // checked.
    g_std[which] = handle;
    return true;
}

bool handle_valid(Handle handle) {
    return fits_int(handle) && fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

bool create_pipe(Handle* read_end, Handle* write_end, int size) {
    ignore_sigpipe_once();
    int fds[2];
    // Close-on-exec keeps both ends out of programs started later; a child that inherited the
    // write end would hold back end of file for the reader.
    if (pipe2(fds, O_CLOEXEC) != 0) return fail();
    // Best effort: the kernel keeps at least one page whatever is asked.
    (void)fcntl(fds[1], F_SETPIPE_SZ, size);
    *read_end = fds[0];
    *write_end = fds[1];
    return true;
}

bool duplicate_handle(Handle source, Handle* copy) {
    if (!fits_int(source)) {
        errno = EBADF;
        return fail();
    }
    // The lowest number allowed is 3, so a copy never lands on a standard descriptor, even if one
    // of those is closed.
    int fd = fcntl(static_cast<int>(source), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return fail();
    *copy = fd;
    return true;
}

bool close_handle(Handle handle) {
    if (!fits_int(handle)) {
        errno = EBADF;
        return fail();
    }
    // An interrupted close counts as done. On Linux the descriptor is already released then, and a
    // second try could close one that was just reused.
    if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return fail();
    return true;
}

bool write_handle(Handle handle, const void* data, std::size_t count, std::size_t* written) {
    *written = 0;
    if (!fits_int(handle)) {
        errno = EBADF;
        return fail();
    }
    ignore_sigpipe_once();
    ssize_t n;
    do {
        n = write(static_cast<int>(handle), data, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail();
    *written = static_cast<std::size_t>(n);
    // Success may cover fewer bytes than asked for, so callers have to compare written with count.
    return true;
}

bool read_handle(Handle handle, void* data, std::size_t count, std::size_t* got) {
    *got = 0;
    if (!fits_int(handle)) {
        errno = EBADF;
        return fail();
    }
    ssize_t n;
    do {
        n = read(static_cast<int>(handle), data, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail();
    *got = static_cast<std::size_t>(n);
    // For a nonzero count, true with *got at 0 means end of file.
    return true;
}

bool bytes_waiting(Handle handle, long* count) {
    *count = 0;
    if (!fits_int(handle)) {
        errno = EBADF;
        return fail();
    }
    int n = 0;
    if (ioctl(static_cast<int>(handle), FIONREAD, &n) != 0) return fail();
    *count = n;
    return true;
}

Handle null_output_handle() {
    // Opened at the first call and shared by all later ones; closing it would leave them with a
    // stale number.
    static const Handle sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return sink;
}

unsigned long last_error() { return g_last_error; }

void set_last_error(unsigned long code) { g_last_error = code; }

std::string error_text(unsigned long code) { return std::strerror(static_cast<int>(code)); }

bool is_broken_pipe(unsigned long code) { return code == EPIPE; }

const char* platform_name() { return "Windows NT"; }

bool platform_is_nt() { return true; }

std::string current_directory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) {
            fail();
            return std::string();
        }
        // ERANGE means the path did not fit, so the buffer doubles, from 256 to 512 and so on,
        // until it does.
        buffer.resize(buffer.size() * 2);
    }
}

bool change_directory(const std::string& path) {
    if (chdir(path.c_str()) != 0) return fail();
    return true;
}

bool get_environment(const std::string& name, std::string* value) {
    const char* v = std::getenv(name.c_str());
    // An unset variable leaves both *value and the last error untouched.
    if (v == nullptr) return false;
    *value = v;
    return true;
}

bool put_environment(const std::string& assignment) {
    std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
        errno = EINVAL;
        return fail();
    }
    std::string name = assignment.substr(0, eq);
    std::string value = assignment.substr(eq + 1);
    // "A=" removes A, while "A=b=c" sets it to "b=c", since only the first equals sign splits.
    int rc = value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    if (rc != 0) return fail();
    return true;
}

} // namespace plat
