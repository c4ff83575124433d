// Typed record files: the 160-byte header, the table of open files with its
// integer handles, field descriptors and the encodings of the value types.
// The sequential records are in stores/seqrec.h; the direct-access variant
// builds on this header and shares the slots, the header code, the flush and
// the typed gets.
//
// Record file header (the first 160 bytes of every typed record file).
// Integers are 32-bit, in the file's own byte order.
//
//   OFFSET SIZE DESCRIPTION
//        0    4 tag: the bytes "KLMR" in a little-endian file, "RMLK" in a
//               big-endian one (the 32-bit integer 'K'|'L'<<8|'M'<<16|'R'<<24
//               written in the file's order)
//        4    4 -1
//        8    4 sequential: offset of the head of the last record written
//               (160 in an empty file); direct: offset of the end of the data
//       12    4 sequential: offset of the first record, always 160;
//               direct: offset of the 128-byte user record
//       16    4 number of records
//       20    4 0
//       24  128 text, NUL-terminated; empty in every file we create
//      152    1 1 (set on every header write)
//      153    1 1 (set on every header write)
//      154    1 kind: 1 sequential, 0 direct access
//      155    1 1 when the file carries field descriptors (sequential: one in
//               front of every record; direct: the file's format after the
//               header), 0 when it does not
//      156    1 1 when the file was still open for writing at program end and
//               was closed by the end-of-program handler; 0 in a new file;
//               otherwise kept as read
//      157    3 unused (zero in files we create)
//
// Byte order: a file is written in the order of the machine that created it.
// On open the tag decides: our own order, the other order (the slot's
// swapped flag is set), or -27. In a swapped file the header's fields at 0 to
// 23, each 16-bit half of a sequential record head and every W, I, R, D value
// are byte-reversed on every read and write; L, C and S bytes and header
// bytes 24 to 159 never are. The header is written back in the file's own
// order, tag included.
//
// Field descriptor: groups of exactly five characters, the count as three
// decimal digits, the type letter and one blank ("001C 002C 001S "); at most
// 12 groups (60 characters). Value encodings, packed without gaps:
//
//   LETTER BYTES VALUE
//        L     1 logical: written 1 when the caller's low bit is set, else 0;
//                read as 1 when the byte is non-zero
//        C     1 one character
//        W     2 16-bit integer
//        I     4 32-bit integer
//        R     4 32-bit real
//        D     8 64-bit real
//        S 1 + n text: a length byte n (0 to 255) and n bytes
//
// Handles and slots: handle h >= 1 designates slot (h - 1) mod 16 of the
// block whose base is ((h - 1) div 16) x 16. Blocks of 16 slots are created
// on demand (looking a handle up creates its block) and kept in a list, the
// block created last first. The first block registers fbcloseall with the
// runtime's end-of-program handlers.
//
// Current file: every entry operation but the close selects its file as the
// process's current file; the typed gets and puts and the descriptor builder
// act on it.
//
// Status convention: an entry operation registers the address of its status
// variable in the slot; every failure on the file is stored, as a negative
// status code, both there and in the slot's last status. The gets and puts
// report into the variable registered last. The registered variable must
// outlive the use of the file until the next entry operation or the close
// (the close forgets it). The last status is sticky: fbwrite, fbread, fbnext
// and fbappend return it when they themselves succeed, until the file is
// reopened. Failures found before a slot is known go to the operation's own
// status argument only. Nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// The one object of type T of the process, never destroyed: the stores'
// end-of-program handlers run after static destructors may have run, so
// the state they close must outlive them.
template <class T>
T& process_lifetime() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* object = ::new (static_cast<void*>(storage)) T();
    return *object;
}

// ------------------------------------------------------------------ layout
constexpr std::size_t kRecordFileHeaderSize = 160;   // bytes
constexpr std::size_t kHeaderTextSize = 128;         // bytes at offset 24
constexpr std::int32_t kFirstRecordOffset = 160;     // sequential files
constexpr std::size_t kMinRecordBuffer = 128;        // bytes always allocated
constexpr std::size_t kMaxDescriptor = 63;           // characters kept
constexpr std::size_t kMaxGroups = 12;               // groups of a descriptor
constexpr std::size_t kMaxPathLength = 127;          // characters of a path
// The tag as a 32-bit integer of this machine: little-endian bytes "KLMR".
constexpr std::int32_t kRecordFileTag =
    'K' | ('L' << 8) | ('M' << 16) | (static_cast<std::int32_t>('R') << 24);

