// Crash marker protocol between the programs of the roughing chain, and the
// error log.
//
//   $TMP/erreur.tmp    crash marker: one list-directed record holding the
//                      program-name buffer's text; left behind by a program
//                      that did not reach its normal end
//   $TMP/kmrerror.prg  error log, only ever appended
//   $TMP/journal       removed when the protocol starts
//
// A chain program starts the protocol (error_trace_start with flag 0): when
// a marker exists it reports the previous program and stops (status 0,
// marker kept); otherwise it creates the marker. error_trace_end removes it
// at the normal end. error_exit creates the marker itself when the
// protocol has not started, so the next chain program refuses to run.
// A log record the system refuses to take is the runtime's fatal end
// (status 1); a refused marker write is ignored.
#pragma once

#include <string_view>

// Starts the protocol once per process; flag 1 skips the look for a
// previous error.
void error_trace_start(int flag);
// Ends the protocol: removes the marker.
void error_trace_end();
// Reports the error on the console and in the log, leaves the marker and
// stops (status 0).
[[noreturn]] void error_exit(int number, std::string_view text);
// Prints the text and appends it to the log; returns.
void error_note(std::string_view text);
// Replaces the program-name buffer's text by `name` (cut to the length of
// the text it replaces), then error_trace_start(flag).
void program_start(std::string_view name, int flag);
void program_end();
