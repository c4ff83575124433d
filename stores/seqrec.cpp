// Sequential typed records: descriptors, the record walk, record reads and
// writes, the flush and the typed gets.
#include "stores/seqrec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "services/status.h"

namespace {

constexpr std::size_t kGroupWidth = 5;      // "001C " characters per group
constexpr int kMaxGroupCount = 999;         // three decimal digits
constexpr int kMaxBody = 32767;             // a head's 16-bit signed length
constexpr std::size_t kMaxTextBytes = 255;  // an S value's length byte
constexpr unsigned char kFiller = 1;        // store text filler byte
// The letter 'X' is not in this list, so pending_letter can hold 'X' to mean that no group is
// pending.
constexpr char kTypeLetters[] = "LCIWRDS";

// A run of `count` consecutive values of one type; "003I " becomes {3, 'I'}.
struct Group {
    int count;
    char letter;
};

// Groups of a canonical descriptor ("001C 002C 001S ").
std::vector<Group> parse_groups(std::string_view d) {
    std::vector<Group> groups;
    // The bound asks for four characters while the step is five, so the last group counts even
    // without its trailing blank. Digits are not checked here; the text must already have passed
    // through rw_seq_descriptor.
    for (std::size_t i = 0; i + 4 <= d.size(); i += kGroupWidth) {
        int count = (d[i] - '0') * 100 + (d[i + 1] - '0') * 10 + (d[i + 2] - '0');
        groups.push_back({count, d[i + 3]});
    }
    return groups;
}

// Sums the counts, because the read and write calls take one address per value and not one per
// group: "001C 002C 001S " needs four.
std::size_t value_count(const std::vector<Group>& groups) {
    std::size_t n = 0;
    for (const Group& g : groups) n += static_cast<std::size_t>(g.count);
    return n;
}

// Only ever enlarges the buffer, so it may stay longer than the current record. Bounds checks
// therefore go by the record's own length and not just by the buffer's size.
bool grow_buffer(RecordFileSlot& slot, std::size_t size) {
    if (slot.buffer.size() >= size) return true;
    try {
        slot.buffer.resize(size, 0);
    } catch (const std::exception&) { // bad_alloc, or a length no vector holds
        return false;
    }
    return true;
}

// The offset `from` + `by`, when it stays a valid 32-bit file offset.
bool advance(std::int32_t from, std::int64_t by, std::int32_t& to) {
    // The sum is made in 64 bits so that it cannot wrap before the range check. `to` is written
    // only on success, and since `from` is passed by value, callers may give the same position for
    // both.
    std::int64_t at = static_cast<std::int64_t>(from) + by;
    if (at < 0 || at > kMaxFileOffset) return false;
    to = static_cast<std::int32_t>(at);
    return true;
}

// Reads the head and body of the record whose head is at slot.position into
// slot.buffer; gives the stored descriptor's length.
int read_record_at_position(RecordFileSlot& slot, RecordHead& head, std::size_t& desc_len) {
    // Failures come back as plain codes and are not reported to the slot; each caller passes them
    // to fb_fail itself.
    if (!fb_read_head(slot, slot.position, head)) return kReadError;
    if (head.body <= 0) return kNotFound;
    std::size_t body = static_cast<std::size_t>(head.body);
    if (!grow_buffer(slot, body)) return kNoMemory;
    // The body lies behind the 4-byte head. slot.position is not moved, so a rewrite that follows
    // still writes at the head.
    if (!fb_read_at(slot, slot.position + 4, slot.buffer.data(), body)) return kReadError;
    slot.record_length = head.body;
    // The descriptor ends at the first NUL of the body. For a body starting "001C 001S " and a
    // NUL, desc_len is 10 and the values start at offset 11.
    const void* nul = std::memchr(slot.buffer.data(), 0, body);
    desc_len = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - slot.buffer.data())
                   : body;
    return 0;
}

