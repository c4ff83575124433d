// Record I/O runtime: numbered file units, the segmented, fixed and text
// record framings, edit-descriptor and list-directed formatting, internal
// files, stop, pause and the end-of-program handlers.
//
// Every numeric module reads and writes its files through this interface.
//
// Conventions
// - A call names its target first: a unit number (5 and 6 are standard input
//   and output, and kStar is "*", the console), a unit at a direct-access
//   record (rt::rec), or a fixed-length text field (rt::InternalIn/Out).
// - Results are I/O statuses: kOk (0), kEnd (-1, end of file) or a positive
//   error number. By default an error that the caller did not ask to see is
//   the runtime's own: it prints one line naming the operation, the unit and
//   the file, runs the end handlers, flushes and closes every unit and ends
//   the program with status 1. rt::checked(unit) hands errors back instead.
//   End of file is always handed back (kEnd).
// - Items are passed by reference for reads and by value for writes:
//   int32_t, float, double, std::string, rt::Text (a fixed-length field of
//   chars padded with blanks) and rt::Array<T> (n consecutive values).
// - Formats are Fortran-style texts such as "(3f10.3,i6)"; each distinct text
//   is parsed once and cached. rt::Format holds a pre-parsed one.
//
// Layouts (all binary values little-endian):
// - Segmented (unformatted sequential): byte 75 opens the file; a record is a
//   chain of segments  L, L data bytes, L  where L = 129 means 128 data bytes
//   followed by another segment of the same record and 0 <= L <= 128 ends the
//   record; byte 130 follows the last record.
// - Fixed (direct access): raw record n occupies bytes [(n-1)*RECL, n*RECL),
//   a shorter record zero-filled; a formatted direct record is RECL
//   characters followed by CR LF (stride RECL + 2).
// - Text (formatted sequential): one record per line ending CR LF on output;
//   CR LF or LF accepted on input; at most 1024 characters unless RECL is set
//   (a longer record written is kErrRecordTooLong; longer lines read whole).
//   The console (units 5, 6 and kStar unless a file is opened on 5 or 6)
//   ends its records with LF and is flushed after every record, so that
//   records, console_write text and the output of child programs come out
//   in order; a read from the console first flushes standard output.
//
// Sequential files
// - Open positions at the start (append: at the end, before the end byte of
//   a segmented file). A write ends the file behind the record it writes;
//   rewind, backspace, close and the program end then leave the file
//   complete (the segmented end byte 130 written).
// - Backspace moves before the record last read or written; after end of
//   file it moves before the end, so one more backspace reaches the last
//   record. On the console and on direct-access units it does nothing.
// - Direct access: reading a record beyond the end of the file is kEnd; a
//   record inside the file that was never written reads as zeros.
//
// List-directed records
// - Written: one blank, then each item in turn, without separators:
//     integer   right-justified in 12 columns            42 -> "          42"
//     real      15 columns, 7 significant digits: when 0.1 <= |x| < 10^7
//               (after rounding) the fixed form F11.d, d = 7 - digits
//               before the point, followed by 4 blanks; otherwise, and for
//               0, the exponent form E15.7
//                 1.0 -> "   1.000000    "   1234567 -> "   1234567.    "
//                 0.0 -> "  0.0000000E+00"   0.05 -> "  0.5000000E-01"
//     double    the same rule with 25 columns and 16 digits (F21.d + 4
//               blanks, or E25.16)
//     text      as it is
// - Read: values separated by blanks, tabs, commas or line ends, continuing
//   over records; r*value repeats a value, r* and an empty value between
//   commas leave items as they are; "/" ends the list; the rest of the last
//   record read is skipped. Integers take only integer text; reals take
//   [sign] digits [. digits] [E|D exponent]; text items take a word or a
//   quoted string ('it''s').
//
// Formatted records: see Format below. On input a numeric field ignores its
// blanks (all blank reads 0), a real field without a decimal point takes
// its last d digits as decimals (Fw.d), a field past the end of the record
// reads as blanks; A with a std::string takes the rest of the record.
// On output a number too wide for its field is w asterisks.
//
// Runtime errors: a failure not handed back prints on standard error
//   Run-time error <n>: <operation> on unit <u> (file "<name>"): <reason> [<text>]
// then ends the program as exit_program(1) does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// ---------------------------------------------------------------- statuses
constexpr int kOk = 0;
constexpr int kEnd = -1;
// Positive error numbers handed back through rt::checked().
constexpr int kErrNotConnected = 1;   // no file connected to the unit
constexpr int kErrOpen = 2;           // file cannot be opened / created
constexpr int kErrFileExists = 3;     // status NEW on an existing file
constexpr int kErrFileMissing = 4;    // status OLD on a missing file
constexpr int kErrBadNumber = 5;      // field cannot be read as a number
constexpr int kErrRecordTooShort = 6; // read past the end of a record
constexpr int kErrWrongForm = 7;      // formatted call on unformatted unit etc.
constexpr int kErrFormat = 8;         // malformed format text
constexpr int kErrWrite = 9;          // the system refused a write
constexpr int kErrRead = 10;          // the system refused a read
constexpr int kErrFraming = 11;       // broken segment framing
constexpr int kErrBadUnit = 12;       // invalid unit or record number
constexpr int kErrRecordTooLong = 13; // record longer than the file allows
constexpr int kErrDelete = 14;        // close with deletion: the file stays

