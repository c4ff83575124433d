// The keyed record store shared by zone.inf and the tool information files.
#include "stores/infostore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "stores/recfile.h"
#include "stores/seqrec.h"
#include "services/status.h"

namespace {

// Keeps typed values in a sequential record file, where a record holds a layout descriptor, a
// status byte, a two-character key and the value. The public operations wrap their do_ versions in
// guarded; those open the store, find records by walking the file, and close it before returning.
// Record numbers and error codes share the rec argument. Deleting only changes the status byte, so
// numbers stay stable and do_free_record can offer the room to do_put. While mem_active is set,
// lookups, writes and removals use the mem copy instead of the file.
constexpr int kCodeModulus = 100;  // generic keys: the code's two last digits

// Addresses of a record's values for the record layer, by value type.
struct RecordAddresses {
    char status = kLiveRecord;
    char key[2] = {'?', '?'};
    char text[kStoreTextBuffer] = {};
};

// The addresses follow the order of the fields in the record: status, two key characters, then the
// value. Text lands in a.text with its padding still on it, while the other types go straight into
// v.
void read_record(int handle, int rec, const StoreKind& kind, int& status, RecordAddresses& a,
                 StoreValue& v) {
    switch (kind.type) {
    case StoreValueType::Text:
        rw_seq_read(handle, rec, kind.descriptor, status, {&a.status, &a.key[0], &a.key[1], a.text});
        break;
    case StoreValueType::Int:
        rw_seq_read(handle, rec, kind.descriptor, status, {&a.status, &a.key[0], &a.key[1], &v.ints[0]});
        break;
    case StoreValueType::Real:
        rw_seq_read(handle, rec, kind.descriptor, status, {&a.status, &a.key[0], &a.key[1], &v.reals[0]});
        break;
    case StoreValueType::Ints:
        rw_seq_read(handle, rec, kind.descriptor, status,
                    {&a.status, &a.key[0], &a.key[1], &v.ints[0], &v.ints[1]});
        break;
    case StoreValueType::ToolPoint:
        rw_seq_read(handle, rec, kind.descriptor, status,
                    {&a.status, &a.key[0], &a.key[1], &v.ints[0], &v.reals[0], &v.reals[1], &v.reals[2],
                     &v.reals[3]});
        break;
    }
}

// Bytes the value takes in a record, at four per integer or real: a ToolPoint has one integer and
// four reals, hence 20. Text counts its terminator as well as the padded length.
int value_size(StoreValueType type, std::size_t padded) {
    switch (type) {
    case StoreValueType::Text: return static_cast<int>(padded) + 1;
    case StoreValueType::Int:
    case StoreValueType::Real: return 4;
    case StoreValueType::Ints: return 8;
    case StoreValueType::ToolPoint: return 20;
    }
    return 0;
}

// Rounds up to the next step and always adds something: one character less than a step gives one
// step, but exactly one step gives two. Stored texts thus come in few sizes, which lets a deleted
// record be reused for texts of similar length.
std::size_t padded_length(std::size_t len) {
    return (len / kStoreTextStep) * kStoreTextStep + kStoreTextStep;
}

} // namespace

int store_value_size(StoreValueType type, std::size_t text_length) {
    return value_size(type, padded_length(text_length));
}

std::string store_text(const char* text, int len) {
    if (!text || len <= 0) return std::string();
    return std::string(text, static_cast<std::size_t>(len));
}

void blank_field_from(char* field, int len, int from) {
    for (int i = from < 0 ? 0 : from; i < len; ++i) field[i] = ' ';
}

// buf is all zeros unless a record is found. Otherwise the text is cut to size - 1 characters so
// that the terminator fits.
void InfoStore::get_text(int kind_index, int& rec, char* buf, int size) {
    if (size > 0) std::memset(buf, 0, static_cast<std::size_t>(size));
    StoreValue v;
    get(kind_index, rec, v);
    if (rec <= 0 || size <= 0) return;
    std::size_t n = std::min(v.text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buf, v.text.data(), n);
    buf[n] = '\0';
}

void InfoStore::put_text(int kind_index, int& rec, const char* text, int len) {
    StoreValue v;
    v.text = store_text(text, len);
    put(kind_index, rec, v);
}