// Writes the current record. `keep` non-null: a rewrite in place of a record
// with that head whose values have `room` bytes.
int flush_sequential(RecordFileSlot& slot, const RecordHead* keep, std::size_t room) {
    // Cleared before any step can fail, so a record whose flush fails is not written again by a
    // later flush.
    slot.dirty = false;
    // A group still being counted is closed into the descriptor first: count 3 and letter 'I'
    // append "003I ". rw_seq_write clears the pending group beforehand, so its complete descriptor
    // passes through unchanged.
    if (slot.pending_letter != 'X' && slot.pending_count > 0) {
        if (slot.descriptor.size() + kGroupWidth > kMaxDescriptor) return fb_fail(slot, kSyntaxError);
        char group[16];
        std::snprintf(group, sizeof group, "%03d%c ", static_cast<int>(slot.pending_count),
                      slot.pending_letter);
        slot.descriptor += group;
    }
    slot.pending_letter = 'X';
    slot.pending_count = 0;
    // The value cursor doubles as the length of the values: everything in the buffer before it is
    // written.
    std::size_t values = slot.cursor;
    bool with_desc = slot.header.has_descriptors != 0;
    std::size_t body = values + (with_desc ? slot.descriptor.size() + 1 : 0);
    // The head stores the body length as a signed 16-bit number, so a longer body could not be
    // walked over. A rewrite skips this test because it keeps the old length and its caller has
    // already checked the room.
    if (!keep && body > static_cast<std::size_t>(kMaxBody)) return fb_fail(slot, kTooLong);

    // A rewrite puts the old head back unchanged. Its body length is what leads the walk to the
    // next record, so it must stay the same even when the new values are shorter.
    RecordHead head = keep ? *keep : RecordHead{static_cast<std::int16_t>(body), slot.next_head.previous};
    // Head, descriptor and values are gathered in one buffer and go out in a single write.
    std::vector<std::uint8_t> out(4);
    fb_encode_head(slot, head, out.data());
    if (with_desc) {
        out.insert(out.end(), slot.descriptor.begin(), slot.descriptor.end());
        out.push_back(0);
    }
    out.insert(out.end(), slot.buffer.begin(), slot.buffer.begin() + static_cast<std::ptrdiff_t>(values));
    // A rewrite marks the end of shorter values with a zero byte, but only
    // inside the old body: values that fill it exactly get none.
    if (keep && values < room) out.push_back(0);

    std::int32_t at = slot.position;
    std::int32_t end = 0;
    // A record that would end past 2 GiB, or a count that cannot grow, is
    // refused before anything is written.
    if (!advance(at, static_cast<std::int64_t>(out.size()), end) ||
        (!keep && slot.header.count == std::numeric_limits<std::int32_t>::max()))
        return fb_fail(slot, kWriteError);
    // The slot's count and last offset change only after the write and the sync have succeeded, so
    // a failed append leaves the slot with its previous record count.
    if (!fb_write_at(slot, at, out.data(), out.size()) || !fb_sync(slot))
        return fb_fail(slot, kWriteError);
    slot.position = end;
    slot.stream_state = kStreamWritten;
    if (!keep) {
        // Prepares the head of a following append: no body yet, and this record's body length as
        // its previous length.
        slot.next_head = RecordHead{0, static_cast<std::int16_t>(body)};
        slot.header.last_offset = at;
        slot.header.count += 1;
    }
    return 0;
}

// End of the bytes a get may read: the user record's 128 bytes, or the
// current record.
std::size_t value_limit(const RecordFileSlot& slot) {
    std::size_t limit = slot.record == 0 ? kMinRecordBuffer : static_cast<std::size_t>(slot.record_length);
    // A negative length would turn into a huge unsigned limit in the line above, so it is replaced
    // by zero and every get of at least one byte fails.
    if (slot.record != 0 && slot.record_length < 0) limit = 0;
    return std::min(limit, slot.buffer.size());
}

// Checks that `count` values of type `letter` taking `bytes` bytes can be
// read at the cursor, and takes them from the pending group.
int check_get(RecordFileSlot& slot, char letter, int count, std::size_t bytes) {
    std::size_t end = slot.cursor + bytes;
    if (slot.record != 0 && slot.header.has_descriptors) {
        // A new group is taken only when the last one is used up. If the type then proves wrong,
        // the group stays pending, and a get of the right type can still read it.
        if (slot.pending_count == 0 && !fb_take_group(slot)) return fb_fail(slot, kPastRecordEnd);
        if (slot.pending_letter != letter || slot.pending_count < count) return fb_fail(slot, kWrongType);
        if (end > value_limit(slot)) return fb_fail(slot, kPastRecordEnd);
        // Reduced only after all checks have passed, so a refused get takes nothing from the
        // group.
        slot.pending_count = static_cast<std::int16_t>(slot.pending_count - count);
        return 0;
    }
    if (end > value_limit(slot)) return fb_fail(slot, kPastRecordEnd);
    return 0;
}