constexpr int kStar = -1;             // the "*" unit: the console
constexpr int kStdin = 5;
constexpr int kStdout = 6;

// ------------------------------------------------------------ unit targets
struct Unit {
    int number;
    bool report_errors = false; // hand errors back instead of ending
    int record = 0;             // direct access: record number (1-based)
    Unit(int n) : number(n) {}  // NOLINT: implicit on purpose
};
inline Unit checked(int n) { Unit u(n); u.report_errors = true; return u; }
inline Unit checked(Unit u) { u.report_errors = true; return u; }
inline Unit rec(int n, int record) { Unit u(n); u.record = record; return u; }

// A fixed-length text field: `len` chars at `data`, padded with blanks.
struct Text {
    char* data;
    std::size_t len;
};
// Read-only view of a fixed-length field (trailing blanks are not part of
// the value when it is used as a name).
struct ConstText {
    const char* data;
    std::size_t len;
};

template <class T>
struct Array {
    T* data;
    std::size_t n;
};
template <class T>
Array<T> array(T* p, std::size_t n) { return {p, n}; }
template <class T>
Array<const T> array(const T* p, std::size_t n) { return {p, n}; }

// Internal files: formatted and list-directed I/O on a text field.
// Both are one record; reading past it is kEnd, writing past it (or a
// second record) is kErrRecordTooLong.
struct InternalIn {
    std::string_view text;
    bool report_errors = false; // hand errors back instead of ending
};
struct InternalOut {
    char* data;    // filled with the record, padded with blanks
    std::size_t len;
    bool report_errors = false;
};
inline InternalIn checked(InternalIn in) { in.report_errors = true; return in; }
inline InternalOut checked(InternalOut out) { out.report_errors = true; return out; }

// ------------------------------------------------------------------- items
// Type-erased item list built by the variadic front ends below.
enum class ItemKind : std::uint8_t { I32, F32, F64, Str, Text, CText };
struct Item {
    ItemKind kind;
    void* ptr;          // element (or first element)
    std::size_t count;  // number of elements (arrays), 1 otherwise
    std::size_t len;    // Text / CText length
};

// ------------------------------------------------------------------ format
// A parsed edit-descriptor format: Iw, Fw.d, Ew.d, Aw, A, nX, 'lit', "lit",
// /, repeat counts, nested groups and $ (suppress the record end).
class Format {
public:
    explicit Format(std::string_view text); // a malformed text is fatal
    ~Format();
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;
    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};
// Cached parse of a format text (one parse per distinct text).
const Format& format(std::string_view text);

// --------------------------------------------------------------- open/close
enum class Status { Old, New, Unknown, Scratch, Replace };
enum class Form { Formatted, Unformatted };
enum class Access { Sequential, Direct };
struct OpenOptions {
    Status status = Status::Unknown; // Unknown creates a missing file, never truncates
    Form form = Form::Formatted;
    Access access = Access::Sequential;
    int recl = 0;                    // direct access: record length in bytes
    bool append = false;             // position at the end
};
int open(Unit unit, std::string_view file, const OpenOptions& opts = {});
// With delete_file the file is removed after closing; a file that is still
// there afterwards (the system refused to remove it) is kErrDelete through
// checked(). An unchecked close goes on without it.
int close(Unit unit, bool delete_file = false);
int rewind(Unit unit);
int backspace(Unit unit);            // also valid after end of file
int flush(Unit unit);
int endfile(Unit unit);              // truncate at the current position

bool is_connected(int unit);         // * never; 5 and 6 only while a file is open on them
std::string unit_name(int unit);     // file name a unit is connected to, "" if none
bool file_exists(std::string_view file);