// Returns 0 when no key matches, so callers read 0 as "no known kind". The generic kind is
// compared with the current generic_key rather than a fixed key, and the first match wins.
int InfoStore::key_index(const char* key) const {
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const char* k = (static_cast<int>(i) == generic_index()) ? generic_key.c_str() : kinds[i].key;
        if (key[0] == k[0] && key[1] == k[1]) return static_cast<int>(i);
    }
    return 0;
}

void InfoStore::set_generic_key(int code) {
    // The second modulus brings negative codes into 0-99: 1234 gives "34", 7 gives "07" and -1
    // gives "99".
    int v = ((code % kCodeModulus) + kCodeModulus) % kCodeModulus;
    generic_key = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// Finds the status byte by skipping the four-byte head and the descriptor with its terminator.
// With head = 100 and a seven-character descriptor, the offset is 100 + 4 + 7 + 1 = 112. False
// when the status and the two key bytes would not fit in the body.
bool InfoStore::status_offset(std::int32_t head, std::int32_t& offset) {
    RecordFileSlot* slot = fbslot(handle);
    RecordHead h;
    if (!slot || !fb_read_head(*slot, head, h) || h.body <= 0) return false;
    std::vector<std::uint8_t> body(static_cast<std::size_t>(h.body));
    if (!fb_read_at(*slot, head + 4, body.data(), body.size())) return false;
    const void* nul = std::memchr(body.data(), 0, body.size());
    if (!nul) return false;
    offset = head + 4 + static_cast<std::int32_t>(static_cast<const std::uint8_t*>(nul) - body.data()) + 1;
    return offset + 3 <= head + 4 + h.body;
}

// Searches from the record after rec, so rec = 0 starts at the first one. On success rec and the
// return value are the record's number; otherwise the return is 0, rec is unchanged and status is
// kNotFound.
int InfoStore::find(int kind, int& rec, int& status) {
    RecordFileSlot* slot = fbslot(handle);
    int r = rec + 1;
    rw_seq_seek(handle, r, status);
    if (status == 0 && slot) {
        // Only the first record is sought; from there the walk steps from head to head by the body
        // length plus four.
        std::int32_t head = slot->position;
        std::vector<char> body;
        // Records behind the count are no records, whatever bytes follow.
        for (; r <= slot->header.count; ++r) {
            RecordHead h;
            // A body length of zero or less would stop the walk from advancing, so it ends the
            // search, as does an unreadable record.
            if (!fb_read_head(*slot, head, h) || h.body <= 0) break;
            body.resize(static_cast<std::size_t>(h.body));
            if (!fb_read_at(*slot, head + 4, body.data(), body.size())) break;
            const void* nul = std::memchr(body.data(), 0, body.size());
            std::size_t at = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - body.data()) + 1 : body.size();
            if (at + 3 > body.size()) break;
            const char* bytes = body.data() + at;
            // Deleted and claimed records count as kind 0, so a search for a kind from 1 up passes
            // over them even though their key bytes are still there.
            int k = (bytes[0] == kDeletedRecord || bytes[0] == kClaimedRecord) ? 0 : key_index(bytes + 1);
            if (k == kind) {
                status = 0;
                rec = r;
                return r;
            }
            head += 4 + h.body;
        }
    }
    status = kNotFound;
    if (slot) fb_fail(*slot, kNotFound);
    return 0;
}

// The record is read with the layout of kind_index, but the returned index comes from the key
// found in it, so the caller can tell whether the record is of another kind.
int InfoStore::read_head(int rec, int kind_index, int& status, char& statuschar) {
    if (!valid_kind(kind_index)) {
        status = kWrongType;
        return kWrongType;
    }
    RecordAddresses a;
    StoreValue v;
    read_record(handle, rec, kind(kind_index), status, a, v);
    if (status != 0) return 0;
    statuschar = a.status;
    return key_index(a.key);
}