// Shared body of the typed gets. The whole span is checked before the first value is copied, so a
// failing call fills nothing and leaves the cursor where it was. T must be the in-memory type that
// belongs to `letter`.
template <class T>
int get_values(char letter, int n, T* v) {
    RecordFileSlot* slot = fb_current_open();
    if (!slot) return kNotOpen;
    // A count of zero or less succeeds without taking a group or moving the cursor.
    if (n <= 0) return 0;
    std::size_t size = fb_type_size(letter);
    int code = check_get(*slot, letter, n, size * static_cast<std::size_t>(n));
    if (code != 0) return code;
    for (int i = 0; i < n; ++i) {
        if (letter == 'L') {
            // An L value is normalised: any nonzero stored byte is given as 1.
            v[i] = static_cast<T>(slot->buffer[slot->cursor] != 0 ? 1 : 0);
        } else {
            fb_load_value(*slot, slot->cursor, &v[i], size);
        }
        slot->cursor += size;
    }
    return 0;
}

} // namespace

RecordFileSlot* fb_select_open(int handle, int& status) {
    RecordFileSlot* slot = fbslot(handle);
    if (!slot) {
        status = kNoHandle;
        return nullptr;
    }
    // The file becomes the current one before the open test, and `status` is registered before it
    // too, so that fb_fail can deliver kNotOpen there. The registration outlasts this call and
    // later gets report through it, so `status` must live as long as they are used.
    fb_select(handle, slot);
    fb_register(*slot, status);
    if (!slot->open) {
        fb_fail(*slot, kNotOpen);
        return nullptr;
    }
    return slot;
}

RecordFileSlot* fb_current_open() {
    RecordFileSlot* slot = fb_current_slot();
    return slot && slot->open ? slot : nullptr;
}