// --------------------------------------------------------- formatted I/O
// Implementations (type-erased).
int read_list_items(Unit u, Item* items, std::size_t n);
int read_list_items(InternalIn in, Item* items, std::size_t n);
int write_list_items(Unit u, const Item* items, std::size_t n);
int write_list_items(InternalOut out, const Item* items, std::size_t n);
int read_fmt_items(Unit u, const Format& f, Item* items, std::size_t n);
int read_fmt_items(InternalIn in, const Format& f, Item* items, std::size_t n);
int write_fmt_items(Unit u, const Format& f, const Item* items, std::size_t n);
int write_fmt_items(InternalOut out, const Format& f, const Item* items, std::size_t n);
int read_raw_items(Unit u, Item* items, std::size_t n);
int write_raw_items(Unit u, const Item* items, std::size_t n);

namespace detail {
inline Item in_item(std::int32_t& v) { return {ItemKind::I32, &v, 1, 0}; }
inline Item in_item(float& v) { return {ItemKind::F32, &v, 1, 0}; }
inline Item in_item(double& v) { return {ItemKind::F64, &v, 1, 0}; }
inline Item in_item(std::string& v) { return {ItemKind::Str, &v, 1, 0}; }
inline Item in_item(Text v) { return {ItemKind::Text, v.data, 1, v.len}; }
inline Item in_item(Array<std::int32_t> a) { return {ItemKind::I32, a.data, a.n, 0}; }
inline Item in_item(Array<float> a) { return {ItemKind::F32, a.data, a.n, 0}; }
inline Item in_item(Array<double> a) { return {ItemKind::F64, a.data, a.n, 0}; }

// Output items hold pointers to the caller's values for the call's duration.
inline Item out_item(const std::int32_t& v) { return {ItemKind::I32, const_cast<std::int32_t*>(&v), 1, 0}; }
inline Item out_item(const float& v) { return {ItemKind::F32, const_cast<float*>(&v), 1, 0}; }
inline Item out_item(const double& v) { return {ItemKind::F64, const_cast<double*>(&v), 1, 0}; }
inline Item out_item(const std::string& v) { return {ItemKind::CText, const_cast<char*>(v.data()), 1, v.size()}; }
inline Item out_item(const char* v) { return {ItemKind::CText, const_cast<char*>(v), 1, std::char_traits<char>::length(v)}; }
inline Item out_item(std::string_view v) { return {ItemKind::CText, const_cast<char*>(v.data()), 1, v.size()}; }
inline Item out_item(Text v) { return {ItemKind::CText, v.data, 1, v.len}; }
inline Item out_item(ConstText v) { return {ItemKind::CText, const_cast<char*>(v.data), 1, v.len}; }
inline Item out_item(Array<const std::int32_t> a) { return {ItemKind::I32, const_cast<std::int32_t*>(a.data), a.n, 0}; }
inline Item out_item(Array<const float> a) { return {ItemKind::F32, const_cast<float*>(a.data), a.n, 0}; }
inline Item out_item(Array<const double> a) { return {ItemKind::F64, const_cast<double*>(a.data), a.n, 0}; }
inline Item out_item(Array<std::int32_t> a) { return {ItemKind::I32, a.data, a.n, 0}; }
inline Item out_item(Array<float> a) { return {ItemKind::F32, a.data, a.n, 0}; }
inline Item out_item(Array<double> a) { return {ItemKind::F64, a.data, a.n, 0}; }
} // namespace detail

