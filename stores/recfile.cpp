// Typed record files: header, slot table, open and close.
#include "stores/recfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "platform/recio.h"
#include "services/status.h"

// Keeps the open record files in a process-wide list of slot blocks and moves headers, record
// heads and values between slots and disk in each file's byte order. fbopens claims a slot,
// selects it, registers the caller's status and runs the opener for the mode, which reads or
// writes the header and sets the first position. fbclose flushes a dirty record, writes the header
// back unless the file was opened for reading, and empties the slot. Data passes through
// fb_read_at and fb_write_at, which share the slot's note of where the stream stands and what it
// did last.
bool fb_descriptors_setting = true;

namespace {

// The slots sit inside a heap block that the list only points to, so a slot's address stays valid
// while other blocks are added. A handle is base + index + 1: index 3 of the block with base 16 is
// handle 20.
struct Block {
    int base = 0;
    std::array<RecordFileSlot, kSlotsPerBlock> slots;
};

// The block created last comes first.
std::vector<std::unique_ptr<Block>>& blocks() {
    return process_lifetime<std::vector<std::unique_ptr<Block>>>();
}

// Points into a block, so it must be cleared when the blocks are freed.
RecordFileSlot* g_current_slot = nullptr;
int g_current_handle = 0;
DirectFlush g_direct_flush = nullptr;

void put32(std::uint8_t* p, std::int32_t v, bool swapped) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (swapped) u = fb_swap32(u);
    std::memcpy(p, &u, 4);
}

std::int32_t get32(const std::uint8_t* p, bool swapped) {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    if (swapped) u = fb_swap32(u);
    return static_cast<std::int32_t>(u);
}

// Trailing bytes of value 32 or less are not part of a name; bytes of 128
// and above stop the cut.
std::string_view trim_name(std::string_view name) {
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
    return name;
}

void release_stream(RecordFileSlot& slot) {
    // The result of fclose is dropped here. A close that must report a late write error calls
    // fclose itself and clears the pointer first.
    if (slot.stream) std::fclose(slot.stream);
    slot.stream = nullptr;
    slot.stream_offset = -1;
}

// Bytes in the slot's file; -1 when it cannot be told. Leaves the stream's
// position unknown to the slot, so the next access positions it.
std::int64_t file_size(RecordFileSlot& slot) {
    if (!slot.stream || std::fseek(slot.stream, 0, SEEK_END) != 0) return -1;
    // A failing ftell gives -1, which passes out unchanged as the size that cannot be told.
    long size = std::ftell(slot.stream);
    slot.stream_offset = -1;
    return size;
}

// Leaves a slot closed and empty after a failed open or a close.
void reset_slot(RecordFileSlot& slot) {
    release_stream(slot);
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(slot.buffer);
    std::vector<std::uint8_t>().swap(slot.default_record);
    slot.descriptor.clear();
    slot.descriptor_cursor = 0;
    slot.pending_letter = 'X';
    slot.pending_count = 0;
    slot.cursor = 0;
    slot.open = false;
    slot.dirty = false;
    slot.status = nullptr;
}

