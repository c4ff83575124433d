// Text records: sequential text files, the console, formatted direct-access
// records and internal files; whole-line reads and the console stream.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/recio_internal.h"

namespace rt::impl {
namespace {

constexpr std::size_t kBackScanBytes = 4096; // chunk read while seeking a line start

// Takes off at most one LF and then one CR, so "AB\r\n", "AB\n" and "AB\r" all give "AB", while a
// blank before the line end stays. The result points into data and lives only as long as that
// buffer.
std::string_view strip_line_end(const char* data, std::size_t n) {
    if (n > 0 && data[n - 1] == '\n') --n;
    if (n > 0 && data[n - 1] == '\r') --n;
    return std::string_view(data, n);
}

// Records count from 1 and each takes recl bytes plus CR LF: with recl 80, record 3 starts at 2 *
// 82 = 164. The widening to off_t comes before the multiplication, so large files do not overflow
// int.
off_t direct_offset(const UnitState* u, int record) {
    return static_cast<off_t>(record - 1) * static_cast<off_t>(u->recl + 2);
}

} // namespace

void console_put(std::string_view text, bool end_record) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    if (end_record) std::fputc('\n', stdout);
    std::fflush(stdout);
}

int begin_read(const Ctx& ctx, UnitState* u) {
    if (u->console) {
        std::fflush(stdout); // a prompt shows before the answer is read
        return kOk;
    }
    // A C stream needs a flush or a positioning call between output and input. The seek by 0 does
    // that here; for segmented files segmented_close_records writes the end byte and seeks back
    // before it.
    if (u->last == LastOp::Write) {
        if (u->form == Form::Unformatted && u->access == Access::Sequential) {
            int st = segmented_close_records(ctx, u);
            if (st != kOk) return st;
        } else if (u->seekable && ::fseeko(u->fp, 0, SEEK_CUR) != 0) {
            return fail(ctx, kErrRead);
        }
    }
    // Set only once the switch has succeeded, so after a failure the next read tries it again.
    u->last = LastOp::Read;
    return kOk;
}

int begin_write(const Ctx& ctx, UnitState* u) {
    // Only the first write after another operation goes on from here; a run of writes must not
    // truncate or seek again.
    if (u->console || u->last == LastOp::Write) return kOk;
    if (u->read_only) return fail(ctx, kErrWrite, "file is read-only");
    if (u->access == Access::Sequential && u->seekable) {
        // A sequential write ends the file: whatever followed is dropped.
        off_t pos = ::ftello(u->fp);
        // Seeking to the current position changes the stream from reading to writing without
        // moving it. In a segmented file that position may lie just before the end byte, which the
        // truncation then drops so that new segments follow the last record.
        if (pos < 0 || ::fseeko(u->fp, pos, SEEK_SET) != 0) return fail(ctx, kErrWrite);
        if (!file_truncate(u, pos)) return fail(ctx, kErrWrite);
        if (u->form == Form::Formatted && pos > 0) {
            // A last line without its line end (read, or met by append)
            // gets one, so that the new record starts a line of its own.
            char before = 0;
            // pread leaves the file position alone, so the write still lands at pos.
            if (::pread(::fileno(u->fp), &before, 1, pos - 1) != 1) return fail(ctx, kErrRead);
            if (before != '\n' && !file_write(u, "\r\n", 2)) return fail(ctx, kErrWrite);
        }
    }
    u->at_eof = false;
    u->last = LastOp::Write;
    return kOk;
}

int prepare_unit(const Ctx& ctx, const Unit& unit, bool reading, Form form, UnitState*& u) {
    u = find_unit(unit.number, reading);
    if (!u) return fail(ctx, kErrNotConnected);
    Ctx c = ctx;
    c.state = u;
    if (u->form != form) return fail(c, kErrWrongForm, form == Form::Formatted ? "unformatted unit" : "formatted unit");
    if (unit.record < 0) return fail(c, kErrBadUnit, "record number");
    // Direct access requires a record number from 1 up, sequential access requires 0; either
    // mismatch is refused before the unit's state changes.
    if ((u->access == Access::Direct) != (unit.record > 0)) return fail(c, kErrBadUnit, "record number");
    return reading ? begin_read(c, u) : begin_write(c, u);
}

// The returned view points into the unit's own buffer (bytes or line), so it holds only until the
// next read on that unit.
int UnitRecordIn::next(std::string_view& rec) {
    if (record_ > 0) {
        const std::size_t stride = static_cast<std::size_t>(u_->recl) + 2;
        u_->bytes.resize(stride);
        if (::fseeko(u_->fp, direct_offset(u_, record_), SEEK_SET) != 0) return fail(ctx_, kErrRead);
        std::size_t n = std::fread(u_->bytes.data(), 1, stride, u_->fp);
        if (n == 0) {
            if (std::ferror(u_->fp)) return fail(ctx_, kErrRead);
            return kEnd;
        }
        const char* data = reinterpret_cast<const char*>(u_->bytes.data());
        // A full record is cut by position and keeps its padding blanks. A short one at the end of
        // the file loses just the line end it has: with recl 10, the 7 bytes "ABCDE\r\n" give
        // "ABCDE".
        rec = n == stride ? std::string_view(data, stride - 2) : strip_line_end(data, n);
        ++record_;
        return kOk;
    }
    ssize_t n = ::getline(&u_->line, &u_->line_cap, u_->fp);
    // getline fails at the end only when it has read nothing, so a last line without a line end is
    // still delivered and the end is reported by the following call.
    if (n < 0) {
        if (std::ferror(u_->fp)) {
            std::clearerr(u_->fp);
            return fail(ctx_, kErrRead);
        }
        std::clearerr(u_->fp); // the console may be read again after an end
        u_->at_eof = true;
        return kEnd;
    }
    rec = strip_line_end(u_->line, static_cast<std::size_t>(n));
    return kOk;
}