// List-directed read: values separated by blanks, commas or line ends,
// continuing over records; r*value repeats; "/" ends the list; the rest of the
// last record read is skipped. Returns kOk, kEnd or an error.
template <class Target, class... Ts>
int read_list(Target t, Ts&&... items) {
    Item list[sizeof...(Ts) + 1] = {detail::in_item(items)...};
    return read_list_items(t, list, sizeof...(Ts));
}
// List-directed write: one record, a blank then the items; integers in 12
// columns, 32-bit reals in 15 columns with 7 significant digits (fixed form
// for 0.1 <= |x| < 1e7, exponent form otherwise), 64-bit reals in 25 columns
// with 16 digits; character items as they are, without separators.
template <class Target, class... Ts>
int write_list(Target t, const Ts&... items) {
    Item list[sizeof...(Ts) + 1] = {detail::out_item(items)...};
    return write_list_items(t, list, sizeof...(Ts));
}
template <class Target, class... Ts>
int read_fmt(Target t, const Format& f, Ts&&... items) {
    Item list[sizeof...(Ts) + 1] = {detail::in_item(items)...};
    return read_fmt_items(t, f, list, sizeof...(Ts));
}
template <class Target, class... Ts>
int read_fmt(Target t, std::string_view f, Ts&&... items) {
    return read_fmt(t, format(f), std::forward<Ts>(items)...);
}
template <class Target, class... Ts>
int write_fmt(Target t, const Format& f, const Ts&... items) {
    Item list[sizeof...(Ts) + 1] = {detail::out_item(items)...};
    return write_fmt_items(t, f, list, sizeof...(Ts));
}
template <class Target, class... Ts>
int write_fmt(Target t, std::string_view f, const Ts&... items) {
    return write_fmt(t, format(f), items...);
}
// Unformatted: one record of raw 32-bit integers / reals (and 64-bit reals,
// text bytes). A read may take fewer values than the record holds; the rest
// of the record is skipped. Direct access through rt::rec(unit, n).
template <class... Ts>
int read_raw(Unit u, Ts&&... items) {
    Item list[sizeof...(Ts) + 1] = {detail::in_item(items)...};
    return read_raw_items(u, list, sizeof...(Ts));
}
template <class... Ts>
int write_raw(Unit u, const Ts&... items) {
    Item list[sizeof...(Ts) + 1] = {detail::out_item(items)...};
    return write_raw_items(u, list, sizeof...(Ts));
}

// One whole text record, without its line end. kEnd at end of file.
int read_line(Unit u, std::string& line);
// Console text without a record end (progress bar, prompts).
void console_write(std::string_view text);

// ------------------------------------------------------- program end
// Handlers run once, last registered first, at every normal end (return
// from main included), stop and fatal end; afterwards every unit is flushed
// and closed. A handler may itself stop or exit: the handlers not run yet
// still run, and its status decides. A unit that cannot be completed then
// (a flush the system refuses), when no write failure of it was reported
// before, gets the runtime's error line with the operation "close", and an
// end that would report success (status 0, a return from main included)
// ends with status 1 instead.
void at_end(std::function<void()> handler);
// Called by an end handler whose own file could not be completed (after it
// printed what was lost): like a unit of the runtime, it turns the end of a
// success into a failure (status 1).
void end_incomplete();
// Run the handlers, flush and close everything, end with `status`.
[[noreturn]] void exit_program(int status);
// Stop with text (printed as it stands, then a line end, in place of
// "Stop - Program terminated.") or without; status 0.
[[noreturn]] void stop();
[[noreturn]] void stop(std::string_view text);
// The runtime's own fatal end: prints `message` as one line on standard
// error (standard output flushed first), status 1.
[[noreturn]] void fatal(std::string_view message);
// "Pause - Please enter a blank line (to continue) or a DOS command."
// then one line of at most 128 characters; a non-blank one goes to the shell.
void pause();

// The runtime's assertion check: "Assertion failed: %s, file %s, line %d\n"
// on standard error; the end handlers run, status 3.
[[noreturn]] void assertion_failed(const char* expr, const char* file, int line);

// ------------------------------------------------------------- test seam
// For tests only: makes the runtime's writes to files fail as writes the
// system refuses, so that a test can show that no module reports success
// after a failed write. After fail_writes_after(n) the next n writes to
// files go through and every later one is refused (kErrWrite, or the
// runtime's fatal end where errors are not handed back) until
// reset_write_failures(). A write is each transfer to a file unit: the data
// of a record, its line end, framing bytes, the truncation behind a
// sequential write, and a flush (or close) of bytes not written yet; a
// refused flush drops them, as a system that refuses them loses them. The
// console is never affected. Unused, the seam costs one test of a global
// per write.
namespace testing {
void fail_writes_after(long n);
void reset_write_failures();
// The same for opening files: after fail_opens_after(n) the next n opens of
// files go through and every later one is refused (kErrOpen) until
// reset_open_failures().
void fail_opens_after(long n);
void reset_open_failures();

// For fuzz targets and tests: while a hook is set, every end of the program
// through exit_program (stop, fatal, the runtime's error ends, the assertion
// check and the fatal sinks above it) first calls the hook with the status.
// A hook that throws keeps the program running: the end handlers have not
// run, the units stay as they were. A hook that returns lets the end go on.
using EndHook = void (*)(int status);
void set_end_hook(EndHook hook);
} // namespace testing

} // namespace rt

#define KMR_ASSERT(expr) ((expr) ? (void)0 : ::rt::assertion_failed(#expr, __FILE__, __LINE__))
