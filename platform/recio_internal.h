// Internals shared by the files of the record I/O runtime (recio_*.cpp):
// the unit table, the error context, record sources and sinks, and the
// number conversions. Not for use outside platform/.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recio.h"

namespace rt::impl {

// The segmented framing: first byte of the file, byte after the last record,
// segment length that continues the record, data bytes of a full segment.
constexpr unsigned char kSegmentedStart = 75;
constexpr unsigned char kSegmentedEnd = 130;
constexpr unsigned char kSegmentContinued = 129;
constexpr std::size_t kSegmentBytes = 128;

// Longest text record of a sequential file without a given record length.
constexpr std::size_t kDefaultMaxRecord = 1024;
// The console takes records of any length; a formatted record built for it
// still stops here, so that a format cannot ask for unbounded memory.
constexpr std::size_t kMaxConsoleRecord = std::size_t{1} << 20;

// ------------------------------------------------------------ unit state
enum class LastOp : std::uint8_t { None, Read, Write };

struct UnitState {
    int number = 0;
    std::string name;              // as given to open ("" for scratch files)
    std::FILE* fp = nullptr;
    bool console = false;          // stdin / stdout: never closed
    bool scratch = false;          // deleted when closed
    bool read_only = false;
    bool seekable = true;          // a regular file (not a device or a pipe)
    Form form = Form::Formatted;
    Access access = Access::Sequential;
    int recl = 0;
    LastOp last = LastOp::None;
    bool at_eof = false;           // the last read met the end of the file
    bool seg_open = false;         // segmented: records written, end byte due
    char* line = nullptr;          // getline buffer (malloc'ed, freed at close)
    std::size_t line_cap = 0;
    std::string out;               // record being built
    std::vector<unsigned char> bytes; // raw record being read or written
    bool pending = false;          // bytes handed to the stream since its last flush
    bool write_failed = false;     // a write failure was reported (handed back or fatal)

