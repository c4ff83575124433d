// Text channels: line-oriented text files behind integer handles 0 to 99.
//
// Files are opened in binary mode, so this layer decides what a line end
// is: a line read ends at a line feed, which is removed together with every
// carriage return before it; a line written ends with CR LF.
//
//   mode  stream  meaning (the sign of the mode is ignored)
//   0     "r+b"   read and write an existing file
//   1     "rb"    read
//   2     "w+b"   create or truncate, read and write
//   3     "a+b"   append
//
// Statuses: 0; -12 cannot open or close; -13 bad mode; -22 mode 2 cannot
// create; -23 end of file (nothing read); -24 the table is full (the stream
// is closed again); -25 read error, or a last line without a line end;
// -26 a short write; -42 the line did not fit (the rest comes next).
#pragma once

#include <cstdio>
#include <string_view>

constexpr int kChannelCount = 100;   // slots of the channel table
constexpr int kChannelLineMax = 1024; // characters of a line

// Opens `name`; handle -1 and a status on failure.
void chan_open(int& handle, const char* name, int mode, int& status);
// The same for a fixed-length name: at most 1024 characters are used,
// trailing blanks cut (the first character is always kept).
void chan_open_f(int& handle, std::string_view name, int mode, int& status);
// The first empty slot, now holding the stream; -1 when all are used.
[[nodiscard]] int chan_register(std::FILE* stream);
// The next line, terminated, without its line end, in `size` bytes.
void chan_read_line(int handle, char* buffer, int size, int& status);
// The next line (through a 1024-byte buffer) into the field, blank-padded.
void chan_read_line_f(int handle, char* field, int size, int& status);
// Writes the text and CR LF.
void chan_write_line(int handle, const char* text, int& status);
// Writes the field's first 1024 characters without trailing blanks (at
// least one character) and CR LF.
void chan_write_line_f(int handle, std::string_view field, int& status);
// Closes the stream and empties the slot (the slot stays when the close
// fails: -12).
void chan_close(int handle, int& status);
void chan_close_f(int& handle, int& status);
