// Unformatted records: the segmented framing of sequential files and the
// fixed records of direct-access files. Values are stored little-endian.
//
// Segmented file (offsets in bytes):
//   0        1   the byte 75
//   then     each record: segments  L | L data bytes | L
//                 L = 129: 128 data bytes, the record goes on in the next segment
//                 L = 0..128: the last segment of the record
//   last     1   the byte 130, after the last record
// Fixed file: record n at (n - 1) * RECL, RECL bytes, a shorter record's tail
// zero bytes.
#include <sys/types.h>

#include <cstring>

#include "platform/recio_internal.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the record files are little-endian: add byte swapping for this host"
#endif

namespace rt::impl {
namespace {

std::size_t item_bytes(const Item& it) {
    switch (it.kind) {
    case ItemKind::I32:
    case ItemKind::F32: return 4 * it.count;
    case ItemKind::F64: return 8 * it.count;
    case ItemKind::Str: return static_cast<const std::string*>(it.ptr)->size();
    case ItemKind::Text:
    case ItemKind::CText: return it.len;
    }
    return 0;
}

const void* item_data(const Item& it) {
    if (it.kind == ItemKind::Str) return static_cast<const std::string*>(it.ptr)->data();
    return it.ptr;
}

void gather(std::vector<unsigned char>& bytes, const Item* items, std::size_t n) {
    bytes.clear();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t len = item_bytes(items[i]);
        const auto* p = static_cast<const unsigned char*>(item_data(items[i]));
        bytes.insert(bytes.end(), p, p + len);
    }
}

// Hands the record's bytes to the items; kErrRecordTooShort when they ask
// for more than the record holds (a Str item takes the rest).
int scatter(const Ctx& ctx, const std::vector<unsigned char>& bytes, Item* items, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        if (it.kind == ItemKind::Str) {
            auto* s = static_cast<std::string*>(it.ptr);
            s->assign(reinterpret_cast<const char*>(bytes.data()) + at, bytes.size() - at);
            at = bytes.size();
            continue;
        }
        std::size_t len = item_bytes(it);
        if (len > bytes.size() - at) return fail(ctx, kErrRecordTooShort);
        if (len > 0) std::memcpy(it.ptr, bytes.data() + at, len);
        at += len;
    }
    return kOk;
}

off_t fixed_offset(const UnitState* u, int record) {
    return static_cast<off_t>(record - 1) * static_cast<off_t>(u->recl);
}

int write_segments(const Ctx& ctx, UnitState* u) {
    if (::ftello(u->fp) == 0 && !file_put(u, kSegmentedStart)) return fail(ctx, kErrWrite);
    const unsigned char* p = u->bytes.data();
    std::size_t left = u->bytes.size();
    for (;;) {
        bool more = left > kSegmentBytes;
        std::size_t len = more ? kSegmentBytes : left;
        int mark = more ? kSegmentContinued : static_cast<int>(len);
        if (!file_put(u, mark)) return fail(ctx, kErrWrite);
        if (len > 0 && !file_write(u, p, len)) return fail(ctx, kErrWrite);
        if (!file_put(u, mark)) return fail(ctx, kErrWrite);
        p += len;
        left -= len;
        if (!more) break;
    }
    u->seg_open = true;
    return kOk;
}

int read_segments(const Ctx& ctx, UnitState* u) {
    std::FILE* fp = u->fp;
    u->bytes.clear();
    off_t pos = ::ftello(fp);
    if (pos < 0) return fail(ctx, kErrRead);
    if (pos == 0) {
        int first = std::fgetc(fp);
        if (first == EOF) {
            if (std::ferror(fp)) return fail(ctx, kErrRead);
            u->at_eof = true;
            return kEnd;
        }
        if (first != kSegmentedStart) return fail(ctx, kErrFraming, "no start byte");
    }
    bool started = false;
    for (;;) {
        int mark = std::fgetc(fp);
        if (mark == EOF) {
            if (std::ferror(fp)) return fail(ctx, kErrRead);
            if (started) return fail(ctx, kErrFraming, "record cut short");
            u->at_eof = true; // a file cut after a record ends like one with its end byte
            return kEnd;
        }
        if (!started && mark == kSegmentedEnd) {
            // stay before the end byte: a write after the end replaces it
            if (::fseeko(fp, -1, SEEK_CUR) != 0) return fail(ctx, kErrRead);
            u->at_eof = true;
            return kEnd;
        }
        if (mark > kSegmentContinued) return fail(ctx, kErrFraming, "bad segment length");
        started = true;
        std::size_t len = mark == kSegmentContinued ? kSegmentBytes : static_cast<std::size_t>(mark);
        std::size_t at = u->bytes.size();
        u->bytes.resize(at + len);
        if (len > 0 && std::fread(u->bytes.data() + at, 1, len, fp) != len) return fail(ctx, kErrFraming, "record cut short");
        if (std::fgetc(fp) != mark) return fail(ctx, kErrFraming, "segment lengths differ");
        if (mark != kSegmentContinued) return kOk;
    }
}

