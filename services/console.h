// Console helpers: the progress bar of the long computations, fixed-width
// formatting of reals, the local date and time, and constant answers about
// the platform.
//
// All console output goes through the runtime's console stream, in order
// with the records of the numeric modules.
#pragma once

#include <cstdint>

// Draws the progress bar for `current` out of `total` on the console:
// - current 0 prints the ruler "\r 10-20-30-40-50-60-70-80-90-100%\n\n" and
//   starts a new bar;
// - the bar has |current * 30 / total| stars (truncated, at most 30; a total
//   below 1 counts as 1); it is redrawn as "\r" + stars + "\r" only when the
//   count grows, and two line ends follow the thirtieth star. After 30 stars
//   nothing more is printed until a call with current 0.
void progress_bar(int total, int current);
// Prints "\r" and flushes the console.
void progress_line_end();
// Clears the terminal (the shell's "clear").
void clear_screen();

// Writes `value` into `field` (w characters) as "%#*.*f" with width w - 1
// and p decimals: always with a decimal point, right-aligned in w - 1
// characters, then one blank. `out` receives the written text read back,
// that is, the value rounded to p decimals. A value whose text needs more
// than w - 1 characters fills them with "*" (out still gets the rounded
// value). A field of less than 1 character is left alone.
void real_to_fixed(float value, int p, char* field, int w, float& out);

// The local time; 99, 99, 99 when the clock cannot be read.
void get_time(int& hour, int& minute, int& second);
// The local date, month 1 to 12, four-digit year; 99, 99, 9999 when the
// clock cannot be read.
void get_date(int& day, int& month, int& year);

// Platform code: always 4 here.
void system_kind(int& code);
// Direct-access record lengths are counted in bytes: always 1.
int recl_unit_kind();
// Family of a platform code: 1 and 10 give 1, 2 gives 2, 3 to 8 give 3,
// anything else 0.
int platform_family(int code);
