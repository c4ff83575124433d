// Sequential typed records: records of varying length behind the record file
// header (stores/recfile.h), each with its own field descriptor; the record
// operations of the stores and the typed gets shared with the direct-access
// variant.
//
// Sequential file layout (integers in the file's byte order):
//
//   OFFSET SIZE DESCRIPTION
//        0  160 record file header, kind byte 1
//      160  ... record 1, record 2, ..., record count, back to back; nothing
//               follows the last record
//
// One record:
//
//   SIZE  DESCRIPTION
//      2  body length: 16-bit signed, bytes behind the head (descriptor, its
//         NUL and the values)
//      2  previous length: 16-bit signed, body length of the record before;
//         0 for the first record
//  k + 1  only when header byte 155 is 1: the record's field descriptor (k
//         characters, a multiple of 5) and a NUL
//      v  the values in descriptor order, packed (stores/recfile.h)
//
// A record is found only by walking the heads from offset 160. The header's
// record count and last-record offset are kept by the flush.
//
// Text values (S) written here carry a length byte that does not count the
// text's trailing bytes of value 1 (filler the stores append to keep room for
// longer rewrites; the first byte always counts) followed by all the text's
// bytes, filler included. Readers take the length byte and that many bytes,
// so a text with filler must be the last value of its record.
//
// A format text, as given to the descriptor builder, is a list of groups
// separated by blanks or commas, each an optional count (absent or 0 means 1)
// followed somewhere by one of the letters L C I W R D S. A canonical
// descriptor ("001C 002C 001S ") builds into itself.
//
// Value addresses: rw_seq_read and rw_seq_write take one address per value,
// in descriptor order (a group of count c takes c addresses): C a char, L and
// I an int32_t, W an int16_t, R a float, D a double, S a NUL-terminated text
// (to write) or a buffer of at least 256 bytes (to read). A list whose length
// differs from the descriptor's value count is refused with -31.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "stores/recfile.h"

// Selects the file of an entry operation and registers `status` as its
// status variable: the open slot, or nullptr with -11 (no slot for the
// handle, in `status`) or -12 (not open, reported to the slot).
RecordFileSlot* fb_select_open(int handle, int& status);

// The current file when it is open, else nullptr.
RecordFileSlot* fb_current_open();

// Takes the next group of the slot's descriptor, at its descriptor cursor,
// as the pending group and moves the cursor on: false when none is left.
bool fb_take_group(RecordFileSlot& slot);

// Builds the canonical descriptor of a format into `out`: 0, -31 (a piece
// without a type letter, a count above 999), -32 (a 13th group). Failures
// also go to the current file's status. Returns the code.
int rw_seq_descriptor(std::string_view format, std::string& out);

// Positions the file at the head of record n: 0, -11, -12, -23 (a head of
// body length 0 or less before record n), -25 (a short head, which includes
// walking past the last record and any n below 1), -41.
void rw_seq_seek(int handle, int n, int& status);

// Reads record n into the values after checking that its stored descriptor
// is exactly `expected`: 0, -11, -12, -13 (direct file), -23, -25, -31
// (descriptor differs: nothing is filled), -32 (a text of 255 bytes or
// more than the record buffer holds), -33, -34. Afterwards the typed gets
// read the record again from its first value; the record number is n + 1.
void rw_seq_read(int handle, int n, std::string_view expected, int& status,
                 std::initializer_list<void*> values);

// n < 1 appends a record and returns its number in n; n >= 1 rewrites record
// n in place, keeping its length: the new values must fit in the old
// values' room (-32 otherwise, nothing written) and the descriptor must have
// the old length (-33). Writes happen only inside the old record's body.
// Statuses 0, -11, -12, -13 (file opened for reading, direct file), -23,
// -25, -26, -31, -32, -33, -41.
void rw_seq_write(int handle, int& n, std::string_view format, int& status,
                  std::initializer_list<const void*> values);

// Positions the file behind its last record; the record number becomes the
// count: 0, -11, -12, -13, -23, -25.
void rw_seq_to_end(int handle, int& status);

// Body length of record n less its descriptor's length less 4 (for a store
// record: the text's byte count plus one), or a negative code.
void rw_seq_size(int handle, int n, int& size);

// Starts a new record at the end (flushing a pending one). Returns the
// slot's last status, or -11, -12, -13, -25, the flush's code.
int fbappend(int handle, int& status);

// Typed gets on the current record of the current file. Each reads at the
// value cursor and advances it; a failing get leaves the cursor in place and
// reports -33 (another type, or more values than the group has left) or -34
// (beyond the record or its descriptor) to the file's registered status.
// They return that code (0 on success; -12 without a current file).
int fbgetl(std::int32_t& v);
int fbgetr(float& v);
int fbgetd(double& v);
int fbgeti(std::int32_t& v);
int fbgetw(std::int16_t& v);
int fbgetc(char* text, int len);  // into the text's first character
int fbgetnl(int n, std::int32_t* v);
int fbgetnr(int n, float* v);
int fbgetnd(int n, double* v);
int fbgetni(int n, std::int32_t* v);
int fbgetnw(int n, std::int16_t* v);
int fbgetnc(char* text, int len); // len C values
// One S value into a text of `len` characters, blank-padded; a longer value
// fills the text, skips the rest and reports -32.
int fbgets(char* text, int len);
