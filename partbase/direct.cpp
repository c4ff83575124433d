// Direct-access typed record files: format, open and create, the default
// record, positioning, the direct flush and the typed puts.
#include "partbase/direct.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "services/expand.h"
#include "services/pathsearch.h"
#include "services/status.h"
#include "stores/seqrec.h"

namespace {

constexpr int kMaxCountDigits = 3;          // digits of a format group's count
constexpr std::size_t kGroupWidth = 5;      // "003R " characters per group
constexpr int kMaxGroupCount = 999;         // what three digits can hold
constexpr std::size_t kMaxTextBytes = 255;  // an S value's length byte
// A descriptor of twelve five-character groups and its NUL takes 61 bytes, so the longest one fits
// in one read. In a complete file the 128-byte user record follows, so reading 64 bytes behind a
// shorter format does not run past the end.
constexpr std::size_t kFormatReadSize = 64; // bytes read behind the header
constexpr int kMaxRecordLength = 32767;     // a slot keeps the length in 16 bits
constexpr char kDirectLetters[] = "LCWIRD";

// Default values of the types, as this machine's bytes.
constexpr char kDefaultChar = '*';
constexpr std::uint64_t kDefaultDoubleBits = 0x7FEFFFFFFFFFFFFFull; // largest finite double
constexpr std::int32_t kDefaultInt = 0x7FFFFFFF;
constexpr std::uint8_t kDefaultLogical = 1;
constexpr std::uint32_t kDefaultRealBits = 0x7F7FFFFFu;             // largest finite float
constexpr std::int16_t kDefaultWord = 0x7FFF;

bool is_direct(const RecordFileSlot& s) { return s.header.kind == kKindDirect; }

// Cuts trailing control characters as well as blanks. The cast matters where char is signed: bytes
// above 127 would compare as negative numbers and be cut too.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

// Offset of record n (1-based) of a direct file; the user record for n = 0.
std::int64_t record_offset(const RecordFileSlot& s, std::int64_t n) {
    // The sum is kept in 64 bits so that callers can compare it with the 32-bit limit before
    // narrowing it to a file position.
    std::int64_t user = s.header.first_offset;
    if (n == 0) return user;
    return user + static_cast<std::int64_t>(kUserRecordSize) + (n - 1) * s.record_length;
}

// Resets the value cursor and the group state. The letter 'X' stands for no open group, and a
// count of 0 makes the first typed put of a data record with a stored format take a group from the
// descriptor.
void start_values(RecordFileSlot& s) {
    s.cursor = 0;
    s.descriptor_cursor = 0;
    s.pending_letter = 'X';
    s.pending_count = 0;
}

// Needs a buffer at least as long as the default record. fbopend sizes both that way, and grow_to
// keeps it true because it never shrinks the buffer.
void fill_with_default(RecordFileSlot& s) {
    std::copy(s.default_record.begin(), s.default_record.end(), s.buffer.begin());
}

// Writes the current direct record at the position field.
int flush_direct(RecordFileSlot& s) {
    // Cleared before the write, so a record whose write fails no longer counts as pending and the
    // next positioning call does not try it again.
    s.dirty = false;
    std::size_t size = s.record == 0 ? kUserRecordSize : static_cast<std::size_t>(s.record_length);
    if (s.buffer.size() < size) return fb_fail(s, kWriteError);
    if (!fb_write_at(s, s.position, s.buffer.data(), size)) return fb_fail(s, kWriteError);
    // Moves the position to the record behind the one written. fbwrite and fbread rely on this
    // when they skip positioning for the following record.
    s.position += static_cast<std::int32_t>(size);
    // Rewriting an existing record or the user record leaves the count alone; just the record
    // directly behind the last one extends the file. With U = 160 and length 12, writing record 1
    // sets count to 1 and last_offset to 160 + 128 + 12 = 300, the end of the data.
    if (s.record != 0 && s.record == s.header.count + 1) {
        s.header.count += 1;
        s.header.last_offset = static_cast<std::int32_t>(record_offset(s, s.header.count + 1));
    }
    s.stream_state = kStreamWritten;
    return 0;
}

// The value bytes of the default of a type letter, in this machine's order.
std::size_t default_value(char letter, std::uint8_t out[8]) {
    switch (letter) {
    case 'C': out[0] = static_cast<std::uint8_t>(kDefaultChar); return 1;
    case 'L': out[0] = kDefaultLogical; return 1;
    case 'W': std::memcpy(out, &kDefaultWord, 2); return 2;
    case 'I': std::memcpy(out, &kDefaultInt, 4); return 4;
    case 'R': std::memcpy(out, &kDefaultRealBits, 4); return 4;
    case 'D': std::memcpy(out, &kDefaultDoubleBits, 8); return 8;
    default: return 0;
    }
}

// Builds the default record of the slot's descriptor into its buffer, then
// copies it aside.
void build_default_record(RecordFileSlot& s) {
    std::fill(s.buffer.begin(), s.buffer.end(), std::uint8_t{0});
    std::size_t at = 0;
    // Walks the descriptor in steps of five characters and lays the values end to end without
    // padding. For "003R 001C " the three R defaults go to offsets 0, 4 and 8 and the '*' to
    // offset 12, which gives a record of 13 bytes.
    for (std::size_t g = 0; g + 4 <= s.descriptor.size(); g += kGroupWidth) {
        const char* d = s.descriptor.data() + g;
        int count = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
        std::uint8_t value[8];
        std::size_t size = default_value(d[3], value);
        for (int k = 0; k < count && at + size <= s.buffer.size(); ++k, at += size)
            fb_store_value(s, at, value, size);
    }
    std::copy(s.buffer.begin(), s.buffer.begin() + static_cast<std::ptrdiff_t>(s.default_record.size()),
              s.default_record.begin());
}

// Reads the stored format behind the header and compares it with the
// slot's descriptor, its NUL included: 0, -25 or -33.
int check_stored_format(RecordFileSlot& s) {
    // Without a stored format there is nothing to compare, so the record length rests entirely on
    // the format given at the open.
    if (!s.header.has_descriptors) return 0;
    char stored[kFormatReadSize];
    if (!fb_read_at(s, static_cast<std::int32_t>(kRecordFileHeaderSize), stored, sizeof stored))
        return kReadError;
    // Comparing the characters and then the NUL rejects a stored format that merely begins with
    // this one, such as "003R 002I " against "003R ".
    std::size_t k = s.descriptor.size();
    if (std::memcmp(stored, s.descriptor.data(), k) != 0 || stored[k] != '\0') return kWrongType;
    return 0;
}

// The header of an existing file must give a place to every record.
bool header_consistent(const RecordFileSlot& s) {
    if (s.header.count < 0) return false;
    if (s.header.first_offset < static_cast<std::int32_t>(kRecordFileHeaderSize)) return false;
    // Uses the slot's record length, so fbopend must set that before the stream is opened. The
    // offset tested is the end of the data; once it fits in 32 bits, the start of every existing
    // record does too, and later casts lose nothing.
    return record_offset(s, static_cast<std::int64_t>(s.header.count) + 1) <=
           std::numeric_limits<std::int32_t>::max();
}

// Reads and checks the header and stored format of an existing direct file.
int read_existing(RecordFileSlot& s) {
    int code = fbreadhead(s);
    if (code != 0) return code;
    // The kind is tested before the offsets because the offset formula holds for direct files
    // alone.
    if (!is_direct(s)) return kBadMode;
    if (!header_consistent(s)) return kReadError;
    return check_stored_format(s);
}

void close_failed(RecordFileSlot& s, int code) {
    // Must come first: it reports through the slot's registered status variable, which is cleared
    // at the end of this function.
    fb_fail(s, code);
    if (s.stream) std::fclose(s.stream);
    s.stream = nullptr;
    s.stream_offset = -1;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<std::uint8_t>().swap(s.buffer);
    std::vector<std::uint8_t>().swap(s.default_record);
    s.open = false;
    s.dirty = false;
    s.status = nullptr;
}

// Opens the stream by mode: 0 or the failure's code (the stream may then be
// open and is closed by the caller).
int open_stream(RecordFileSlot& s, int mode) {
    if (mode == kFbRead) {
        s.stream = std::fopen(s.path.c_str(), "rb");
        if (!s.stream) return kCannotOpen;
        s.stream_offset = 0;
        int code = read_existing(s);
        if (code != 0) return code;
        // Record 0 with the position at record 1 is the state left after handling the user record,
        // so a following fbnext reads record 1 and fbread of record 1 needs no positioning.
        s.position = static_cast<std::int32_t>(record_offset(s, 1));
        s.record = 0;
        s.stream_state = kStreamPositioned;
        return 0;
    }
    if (mode == kFbCreate) std::remove(s.path.c_str());
    // "r+b" opens an existing file without truncating it and fails when there is none; "w+b" then
    // creates it. Trying "w+b" first would destroy the records that update mode has to keep.
    s.stream = std::fopen(s.path.c_str(), "r+b");
    if (!s.stream) {
        s.stream = std::fopen(s.path.c_str(), "w+b");
        if (!s.stream) return kCannotOpen;
        s.stream_offset = 0;
        int code = fbdirhead(s);
        if (code != 0) return code;
        s.position = static_cast<std::int32_t>(record_offset(s, 1));
        s.record = 0;
        s.stream_state = kStreamWritten;
        return 0;
    }
    s.stream_offset = 0;
    int code = read_existing(s);
    if (code != 0) return code;
    if (mode == kFbCreate) {
        // The delete failed: the old records stay, writing starts at 1.
        s.position = static_cast<std::int32_t>(record_offset(s, 1));
        s.record = 0;
    } else {
        // The current record is the last one and the position is the end of the data, so fbwrite
        // of record count + 1 can append without positioning.
        s.position = static_cast<std::int32_t>(record_offset(s, s.header.count + 1));
        s.record = s.header.count;
    }
    s.stream_state = kStreamPositioned;
    return 0;
}

// ------------------------------------------------------------ typed puts
bool grow_to(RecordFileSlot& s, std::size_t size) {
    if (s.buffer.size() >= size) return true;
    try {
        // At least doubling the size keeps a long series of small puts from reallocating each
        // time. If the allocation fails, the old buffer and its contents remain.
        s.buffer.resize(std::max(size, s.buffer.size() * 2), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Appends the pending group of a sequential record to its descriptor.
int close_pending_group(RecordFileSlot& s) {
    if (s.pending_letter == 'X' || s.pending_count == 0) return 0;
    // Tested before anything is changed, so a descriptor that is full keeps its text and the
    // pending group stays as it was.
    if (s.descriptor.size() + kGroupWidth > kMaxDescriptor) return fb_fail(s, kSyntaxError);
    char group[16];
    std::snprintf(group, sizeof group, "%03d%c ", static_cast<int>(s.pending_count), s.pending_letter);
    s.descriptor += group;
    s.pending_letter = 'X';
    s.pending_count = 0;
    return 0;
}

// Checks and books `count` values of type `letter`, `bytes` bytes in all,
// at the cursor: 0 or the failure's code.
int check_put(RecordFileSlot& s, char letter, int count, std::size_t bytes) {
    std::size_t end = s.cursor + bytes;
    // pending_count has two meanings. In a data record of a direct file it is the number of values
    // the current group still accepts and falls with each put; in a sequential record it is the
    // number already put into the open group and rises.
    if (is_direct(s) && s.record != 0) {
        if (s.header.has_descriptors) {
            if (s.pending_count == 0 && !fb_take_group(s)) return fb_fail(s, kPastRecordEnd);
            if (s.pending_letter != letter) return fb_fail(s, kWrongType);
            // A put may use part of a group but may not run into the next. With "003R ", a put of
            // two R values leaves one, and another put of two then fails with kTooLong.
            if (s.pending_count < count) return fb_fail(s, kTooLong);
        }
        if (end > static_cast<std::size_t>(s.record_length) || end > s.buffer.size())
            return fb_fail(s, kPastRecordEnd);
        // Booked after the length check, so a put refused for lack of room uses up none of the
        // group.
        if (s.header.has_descriptors) s.pending_count = static_cast<std::int16_t>(s.pending_count - count);
        return 0;
    }
    if (!is_direct(s) && s.header.has_descriptors) {
        // One group holds at most 999 values: a longer run opens another.
        if (s.pending_letter != letter || s.pending_count + count > kMaxGroupCount) {
            if (close_pending_group(s) != 0) return kSyntaxError;
            s.pending_letter = letter;
            s.pending_count = 0;
        }
    }
    if (!grow_to(s, end)) return fb_fail(s, kNoMemory);
    if (!is_direct(s) && s.header.has_descriptors)
        s.pending_count = static_cast<std::int16_t>(s.pending_count + count);
    return 0;
}

template <class T>
int put_values(char letter, int n, const T* v) {
    RecordFileSlot* slot = fb_current_open();
    if (!slot) return kNotOpen;
    if (n <= 0) return 0;
    // Data records of direct files are not split: their group or record length decides whether the
    // run fits. Elsewhere a run of 2500 values goes as 999, 999 and 502, each piece passing
    // through check_put by itself.
    if (n > kMaxGroupCount && !(is_direct(*slot) && slot->record != 0)) {
        // Larger runs go in pieces so that a sequential group never exceeds
        // three digits.
        for (int done = 0; done < n; done += kMaxGroupCount) {
            int code = put_values(letter, std::min(kMaxGroupCount, n - done), v + done);
            if (code != 0) return code;
        }
        return 0;
    }
    std::size_t size = fb_type_size(letter);
    int code = check_put(*slot, letter, n, size * static_cast<std::size_t>(n));
    if (code != 0) return code;
    for (int i = 0; i < n; ++i) {
        // A logical is one byte, so it is stored without fb_store_value, and its low bit alone
        // counts: 3 becomes 1 and 2 becomes 0. The cast lets the expression compile for the
        // floating-point types of this template too.
        if (letter == 'L') {
            slot->buffer[slot->cursor] = (static_cast<std::int32_t>(v[i]) & 1) ? 1 : 0;
        } else {
            fb_store_value(*slot, slot->cursor, &v[i], size);
        }
        slot->cursor += size;
    }
    return 0;
}

} // namespace

// --------------------------------------------------------------- format
int fb_direct_descriptor(std::string_view format, std::string& descriptor, int& record_length) {
    format = trim_blanks(format);
    descriptor.clear();
    record_length = 0;
    char pending = 'X';
    int pending_count = 0;
    std::size_t groups = 0;
    // A group is written when the next one cannot be merged into it or the format ends. The limit
    // therefore counts merged groups, and 'X' means there is none yet, so an empty format yields
    // an empty descriptor and length 0.
    auto write_pending = [&]() {
        if (pending == 'X') return true;
        if (++groups > kMaxGroups) return false;
        char group[16];
        std::snprintf(group, sizeof group, "%03d%c ", pending_count, pending);
        descriptor += group;
        return true;
    };
    std::size_t i = 0;
    while (i < format.size()) {
        unsigned char c = static_cast<unsigned char>(format[i]);
        if (c <= 32 || c == ',') {
            ++i;
            continue;
        }
        int count = 0;
        int digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            // Checked before the digit is added, so count cannot exceed 999. Leading zeros count
            // as digits: "0003R" is refused.
            if (++digits > kMaxCountDigits) return kSyntaxError;
            count = count * 10 + (format[i++] - '0');
        }
        if (digits == 0) count = 1;
        // A count must be followed directly by its letter, so "3 R" and a trailing "3" are errors.
        // The separate NUL test is needed because strchr also finds the terminator of the letter
        // list.
        if (i >= format.size() || !std::strchr(kDirectLetters, format[i]) || format[i] == '\0')
            return kSyntaxError;
        char letter = format[i++];
        record_length += count * static_cast<int>(fb_type_size(letter));
        // Groups merge while the sum still has three digits: "600R 600R" stays two groups, as 1200
        // would not fit the fixed group width.
        if (letter == pending && pending_count + count <= kMaxGroupCount) {
            pending_count += count;
        } else {
            if (!write_pending()) return kSyntaxError;
            pending = letter;
            pending_count = count;
        }
    }
    if (!write_pending()) return kSyntaxError;
    // One check at the end is enough, because the limits on groups and counts keep the sum far
    // below the range of int.
    if (record_length > kMaxRecordLength) return kSyntaxError;
    return 0;
}

// ----------------------------------------------------------------- open
int fbdirhead(RecordFileSlot& slot) {
    slot.header = RecordFileHeader{};
    slot.header.kind = kKindDirect;
    slot.header.has_descriptors = fb_descriptors_setting ? 1 : 0;
    slot.header.count = 0;
    slot.swapped = false;
    // For "003R 002I 001C " the descriptor has 15 characters, so the user record starts at 160 +
    // 16 = 176 and record 1 at 176 + 128 = 304. With no records yet, 304 is also the end of the
    // data.
    std::int32_t user = static_cast<std::int32_t>(kRecordFileHeaderSize);
    if (slot.header.has_descriptors) user += static_cast<std::int32_t>(slot.descriptor.size() + 1);
    slot.header.first_offset = user;
    slot.header.last_offset = user + static_cast<std::int32_t>(kUserRecordSize);
    if (fbputhead(slot) != 0) return kWriteError;
    std::vector<std::uint8_t> rest;
    if (slot.header.has_descriptors) {
        rest.assign(slot.descriptor.begin(), slot.descriptor.end());
        rest.push_back(0);
    }
    // Appends the zeroed user record to the format, so both go out in one write and the file
    // already reaches the place of record 1.
    rest.resize(rest.size() + kUserRecordSize, 0);
    if (!fb_write_at(slot, static_cast<std::int32_t>(kRecordFileHeaderSize), rest.data(), rest.size()) ||
        !fb_sync(slot))
        return kWriteError;
    return 0;
}

void fbopend(int& handle, std::string_view name, int mode, std::string_view format, int& status) {
    name = trim_blanks(name);
    if (name.size() > kMaxPathLength) {
        status = kBadMode;
        return;
    }
    std::string descriptor;
    int length = 0;
    // The format is parsed before a slot is claimed, so a bad format leaves the slot table as it
    // was.
    int code = fb_direct_descriptor(format, descriptor, length);
    if (code != 0) {
        status = code;
        return;
    }
    RecordFileSlot* slot = fb_claim_slot(handle, status);
    if (!slot) return;
    // Hands over the function that writes a direct record. flush_direct has internal linkage and
    // cannot be called by name from another source file.
    fb_set_direct_flush(flush_direct);
    fb_select(handle, slot);
    status = 0;
    // Registered before the first step that can end in close_failed, so that failures from there
    // on reach the caller's variable.
    fb_register(*slot, status);
    RecordFileSlot& s = *slot;
    s.path.assign(name.data(), name.size());
    s.mode = static_cast<std::uint8_t>(mode);
    s.swapped = false;
    s.dirty = false;
    s.descriptor = descriptor;
    s.record_length = static_cast<std::int16_t>(length);
    s.stream_offset = -1;
    s.stream = nullptr;
    start_values(s);
    if (mode != kFbRead && mode != kFbCreate && mode != kFbUpdate) return close_failed(s, kBadMode);
    code = open_stream(s, mode);
    if (code != 0) return close_failed(s, code);
    try {
        // The buffer has room for the larger of a data record and the user record, since both pass
        // through it. The default record has exactly the data length.
        s.buffer.assign(std::max<std::size_t>(static_cast<std::size_t>(length), kUserRecordSize), 0);
        s.default_record.assign(static_cast<std::size_t>(length), 0);
    } catch (const std::bad_alloc&) {
        return close_failed(s, kNoMemory);
    }
    build_default_record(s);
    start_values(s);
    s.open = true;
    // The slot keeps the address of the caller's variable, so that variable must stay alive while
    // it is registered here.
    s.status = &status;
    status = 0;
    s.last_status = 0;
}

void wfbopend(int& handle, std::string_view name, int mode, std::string_view format, int& status) {
    std::vector<char> field(kExpandedNameField, ' ');
    int expansion = 0;
    expand_string_f(name, field.data(), static_cast<int>(field.size()), expansion);
    std::string_view expanded = trim_blanks(std::string_view(field.data(), field.size()));
    if (expanded.find(',') != std::string_view::npos) {
        std::fill(field.begin(), field.end(), ' ');
        int search = 0;
        // The search starts again from the original name, not from the text expanded above.
        expand_file_name_f(name, field.data(), static_cast<int>(field.size()), search);
        expanded = trim_blanks(std::string_view(field.data(), field.size()));
        // An undefined name is not final here: if the result holds no comma any more, it is still
        // passed to fbopend, which then decides whether it can be opened.
        if (search != 0 && search != kUndefinedName) {
            status = search;
            return;
        }
        if (search == kUndefinedName && expanded.find(',') != std::string_view::npos) {
            status = kUndefinedName;
            return;
        }
    }
    fbopend(handle, expanded, mode, format, status);
}

// ------------------------------------------------------------ positioning
void fbwrite(int handle, int n, int& status) {
    status = 0;
    RecordFileSlot* slot = fb_select_open(handle, status);
    if (!slot) return;
    RecordFileSlot& s = *slot;
    if (s.mode == kFbRead || !is_direct(s)) {
        fb_fail(s, kBadMode);
        return;
    }
    // The buffer still holds the previous record, so it has to be written before the defaults
    // overwrite it.
    if (s.dirty && fbflush(s) != 0) return;
    fill_with_default(s);
    if (n < 0) {
        fb_fail(s, kNotFound);
        return;
    }
    if (n == 0) {
        // The user record's bytes beyond the default record start as zeros.
        std::fill(s.buffer.begin() + static_cast<std::ptrdiff_t>(s.default_record.size()), s.buffer.end(),
                  std::uint8_t{0});
        s.position = s.header.first_offset;
        // Record 0 makes the flush write 128 bytes and leave the count alone.
        s.record = 0;
    } else if (static_cast<std::int64_t>(n) > static_cast<std::int64_t>(s.header.count) + 1) {
        // Tested before the first filler record is written, so a refused record number does not
        // lengthen the file.
        if (record_offset(s, n) > std::numeric_limits<std::int32_t>::max()) {
            fb_fail(s, kWriteError);
            return;
        }
        // With count 2 and n = 5, the loop writes records 3 and 4 from the default bytes already
        // in the buffer. Each flush raises the count and advances the position, which ends at
        // record 5.
        s.position = static_cast<std::int32_t>(record_offset(s, s.header.count + 1));
        while (s.header.count + 1 < n) {
            s.record = s.header.count + 1;
            if (flush_direct(s) != 0) return;
        }
        s.record = n;
    } else {
        // When the current record is n - 1, the position is already the start of record n.
        if (s.record != n - 1) {
            s.position = static_cast<std::int32_t>(record_offset(s, n));
            s.stream_state = kStreamPositioned;
        }
        s.record = n;
    }
    // Set even though no value has been put yet: a record that gets no puts is still written, with
    // its defaults.
    s.dirty = true;
    start_values(s);
    status = s.last_status;
}

void fbread(int handle, int n, int& status) {
    status = 0;
    RecordFileSlot* slot = fb_select_open(handle, status);
    if (!slot) return;
    RecordFileSlot& s = *slot;
    if (!is_direct(s)) {
        fb_fail(s, kBadMode);
        return;
    }
    // Must precede the range check, because the flush can raise the count. With count 4 and record
    // 5 being written, fbread of record 5 succeeds only because record 5 is counted first.
    if (s.dirty && fbflush(s) != 0) return;
    if (n == 0) {
        s.position = s.header.first_offset;
        // The value -1 tells fbnext to read the 128-byte user record, and its increment then
        // leaves 0 as the current record. It also lets the user record of a file without records
        // pass the end test there.
        s.record = -1;
    } else if (n >= 1 && n <= s.header.count) {
        if (s.record != n - 1) {
            s.position = static_cast<std::int32_t>(record_offset(s, n));
            s.record = n - 1;
        }
    } else {
        fb_fail(s, kNotFound);
        return;
    }
    fbnext(handle, status);
}

void fbnext(int handle, int& status) {
    status = 0;
    RecordFileSlot* slot = fb_select_open(handle, status);
    if (!slot) return;
    RecordFileSlot& s = *slot;
    // Tested before the flush. While a new last record is being written its number is above the
    // count, so this call fails and the record stays pending.
    if (s.record >= s.header.count) {
        fb_fail(s, kNotFound);
        return;
    }
    if (s.dirty && fbflush(s) != 0) return;
    if (is_direct(s)) {
        std::size_t size = s.record == -1 ? kUserRecordSize : static_cast<std::size_t>(s.record_length);
        if (!fb_read_at(s, s.position, s.buffer.data(), size)) {
            fb_fail(s, kReadError);
            return;
        }
        s.position += static_cast<std::int32_t>(size);
        s.cursor = 0;
        s.descriptor_cursor = 0;
    } else {
        RecordHead head;
        if (!fb_read_head(s, s.position, head) || head.body <= 0) {
            fb_fail(s, kReadError);
            return;
        }
        std::size_t body = static_cast<std::size_t>(head.body);
        if (!grow_to(s, body)) {
            fb_fail(s, kNoMemory);
            return;
        }
        // The four bytes at the position are the record head and the body follows. For a head at
        // 200 with a body of 40, the body is read from 204 and the next head is expected at 244.
        if (!fb_read_at(s, s.position + 4, s.buffer.data(), body)) {
            fb_fail(s, kReadError);
            return;
        }
        s.current_head = head;
        s.next_head = RecordHead{0, head.body};
        s.record_length = head.body;
        s.position += 4 + head.body;
        s.descriptor.clear();
        s.cursor = 0;
        if (s.header.has_descriptors) {
            // The stored descriptor ends at the first NUL and the values follow it: "002I " has k
            // = 5, so the cursor starts at 6. Without a NUL the whole body is taken as descriptor
            // and the cursor stands at its end.
            const void* nul = std::memchr(s.buffer.data(), 0, body);
            std::size_t k = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - s.buffer.data())
                                : body;
            s.descriptor.assign(reinterpret_cast<const char*>(s.buffer.data()), k);
            s.cursor = std::min(body, k + 1);
        }
        s.descriptor_cursor = 0;
    }
    s.stream_state = kStreamRead;
    s.pending_letter = 'X';
    s.pending_count = 0;
    s.record += 1;
    status = s.last_status;
}

// ------------------------------------------------------------ typed puts
int fbputl(std::int32_t v) { return put_values('L', 1, &v); }
int fbputr(float v) { return put_values('R', 1, &v); }
int fbputd(double v) { return put_values('D', 1, &v); }
int fbputi(std::int32_t v) { return put_values('I', 1, &v); }
int fbputw(std::int16_t v) { return put_values('W', 1, &v); }
int fbputc(const char* text, int len) {
    // Empty text stores a blank, so one C value is put in either case.
    char c = len > 0 ? text[0] : ' ';
    return put_values('C', 1, &c);
}
int fbputnl(int n, const std::int32_t* v) { return put_values('L', n, v); }
int fbputnr(int n, const float* v) { return put_values('R', n, v); }
int fbputnd(int n, const double* v) { return put_values('D', n, v); }
int fbputni(int n, const std::int32_t* v) { return put_values('I', n, v); }
int fbputnw(int n, const std::int16_t* v) { return put_values('W', n, v); }
int fbputnc(const char* text, int len) { return put_values('C', len, text); }

int fbputs(const char* text, int len) {
    RecordFileSlot* slot = fb_current_open();
    if (!slot) return kNotOpen;
    std::string_view value = trim_blanks(std::string_view(text, len > 0 ? static_cast<std::size_t>(len) : 0));
    if (value.size() > kMaxTextBytes) return fb_fail(*slot, kTooLong);
    // One count is booked for the whole text, with a length byte in front. A direct file's format
    // cannot contain S, so with a stored format this fails in a data record; without one, the text
    // just has to fit.
    int code = check_put(*slot, 'S', 1, 1 + value.size());
    if (code != 0) return code;
    // "AB  " is stored as the bytes 2, 'A', 'B' and moves the cursor by 3; a text of blanks
    // becomes a single zero byte.
    slot->buffer[slot->cursor] = static_cast<std::uint8_t>(value.size());
    std::memcpy(slot->buffer.data() + slot->cursor + 1, value.data(), value.size());
    slot->cursor += 1 + value.size();
    return 0;
}