void InfoStore::open_record_file(const std::string& file, int& h, bool writing, int& status) {
    std::error_code ec;
    bool exists = std::filesystem::exists(file, ec);
    int first = exists ? kFbUpdate : kFbCreate;
    fbopens(h, file, first, status);
    if (status == 0) return;
    // A header whose offsets or count do not fit the file is damaged: the
    // file is left as it is, whoever asks.
    if (RecordFileSlot* slot = fbslot(h); slot && slot->header_damaged) return;
    // A file whose header cannot be read is replaced by an empty store only
    // by a writer; readers leave it as it is and report the error.
    if (writing || !exists) {
        fbopens(h, file, kFbCreate, status);
        if (status == 0) return;
    }
    // The last attempt asks only for reading, which can still succeed on a file that may not be
    // written.
    fbopens(h, file, kFbRead, status);
}

// rec is the record to search after, not the one to read: 0 gives the first record of the kind,
// and 5 looks from record 6 on. It comes back as the number found or as an error code.
void InfoStore::do_get(int kind_index, int& rec, StoreValue& value) {
    value = StoreValue{};
    int st = 0;
    if (!valid_kind(kind_index)) {
        rec = kWrongType;
        return;
    }
    if (mem_active) return mem_get(kind_index, rec, value);
    if (!open(st, false)) {
        close();
        rec = st;
        return;
    }
    int found = 0;
    int from = rec;
    if (rec >= 1) {
        // A starting record that does not exist is reported as not found instead of being treated
        // as the end of the file.
        rw_seq_seek(handle, rec, st);
        if (st != 0) st = kNotFound; // record rec does not exist
    }
    if (st == 0) found = find(kind_index, from, st);
    if (st == 0) {
        RecordAddresses a;
        read_record(handle, found, kind(kind_index), st, a, value);
        if (st == 0 && kind(kind_index).type == StoreValueType::Text) {
            // Takes off the '\1' characters that do_put added as padding.
            std::size_t n = std::strlen(a.text);
            while (n > 0 && a.text[n - 1] == '\1') --n;
            value.text.assign(a.text, n);
        }
    }
    int cst = close();
    // An error from the work comes before one from closing, and the record number is returned only
    // when both went well.
    rec = st != 0 ? st : (cst != 0 ? cst : found);
}

void InfoStore::do_put(int kind_index, int& rec, const StoreValue& value) {
    put_ran = true;
    if (!valid_kind(kind_index)) {
        rec = kWrongType;
        return;
    }
    const StoreKind& k = kind(kind_index);
    std::string padded;
    if (k.type == StoreValueType::Text) {
        std::size_t p = padded_length(value.text.size());
        // Checked before the store is opened, so a text that is too long changes nothing in the
        // file.
        if (p > static_cast<std::size_t>(kStoreMaxPadded)) {
            rec = kBufferTooSmall;
            return;
        }
        padded = value.text;
        padded.resize(p, '\1');
    }
    if (mem_active) return mem_put(kind_index, rec, value, value_size(k.type, padded.size()));
    int r = rec;
    // A negative rec asks for a free record from -rec on: -5 gives r = 4, and the search starts at
    // record 5. Afterwards r is the claimed record, or 0 when none fits.
    if (rec < 0) {
        int size = value_size(k.type, padded.size());
        r = -rec - 1;
        // free_record opens and closes the store itself, so it has to run before the open below.
        // The claim mark keeps the record from being chosen by another search in between.
        free_record(kind_index, size, r, true);
        put_ran = true;
    }
    int st = 0;
    if (!open(st, true)) {
        close();
        rec = st;
        return;
    }
    const char live = kLiveRecord;
    // The generic kind is stored under the current generic_key, so set_generic_key must have been
    // called for the wanted code beforehand.
    std::string key = kind_index == generic_index() ? generic_key : std::string(k.key, 2);
    switch (k.type) {
    case StoreValueType::Text:
        rw_seq_write(handle, r, k.descriptor, st, {&live, &key[0], &key[1], padded.c_str()});
        break;
    case StoreValueType::Int:
        rw_seq_write(handle, r, k.descriptor, st, {&live, &key[0], &key[1], &value.ints[0]});
        break;
    case StoreValueType::Real:
        rw_seq_write(handle, r, k.descriptor, st, {&live, &key[0], &key[1], &value.reals[0]});
        break;
    case StoreValueType::Ints:
        rw_seq_write(handle, r, k.descriptor, st, {&live, &key[0], &key[1], &value.ints[0], &value.ints[1]});
        break;
    case StoreValueType::ToolPoint:
        rw_seq_write(handle, r, k.descriptor, st,
                     {&live, &key[0], &key[1], &value.ints[0], &value.reals[0], &value.reals[1],
                      &value.reals[2], &value.reals[3]});
        break;
    }
    int cst = close();
    rec = st != 0 ? st : (cst != 0 ? cst : r);
}

