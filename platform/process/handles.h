// Handles, anonymous pipes and the standard-handle table.
//
// A handle is a descriptor number; -1 (kNoHandle) stands for none. Every
// handle this layer makes is closed on exec: a started process inherits only
// the three standard handles it is given (see process.h).
//
// The standard-handle table is the caller's choice of what a process started
// with "standard handles" gets as its input, output and error. Setting an
// entry never redirects this process's own descriptors 0, 1 and 2.
//
// Failing calls leave their system error code for last_error().
#pragma once

#include <cstddef>
#include <string>

namespace plat {

using Handle = long;
constexpr Handle kNoHandle = -1;

// Buffer size of the anonymous pipes of the client manager, in bytes.
constexpr int kPipeBytes = 4096;

enum StdHandle { kStdInput = 0, kStdOutput = 1, kStdError = 2 };

// ------------------------------------------------------ standard handles
// Entry of the table; at start each holds this process's own descriptor.
Handle get_std_handle(StdHandle which);
// False (EBADF) for an entry out of range; any handle value is accepted.
[[nodiscard]] bool set_std_handle(StdHandle which, Handle handle);
// Whether the handle is an open descriptor of this process.
bool handle_valid(Handle handle);

// ----------------------------------------------------------------- pipes
// A pipe of `size` bytes (at least a page; kPipeBytes in practice). Also
// makes sure that writing into a pipe whose reader has gone fails with
// EPIPE instead of killing this process.
[[nodiscard]] bool create_pipe(Handle* read_end, Handle* write_end, int size);
// A second handle on the same pipe or file.
[[nodiscard]] bool duplicate_handle(Handle source, Handle* copy);
[[nodiscard]] bool close_handle(Handle handle);
// One write or read call: true with the count moved (0 possible), false on
// failure. A read at end of input (no writer left) answers true and 0.
[[nodiscard]] bool write_handle(Handle handle, const void* data, std::size_t count,
                                std::size_t* written);
[[nodiscard]] bool read_handle(Handle handle, void* data, std::size_t count,
                               std::size_t* got);
// Bytes waiting to be read in a pipe; false when the count cannot be had.
[[nodiscard]] bool bytes_waiting(Handle handle, long* count);
// A handle that swallows everything written to it (kept open for good).
Handle null_output_handle();

// ---------------------------------------------------------- system errors
// Code of the last failure of a call of this layer (errno values).
unsigned long last_error();
void set_last_error(unsigned long code);
// The system's text for an error code.
std::string error_text(unsigned long code);
// Whether the code means "the reader of this pipe has gone".
bool is_broken_pipe(unsigned long code);

// ------------------------------------------------- process-wide settings
// The platform identification; this layer answers "Windows NT".
const char* platform_name();
bool platform_is_nt();
// Current working directory ("" when it cannot be had).
std::string current_directory();
[[nodiscard]] bool change_directory(const std::string& path);
// Process environment: the value, or false when the name is not set.
bool get_environment(const std::string& name, std::string* value);
// "NAME=value" sets NAME; "NAME=" removes it.
[[nodiscard]] bool put_environment(const std::string& assignment);

} // namespace plat