// Open modes.
constexpr int kFbRead = 1;
constexpr int kFbCreate = 2;
constexpr int kFbUpdate = 3;

// Header kinds (byte 154).
constexpr std::uint8_t kKindDirect = 0;
constexpr std::uint8_t kKindSequential = 1;

// The header as kept in a slot, in this machine's byte order.
struct RecordFileHeader {
    std::int32_t tag = kRecordFileTag;
    std::int32_t minus_one = -1;
    std::int32_t last_offset = kFirstRecordOffset;  // or end of data (direct)
    std::int32_t first_offset = kFirstRecordOffset; // or user record (direct)
    std::int32_t count = 0;
    std::int32_t zero = 0;
    char text[kHeaderTextSize] = {};
    std::uint8_t mark152 = 1;
    std::uint8_t mark153 = 1;
    std::uint8_t kind = kKindSequential;
    std::uint8_t has_descriptors = 1;
    std::uint8_t closed_at_exit = 0;
    std::uint8_t unused[3] = {};
};

// The 160 bytes of a header in the given byte order (swapped: the other one).
void fb_encode_header(const RecordFileHeader& h, bool swapped,
                      std::uint8_t out[kRecordFileHeaderSize]);
// Decodes 160 bytes; sets `swapped` from the tag. false for a bad tag.
bool fb_decode_header(const std::uint8_t in[kRecordFileHeaderSize],
                      RecordFileHeader& h, bool& swapped);

// Library setting for byte 155 of new files: on in every program.
extern bool fb_descriptors_setting;

// Head of a sequential record: two 16-bit lengths.
struct RecordHead {
    std::int16_t body = 0;      // bytes behind the head
    std::int16_t previous = 0;  // body length of the record before
};

// Stream state of a slot.
constexpr std::uint8_t kStreamRead = 0;
constexpr std::uint8_t kStreamWritten = 1;
constexpr std::uint8_t kStreamPositioned = 2;

// One entry of the table of open files.
struct RecordFileSlot {
    std::uint8_t mode = 0;         // 1 read, 2 create, 3 update
    int last_status = 0;           // last failure; 0 after a successful open
    int* status = nullptr;         // caller's variable of the last entry call
    std::FILE* stream = nullptr;
    std::string path;              // at most 127 characters
    RecordFileHeader header;       // this machine's byte order while open
    std::int32_t position = 0;     // offset of the next read or write
    std::int32_t record = 0;       // current record number
    std::uint8_t stream_state = kStreamPositioned;
    RecordHead current_head;
    RecordHead next_head;
    std::vector<std::uint8_t> buffer;         // record buffer (its capacity)
    std::size_t cursor = 0;                   // value cursor in buffer
    std::vector<std::uint8_t> default_record; // direct files
    std::string descriptor;                   // record's or file's format
    std::size_t descriptor_cursor = 0;        // next group in descriptor
    char pending_letter = 'X';                // 'X' when no group pending
    std::int16_t pending_count = 0;
    std::int16_t record_length = 0;           // body length or fixed length
    bool open = false;
    bool swapped = false;
    bool dirty = false;
    // Set by an open that refused a header whose offsets or count do not fit
    // the file: the file is damaged, not unreadable, and must be left as it is.
    bool header_damaged = false;
    std::int64_t stream_offset = -1;          // where the stream is; -1 unknown
};

constexpr int kSlotsPerBlock = 16;

// ------------------------------------------------------------ slot table
// The slot of a handle, creating its block when missing; nullptr for a
// handle below 1 or when the block cannot be allocated.
RecordFileSlot* fbslot(int handle);
// The block with that base (a multiple of 16), created when missing;
// nullptr when memory is exhausted. Registers fbcloseall on the first block.
RecordFileSlot* fbblock(int base);
// A free handle, or -41 when a new block cannot be allocated.
[[nodiscard]] int fbnewhandle();
// Entry form: handle and 0, or handle 0 and the code.
void wfbnewhandle(int& handle, int& status);

// Current file selection (set by every entry operation but the close).
void fb_select(int handle, RecordFileSlot* slot);
RecordFileSlot* fb_current_slot();
int fb_current_handle();