int InfoStore::mark_deleted(int rec, int& st) {
    RecordFileSlot* slot = fbslot(handle);
    rw_seq_seek(handle, rec, st);
    std::int32_t at = 0;
    if (st != 0 || !slot) return st != 0 ? st : kNoHandle;
    // The seek leaves slot->position at the record's head, which status_offset needs.
    if (!status_offset(slot->position, at)) return fb_fail(*slot, kReadError);
    // One byte is overwritten in place. The record keeps its length, its key and its number, so
    // the records after it do not move.
    const char mark = kDeletedRecord;
    if (!fb_write_at(*slot, at, &mark, 1) || !fb_sync(*slot)) return fb_fail(*slot, kWriteError);
    return 0;
}

void InfoStore::do_remove(int& rec, int kind_index) {
    int st = 0;
    if (!valid_kind(kind_index)) {
        rec = kWrongType;
        return;
    }
    if (mem_active) return mem_remove(rec, kind_index);
    if (!open(st, false)) {
        close();
        rec = st;
        return;
    }
    int result = 0;
    RecordFileSlot* slot = fbslot(handle);
    if (slot->header.count == 0) {
        result = kNotFound;
    } else if (rec >= 1) {
        // Only a live record of the asked kind is marked. A live one of another kind gives
        // kWrongType, and one that is already deleted or claimed counts as success and returns its
        // number.
        char sc = 0;
        int k = read_head(rec, kind_index, st, sc);
        if (st != 0) {
            result = st;
        } else if (sc == kLiveRecord) {
            result = k == kind_index ? mark_deleted(rec, st) : kWrongType;
        }
        if (result == 0) result = rec;
    } else {
        // With rec below 1, every record of the kind is deleted. find moves r to each match, so
        // the next search continues behind it; running out of matches is the normal end and leaves
        // result at 0.
        int r = 0;
        while (result == 0) {
            if (find(kind_index, r, st) == 0) break; // -23: nothing more to delete
            result = mark_deleted(r, st);
        }
    }
    int cst = close();
    rec = result < 0 ? result : (cst != 0 ? cst : result);
}

// Gives only the number of the next record of the kind after rec, without reading its value. A
// negative rec is answered with kNotFound.
void InfoStore::do_next(int& rec, int kind_index) {
    if (mem_active) {
        int found = rec < 0 ? 0 : mem_find(kind_index, rec);
        rec = found > 0 ? found : kNotFound;
        return;
    }
    int st = 0;
    if (!open(st, false)) {
        close();
        rec = st;
        return;
    }
    int r = rec;
    int found = rec < 0 ? 0 : find(kind_index, r, st);
    if (rec < 0) st = kNotFound;
    int cst = close();
    rec = st != 0 ? st : (cst != 0 ? cst : found);
}

void InfoStore::do_record_size(int& rec, int& size) {
    if (mem_active) {
        // Record numbers start at 1, so record rec is mem[rec - 1]. A number outside the copy puts
        // kNotFound in both arguments.
        if (rec >= 1 && rec <= static_cast<int>(mem.size())) size = mem[static_cast<std::size_t>(rec - 1)].size;
        else size = rec = kNotFound;
        return;
    }
    int st = 0;
    if (!open(st, false)) {
        close();
        size = rec = st;
        return;
    }
    rw_seq_size(handle, rec, size);
    int cst = close();
    if (size < 0) rec = size;
    else if (cst != 0) rec = size = cst;
}

