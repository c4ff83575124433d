/*
 * Wraps POSIX calls so that callers get results and error numbers without reading errno
 * themselves. Calls that answer zero or minus one go through status_of and return a positive
 * errno; the opening calls go through descriptor_or_error and return a negative one, because there
 * a non-negative value is the result itself. The attribute queries share stat_of and write their
 * outputs only after it succeeds. A descriptor belongs to the caller until close_fd, while a
 * DirectorySearch closes its own directory.
 */
#include "platform/sys.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace sys {

// A namespace-scope const is normally local to its source file; the extern declarations in the
// header let other files link to these.
const int kErrNoEntry = ENOENT;
const int kErrAccess = EACCES;
const int kErrExists = EEXIST;

namespace {

constexpr mode_t kNewFileMode = 0666;       // less the umask
constexpr mode_t kNewDirectoryMode = 0777;  // less the umask
constexpr long kNanosecondsPerMs = 1000000;

// The system call runs as the argument, so errno is read directly after it; another call in
// between could overwrite it.
int status_of(int rc) { return rc == 0 ? 0 : errno; }

bool stat_of(const char* path, struct stat& st) {
    // Every failure of stat counts, so exists is also false for an entry behind a directory that
    // may not be searched.
    return path && ::stat(path, &st) == 0;
}

} // namespace

// ------------------------------------------------------------ process
int process_id() { return static_cast<int>(::getpid()); }

void sleep_ms(long ms) {
    if (ms <= 0) return;
    struct timespec left;
    left.tv_sec = ms / 1000;
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a tv_nsec of a full second or more.
    left.tv_nsec = (ms % 1000) * kNanosecondsPerMs;
    // A signal ends nanosleep early and leaves the unslept time in `left`, so the next round waits
    // only for the rest.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// ------------------------------------------------------- file attributes
bool exists(const char* path) {
    struct stat st;
    return stat_of(path, st);
}

bool is_directory(const char* path) {
    struct stat st;
    return stat_of(path, st) && S_ISDIR(st.st_mode);
}

bool is_regular_file(const char* path) {
    struct stat st;
    return stat_of(path, st) && S_ISREG(st.st_mode);
}

bool file_size(const char* path, std::int64_t& size) {
    struct stat st;
    if (!stat_of(path, st)) return false;
    size = static_cast<std::int64_t>(st.st_size);
    return true;
}

bool modification_time(const char* path, std::int64_t& seconds) {
    struct stat st;
    if (!stat_of(path, st)) return false;
    seconds = static_cast<std::int64_t>(st.st_mtime);
    return true;
}

// All four fields come from one stat call, so they describe the same file even if the path is
// replaced meanwhile.
bool file_identity(const char* path, FileIdentity& id) {
    struct stat st;
    if (!stat_of(path, st)) return false;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.mtime = static_cast<std::int64_t>(st.st_mtime);
    id.size = static_cast<std::int64_t>(st.st_size);
    return true;
}

// ------------------------------------------------------ directory search
struct DirectorySearch::Impl {
    DIR* dir = nullptr;
};

DirectorySearch::DirectorySearch(const char* directory) : impl_(std::make_unique<Impl>()) {
    if (directory) impl_->dir = ::opendir(directory);
}

DirectorySearch::~DirectorySearch() {
    if (impl_->dir) ::closedir(impl_->dir);
}

bool DirectorySearch::ok() const { return impl_->dir != nullptr; }

bool DirectorySearch::next(std::string& name) {
    if (!impl_->dir) return false;
    const struct dirent* entry = ::readdir(impl_->dir);
    // readdir gives null both at the end and on an error; false covers the two alike.
    if (!entry) return false;
    // Copied, because a later readdir or closedir may invalidate the entry.
    name = entry->d_name;
    return true;
}

// ------------------------------------------- directories and files
int make_directory(const char* path) { return status_of(::mkdir(path, kNewDirectoryMode)); }
int remove_directory(const char* path) { return status_of(::rmdir(path)); }
int remove_file(const char* path) { return status_of(::unlink(path)); }
int rename_file(const char* from, const char* to) { return status_of(::rename(from, to)); }

bool current_directory(std::string& path) {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(&buffer[0], buffer.size())) {
            // Cuts the string at the terminator; otherwise the unused zero bytes would count
            // towards its length.
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            path = buffer;
            return true;
        }
        // ERANGE means the path and its terminator did not fit, so the buffer grows to 512, 1024
        // and so on. Other errors leave `path` unchanged.
        if (errno != ERANGE) return false;
        buffer.resize(buffer.size() * 2);
    }
}

// ------------------------------------------------------------ environment
const char* get_env(const char* name) { return name ? std::getenv(name) : nullptr; }
int set_env(const char* name, const char* value) { return status_of(::setenv(name, value, 1)); }
int unset_env(const char* name) { return status_of(::unsetenv(name)); }

// ------------------------------------------------------------ local time
bool local_time(LocalTime& t) {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return false;
    struct tm parts;
    if (!::localtime_r(&now, &parts)) return false;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    return true;
}

// -------------------------------------------------------- file descriptors
namespace {
int descriptor_or_error(int fd) { return fd >= 0 ? fd : -errno; }
} // namespace

int create_exclusive(const char* path) {
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and with it any
    // flock lock.
    return descriptor_or_error(::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
}

int open_read(const char* path) { return descriptor_or_error(::open(path, O_RDONLY | O_CLOEXEC)); }

int open_read_write(const char* path, bool create) {
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    return descriptor_or_error(::open(path, flags, kNewFileMode));
}

long write_fd(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            // Bytes written by earlier rounds stay in the file, but their count is not reported.
            return -errno;
        }
        done += static_cast<std::size_t>(w);
    }
    return static_cast<long>(done);
}

long read_fd(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long>(done);
}

int close_fd(int fd) { return status_of(::close(fd)); }

// flock locks belong to the open file description, so two separate opens of one file exclude each
// other even within one process.
int lock_fd(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int unlock_fd(int fd) { return status_of(::flock(fd, LOCK_UN)); }

int truncate_fd(int fd, std::int64_t size) {
    return status_of(::ftruncate(fd, static_cast<off_t>(size)));
}

int seek_fd(int fd, std::int64_t offset) {
    // lseek returns the new position, so status_of does not fit: a successful seek to 512 would
    // look like a failure.
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

} // namespace sys