// Records `code` as a failure of the slot: in its registered status variable
// and its last status. Returns `code`.
int fb_fail(RecordFileSlot& slot, int code);
// Registers `status` as the slot's status variable (the status convention).
void fb_register(RecordFileSlot& slot, int& status);

// ------------------------------------------------------------ open, close
// The slot an open takes: handle 0 asks for a new handle (written back).
// nullptr with status -11 (no slot) or -14 (already open: the open file and
// its status variable stay as they are).
RecordFileSlot* fb_claim_slot(int& handle, int& status);
// Opens a sequential file. `name` is a fixed-length text: trailing bytes of
// value 32 or less are cut. Handle 0 asks for a new handle (written back).
// Statuses: 0, -11, -13 (mode, name of 128 characters or more, direct file),
// -14 (already open; the open file stays as it is), -21, -25, -26, -27, -41.
void fbopens(int& handle, std::string_view name, int mode, int& status);
// Reads and checks the header: 0, -25 short read, -27 bad tag.
[[nodiscard]] int fbreadhead(RecordFileSlot& slot);
// Checks the offsets and the count of a sequential header just read against
// the file: the first record at 160, the last record's head inside the file,
// no more records than the file has room for, and a file below 2 GiB so that
// no offset arithmetic passes 2^31. 0, or -25 (the header is damaged).
[[nodiscard]] int fb_check_sequential_header(RecordFileSlot& slot);
// Largest offset a record file may reach: offsets are 32-bit signed.
constexpr std::int64_t kMaxFileOffset = 0x7FFFFFFF;
// Initialises and writes the header of a new sequential file: 0 or -26.
[[nodiscard]] int fbseqhead(RecordFileSlot& slot);
// Writes the header at offset 0 in the file's own order, bytes 152 and 153
// set to 1: 0 or -26.
[[nodiscard]] int fbputhead(RecordFileSlot& slot);
// Closes: 0, -11, -12, the code of the final flush (the file then stays
// open), or -26 when the header or the stream cannot be written out.
[[nodiscard]] int fbclose(int handle);
void wfbclose(int handle, int& status);
// End-of-program handler: marks every open file (byte 156 = 1), closes it,
// frees every block.
void fbcloseall();
// Forwards to fbcloseall.
void fbcloseall_entry();
// Ends the program with exit status 1.
[[noreturn]] void fbabort();

// ------------------------------------------------- raw stream access
// Reads or writes n bytes at the file offset `offset`, positioning the
// stream first when its last use was the other direction or elsewhere.
// true when all n bytes went through. Keeps slot.stream_state.
bool fb_read_at(RecordFileSlot& slot, std::int32_t offset, void* data, std::size_t n);
bool fb_write_at(RecordFileSlot& slot, std::int32_t offset, const void* data, std::size_t n);
// Flushes the stream's buffer to the file: false on a write error.
bool fb_sync(RecordFileSlot& slot);
// Reads a record head at `offset`, in this machine's order.
bool fb_read_head(RecordFileSlot& slot, std::int32_t offset, RecordHead& head);
// Head bytes in the file's order.
void fb_encode_head(const RecordFileSlot& slot, RecordHead head, std::uint8_t out[4]);

// ----------------------------------------------------------- byte order
std::uint16_t fb_swap16(std::uint16_t v);
std::uint32_t fb_swap32(std::uint32_t v);
std::uint64_t fb_swap64(std::uint64_t v);
// Stores / loads the n bytes (1, 2, 4 or 8) of a value at offset `at` of
// the record buffer, in the file's byte order.
void fb_store_value(RecordFileSlot& slot, std::size_t at, const void* v, std::size_t n);
void fb_load_value(const RecordFileSlot& slot, std::size_t at, void* v, std::size_t n);
// Size in bytes of a value of type letter c (S: its length byte); 0 for a
// letter that is not a type.
std::size_t fb_type_size(char c);

// Writes the current record (sequential part in seqrec.cpp, the direct part
// through the hook below): 0, -26 short write, -31 descriptor too long,
// -32 record too long for its 16-bit head, -13 direct file without hook.
[[nodiscard]] int fbflush(RecordFileSlot& slot);

// Hook for the direct-access variant: flushing a direct record. Set by the
// direct module when it opens its first file.
using DirectFlush = int (*)(RecordFileSlot& slot);
void fb_set_direct_flush(DirectFlush flush);
DirectFlush fb_direct_flush();
