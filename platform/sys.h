// Operating-system services of the system-services layer: process id,
// sleeping, file attributes, directory search, directory and file
// management, current directory, environment, local time, and plain file
// descriptors with exclusive creation and advisory locks.
//
// This is the only place, with the record I/O runtime and the process layer,
// that includes POSIX headers. Paths are plain terminated texts with "/" as
// separator; names are case-sensitive. Calls that can fail return 0 on
// success and the system's error number (errno, positive) on failure unless
// stated otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sys {

// Error numbers the callers test for (the system's values).
extern const int kErrNoEntry;      // no such file or directory
extern const int kErrAccess;       // permission denied (13)
extern const int kErrExists;       // file exists

// ------------------------------------------------------------ process
int process_id();
void sleep_ms(long ms);              // a negative ms sleeps 0
std::int64_t now_seconds();          // calendar time in whole seconds

// ------------------------------------------------------- file attributes
bool exists(const char* path);       // any kind of entry (symbolic links followed)
bool is_directory(const char* path);
bool is_regular_file(const char* path);
// Size in bytes and modification time in whole seconds; false when the path
// cannot be examined (the outputs are then left unchanged).
bool file_size(const char* path, std::int64_t& size);
bool modification_time(const char* path, std::int64_t& seconds);
// What tells one file from another at the same path: device and inode
// numbers, modification time and size. false when the path cannot be
// examined.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtime = 0;
    std::int64_t size = 0;
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && mtime == o.mtime && size == o.size;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};
bool file_identity(const char* path, FileIdentity& id);

// ------------------------------------------------------ directory search
// Entries of one directory in the order the system delivers them, "." and
// ".." included. A directory that cannot be read gives no entries and
// ok() false.
class DirectorySearch {
public:
    explicit DirectorySearch(const char* directory);
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    bool ok() const;
    // Next entry's name; false at the end.
    bool next(std::string& name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ------------------------------------------- directories and files
[[nodiscard]] int make_directory(const char* path);     // mode 0777 less the umask
[[nodiscard]] int remove_directory(const char* path);   // empty directories only
[[nodiscard]] int remove_file(const char* path);
[[nodiscard]] int rename_file(const char* from, const char* to); // replaces `to`
// The current directory; false when it cannot be had.
bool current_directory(std::string& path);

// ------------------------------------------------------------ environment
// The value of a variable of the process environment, or null when unset.
// The text stays valid until that variable is next changed.
const char* get_env(const char* name);
[[nodiscard]] int set_env(const char* name, const char* value); // replaces
[[nodiscard]] int unset_env(const char* name);

// ------------------------------------------------------------ local time
struct LocalTime {
    int year;     // four digits
    int month;    // 1 to 12
    int day;      // 1 to 31
    int hour;     // 0 to 23
    int minute;
    int second;
};
// The local date and time now; false when the clock cannot be read.
bool local_time(LocalTime& t);

// -------------------------------------------------------- file descriptors
// Descriptors are non-negative; the opening calls return -errno on failure.
// Creates `path` for reading and writing; fails with -kErrExists when it is
// already there (the one atomic test-and-create step of the lock files).
int create_exclusive(const char* path);
int open_read(const char* path);
int open_read_write(const char* path, bool create);      // never truncates
// Whole transfers: write_fd writes all n bytes (retrying short writes) and
// returns n, or -errno; read_fd reads up to n bytes (fewer only at end of
// file) and returns the count, or -errno.
long write_fd(int fd, const void* data, std::size_t n);
long read_fd(int fd, void* data, std::size_t n);
int close_fd(int fd);
// Advisory lock of the whole file behind fd, exclusive, waiting until it is
// granted; released by unlock_fd or when fd is closed.
[[nodiscard]] int lock_fd(int fd);
int unlock_fd(int fd);
// Cuts or extends the file behind fd to `size` bytes.
[[nodiscard]] int truncate_fd(int fd, std::int64_t size);
// Moves to byte `offset` from the start.
[[nodiscard]] int seek_fd(int fd, std::int64_t offset);

} // namespace sys
