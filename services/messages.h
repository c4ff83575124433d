// Message sinks, fatal errors and the program-name buffer: the lowest layer
// of the system's reporting.
//
// The library reports through three sinks (error, fatal, trace), each a
// function taking one terminated text. By default:
// - error: "%s\n" to standard output in verbose mode, else to standard error
//   unless the quiet switch is on;
// - fatal: "%s\n" to standard output in verbose mode, else to standard
//   error; then the program ends with exit status -1 (255 on this platform)
//   through the runtime, so the end handlers run. A fatal sink never returns;
// - trace: "%s\n" to standard output in verbose mode only.
// Standard output is the runtime's console stream, so sink lines and the
// numeric modules' records come out in order.
//
// The numeric modules stop with fatal_error, which prints through the
// console records and ends through the runtime's stop (exit status 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

using MessageSink = void (*)(const char* text);

extern MessageSink error_sink;   // preset to print_error
extern MessageSink fatal_sink;   // preset to print_fatal; does not return
extern MessageSink trace_sink;   // preset to print_trace

void print_error(const char* text);
[[noreturn]] void print_fatal(const char* text);
void print_trace(const char* text);

// Set the quiet / verbose switch (any non-zero value is on); both start off.
// Each returns its previous setting (0 or 1).
int set_quiet(int on);
int set_verbose(int on);

// Program-name buffer: 80 characters, blank-padded, no terminating zero.
// Names the program or module entered last (its "@(#)" identification).
constexpr std::size_t kProgramNameLength = 80;
extern char kmrsccs[kProgramNameLength];

// Copies `text` into kmrsccs, cut to 80 characters and blank-padded.
void set_program_name(std::string_view text);

// Prints and stops; does not return.
//   " Fatal error in " + routine (its whole field) + " : "   (unless blank)
//   " " + message with its "%" placeholders filled
//   " Program terminated."
//   "Stop - Program terminated."                 (the runtime's stop, status 0)
// The message is worked on as "(" + message + ")" in 200 characters (a longer
// one is cut); each of the first `count` "%" takes the next value, written in
// exactly its own width (a value wider than 9 characters shows as nine "*").
// A "%" beyond the values given stays as it is.
[[noreturn]] void fatal_error(std::string_view routine, std::string_view message,
                              const std::int32_t* values, std::size_t count);
[[noreturn]] void fatal_error(std::string_view routine, std::string_view message,
                              std::initializer_list<std::int32_t> values);
[[noreturn]] void fatal_error1(std::string_view routine, std::string_view message,
                               std::int32_t value);

// When index > maximum: fatal_error(routine,
//   "Table " + table + " overflow, index=% > max=%", {index, maximum}).
void check_table_index(std::string_view routine, std::string_view table,
                       std::int32_t maximum, std::int32_t index);
