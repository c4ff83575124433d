// Direct-access typed record files: records of one fixed length described
// once for the whole file by a format, plus one untyped 128-byte user
// record. Record n is reached by computation. The header, the slot table,
// byte order, the status convention and the close are those of
// stores/recfile.h; the typed gets are those of stores/seqrec.h.
//
// Format: groups separated by blanks or commas, each an optional count of at
// most three digits (absent: 1) followed directly by one of L C W I R D
// ("3R" is three R values). Adjacent groups of the same letter merge: "2R 3R"
// is the group "005R ". At most 12 groups; S is not allowed. The record
// length is the sum of count x size (L 1, C 1, W 2, I 4, R 4, D 8).
//
// File layout (integers in the file's byte order):
//
//   OFFSET                 SIZE   DESCRIPTION
//        0                  160   record file header, kind byte 154 = 0;
//                                 offset 12 = U, the user record's offset;
//                                 offset 8 = U + 128 + count x length, the
//                                 end of the data; byte 155 = 1 when the
//                                 format is stored
//      160                k + 1   only when byte 155 is 1: the descriptor
//                                 (k characters) and a NUL; then
//                                 U = 160 + k + 1, else U = 160
//        U                  128   user record: 128 untyped bytes
//  U + 128 + (n-1) x length length record n, n = 1 .. count
//
// Default record: every record started is first filled with each field's
// default, and records skipped by a write past the end are written with it:
//
//   TYPE DEFAULT
//      C '*'
//      D 0x7FEFFFFFFFFFFFFF, the largest finite 64-bit real
//      I 0x7FFFFFFF
//      L 1 (true)
//      R 0x7F7FFFFF, the largest finite 32-bit real
//      W 0x7FFF
//
// Records are written by fbwrite (which starts record n), the typed puts
// (which fill it) and the flush that the next fbwrite, fbread, fbnext,
// fbappend or fbclose runs. The header reaches the file only at the close.
//
// Statuses go to the status argument and the slot's registered variable as
// stores/recfile.h describes; the last status is sticky.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stores/recfile.h"

constexpr std::size_t kUserRecordSize = 128;   // bytes of the user record
constexpr std::size_t kExpandedNameField = 384; // characters of a name after expansion

// Builds the merged descriptor of a format ("3R,2I C" -> "003R 002I 001C ")
// and its record length: 0, or -31 (a count of more than three digits, a
// character that is not a type letter, a thirteenth group).
[[nodiscard]] int fb_direct_descriptor(std::string_view format, std::string& descriptor,
                                       int& record_length);

// Opens or creates a direct file. `name` and `format` are fixed-length
// texts (trailing blanks are cut). Handle 0 asks for a new handle, written
// back. Modes: 1 read, 2 new (an existing file is deleted first), 3 update
// (created when missing; else positioned behind its last record).
// Statuses: 0; -11 (handle below 1, no slot); -13 (name of 128 characters
// or more, a sequential file, another mode); -14 (already open, the open
// file untouched); -21 (cannot open or create); -25 (short header or stored
// format); -26 (the header of a new file cannot be written); -27 (bad tag);
// -31 (bad format); -33 (the stored format is not exactly this one); -41.
// A failed open leaves the slot closed.
void fbopend(int& handle, std::string_view name, int mode, std::string_view format, int& status);
// Expands the name ($NAME, ?NAME) first, then fbopend. A name that still
// holds a comma after the expansion is resolved as a path-list search; a
// failure of that search other than -43 is returned and nothing is opened.
void wfbopend(int& handle, std::string_view name, int mode, std::string_view format, int& status);
// Writes the header, the stored format and an empty user record of a new
// file: 0 or -26.
[[nodiscard]] int fbdirhead(RecordFileSlot& slot);

// Starts writing record n (0: the user record). A record beyond count + 1
// first writes the records between with the default record. The puts fill
// it; the next positioning operation or the close writes it.
// Statuses: the slot's last status; -11, -12; -13 (file opened for
// reading, sequential file); -23 (n below 0); a failing flush's code.
void fbwrite(int handle, int n, int& status);
// Reads record n (0: the user record) into the current record.
// Statuses: the slot's last status; -11, -12, -13 (sequential file); -23
// (n below 0 or above the count); -25 (short read); a failing flush's code.
void fbread(int handle, int n, int& status);
// Reads the record behind the current one. Direct files: -23 at the last
// record. Sequential files: the next record at the file's position, with
// its stored descriptor. Statuses as fbread, and -41.
void fbnext(int handle, int& status);

// Typed puts on the current record of the current file; each writes at the
// value cursor and advances it. Data records of a direct file with a stored
// format are type-checked against it: -34 (no group left), -33 (the group
// is of another type), -32 (more values than the group has left). Without a
// stored format the values must end within the record (-34). The user
// record and sequential records take any type; a sequential record builds
// its descriptor as it goes (-31 beyond 63 characters) and its buffer grows
// (-41). A failing put leaves the cursor in place. They return the code
// (0; -12 without a current file), also reported to the registered status.
int fbputl(std::int32_t v);   // 1 when the low bit is set, else 0
int fbputr(float v);
int fbputd(double v);
int fbputi(std::int32_t v);
int fbputw(std::int16_t v);
int fbputc(const char* text, int len);  // the text's first character
int fbputnl(int n, const std::int32_t* v);
int fbputnr(int n, const float* v);
int fbputnd(int n, const double* v);
int fbputni(int n, const std::int32_t* v);
int fbputnw(int n, const std::int16_t* v);
int fbputnc(const char* text, int len); // len C values
// One S value: the text without trailing bytes of value 32 or less; -32
// when that is longer than 255 characters.
int fbputs(const char* text, int len);