int UnitRecordOut::put(std::string_view rec, bool end) {
    if (u_->console) {
        console_put(rec, end);
        return kOk;
    }
    if (record_ > 0) {
        const std::size_t recl = static_cast<std::size_t>(u_->recl);
        if (rec.size() > recl) return fail(ctx_, kErrRecordTooLong);
        u_->bytes.assign(rec.begin(), rec.end());
        // Direct records have a fixed length: blanks fill up to recl and the line end is always
        // written, whatever end says.
        u_->bytes.resize(recl, ' ');
        u_->bytes.push_back('\r');
        u_->bytes.push_back('\n');
        if (::fseeko(u_->fp, direct_offset(u_, record_), SEEK_SET) != 0) return fail(ctx_, kErrWrite);
        if (!file_write(u_, u_->bytes.data(), u_->bytes.size())) return fail(ctx_, kErrWrite);
        ++record_;
        return kOk;
    }
    // A recl of 0 or less means no length was set, and the default maximum applies.
    const std::size_t limit = u_->recl > 0 ? static_cast<std::size_t>(u_->recl) : kDefaultMaxRecord;
    if (rec.size() > limit) return fail(ctx_, kErrRecordTooLong);
    if (!rec.empty() && !file_write(u_, rec.data(), rec.size())) return fail(ctx_, kErrWrite);
    if (end && !file_write(u_, "\r\n", 2)) return fail(ctx_, kErrWrite);
    return kOk;
}

std::size_t UnitRecordOut::limit() const {
    if (u_->console) return kMaxConsoleRecord;
    if (record_ > 0 || u_->recl > 0) return static_cast<std::size_t>(u_->recl);
    return kDefaultMaxRecord;
}

int InternalRecordIn::next(std::string_view& rec) {
    // An internal file read here is a single record; a second call reports the end.
    if (used_) return kEnd;
    used_ = true;
    rec = text_;
    return kOk;
}

int InternalRecordOut::put(std::string_view rec, bool) {
    // A second record has no room in the single buffer, so it gets the same error as one that is
    // too long.
    if (used_ || rec.size() > len_) return fail(ctx_, kErrRecordTooLong);
    used_ = true;
    store_text(data_, len_, rec);
    return kOk;
}

// Cuts or blank-pads to exactly len and adds no terminating zero: with len 5, "AB" becomes "AB   "
// and "ABCDEFG" becomes "ABCDE".
void store_text(char* dst, std::size_t len, std::string_view src) {
    std::size_t n = std::min(len, src.size());
    if (n > 0) std::memcpy(dst, src.data(), n);
    if (len > n) std::memset(dst + n, ' ', len - n);
}

// Finds the start of the previous line by scanning backwards in chunks for the LF before it. For
// "AB\r\nCD\r\n" at position 8, the LF at 7 belongs to the record itself, the next one is at 3,
// and the new position is 4. At position 0 nothing moves.
int text_backspace(const Ctx& ctx, UnitState* u) {
    off_t pos = ::ftello(u->fp);
    if (pos < 0) return fail(ctx, kErrRead);
    if (pos == 0) return kOk;
    // pread bypasses the stream's buffer, so pending output must reach the file before the scan.
    if (!file_flush(u)) return fail(ctx, kErrWrite);
    const int fd = ::fileno(u->fp);
    char chunk[kBackScanBytes];
    off_t scan = pos; // the record to skip ends before `scan`
    bool first = true;
    // Stays 0 when no earlier LF turns up: the record is then the first in the file.
    off_t start = 0;
    while (scan > 0) {
        off_t from = scan > static_cast<off_t>(kBackScanBytes) ? scan - static_cast<off_t>(kBackScanBytes) : 0;
        ssize_t n = ::pread(fd, chunk, static_cast<std::size_t>(scan - from), from);
        if (n != scan - from) return fail(ctx, kErrRead);
        ssize_t i = n - 1;
        if (first) {
            // Checked only for the byte just before pos; in later chunks an LF in last place ends
            // the preceding record and must stop the scan.
            if (chunk[i] == '\n') --i; // the line end of the record itself
            first = false;
        }
        for (; i >= 0; --i) {
            if (chunk[i] == '\n') break;
        }
        if (i >= 0) {
            start = from + i + 1;
            break;
        }
        scan = from;
    }
    if (::fseeko(u->fp, start, SEEK_SET) != 0) return fail(ctx, kErrRead);
    return kOk;
}

} // namespace rt::impl

namespace rt {
using namespace rt::impl;

int read_line(Unit unit, std::string& line) {
    Ctx ctx{"read", unit.number, unit.report_errors};
    UnitState* u = nullptr;
    int st = prepare_unit(ctx, unit, true, Form::Formatted, u);
    if (st != kOk) return st;
    ctx.state = u;
    UnitRecordIn in(ctx, u, unit.record);
    std::string_view rec;
    st = in.next(rec);
    // Copied because rec refers to the unit's buffer; at the end or on an error the caller's line
    // keeps its old content.
    if (st == kOk) line.assign(rec.data(), rec.size());
    return st;
}

void console_write(std::string_view text) { console_put(text, false); }

} // namespace rt