// rec goes in as the record to search after and comes back as the one found, or 0. size goes in as
// the bytes needed and comes back as the room the record really has.
void InfoStore::do_free_record(int kind_index, int& size, int& rec, bool claim) {
    int m = rec;
    rec = 0;
    if (mem_active) {
        for (std::size_t i = static_cast<std::size_t>(std::max(m, 0)); i < mem.size(); ++i) {
            MemEntry& e = mem[i];
            // mem_load leaves code at -1 for deleted and claimed records, and for those whose key
            // it does not know.
            if (e.code == -1 && e.type == kind(kind_index).type && e.size >= size) {
                rec = static_cast<int>(i) + 1;
                size = e.size;
                (void)claim; // the copy has no other process to keep away
                return;
            }
        }
        return;
    }
    int st = 0;
    if (!open(st, true)) {
        close();
        return;
    }
    RecordFileSlot* slot = fbslot(handle);
    const StoreKind& k = kind(kind_index);
    std::size_t desc_len = std::strlen(k.descriptor);
    if (m + 1 <= slot->header.count) rw_seq_seek(handle, m + 1, st);
    std::int32_t head = slot->position;
    for (int r = m + 1; st == 0 && r <= slot->header.count; ++r) {
        RecordHead h;
        if (!fb_read_head(*slot, head, h) || h.body <= 0) break;
        std::vector<char> body(static_cast<std::size_t>(h.body));
        if (!fb_read_at(*slot, head + 4, body.data(), body.size())) break;
        std::size_t at = desc_len + 1;
        // The descriptor must match byte for byte, terminator included; otherwise the old record
        // has another layout and cannot take this kind's value.
        bool same_layout = body.size() > at && std::memcmp(body.data(), k.descriptor, desc_len) == 0 &&
                           body[desc_len] == '\0';
        // The 4 covers the descriptor's terminator, the status byte and the two key characters. A
        // body of 15 bytes with a seven-character descriptor leaves 15 - 7 - 4 = 4, enough for an
        // integer.
        int room = h.body - static_cast<int>(desc_len) - 4;
        if (same_layout && body[at] == kDeletedRecord && room >= size) {
            if (claim) {
                const char mark = kClaimedRecord;
                // The mark is written and synced before close, so a later search already sees the
                // record as taken. If that fails, rec stays 0.
                if (!fb_write_at(*slot, head + 4 + static_cast<std::int32_t>(at), &mark, 1) || !fb_sync(*slot))
                    break;
            }
            rec = r;
            size = room;
            break;
        }
        head += 4 + h.body;
    }
    close();
}

// Marks all records behind rec as deleted, whatever their kind, and stops at the first failure.
// The file does not shrink and its record count stays the same.
int InfoStore::do_clear_after(int rec) {
    int st = 0;
    if (!open(st, false)) {
        close();
        return st;
    }
    RecordFileSlot* slot = fbslot(handle);
    int result = 0;
    for (int r = rec + 1; result == 0 && r <= slot->header.count; ++r) result = mark_deleted(r, st);
    int cst = close();
    return result != 0 ? result : cst;
}

int InfoStore::do_delete_file() {
    int st = 0;
    if (!open(st, false)) {
        close();
        return st;
    }
    // The handle is closed before the removal because some platforms refuse to remove a file that
    // is still open.
    st = fbclose(handle);
    if (std::remove(path.c_str()) != 0 && st == 0) st = kCannotOpen;
    close(); // finds the file closed: only lets go of the lock
    return st;
}

