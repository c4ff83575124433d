// The unit table: open, close, rewind, backspace, flush, endfile, inquire.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
// Present only where the library offers __fpurge. file_flush uses this to compile in its step that
// discards buffered bytes.
#define KMR_HAVE_FPURGE 1
#endif
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/recio_internal.h"

namespace rt::impl {
namespace {

constexpr std::size_t kFileBufferBytes = 1 << 16; // stdio buffer of a file unit

// `in` and `out` stand outside the map, so close_all_units, which walks the map, never closes
// stdin or stdout. A file opened on 5 or 6 gets a map entry of its own and leaves these two
// untouched. The map holds pointers, so a UnitState keeps its address while other units come and
// go.
struct UnitTable {
    std::map<int, std::unique_ptr<UnitState>> units;
    UnitState in;
    UnitState out;
    UnitTable() {
        in.number = kStdin;
        in.console = true;
        in.fp = stdin;
        in.name = "stdin";
        out.number = kStdout;
        out.console = true;
        out.fp = stdout;
        out.name = "stdout";
    }
};

// Never destroyed: end handlers and the exit path run after static
// destructors may have started, and still find their units.
UnitTable& table() {
    static UnitTable* t = new UnitTable();
    return *t;
}

// Names may come from blank-padded fields: "A.DAT   " gives "A.DAT". Leading and inner blanks
// stay. An all-blank name becomes empty, which rt::open refuses unless the status is Scratch.
std::string trimmed_name(std::string_view file) {
    std::size_t n = file.size();
    while (n > 0 && (file[n - 1] == ' ' || file[n - 1] == '\0')) --n;
    return std::string(file.substr(0, n));
}

// Leaves the unit's file complete: the segmented end byte, buffers flushed.
int finish_writes(const Ctx& ctx, UnitState* u) {
    // The framing comes before the flush because the end byte passes through the same buffer. An
    // error here leaves the buffer unflushed.
    if (u->form == Form::Unformatted && u->access == Access::Sequential) {
        int st = segmented_close_records(ctx, u);
        if (st != kOk) return st;
    }
    if (u->fp && !file_flush(u)) return fail(ctx, kErrWrite);
    return kOk;
}

long g_opens_left = -1;   // the open seam: opens still let through, -1 unarmed

// Completes and closes the unit's file; `u` is the caller's to destroy.
int close_state(const Ctx& ctx, UnitState& u, bool delete_file) {
    int st = finish_writes(ctx, &u);
    // The stream is closed even when finish_writes failed, so the descriptor is not leaked; the
    // first error is the one kept.
    if (u.fp && std::fclose(u.fp) != 0 && st == kOk) st = fail(ctx, kErrWrite);
    u.fp = nullptr;
    // The order of these tests matters: std::remove runs before `st` and `ctx.report` are looked
    // at, so deletion is tried even after a failed write. A file that is already gone (ENOENT)
    // counts as deleted.
    if (delete_file && !u.scratch && !u.name.empty() && std::remove(u.name.c_str()) != 0 && errno != ENOENT &&
        st == kOk && ctx.report)
        st = kErrDelete;
    return st;
}

// Opens the file itself; the status decides existence and truncation.
int open_file(const Ctx& ctx, UnitState& u, Status status) {
    // Counted once per call, before the name is looked at, so an open that later fails for another
    // reason has used up a turn too.
    if (g_opens_left >= 0) {
        if (g_opens_left == 0) return fail(ctx, kErrOpen, u.name);
        --g_opens_left;
    }
    if (status == Status::Scratch) {
        u.fp = std::tmpfile();
        u.scratch = true;
        return u.fp ? kOk : fail(ctx, kErrOpen, u.name);
    }
    // The stat result picks the error number and permits the read-only retry below.
    struct stat sb {};
    bool exists = ::stat(u.name.c_str(), &sb) == 0;
    if (exists && S_ISDIR(sb.st_mode)) return fail(ctx, kErrOpen, u.name);
    int flags = O_RDWR | O_CLOEXEC;
    switch (status) {
    case Status::Old:
        if (!exists) return fail(ctx, kErrFileMissing, u.name);
        break;
    case Status::New:
        if (exists) return fail(ctx, kErrFileExists, u.name);
        // O_EXCL covers a file that appears between the stat and the open: the open then fails
        // with EEXIST, reported below as kErrFileExists like the earlier check.
        flags |= O_CREAT | O_EXCL;
        break;
    case Status::Unknown: flags |= O_CREAT; break;
    case Status::Replace: flags |= O_CREAT | O_TRUNC; break;
    case Status::Scratch: break;
    }
    int fd = ::open(u.name.c_str(), flags, 0666);
    // An existing file that may not be written is still connected, for reading only. Replace is
    // left out because it has to truncate.
    if (fd < 0 && exists && (errno == EACCES || errno == EROFS) && status != Status::Replace) {
        fd = ::open(u.name.c_str(), O_RDONLY | O_CLOEXEC);
        u.read_only = fd >= 0;
    }
    if (fd < 0) return fail(ctx, errno == EEXIST ? kErrFileExists : kErrOpen, u.name);
    struct stat fb {};
    u.seekable = ::fstat(fd, &fb) == 0 && S_ISREG(fb.st_mode);
    // Neither mode truncates; with Replace, O_TRUNC has already emptied the file.
    u.fp = ::fdopen(fd, u.read_only ? "rb" : "r+b");
    if (!u.fp) {
        ::close(fd);
        return fail(ctx, kErrOpen, u.name);
    }
    return kOk;
}

// Positions a new unit at the end of its file; a segmented file goes before
// its end byte so that the next record replaces it.
int position_append(const Ctx& ctx, UnitState& u) {
    if (!u.seekable) return kOk;
    if (std::fseek(u.fp, 0, SEEK_END) != 0) return fail(ctx, kErrRead, u.name);
    if (u.form != Form::Unformatted || u.access != Access::Sequential) return kOk;
    off_t size = ::ftello(u.fp);
    // With at most one byte there is no end byte behind a start byte, so the position stays at the
    // end.
    if (size <= 1) return kOk;
    if (::fseeko(u.fp, size - 1, SEEK_SET) != 0) return fail(ctx, kErrRead, u.name);
    int last = std::fgetc(u.fp);
    // For a 10-byte file, byte 9 is read. If it is the end byte the position goes back to 9,
    // otherwise to 10. The seek is needed in both cases, as C requires one between a read and a
    // write on the same stream.
    if (::fseeko(u.fp, last == kSegmentedEnd ? size - 1 : size, SEEK_SET) != 0) return fail(ctx, kErrRead, u.name);
    return kOk;
}

} // namespace

// Frees only the line buffer. The stream must be closed beforehand, by close_state or by hand as
// in rt::open.
UnitState::~UnitState() { std::free(line); }

// File writes still let through before refusal; 0 refuses, -1 is unarmed.
long g_writes_left = -1;

// The count stops at 0, so refusal lasts until it is reset: after fail_writes_after(2) it goes 2,
// 1, 0, and the third write and all later ones are refused.
bool refuse_write() {
    if (g_writes_left == 0) return true;
    --g_writes_left;
    return false;
}

bool file_flush(UnitState* u) {
    if (u->console) return std::fflush(u->fp) == 0;
    // Only a flush with bytes pending counts as a write; an idle flush uses up nothing.
    if (u->pending && seam_refuses()) {
#ifdef KMR_HAVE_FPURGE
        // Without this, the later fclose would still write the bytes just reported as refused.
        __fpurge(u->fp); // the bytes the system did not take are lost
#endif
        u->pending = false;
        return false;
    }
    if (std::fflush(u->fp) != 0) return false;
    u->pending = false;
    return true;
}

// Works on the descriptor, beneath the stdio buffer: bytes still buffered are not in the file yet,
// and the stream position does not move.
bool file_truncate(UnitState* u, std::int64_t size) {
    if (seam_refuses()) return false;
    return ::ftruncate(::fileno(u->fp), static_cast<off_t>(size)) == 0;
}

// A file opened on 5 or 6 hides the console there. Otherwise `reading` alone picks the stream,
// whichever of the two numbers was given: a write to 5 goes to stdout. Other unconnected numbers
// give null.
UnitState* find_unit(int number, bool reading) {
    UnitTable& t = table();
    if (number != kStar) {
        auto it = t.units.find(number);
        if (it != t.units.end()) return it->second.get();
    }
    if (number == kStar) return reading ? &t.in : &t.out;
    if (number == kStdin || number == kStdout) return reading ? &t.in : &t.out;
    return nullptr;
}

bool close_all_units() {
    UnitTable& t = table();
    bool completed = true;
    // Each unit leaves the table before it is closed, so the loop ends even when closing fails.
    while (!t.units.empty()) {
        auto it = t.units.begin();
        std::unique_ptr<UnitState> u = std::move(it->second);
        t.units.erase(it);
        // Reporting is on, so a failure comes back here and the remaining units still get closed.
        Ctx ctx{"close", u->number, true, false, u.get()};
        // Read before close_state, so it reflects only earlier failures.
        const bool known = u->write_failed; // the program was told already
        int st = close_state(ctx, *u, false);
        if (st != kOk && !known) {
            std::fflush(stdout);
            std::string line = error_line(ctx, st) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            completed = false;
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return completed;
}

} // namespace rt::impl

namespace rt {
using namespace rt::impl;

int open(Unit unit, std::string_view file, const OpenOptions& opts) {
    Ctx ctx{"open", unit.number, unit.report_errors};
    if (unit.number < 0) return fail(ctx, kErrBadUnit);
    if (opts.access == Access::Direct && opts.recl <= 0) return fail(ctx, kErrBadUnit, "record length");
    if (opts.recl < 0) return fail(ctx, kErrBadUnit, "record length");
    UnitTable& t = table();
    auto it = t.units.find(unit.number);
    // The old file is completed and closed before the new one is tried. If the new open then
    // fails, the unit is left unconnected; if the close fails, the new file is not opened.
    if (it != t.units.end()) {
        std::unique_ptr<UnitState> old = std::move(it->second);
        t.units.erase(it);
        Ctx cctx{"close", unit.number, unit.report_errors, false, old.get()};
        int st = close_state(cctx, *old, false);
        if (st != kOk) return st;
    }
    register_exit_hook();
    auto u = std::make_unique<UnitState>();
    u->number = unit.number;
    u->name = trimmed_name(file);
    u->form = opts.form;
    u->access = opts.access;
    u->recl = opts.recl;
    ctx.state = u.get();
    if (u->name.empty() && opts.status != Status::Scratch) return fail(ctx, kErrOpen, "no file name");
    int st = open_file(ctx, *u, opts.status);
    if (st != kOk) return st;
    // Must precede any other operation on the stream, hence before position_append reads or seeks.
    std::setvbuf(u->fp, nullptr, _IOFBF, kFileBufferBytes);
    if (opts.append) {
        st = position_append(ctx, *u);
        if (st != kOk) {
            // Closed by hand because the UnitState destructor does not close the stream.
            std::fclose(u->fp);
            u->fp = nullptr;
            return st;
        }
    }
    // Entered last, so the table holds only units that opened fully.
    t.units[unit.number] = std::move(u);
    return kOk;
}

int close(Unit unit, bool delete_file) {
    UnitTable& t = table();
    auto it = t.units.find(unit.number);
    if (it == t.units.end()) return kOk; // closing a unit not connected does nothing
    std::unique_ptr<UnitState> u = std::move(it->second);
    t.units.erase(it);
    Ctx ctx{"close", unit.number, unit.report_errors, false, u.get()};
    return close_state(ctx, *u, delete_file);
}

int rewind(Unit unit) {
    UnitState* u = find_unit(unit.number, true);
    Ctx ctx{"rewind", unit.number, unit.report_errors, false, u};
    if (!u) return fail(ctx, kErrNotConnected);
    if (u->console) return kOk;
    // The file must be complete before the position moves away from its end.
    int st = finish_writes(ctx, u);
    if (st != kOk) return st;
    if (::fseeko(u->fp, 0, SEEK_SET) != 0) return fail(ctx, kErrRead);
    u->last = LastOp::None;
    u->at_eof = false;
    return kOk;
}

int backspace(Unit unit) {
    UnitState* u = find_unit(unit.number, true);
    Ctx ctx{"backspace", unit.number, unit.report_errors, false, u};
    if (!u) return fail(ctx, kErrNotConnected);
    if (u->console || u->access == Access::Direct) return kOk;
    int st = finish_writes(ctx, u);
    if (st != kOk) return st;
    // After a read met the end, the first backspace only clears this flag; the second moves before
    // the last record.
    if (u->at_eof) {
        // Behind the last record already: the next read meets the end
        // again, the next write adds a record.
        u->at_eof = false;
        u->last = LastOp::None;
        return kOk;
    }
    st = u->form == Form::Unformatted ? segmented_backspace(ctx, u) : text_backspace(ctx, u);
    u->last = LastOp::None;
    return st;
}

// Only empties the buffer: unlike finish_writes it adds no segmented end byte.
int flush(Unit unit) {
    UnitState* u = find_unit(unit.number, false);
    Ctx ctx{"flush", unit.number, unit.report_errors, false, u};
    if (!u) return fail(ctx, kErrNotConnected);
    if (!file_flush(u)) return fail(ctx, kErrWrite);
    return kOk;
}

int endfile(Unit unit) {
    UnitState* u = find_unit(unit.number, false);
    Ctx ctx{"endfile", unit.number, unit.report_errors, false, u};
    if (!u) return fail(ctx, kErrNotConnected);
    if (u->console) return kOk;
    if (u->read_only) return fail(ctx, kErrWrite);
    int st = begin_write(ctx, u); // ends the file at the current position
    if (st != kOk) return st;
    bool segmented = u->form == Form::Unformatted && u->access == Access::Sequential;
    if (segmented) {
        // At position 0 nothing is left of the file, so the start byte is written first to keep
        // the framing whole.
        if (::ftello(u->fp) == 0 && !file_put(u, kSegmentedStart)) return fail(ctx, kErrWrite);
        u->seg_open = true;
    }
    st = finish_writes(ctx, u);
    if (st != kOk) return st;
    u->last = LastOp::None;
    // Makes a following backspace behave as after a read that met the end.
    u->at_eof = true;
    return kOk;
}

bool is_connected(int unit) {
    // The console units count as free until a file is opened on one of them.
    if (unit == kStar) return false;
    return table().units.count(unit) != 0;
}

std::string unit_name(int unit) {
    if (unit == kStar) return "";
    auto& units = table().units;
    auto it = units.find(unit);
    return it == units.end() ? std::string() : it->second->name;
}

// Trims the name as rt::open does, so both mean the same file. A directory also counts as
// existing, though rt::open refuses one.
bool file_exists(std::string_view file) {
    struct stat sb {};
    return ::stat(trimmed_name(file).c_str(), &sb) == 0;
}

namespace testing {
// A negative n is taken as 0, refusing at once, since -1 would mean unarmed.
void fail_writes_after(long n) { g_writes_left = n < 0 ? 0 : n; }
void reset_write_failures() { g_writes_left = -1; }
void fail_opens_after(long n) { g_opens_left = n < 0 ? 0 : n; }
void reset_open_failures() { g_opens_left = -1; }
} // namespace testing

} // namespace rt