    UnitState() = default;
    UnitState(const UnitState&) = delete;
    UnitState& operator=(const UnitState&) = delete;
    ~UnitState();
};

// The unit connected as `number`, the console for 5, 6 and kStar unless a
// file was opened on 5 or 6 (stdin when `reading`, else stdout), or null.
UnitState* find_unit(int number, bool reading);
// Closes every file unit (end bytes written, buffers flushed) and flushes
// the console. A unit that cannot be completed, when no failure of it was
// reported before, gets the runtime's error line; false then, so that the
// program does not end with the status of a success.
bool close_all_units();
// Makes sure the program's end closes the units (first open, first handler).
void register_exit_hook();

// ------------------------------------------------------- writes to files
// Every transfer to a file unit's stream goes through these, so that the
// test seam (rt::testing) can refuse it; each is true when the system took
// all of it. Not for console units.
extern long g_writes_left; // the seam: writes still let through, < 0 when unarmed
bool refuse_write();       // counts one write of the armed seam; true: refuse it
inline bool seam_refuses() { return g_writes_left >= 0 && refuse_write(); }

inline bool file_write(UnitState* u, const void* data, std::size_t n) {
    if (seam_refuses()) return false;
    u->pending = true;
    return std::fwrite(data, 1, n, u->fp) == n;
}
inline bool file_put(UnitState* u, int byte) {
    if (seam_refuses()) return false;
    u->pending = true;
    return std::fputc(byte, u->fp) != EOF;
}
// Flushes the stream; bytes the seam refuses are dropped.
bool file_flush(UnitState* u);
bool file_truncate(UnitState* u, std::int64_t size);

// ---------------------------------------------------------------- errors
// What a failure reports: the operation, the unit (or an internal file).
struct Ctx {
    const char* op;
    int unit;
    bool report;            // hand the error back instead of ending
    bool internal = false;  // an internal file, not a unit
    UnitState* state = nullptr;
};
// Hands `code` back (report set or kEnd) or ends the program with the
// runtime's error line. `detail` is quoted in the line when given.
int fail(const Ctx& ctx, int code, std::string_view detail = {});
// The runtime's error line of a failure (without its line end).
std::string error_line(const Ctx& ctx, int code, std::string_view detail = {});
const char* error_text(int code);

// ------------------------------------------------------- record streams
// A source of input records for the formatted and list-directed readers.
class RecordIn {
public:
    virtual ~RecordIn() = default;
    // kOk with the record in `rec`, kEnd, or an error (already reported).
    virtual int next(std::string_view& rec) = 0;
};
// A sink of output records; `end` is false for the last record of a
// statement whose format ends with $.
class RecordOut {
public:
    virtual ~RecordOut() = default;
    virtual int put(std::string_view rec, bool end) = 0;
    // The longest record the sink takes: a position past it is a
    // record-length error before any byte is placed there.
    virtual std::size_t limit() const = 0;
};

// Records of a unit: sequential text files, the console and formatted
// direct-access records (`record` > 0, advanced by "/").
class UnitRecordIn final : public RecordIn {
public:
    UnitRecordIn(const Ctx& ctx, UnitState* u, int record) : ctx_(ctx), u_(u), record_(record) {}
    int next(std::string_view& rec) override;

private:
    const Ctx& ctx_;
    UnitState* u_;
    int record_;
};
class UnitRecordOut final : public RecordOut {
public:
    UnitRecordOut(const Ctx& ctx, UnitState* u, int record) : ctx_(ctx), u_(u), record_(record) {}
    int put(std::string_view rec, bool end) override;
    std::size_t limit() const override;

private:
    const Ctx& ctx_;
    UnitState* u_;
    int record_;
};
// An internal file: one record, the text field itself.
class InternalRecordIn final : public RecordIn {
public:
    explicit InternalRecordIn(std::string_view text) : text_(text) {}
    int next(std::string_view& rec) override;

private:
    std::string_view text_;
    bool used_ = false;
};
class InternalRecordOut final : public RecordOut {
public:
    InternalRecordOut(const Ctx& ctx, char* data, std::size_t len) : ctx_(ctx), data_(data), len_(len) {}
    int put(std::string_view rec, bool end) override;
    std::size_t limit() const override { return len_; }

private:
    const Ctx& ctx_;
    char* data_;
    std::size_t len_;
    bool used_ = false;
};

// Finds the unit of a call and checks its connection, form and access, then
// readies it for the read or write; `reading` picks stdin or stdout for the
// console units.
int prepare_unit(const Ctx& ctx, const Unit& unit, bool reading, Form form, UnitState*& u);

// Moves back one record (the text and the segmented framing).
int text_backspace(const Ctx& ctx, UnitState* u);
int segmented_backspace(const Ctx& ctx, UnitState* u);
// Writes the segmented end byte when records were written since the last
// one, and stays before it.
int segmented_close_records(const Ctx& ctx, UnitState* u);

// Writes stdout text, flushing at record ends so that console records and
// other output of the process come out in order.
void console_put(std::string_view text, bool end_record);

// Prepares a unit for a read or a write after the other (stdio needs a seek
// between them; a write in a sequential file ends the file behind it).
int begin_read(const Ctx& ctx, UnitState* u);
int begin_write(const Ctx& ctx, UnitState* u);

// -------------------------------------------------------------- numbers
// Field conversions of the edit descriptors; each appends to `out`.
void put_int(std::string& out, std::int64_t v, int w, int m);
void put_fixed(std::string& out, double v, int w, int d);
void put_exp(std::string& out, double v, int w, int d, char letter);
// List-directed forms: I12, reals in 15 columns / 7 digits, doubles in 25 / 16.
void put_list_int(std::string& out, std::int32_t v);
void put_list_real(std::string& out, double v, int sig, int width);

// Parses a whole token; false when it is not a number of that kind.
bool parse_int(std::string_view s, std::int32_t& v);
bool parse_real(std::string_view s, double& v);
bool parse_float(std::string_view s, float& v);
// Numeric input fields of width w: blanks ignored, all-blank is 0; for
// reals without a decimal point the last d digits are the decimals.
bool field_int(std::string_view field, std::int32_t& v);
bool field_real(std::string_view field, int d, double* dv, float* fv);

// Stores a text into a fixed-length field, padded with blanks / truncated.
void store_text(char* dst, std::size_t len, std::string_view src);

} // namespace rt::impl