// Starts by dropping any earlier copy, together with changes in it that were not saved.
int InfoStore::do_mem_load() {
    mem.clear();
    mem_changed = false;
    int st = 0;
    if (!open(st, false)) {
        close();
        return st;
    }
    RecordFileSlot* slot = fbslot(handle);
    // The loop sets generic_key to each generic record's own digits before code_of is called, so
    // the caller's key is kept here and put back afterwards.
    std::string saved_key = generic_key;
    for (int r = 1; r <= slot->header.count; ++r) {
        std::int32_t head = 0, at = 0;
        rw_seq_seek(handle, r, st);
        if (st != 0) break;
        head = slot->position;
        RecordHead h;
        char bytes[3];
        MemEntry e;
        if (!fb_read_head(*slot, head, h) || !status_offset(head, at) || !fb_read_at(*slot, at, bytes, 3)) break;
        // Undoes the sum in status_offset: with head = 100 and at = 112, the descriptor has 112 -
        // 100 - 4 - 1 = 7 characters.
        std::size_t desc_len = static_cast<std::size_t>(at - head - 4 - 1);
        e.size = h.body - static_cast<int>(desc_len) - 4;
        e.code = -1;
        std::string descriptor(desc_len, '\0');
        // The type is taken from the descriptor even for deleted records, because do_free_record
        // compares it when it looks for room in the copy.
        if (fb_read_at(*slot, head + 4, descriptor.data(), desc_len))
            for (int k = 1; k <= generic_index(); ++k)
                if (descriptor == kind(k).descriptor) e.type = kind(k).type;
        int index = 0;
        if (bytes[0] != kDeletedRecord && bytes[0] != kClaimedRecord) {
            // Fixed keys are tried before the generic one, so a kind whose own key is two digits
            // is not mistaken for a generic record.
            for (int k = 1; k < generic_index() && !index; ++k)
                if (bytes[1] == kinds[static_cast<std::size_t>(k)].key[0] && bytes[2] == kinds[static_cast<std::size_t>(k)].key[1])
                    index = k;
            if (!index && bytes[1] >= '0' && bytes[1] <= '9' && bytes[2] >= '0' && bytes[2] <= '9') {
                index = generic_index();
                generic_key = {bytes[1], bytes[2]};
            }
        }
        if (index) {
            RecordAddresses a;
            // A separate status keeps one unreadable value from ending the load; its entry simply
            // stays at code -1.
            int rst = 0;
            read_record(handle, r, kind(index), rst, a, e.value);
            if (rst == 0) {
                e.type = kind(index).type;
                e.code = code_of(index);
                if (e.type == StoreValueType::Text) {
                    std::size_t n = std::strlen(a.text);
                    while (n > 0 && a.text[n - 1] == '\1') --n;
                    e.value.text.assign(a.text, n);
                }
            }
            fb_register(*slot, st);
        }
        // Unknown and deleted records are added too, so that entry i always stands for record i +
        // 1.
        mem.push_back(e);
    }
    generic_key = saved_key;
    close();
    // The copy is used only when st is 0. A seek that ended in kNotFound or kReadError also
    // returns 0, but later operations then keep working on the file.
    mem_active = st == 0;
    return st == kNotFound || st == kReadError ? 0 : st;
}

// ------------------------------------------------ exception-safe entries
// No exception leaves a store operation: one that escapes the work (memory
// exhausted, or anything else the library throws) closes the store, which
// lets go of its lock, and becomes the operation's status.
template <class Work, class Fail>
void InfoStore::guarded(Work&& work, Fail&& fail) {
    int code = 0;
    try {
        work();
        return;
    } catch (const std::bad_alloc&) {
        code = kNoMemory;
    } catch (...) {
        code = kReadError;
    }
    try {
        // Closing may throw as well; that exception is swallowed so that the first failure's code
        // is the one reported.
        close();
    } catch (...) {
    }
    fail(code);
}

void InfoStore::get(int kind_index, int& rec, StoreValue& value) {
    guarded([&] { do_get(kind_index, rec, value); }, [&](int code) { rec = code; });
}

void InfoStore::put(int kind_index, int& rec, const StoreValue& value) {
    guarded([&] { do_put(kind_index, rec, value); }, [&](int code) { rec = code; });
}

void InfoStore::remove(int& rec, int kind_index) {
    guarded([&] { do_remove(rec, kind_index); }, [&](int code) { rec = code; });
}

void InfoStore::next(int& rec, int kind_index) {
    guarded([&] { do_next(rec, kind_index); }, [&](int code) { rec = code; });
}

void InfoStore::record_size(int& rec, int& size) {
    guarded([&] { do_record_size(rec, size); }, [&](int code) { rec = size = code; });
}

void InfoStore::free_record(int kind_index, int& size, int& rec, bool claim) {
    // A failure here looks like "no free record": rec becomes 0 and the code is dropped, so do_put
    // goes on with r = 0.
    guarded([&] { do_free_record(kind_index, size, rec, claim); }, [&](int) { rec = 0; });
}

int InfoStore::clear_after(int rec) {
    int result = 0;
    guarded([&] { result = do_clear_after(rec); }, [&](int code) { result = code; });
    return result;
}

int InfoStore::delete_file() {
    int result = 0;
    guarded([&] { result = do_delete_file(); }, [&](int code) { result = code; });
    return result;
}

int InfoStore::mem_load() {
    int result = 0;
    guarded([&] { result = do_mem_load(); }, [&](int code) { result = code; });
    return result;
}