int byte_at(std::FILE* fp, off_t pos) {
    if (::fseeko(fp, pos, SEEK_SET) != 0) return EOF;
    return std::fgetc(fp);
}

} // namespace

int segmented_close_records(const Ctx& ctx, UnitState* u) {
    if (!u->seg_open) return kOk;
    u->seg_open = false;
    if (!file_put(u, kSegmentedEnd)) return fail(ctx, kErrWrite);
    // Stay before the end byte: the end of the data, where a read meets the
    // end of file and a write goes on.
    if (::fseeko(u->fp, -1, SEEK_CUR) != 0) return fail(ctx, kErrWrite);
    return kOk;
}

int segmented_backspace(const Ctx& ctx, UnitState* u) {
    std::FILE* fp = u->fp;
    off_t pos = ::ftello(fp);
    if (pos < 0) return fail(ctx, kErrRead);
    // The start of the record that ends at `pos`: walk back over its last
    // segment, then over the full segments before it.
    if (pos <= 1) return ::fseeko(fp, pos, SEEK_SET) == 0 ? kOk : fail(ctx, kErrRead);
    int mark = byte_at(fp, pos - 1);
    if (mark == EOF || mark >= kSegmentContinued) return fail(ctx, kErrFraming, "backspace");
    pos -= mark + 2;
    for (;;) {
        if (pos < 1) return fail(ctx, kErrFraming, "backspace");
        if (pos == 1) break;
        int before = byte_at(fp, pos - 1);
        if (before != kSegmentContinued) break;
        pos -= static_cast<off_t>(kSegmentBytes) + 2;
    }
    if (::fseeko(fp, pos, SEEK_SET) != 0) return fail(ctx, kErrRead);
    return kOk;
}

} // namespace rt::impl

namespace rt {
using namespace rt::impl;

int write_raw_items(Unit unit, const Item* items, std::size_t n) {
    Ctx ctx{"unformatted write", unit.number, unit.report_errors};
    UnitState* u = nullptr;
    int st = prepare_unit(ctx, unit, false, Form::Unformatted, u);
    if (st != kOk) return st;
    ctx.state = u;
    gather(u->bytes, items, n);
    if (u->access == Access::Sequential) return write_segments(ctx, u);
    const std::size_t recl = static_cast<std::size_t>(u->recl);
    if (u->bytes.size() > recl) return fail(ctx, kErrRecordTooLong);
    u->bytes.resize(recl, 0);
    if (::fseeko(u->fp, fixed_offset(u, unit.record), SEEK_SET) != 0) return fail(ctx, kErrWrite);
    if (!file_write(u, u->bytes.data(), recl)) return fail(ctx, kErrWrite);
    return kOk;
}

int read_raw_items(Unit unit, Item* items, std::size_t n) {
    Ctx ctx{"unformatted read", unit.number, unit.report_errors};
    UnitState* u = nullptr;
    int st = prepare_unit(ctx, unit, true, Form::Unformatted, u);
    if (st != kOk) return st;
    ctx.state = u;
    if (u->access == Access::Sequential) {
        st = read_segments(ctx, u);
        if (st != kOk) return st;
        return scatter(ctx, u->bytes, items, n);
    }
    const std::size_t recl = static_cast<std::size_t>(u->recl);
    u->bytes.resize(recl);
    if (::fseeko(u->fp, fixed_offset(u, unit.record), SEEK_SET) != 0) return fail(ctx, kErrRead);
    std::size_t got = std::fread(u->bytes.data(), 1, recl, u->fp);
    if (got == 0) {
        if (std::ferror(u->fp)) return fail(ctx, kErrRead);
        return kEnd; // no such record
    }
    if (got < recl) std::memset(u->bytes.data() + got, 0, recl - got);
    return scatter(ctx, u->bytes, items, n);
}

} // namespace rt
