// Commented lines of the kmr curve and surface text file: the same records
// as the plain readers take, each followed by " * " or a blank and a comment
// that tells what the numbers are, and lines beginning with "#" between
// them, which the readers skip.
//
// Written lines (the comment is the pending one, set by sdwcom and cleared
// by every line written; a line written with no comment pending ends with
// the separator alone):
//   sdwsep  header      "(I5,I6,I4,F8.2,' * ',A)"   count1 count2 type value
//   sdwse4  header      "(I4,I4,I4,F10.2,' * ',A)"
//   sdwni   n integers  "(<n>i6,' ',a)"
//   sdwnr   n reals     "(<n>E22.14,' ',a)"
//   sdwnd   n doubles   "(<n>E26.18,' ',a)"
// Each writer returns 1 when the line was written, 0 when the unit refused
// it. Lines are records of the record runtime (CR LF on files).
//
// The readers skip the "#" lines, then read list-directed as the plain
// readers do (a comment after the numbers is the rest of the record and is
// skipped). On a read error they print the file's name and the offending
// line and stop.
#pragma once

#include <string_view>

// Largest pending comment, its parentheses included.
constexpr int kCommentField = 30;

// Sets the pending comment to "(" + text + ")", the text cut so that the
// whole stays within 30 characters.
void sdwcom(std::string_view text);

[[nodiscard]] int sdwsep(int unit, int count1, int count2, int type, float value);
[[nodiscard]] int sdwse4(int unit, int count1, int count2, int type, float value);
[[nodiscard]] int sdwni(int unit, const int* values, int n);
[[nodiscard]] int sdwnr(int unit, const float* values, int n);
[[nodiscard]] int sdwnd(int unit, const double* values, int n);
// Fixed forms: one to three integers, one to four reals.
[[nodiscard]] int sdwni(int unit, int a);
[[nodiscard]] int sdwni(int unit, int a, int b);
[[nodiscard]] int sdwni(int unit, int a, int b, int c);
[[nodiscard]] int sdwnr(int unit, float a);
[[nodiscard]] int sdwnr(int unit, float a, float b);
[[nodiscard]] int sdwnr(int unit, float a, float b, float c);
[[nodiscard]] int sdwnr(int unit, float a, float b, float c, float d);

// Skips the lines beginning with "#"; the next read starts at the first
// other line (or at the end of the file).
void sdskip(int unit);
// A header after the "#" lines; eof = 1 at the end of the file. A read
// error stops ("Erreur de lecture").
void sdrsep(int unit, int& count1, int& count2, int& type, float& value, int& eof);
// n integers / reals after the "#" lines; a read error or the end of the
// file stops ("erreur de lecture de % entiers" / "... reels").
void sdrni(int unit, int* values, int n);
void sdrnr(int unit, float* values, int n);