bool fb_take_group(RecordFileSlot& slot) {
    std::size_t at = slot.descriptor_cursor;
    // Four characters make a complete group; the trailing blank may be missing at the very end. On
    // false, the slot is left unchanged.
    if (at + 4 > slot.descriptor.size()) return false;
    const char* d = slot.descriptor.data() + at;
    slot.pending_count = static_cast<std::int16_t>((d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0'));
    slot.pending_letter = d[3];
    slot.descriptor_cursor = at + kGroupWidth;
    return true;
}

// ------------------------------------------------------------ descriptors
int rw_seq_descriptor(std::string_view format, std::string& out) {
    // `format` must not be a view of `out`, because `out` is emptied before the format is read.
    // After a failure `out` holds the groups built before the bad one.
    out.clear();
    int code = 0;
    std::size_t groups = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        while (i < format.size() && (format[i] == ' ' || format[i] == ',')) ++i;
        if (i >= format.size()) break;
        std::size_t end = i;
        while (end < format.size() && format[end] != ' ' && format[end] != ',') ++end;
        std::string_view piece = format.substr(i, end - i);
        i = end;
        long count = 0;
        std::size_t k = 0;
        // The loop stops as soon as the count passes 999, so a long run of digits cannot overflow:
        // "12345C" stops at 1234 and is refused below.
        while (k < piece.size() && piece[k] >= '0' && piece[k] <= '9' && count <= kMaxGroupCount)
            count = count * 10 + (piece[k++] - '0');
        if (count == 0) count = 1;
        // The first type letter anywhere in the piece counts and other characters are ignored.
        // "2C,I" gives "002C 001I ", and "3xC" gives "003C ".
        std::size_t at = piece.find_first_of(kTypeLetters);
        if (at == std::string_view::npos || count > kMaxGroupCount) {
            code = kSyntaxError;
            break;
        }
        if (++groups > kMaxGroups) {
            code = kTooLong;
            break;
        }
        char group[16];
        std::snprintf(group, sizeof group, "%03ld%c ", count, piece[at]);
        out += group;
    }
    if (code != 0) {
        if (RecordFileSlot* slot = fb_current_slot()) fb_fail(*slot, code);
    }
    return code;
}

// ------------------------------------------------------------- the walk
void rw_seq_seek(int handle, int n, int& status) {
    status = 0;
    RecordFileSlot* slot = fb_select_open(handle, status);
    if (!slot) return;
    RecordFileSlot& s = *slot;
    // The walk always starts at the first record. Inside the loop the position stands just behind
    // the head last read: with first_offset 160 and a first body of 10 it goes from 164 to the
    // next head at 174, then to 178.
    s.position = s.header.first_offset;
    if (!fb_read_head(s, s.position, s.next_head)) {
        fb_fail(s, kReadError);
        return;
    }
    s.position += 4;
    s.record = 1;
    // An n below 1 never matches, so the walk runs on until a head cannot be read or has no body.
    // A failed seek leaves record and position where the walk stopped.
    while (s.record != n && s.next_head.body > 0) {
        s.record += 1;
        if (!advance(s.position, s.next_head.body, s.position) ||
            !fb_read_head(s, s.position, s.next_head) || !advance(s.position, 4, s.position)) {
            fb_fail(s, kReadError);
            return;
        }
    }
    // A head of body length 0 or less is no record: neither the one sought
    // nor any behind it.
    if (s.record != n || s.next_head.body <= 0) {
        fb_fail(s, kNotFound);
        return;
    }
    // Steps back from behind the head to its first byte, where both the record read and the flush
    // expect the position.
    s.position -= 4;
    s.stream_state = kStreamPositioned;
    // Only makes room for the body. The bytes are not read here; read_record_at_position does
    // that.
    if (!grow_buffer(s, static_cast<std::size_t>(s.next_head.body))) {
        fb_fail(s, kNoMemory);
        return;
    }
    s.record_length = s.next_head.body;
    s.cursor = 0;
    s.descriptor_cursor = 0;
    s.pending_letter = 'X';
    s.pending_count = 0;
}

void rw_seq_to_end(int handle, int& status) {
    status = 0;
    RecordFileSlot* slot = fb_select_open(handle, status);
    if (!slot) return;
    RecordFileSlot& s = *slot;
    if (s.header.kind == kKindDirect) {
        fb_fail(s, kBadMode);
        return;
    }
    s.position = s.header.first_offset;
    RecordHead head;
    // The header's count ends this walk, not a failed read at the end of the file, so a head that
    // is missing before the count is reached is an error.
    for (std::int32_t r = 1; r <= s.header.count; ++r) {
        if (!fb_read_head(s, s.position, head)) {
            fb_fail(s, kReadError);
            return;
        }
        if (head.body <= 0) {
            fb_fail(s, kNotFound);
            return;
        }
        if (!advance(s.position, 4 + head.body, s.position)) {
            fb_fail(s, kReadError);
            return;
        }
    }
    s.record = s.header.count;
    // Gives the next append its previous length: the last record's body length, or 0 when the file
    // holds no record and the loop never ran.
    s.next_head = RecordHead{0, s.header.count > 0 ? head.body : std::int16_t{0}};
    s.stream_state = kStreamPositioned;
}

// ---------------------------------------------------------- record reads
void rw_seq_read(int handle, int n, std::string_view expected, int& status,
                 std::initializer_list<void*> values) {
    status = 0;
    RecordFileSlot* slot = fb_select_open(handle, status);
    if (!slot) return;
    RecordFileSlot& s = *slot;
    // Refused before the seek, because rw_seq_seek does not test the file's kind itself.
    if (s.header.kind == kKindDirect) {
        fb_fail(s, kBadMode);
        return;
    }
    rw_seq_seek(handle, n, status);
    if (status != 0) return;
    RecordHead head;
    std::size_t desc_len = 0;
    int code = read_record_at_position(s, head, desc_len);
    if (code != 0) {
        fb_fail(s, code);
        return;
    }
    s.stream_state = kStreamRead;
    std::string canonical;
    if (rw_seq_descriptor(expected, canonical) != 0) return;
    std::string_view stored(reinterpret_cast<const char*>(s.buffer.data()), desc_len);
    std::vector<Group> groups = parse_groups(canonical);
    // The stored text is compared with `expected` itself, not with its canonical form, so a caller
    // must pass "002C " and not "2C". The value count is checked here too, so the address list
    // cannot run out in the loop below.
    if (stored != expected || value_count(groups) != values.size()) {
        fb_fail(s, kSyntaxError);
        return;
    }
    std::size_t first_value = desc_len + 1;
    std::size_t body = static_cast<std::size_t>(head.body);
    std::size_t at = first_value;
    auto address = values.begin();
    // Each value is checked against the body before it is copied. When one fails, the destinations
    // before it are already filled, and the record number stays at n.
    for (const Group& g : groups) {
        for (int k = 0; k < g.count; ++k, ++address) {
            void* dest = *address;
            if (g.letter == 'S') {
                if (at + 1 > body) {
                    fb_fail(s, kPastRecordEnd);
                    return;
                }
                std::size_t m = s.buffer[at];
                if (m >= s.buffer.size()) {
                    fb_fail(s, kTooLong);
                    return;
                }
                if (at + 1 + m > body) {
                    fb_fail(s, kPastRecordEnd);
                    return;
                }
                char* text = static_cast<char*>(dest);
                // The length byte allows up to 255 characters, and the NUL set below brings the
                // need to 256 bytes at the destination.
                std::memcpy(text, s.buffer.data() + at + 1, m);
                text[m] = '\0';
                at += 1 + m;
                continue;
            }
            std::size_t size = fb_type_size(g.letter);
            if (at + size > body) {
                fb_fail(s, kPastRecordEnd);
                return;
            }
            if (g.letter == 'L') {
                *static_cast<std::int32_t*>(dest) = s.buffer[at] != 0 ? 1 : 0;
            } else {
                fb_load_value(s, at, dest, size);
            }
            at += size;
        }
    }
    // Rewinds the cursors with no group pending, so the typed gets go through the same record
    // again from its first value.
    s.cursor = first_value;
    s.descriptor.assign(stored);
    s.descriptor_cursor = 0;
    s.pending_letter = 'X';
    s.pending_count = 0;
    s.record = n + 1;
}

// --------------------------------------------------------- record writes
void rw_seq_write(int handle, int& n, std::string_view format, int& status,
                  std::initializer_list<const void*> values) {
    status = 0;
    RecordFileSlot* slot = fb_select_open(handle, status);
    if (!slot) return;
    RecordFileSlot& s = *slot;
    if ((s.mode != kFbCreate && s.mode != kFbUpdate) || s.header.kind == kKindDirect) {
        fb_fail(s, kBadMode);
        return;
    }
    // A record begun by fbappend is still only in the buffer. It must be written now, because the
    // walk below moves the position and a rewrite loads another record over it.
    if (s.dirty && fbflush(s) != 0) return;
    std::string descriptor;
    if (rw_seq_descriptor(format, descriptor) != 0) return;
    std::vector<Group> groups = parse_groups(descriptor);
    if (value_count(groups) != values.size()) {
        fb_fail(s, kSyntaxError);
        return;
    }

    bool rewrite = n >= 1;
    RecordHead old_head;
    std::size_t room = 0;
    if (!rewrite) {
        rw_seq_to_end(handle, status);
        if (status != 0) return;
    } else {
        rw_seq_seek(handle, n, status);
        if (status != 0) return;
        std::size_t stored_len = 0;
        int code = read_record_at_position(s, old_head, stored_len);
        if (code != 0) {
            fb_fail(s, code);
            return;
        }
        std::size_t body = static_cast<std::size_t>(old_head.body);
        if (s.header.has_descriptors) {
            // Only the lengths are compared, so "002C " may be replaced by "001I ". A different
            // length would shift the values inside the fixed body.
            if (stored_len != descriptor.size()) {
                fb_fail(s, kWrongType);
                return;
            }
            // What remains after the descriptor and its NUL: a body of 16 with the 10-character
            // "001C 001S " leaves 5 bytes for values.
            room = body - stored_len - 1;
        } else {
            room = body;
        }
    }

    // Pack the values.
    std::vector<std::uint8_t> packed;
    // Values are packed into a separate vector, so a text that is too long, values that do not fit
    // or a lack of memory end the call before anything is written to the file.
    try {
        auto address = values.begin();
        for (const Group& g : groups) {
            for (int k = 0; k < g.count; ++k, ++address) {
                const void* src = *address;
                switch (g.letter) {
                case 'C': packed.push_back(static_cast<std::uint8_t>(*static_cast<const char*>(src))); break;
                // Only the lowest bit decides: 1 and 3 are stored as 1, while 0 and 2 are stored
                // as 0.
                case 'L': packed.push_back((*static_cast<const std::int32_t*>(src) & 1) ? 1 : 0); break;
                case 'S': {
                    const char* text = static_cast<const char*>(src);
                    std::size_t len = std::strlen(text);
                    if (len > kMaxTextBytes) {
                        fb_fail(s, kTooLong);
                        return;
                    }
                    // Trailing filler is left out of the length byte but still stored. "AB" with
                    // two filler bytes has len 4 and counted 2 and takes five bytes; a text of
                    // filler alone counts 1, and an empty text stores just a zero length byte.
                    std::size_t counted = len;
                    while (counted > 1 && static_cast<unsigned char>(text[counted - 1]) == kFiller) --counted;
                    packed.push_back(static_cast<std::uint8_t>(counted));
                    packed.insert(packed.end(), text, text + len);
                    break;
                }
                default: {
                    std::size_t size = fb_type_size(g.letter);
                    std::size_t at = packed.size();
                    packed.resize(at + size);
                    std::memcpy(packed.data() + at, src, size);
                    // Reverses the value's bytes in place for a file in the other byte order: a
                    // 4-byte value swaps bytes 0 and 3, then 1 and 2.
                    if (s.swapped) {
                        for (std::size_t a = at, b = at + size - 1; a < b; ++a, --b) std::swap(packed[a], packed[b]);
                    }
                    break;
                }
                }
            }
        }
        if (rewrite && packed.size() > room) {
            fb_fail(s, kTooLong);
            return;
        }
        if (!grow_buffer(s, packed.size())) {
            fb_fail(s, kNoMemory);
            return;
        }
    } catch (const std::bad_alloc&) {
        fb_fail(s, kNoMemory);
        return;
    }
    // From here the slot looks like a finished record: values up to the cursor, a complete
    // descriptor and no pending group. That is the state flush_sequential works from.
    std::memcpy(s.buffer.data(), packed.data(), packed.size());
    s.cursor = packed.size();
    s.descriptor = descriptor;
    s.descriptor_cursor = 0;
    s.pending_letter = 'X';
    s.pending_count = 0;

    if (!rewrite) {
        if (s.header.count == std::numeric_limits<std::int32_t>::max()) {
            fb_fail(s, kWriteError);
            return;
        }
        s.record = s.header.count + 1;
    }
    s.dirty = true;
    int code = rewrite ? flush_sequential(s, &old_head, room) : flush_sequential(s, nullptr, 0);
    if (code != 0) return;
    // Set only after a successful flush, so a failed append leaves the caller's n below 1.
    n = s.record;
}

int fbflush(RecordFileSlot& slot) {
    if (slot.header.kind == kKindDirect) {
        // The direct-access flush is obtained through a call instead of being named here; when
        // there is none, flushing a direct file is refused.
        DirectFlush direct = fb_direct_flush();
        if (!direct) return fb_fail(slot, kBadMode);
        return direct(slot);
    }
    return flush_sequential(slot, nullptr, 0);
}

void rw_seq_size(int handle, int n, int& size) {
    RecordFileSlot* slot = fbslot(handle);
    // rw_seq_seek registers the local status below, so the pointer in use before is kept and put
    // back at the end.
    int* registered = slot ? slot->status : nullptr;
    int status = 0;
    // Asking for a size also moves the file: it becomes the current one and is positioned at
    // record n.
    rw_seq_seek(handle, n, status);
    if (status == 0) {
        RecordHead head;
        std::size_t desc_len = 0;
        int code = read_record_at_position(*slot, head, desc_len);
        if (code != 0) {
            status = fb_fail(*slot, code);
        } else {
            // For a record "001C 002C 001S " with a 20-byte text, the body is 15 + 1 + 1 + 2 + 1 +
            // 20 = 40, and 40 - 15 - 4 gives 21, the text's length plus one.
            size = head.body - static_cast<int>(desc_len) - 4;
        }
    }
    if (status != 0) size = status;
    // The local status must not stay registered.
    if (slot) slot->status = registered;
}

int fbappend(int handle, int& status) {
    status = 0;
    RecordFileSlot* slot = fb_select_open(handle, status);
    if (!slot) return status;
    RecordFileSlot& s = *slot;
    if (s.mode != kFbCreate && s.mode != kFbUpdate) return fb_fail(s, kBadMode);
    if (s.dirty) {
        int code = fbflush(s);
        if (code != 0) return code;
    }
    // The record count is a 32-bit number: a file already at its largest
    // count takes no further record.
    constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (s.record == kLargest || s.header.count == kLargest) return fb_fail(s, kWriteError);
    // Nothing is written here. The record is only begun in the slot and marked dirty, and a later
    // flush stores it.
    s.record += 1;
    s.dirty = true;
    if (s.header.kind == kKindDirect) {
        // A new direct record starts from the default record, cut to the buffer's size if that is
        // smaller.
        std::size_t n = std::min(s.default_record.size(), s.buffer.size());
        std::memcpy(s.buffer.data(), s.default_record.data(), n);
    } else {
        if (s.record <= s.header.count) {
            RecordHead last;
            if (s.header.count > 0) {
                // The header's last offset leads straight to the last head, so no walk is needed:
                // an offset of 160 and a body of 10 put the new record at 174.
                if (!fb_read_head(s, s.header.last_offset, last) || last.body <= 0 ||
                    !advance(s.header.last_offset, 4 + last.body, s.position)) {
                    // Withdraws the record just begun, so that no later flush writes it at an
                    // unknown position.
                    s.dirty = false;
                    return fb_fail(s, kReadError);
                }
                s.next_head = RecordHead{0, last.body};
            }
            s.record = s.header.count + 1;
        }
        s.descriptor.clear();
    }
    s.cursor = 0;
    s.descriptor_cursor = 0;
    s.pending_letter = 'X';
    s.pending_count = 0;
    return s.last_status;
}

// ------------------------------------------------------------- typed gets
int fbgetl(std::int32_t& v) { return get_values('L', 1, &v); }
int fbgetr(float& v) { return get_values('R', 1, &v); }
int fbgetd(double& v) { return get_values('D', 1, &v); }
int fbgeti(std::int32_t& v) { return get_values('I', 1, &v); }
int fbgetw(std::int16_t& v) { return get_values('W', 1, &v); }
int fbgetc(char* text, int len) {
    char c = 0;
    int code = get_values('C', 1, &c);
    // With len of zero or less the value is still consumed but not stored. No NUL is added, and on
    // failure the text is left alone.
    if (code == 0 && len > 0) text[0] = c;
    return code;
}
int fbgetnl(int n, std::int32_t* v) { return get_values('L', n, v); }
int fbgetnr(int n, float* v) { return get_values('R', n, v); }
int fbgetnd(int n, double* v) { return get_values('D', n, v); }
int fbgetni(int n, std::int32_t* v) { return get_values('I', n, v); }
int fbgetnw(int n, std::int16_t* v) { return get_values('W', n, v); }
int fbgetnc(char* text, int len) { return get_values('C', len, text); }

// Checks the length byte first, then the whole text once its length is known. The result carries
// no NUL: a 5-byte value read with len 8 gives five characters and three blanks.
int fbgets(char* text, int len) {
    RecordFileSlot* slot = fb_current_open();
    if (!slot) return kNotOpen;
    RecordFileSlot& s = *slot;
    int code = check_get(s, 'S', 1, 1);
    if (code != 0) return code;
    std::size_t m = s.buffer[s.cursor];
    if (s.cursor + 1 + m > value_limit(s)) {
        if (s.header.has_descriptors && s.record != 0) s.pending_count += 1; // not taken after all
        return fb_fail(s, kPastRecordEnd);
    }
    std::size_t room = len > 0 ? static_cast<std::size_t>(len) : 0;
    std::size_t copied = std::min(m, room);
    std::memcpy(text, s.buffer.data() + s.cursor + 1, copied);
    // Moves past the whole value before the length is reported, so after kTooLong the next get
    // continues with the following value. A 6-byte value read with len 4 copies four characters
    // and advances the cursor by 7.
    s.cursor += 1 + m;
    if (m > room) return fb_fail(s, kTooLong);
    std::memset(text + copied, ' ', room - copied);
    return 0;
}