// Sets the record buffer to its minimum size; false when out of memory.
bool allocate_buffer(RecordFileSlot& slot) {
    try {
        slot.buffer.assign(kMinRecordBuffer, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    slot.cursor = 0;
    return true;
}

// A failed open: the code goes to the status, the slot stays closed.
void fail_open(RecordFileSlot& slot, int code) {
    // The code must be stored first, because reset_slot drops the pointer to the caller's status.
    fb_fail(slot, code);
    reset_slot(slot);
}

// A damaged header: refused with -25, and marked so that no caller
// replaces the file by an empty one.
void fail_damaged(RecordFileSlot& slot) {
    // reset_slot leaves this flag alone, so it can still be read after the failed open; the next
    // fbopens on the slot clears it.
    slot.header_damaged = true;
    fail_open(slot, kReadError);
}

void open_for_read(RecordFileSlot& slot) {
    slot.stream = std::fopen(slot.path.c_str(), "rb");
    if (!slot.stream) return fail_open(slot, kCannotOpen);
    slot.stream_offset = 0;
    int code = fbreadhead(slot);
    if (code != 0) return fail_open(slot, code);
    // The kind is tested before the offsets, because a direct file uses the same header fields
    // with another meaning and would be taken for a damaged one.
    if (slot.header.kind == kKindDirect) return fail_open(slot, kBadMode);
    if (fb_check_sequential_header(slot) != 0) return fail_damaged(slot);
    if (!allocate_buffer(slot)) return fail_open(slot, kNoMemory);
    slot.descriptor.clear();
    slot.position = slot.header.first_offset;
    slot.record = 0;
    // The first head is read ahead: next_head describes the record at position, and the zeroed
    // current_head says that no record has been passed yet.
    if (!fb_read_head(slot, slot.position, slot.next_head)) return fail_open(slot, kReadError);
    slot.current_head = RecordHead{};
    slot.stream_state = kStreamRead;
}

void open_for_create(RecordFileSlot& slot) {
    // This mode empties an existing file at once, before the new header is written.
    slot.stream = std::fopen(slot.path.c_str(), "w+b");
    if (!slot.stream) return fail_open(slot, kCannotOpen);
    slot.stream_offset = 0;
    int code = fbseqhead(slot);
    if (code != 0) return fail_open(slot, code);
    if (!allocate_buffer(slot)) return fail_open(slot, kNoMemory);
    slot.current_head = RecordHead{};
    slot.next_head = RecordHead{};
    slot.position = kFirstRecordOffset;
    slot.record = 0;
    slot.stream_state = kStreamWritten;
}

void open_for_update(RecordFileSlot& slot) {
    // This mode needs an existing file; a missing one is reported as kCannotOpen and not created.
    slot.stream = std::fopen(slot.path.c_str(), "r+b");
    if (!slot.stream) return fail_open(slot, kCannotOpen);
    slot.stream_offset = 0;
    int code = fbreadhead(slot);
    if (code != 0) return fail_open(slot, code);
    if (slot.header.kind == kKindDirect) return fail_open(slot, kBadMode);
    if (fb_check_sequential_header(slot) != 0) return fail_damaged(slot);
    if (!allocate_buffer(slot)) return fail_open(slot, kNoMemory);
    // The position first goes to the head of the last record, whose length is needed to find where
    // appending starts.
    slot.position = slot.header.last_offset;
    slot.record = slot.header.count;
    if (slot.header.count > 0) {
        if (!fb_read_head(slot, slot.position, slot.current_head)) return fail_open(slot, kReadError);
        // The last record must end inside the file: appends go behind it.
        std::int64_t end = static_cast<std::int64_t>(slot.position) + 4 + slot.current_head.body;
        // With a last record at 200 and a body of 30, end is 234: a file of 234 bytes passes, one
        // of 233 is refused. The sum is 64-bit so that it cannot overflow before the test.
        if (slot.current_head.body <= 0 || end > file_size(slot)) return fail_damaged(slot);
        // No record follows yet, so the body is 0, but the length of the last record is kept as
        // the back link for the next head.
        slot.next_head = RecordHead{0, slot.current_head.body};
        // In the example above the position moves from 200 to 234, just behind the last body.
        slot.position += 4 + slot.current_head.body;
    } else {
        slot.current_head = RecordHead{};
        slot.next_head = RecordHead{};
    }
    slot.stream_state = kStreamRead;
}

} // namespace

// ---------------------------------------------------------------- bytes
std::uint16_t fb_swap16(std::uint16_t v) {
    // 0x1234 becomes 0x3412. The shifts work on int, and the cast drops the bits pushed above 16.
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
std::uint32_t fb_swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
std::uint64_t fb_swap64(std::uint64_t v) {
    // Each half is reversed and the halves change places: the low half of v ends up on top.
    return (static_cast<std::uint64_t>(fb_swap32(static_cast<std::uint32_t>(v))) << 32) |
           fb_swap32(static_cast<std::uint32_t>(v >> 32));
}

std::size_t fb_type_size(char c) {
    switch (c) {
    case 'L': case 'C': case 'S': return 1;
    case 'W': return 2;
    case 'I': case 'R': return 4;
    case 'D': return 8;
    default: return 0;
    }
}

void fb_encode_header(const RecordFileHeader& h, bool swapped,
                      std::uint8_t out[kRecordFileHeaderSize]) {
    // Fields are placed at fixed offsets one by one, so the file layout does not depend on how the
    // compiler pads the struct.
    put32(out + 0, h.tag, swapped);
    put32(out + 4, h.minus_one, swapped);
    put32(out + 8, h.last_offset, swapped);
    put32(out + 12, h.first_offset, swapped);
    put32(out + 16, h.count, swapped);
    put32(out + 20, h.zero, swapped);
    std::memcpy(out + 24, h.text, kHeaderTextSize);
    out[152] = h.mark152;
    out[153] = h.mark153;
    out[154] = h.kind;
    out[155] = h.has_descriptors;
    out[156] = h.closed_at_exit;
    std::memcpy(out + 157, h.unused, 3);
}

bool fb_decode_header(const std::uint8_t in[kRecordFileHeaderSize],
                      RecordFileHeader& h, bool& swapped) {
    // The tag is first read in this machine's order. A match means the same order, a match with
    // the reversed constant means the other one; for anything else h and swapped stay untouched.
    std::int32_t tag = get32(in, false);
    if (tag == kRecordFileTag) {
        swapped = false;
    } else if (static_cast<std::uint32_t>(tag) == fb_swap32(static_cast<std::uint32_t>(kRecordFileTag))) {
        swapped = true;
    } else {
        return false;
    }
    // Read again with the order now known, so h.tag holds this machine's value; encoding with the
    // same flag gives back the file's original bytes.
    h.tag = get32(in + 0, swapped);
    h.minus_one = get32(in + 4, swapped);
    h.last_offset = get32(in + 8, swapped);
    h.first_offset = get32(in + 12, swapped);
    h.count = get32(in + 16, swapped);
    h.zero = get32(in + 20, swapped);
    std::memcpy(h.text, in + 24, kHeaderTextSize);
    h.mark152 = in[152];
    h.mark153 = in[153];
    h.kind = in[154];
    h.has_descriptors = in[155];
    h.closed_at_exit = in[156];
    std::memcpy(h.unused, in + 157, 3);
    return true;
}

// ------------------------------------------------------------ slot table
RecordFileSlot* fbblock(int base) {
    auto& list = blocks();
    for (auto& b : list)
        if (b->base == base) return b->slots.data();
    // Must be noted before the insert, after which the list is never empty.
    bool was_empty = list.empty();
    try {
        auto block = std::make_unique<Block>();
        block->base = base;
        // A bad_alloc from growing the list is caught as well, and the unique_ptr then frees the
        // new block.
        list.insert(list.begin(), std::move(block));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Registers the handler once for as long as the list has blocks. After fbcloseall has emptied
    // the list, the next first block registers it again.
    if (was_empty) rt::at_end(fbcloseall);
    return list.front()->slots.data();
}

RecordFileSlot* fbslot(int handle) {
    if (handle < 1) return nullptr;
    // Handle 16 gives base 0 and index 15; handle 17 gives base 16 and index 0.
    int base = ((handle - 1) / kSlotsPerBlock) * kSlotsPerBlock;
    RecordFileSlot* first = fbblock(base);
    if (!first) return nullptr;
    return first + (handle - 1) % kSlotsPerBlock;
}

int fbnewhandle() {
    if (blocks().empty() && !fbblock(0)) return kNoMemory;
    // The newest block is searched first, so the result need not be the lowest free handle.
    // Nothing is reserved: until an open succeeds on the handle, another call can return the same
    // one.
    for (auto& b : blocks())
        for (int i = 0; i < kSlotsPerBlock; ++i)
            if (!b->slots[i].open) return b->base + i + 1;
    // Every existing slot is in use here. The lowest unused base from 16 up is taken: with blocks
    // 0 and 32 full, block 16 is created and handle 17 returned.
    for (int base = kSlotsPerBlock;; base += kSlotsPerBlock) {
        bool used = std::any_of(blocks().begin(), blocks().end(),
                                [base](const auto& b) { return b->base == base; });
        if (used) continue;
        if (!fbblock(base)) return kNoMemory;
        return base + 1;
    }
}

void wfbnewhandle(int& handle, int& status) {
    int h = fbnewhandle();
    if (h < 0) {
        handle = 0;
        status = h;
    } else {
        handle = h;
        status = 0;
    }
}

void fb_select(int handle, RecordFileSlot* slot) {
    g_current_handle = handle;
    g_current_slot = slot;
}
RecordFileSlot* fb_current_slot() { return g_current_slot; }
int fb_current_handle() { return g_current_handle; }

int fb_fail(RecordFileSlot& slot, int code) {
    // Without a registered variable the failure is kept in last_status alone.
    if (slot.status) *slot.status = code;
    slot.last_status = code;
    return code;
}

void fb_register(RecordFileSlot& slot, int& status) { slot.status = &status; }

void fb_set_direct_flush(DirectFlush flush) { g_direct_flush = flush; }
DirectFlush fb_direct_flush() { return g_direct_flush; }

// ------------------------------------------------------- raw stream access
namespace {
bool position_stream(RecordFileSlot& slot, std::int32_t offset, std::uint8_t direction) {
    if (!slot.stream) return false;
    // C requires a seek between reading and writing on an update stream, even at the same offset,
    // so a change of direction forces one. kStreamPositioned matches neither direction and forces
    // one too. The callers set stream_state after their transfer.
    if (slot.stream_offset != offset || slot.stream_state != direction) {
        if (std::fseek(slot.stream, offset, SEEK_SET) != 0) {
            slot.stream_offset = -1;
            return false;
        }
        slot.stream_offset = offset;
    }
    return true;
}
} // namespace

bool fb_read_at(RecordFileSlot& slot, std::int32_t offset, void* data, std::size_t n) {
    if (offset < 0 || !position_stream(slot, offset, kStreamRead)) return false;
    std::size_t got = std::fread(data, 1, n, slot.stream);
    slot.stream_state = kStreamRead;
    slot.stream_offset = offset + static_cast<std::int64_t>(got);
    // The end-of-file or error mark is cleared so that the stream stays usable, and the unknown
    // offset makes the next access seek. The caller's data may be partly filled.
    if (got != n) {
        std::clearerr(slot.stream);
        slot.stream_offset = -1;
        return false;
    }
    return true;
}

bool fb_write_at(RecordFileSlot& slot, std::int32_t offset, const void* data, std::size_t n) {
    if (offset < 0 || !position_stream(slot, offset, kStreamWritten)) return false;
    // A full count means only that the stream took the bytes. They may still be in its buffer, so
    // a disk error can show up as late as fb_sync or fclose.
    std::size_t put = std::fwrite(data, 1, n, slot.stream);
    slot.stream_state = kStreamWritten;
    slot.stream_offset = offset + static_cast<std::int64_t>(put);
    if (put != n) {
        std::clearerr(slot.stream);
        slot.stream_offset = -1;
        return false;
    }
    return true;
}

bool fb_sync(RecordFileSlot& slot) {
    if (!slot.stream) return false;
    if (std::fflush(slot.stream) != 0) {
        std::clearerr(slot.stream);
        return false;
    }
    return true;
}

bool fb_read_head(RecordFileSlot& slot, std::int32_t offset, RecordHead& head) {
    std::uint8_t b[4];
    if (!fb_read_at(slot, offset, b, 4)) return false;
    std::uint16_t body, previous;
    std::memcpy(&body, b, 2);
    std::memcpy(&previous, b + 2, 2);
    if (slot.swapped) {
        body = fb_swap16(body);
        previous = fb_swap16(previous);
    }
    // The bytes are swapped as unsigned and then taken as signed: a stored length of 0xFFFF
    // becomes -1, which open_for_update refuses as a body length.
    head.body = static_cast<std::int16_t>(body);
    head.previous = static_cast<std::int16_t>(previous);
    return true;
}

void fb_encode_head(const RecordFileSlot& slot, RecordHead head, std::uint8_t out[4]) {
    std::uint16_t body = static_cast<std::uint16_t>(head.body);
    std::uint16_t previous = static_cast<std::uint16_t>(head.previous);
    if (slot.swapped) {
        body = fb_swap16(body);
        previous = fb_swap16(previous);
    }
    std::memcpy(out, &body, 2);
    std::memcpy(out + 2, &previous, 2);
}

// Store bytes of a value in the file's order.
void fb_store_value(RecordFileSlot& slot, std::size_t at, const void* v, std::size_t n) {
    // The buffer is not grown here: at + n must already lie inside it. The value is copied first
    // and then reversed in place, so the caller's value is unchanged.
    std::uint8_t* p = slot.buffer.data() + at;
    std::memcpy(p, v, n);
    if (!slot.swapped) return;
    if (n == 2) {
        std::uint16_t u;
        std::memcpy(&u, p, 2);
        u = fb_swap16(u);
        std::memcpy(p, &u, 2);
    } else if (n == 4) {
        std::uint32_t u;
        std::memcpy(&u, p, 4);
        u = fb_swap32(u);
        std::memcpy(p, &u, 4);
    } else if (n == 8) {
        std::uint64_t u;
        std::memcpy(&u, p, 8);
        u = fb_swap64(u);
        std::memcpy(p, &u, 8);
    }
}

// Loads the bytes of a value, reversing W, I, R, D of a swapped file.
void fb_load_value(const RecordFileSlot& slot, std::size_t at, void* v, std::size_t n) {
    const std::uint8_t* p = slot.buffer.data() + at;
    if (!slot.swapped || n == 1) {
        std::memcpy(v, p, n);
        return;
    }
    // A reversed value goes through these 8 bytes, so n must not be above 8.
    std::uint8_t tmp[8];
    for (std::size_t i = 0; i < n; ++i) tmp[i] = p[n - 1 - i];
    std::memcpy(v, tmp, n);
}

// ------------------------------------------------------------- header I/O
int fb_check_sequential_header(RecordFileSlot& slot) {
    const RecordFileHeader& h = slot.header;
    std::int64_t size = file_size(slot);
    // A size of -1 from file_size fails here too.
    if (size < static_cast<std::int64_t>(kRecordFileHeaderSize) || size > kMaxFileOffset) return kReadError;
    if (h.first_offset != kFirstRecordOffset || h.count < 0) return kReadError;
    // Every record takes at least its 4-byte head.
    std::int64_t room = (size - kFirstRecordOffset) / 4;
    // A file of 200 bytes has room for (200 - 160) / 4 = 10 heads, so a count of 11 is refused.
    // This bounds the count before anything relies on it.
    if (h.count > room) return kReadError;
    if (h.last_offset < kFirstRecordOffset || h.last_offset > size) return kReadError;
    // An empty file may have its last offset right at the end of the file; with records, the 4
    // bytes of the last head must fit behind it.
    if (h.count > 0 && static_cast<std::int64_t>(h.last_offset) + 4 > size) return kReadError;
    return 0;
}

int fbreadhead(RecordFileSlot& slot) {
    std::uint8_t raw[kRecordFileHeaderSize];
    if (!fb_read_at(slot, 0, raw, sizeof raw)) return kReadError;
    bool swapped = false;
    RecordFileHeader h;
    if (!fb_decode_header(raw, h, swapped)) return kWrongTag;
    // The header is decoded into a local first, so a bad tag leaves the slot's header and byte
    // order as they were.
    slot.header = h;
    slot.swapped = swapped;
    return 0;
}

int fbseqhead(RecordFileSlot& slot) {
    slot.header = RecordFileHeader{};
    slot.header.kind = kKindSequential;
    slot.header.has_descriptors = fb_descriptors_setting ? 1 : 0;
    slot.swapped = false;
    int code = fbputhead(slot);
    // Flushing at once lets a full or failing disk show up while the file is being opened, not at
    // some later record.
    if (code == 0 && !fb_sync(slot)) code = kWriteError;
    return code;
}

int fbputhead(RecordFileSlot& slot) {
    slot.header.mark152 = 1;
    slot.header.mark153 = 1;
    std::uint8_t raw[kRecordFileHeaderSize];
    fb_encode_header(slot.header, slot.swapped, raw);
    if (!fb_write_at(slot, 0, raw, sizeof raw)) return kWriteError;
    return 0;
}

// ------------------------------------------------------------- open/close
RecordFileSlot* fb_claim_slot(int& handle, int& status) {
    if (handle == 0) {
        int h = fbnewhandle();
        // When no handle can be had, handle stays 0; fbslot then gives nullptr and the caller sees
        // kNoHandle, not kNoMemory.
        if (h > 0) handle = h;
    }
    RecordFileSlot* slot = fbslot(handle);
    if (!slot) {
        status = kNoHandle;
        return nullptr;
    }
    // The claim does not mark the slot as open. The caller does that once its open has succeeded,
    // so a failed open leaves the slot free.
    if (slot->open) {
        status = kAlreadyOpen;
        return nullptr;
    }
    return slot;
}

void fbopens(int& handle, std::string_view name, int mode, int& status) {
    name = trim_name(name);
    // Tested before a slot is claimed, so a name that is too long changes neither the handle nor
    // the current file.
    if (name.size() > kMaxPathLength) {
        status = kBadMode;
        return;
    }
    RecordFileSlot* slot = fb_claim_slot(handle, status);
    if (!slot) return;
    // The file becomes the current one even if the open fails further on.
    fb_select(handle, slot);
    status = 0;
    // Registered before the opener runs: the openers return nothing, and fb_fail reports through
    // this variable, which is tested after the switch.
    fb_register(*slot, status);
    slot->path.assign(name.data(), name.size());
    slot->mode = static_cast<std::uint8_t>(mode);
    slot->swapped = false;
    slot->dirty = false;
    slot->header_damaged = false;
    slot->pending_letter = 'X';
    slot->pending_count = 0;
    slot->descriptor.clear();
    slot->descriptor_cursor = 0;
    slot->record_length = 0;
    slot->stream_offset = -1;
    switch (mode) {
    case kFbRead: open_for_read(*slot); break;
    case kFbCreate: open_for_create(*slot); break;
    case kFbUpdate: open_for_update(*slot); break;
    default: fail_open(*slot, kBadMode); break;
    }
    if (status != 0) return;
    slot->status = &status;
    // Set last, since fbnewhandle and fb_claim_slot take a slot as free while this is false.
    slot->open = true;
    slot->last_status = 0;
    slot->dirty = false;
}

int fbclose(int handle) {
    RecordFileSlot* slot = fbslot(handle);
    if (!slot) return kNoHandle;
    if (!slot->open) return kNotOpen;
    if (slot->dirty) {
        int code = fbflush(*slot);
        // The slot keeps its stream and its dirty record, so the caller can try the close again.
        if (code != 0) return code;
    }
    int result = 0;
    if (slot->mode != kFbRead) {
        if (fbputhead(*slot) != 0) result = kWriteError;
        // The format of a direct file goes right behind the header, at offset 160, and only after
        // the header itself was written.
        if (result == 0 && slot->header.kind == kKindDirect && slot->header.has_descriptors &&
            !fb_write_at(*slot, static_cast<std::int32_t>(kRecordFileHeaderSize),
                         slot->descriptor.data(), slot->descriptor.size()))
            result = kWriteError;
        if (!fb_sync(*slot)) result = kWriteError;
    }
    // The stream's last buffered bytes can fail here, so the result counts for a file that was
    // written; for one opened for reading it is ignored.
    if (slot->stream && std::fclose(slot->stream) != 0 && slot->mode != kFbRead) result = kWriteError;
    // Keeps reset_slot from closing the same stream a second time. From here on the slot is freed
    // even when the result is kWriteError.
    slot->stream = nullptr;
    reset_slot(*slot);
    return result;
}

void wfbclose(int handle, int& status) { status = fbclose(handle); }

void fbcloseall() {
    for (auto& b : blocks())
        for (auto& slot : b->slots)
            if (slot.open) {
                // Must come before fbclose, which writes the header out. For a file opened for
                // reading the mark stays in memory.
                slot.header.closed_at_exit = 1;
                // At program end a close that cannot flush still lets go of
                // the stream: nothing else will. The file is then incomplete,
                // so the program must not end as a success.
                const std::string path = slot.path;
                // The handle is rebuilt from the block's base and the slot's index, found by
                // pointer difference: index 3 in block 16 gives 20.
                if (int code = fbclose(b->base + static_cast<int>(&slot - b->slots.data()) + 1); code != 0) {
                    // After a failed flush the slot is still open, and this closes its stream and
                    // drops the unsaved record. After a failed header write it is already empty
                    // and nothing more happens.
                    reset_slot(slot);
                    std::fprintf(stderr, "*** Cannot complete file %s (status %d).\n", path.c_str(), code);
                    rt::end_incomplete();
                }
            }
    // This frees the slots themselves, so pointers from fbslot are no longer valid; the current
    // file is cleared for the same reason.
    blocks().clear();
    g_current_slot = nullptr;
    g_current_handle = 0;
}

void fbcloseall_entry() { fbcloseall(); }

void fbabort() { rt::exit_program(1); }
