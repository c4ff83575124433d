// Small services shared by the client manager, the dying table and the echo
// terminal: the kill message, whole writes, process state, sleeping, the
// module's traces and the reports of system errors.
#pragma once

#include <cstddef>

#include "platform/process/handles.h"

// The message that ends an echo terminal or a dying client: seven bytes,
// written without a terminating zero.
constexpr char KILLMSG[] = "@KILL@\n";
constexpr std::size_t kKillMsgLength = sizeof KILLMSG - 1;

// Traces of the client manager (off at start).
void SetCommVerbose(int on);
bool CommVerbose();
// With traces on: printf to standard output, flushed at once.
void CommTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the whole count: -11 no handle, -24 a write failed, -26 ten writes
// of 0 bytes, else the count (0 for an empty buffer).
[[nodiscard]] int WriteAll(plat::Handle handle, const void* data, long count);
// 0 ended, 1 running, -1 no handle or failed wait.
int HandleState(long process);
// Sleeps n seconds (through the clock seam of the platform layer).
void SleepSeconds(int n);
// With traces on: the text, " -> " and the system's text for the last error,
// on standard error.
void PrintLastError(const char* text);
// "\n%s (error %lu) :\n\t%s\n\n" or, without a text, "\nError %lu :\n\t%s\n\n"
// on standard output.
void ShowSystemError(const char* text);
// Every "\" becomes "/" and each run of separators one; -42 when the path is
// longer than the capacity, -41 no memory, else 0.
[[nodiscard]] int NormalizeSlashes(char* path, int capacity);
// Whether the text contains "/".
bool HasSlash(const char* text);
