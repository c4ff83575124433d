// Tagged binary curve file (qmt.bin, the roughing chain's result): a
// byte-order word and then small tagged records, no padding anywhere.
//
//   OFFSET SIZE DESCRIPTION
//        0    4 byte-order word: the 32-bit integer 256 in the writer's order
//               (00 01 00 00 from a little-endian writer)
//        4  ... records until the end of the file: a tag byte and its payload
//
//   TAG   PAYLOAD                              BYTES  FROM THE WRITER'S (x, y)
//   b, p  two 32-bit reals                         8  x, y as they are
//   c, r  two 32-bit integers                      8  x, y truncated toward 0
//   d, m  one 32-bit integer                       4  x truncated toward 0
//   e, n  one 32-bit real, one 32-bit integer      8  x as it is, y truncated
//   f     one 32-bit real                          4  x as it is
//
// Any other tag has no record. Truncation saturates at the 32-bit range and
// gives 0 for a value that is not a number.
//
// Failures are fatal: a file that cannot be opened prints
// "*** Cannot open file %s in mode %s." and a record or the close that
// cannot be written prints "*** Cannot write file %s." on standard output,
// and the program ends with exit status -1, so that a result cut short is
// never followed by a normal end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

// Opens the file for the numeric modules: trailing bytes up to 0x20 are cut
// from the name (not expanded); mode 1 creates or empties it ("w+b"), any
// other mode opens it for reading and writing ("r+b"). `handle` receives a
// positive number.
void nurbsbin_open(std::string_view name, int mode, int& handle);
// One record: 1 when written, 0 for an unknown tag.
int nurbsbin_write(int handle, char tag, float x, float y);
// The next record: tag, first value in x, second in y (unchanged for a
// one-value tag), integers as reals, 32-bit values byte-reversed for a file
// of the other order. status 1 after a complete record, 0 at the end of the
// file or for an unknown tag.
void nurbsbin_read(int handle, char& tag, float& x, float& y, int& status);
// Closes the file (fatal when its last bytes cannot be written).
void nurbsbin_close(int handle);
// Closes every file still open, as the program's end closes them (quietly).
void nurbsbin_closeall();

// Library routines on streams.
std::FILE* nurbsbin_fopen(const char* path, const char* mode);
int nurbsbin_encode(std::FILE* stream, char tag, float x, float y);
int nurbsbin_decode(std::FILE* stream, char& tag, float& first, float& second);
// Payload packing: e/n (real, integer), b/p (two reals), c/r (two integers).
void nurbsbin_pack_en(std::uint8_t out[8], float x, float y);
void nurbsbin_pack_bp(std::uint8_t out[8], float x, float y);
void nurbsbin_pack_cr(std::uint8_t out[8], float x, float y);
