// Fixed-length text helpers: routines on a text field of known length padded
// with blanks, as the numeric modules and the library's fixed-length entries
// use them. Only the blank character itself (code 32) counts as filler: a tab
// or any other control character is text here.
//
// A field is given as its address and its length; positions count from 1.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kIntTextLength = 10;   // characters of int_to_text's field

// Length without trailing blanks (0 for an all-blank field).
int len_trim(std::string_view field);
inline int len_trim(const char* field, int len) {
    return len_trim(std::string_view(field, len > 0 ? static_cast<std::size_t>(len) : 0));
}
// `out` = c in upper case when it is a to z, else c.
void char_upper(char& out, char c);
// Upper-cases a to z in place, up to the last non-blank character.
void text_upper(char* field, int len);
// Moves the characters from position start + n onwards n places to the left
// and blank-fills the end; n of 0 or less does nothing.
void text_shift_left(char* field, int len, int start, int n);
// Removes the leading blanks by shifting (an all-blank field stays).
void left_adjust(char* field, int len);
// Removes every blank: the kept characters (at most 200) go to the start,
// the rest of the field is blanked; count = characters kept.
void remove_blanks(char* field, int len, int& count);
// 1 for 0 to 9, else 0.
int is_digit(char c);
// The number of characters of `value` written left-adjusted in a field of 9,
// as the digit character "0" + that number (a value that needs more than 9
// characters counts 9).
void int_width_char(char& out, std::int32_t value);
// `value` as left-adjusted decimal text in a field of 10, blank-padded; a
// value that needs more than 10 characters fills it with "*".
void int_to_text(char* out, std::int32_t value);

// 1 when the text (at most its first 80 characters), left-adjusted and
// upper-cased, is a number: digits; one sign first or right after the
// exponent letter; when `with_fraction` is not 0 also one decimal point
// before the exponent and one exponent letter D or E; at least one digit
// before the exponent. An empty text or a lone ".", "-" or "+" is not one.
int is_number(std::string_view field, int with_fraction);
// `value` with `decimals` decimals written by real_to_fixed in 30 characters,
// left-adjusted, into `out` (len characters, cut or blank-padded).
void real_to_text(char* out, int len, float value, int decimals);
// Hexadecimal digits 0-9, A-F in either case up to the last non-blank
// character, the last one weighted 1, the one before it 16, and so on; other
// characters are not rejected (they count c - '0', or c - 'A' + 10 for a
// letter). The sum is taken modulo 2^32.
std::int32_t hex_to_int(std::string_view field);
// Copies the blank-separated words of `field` into the array `words` of
// `max_words` fields of `word_len` characters each (a longer word is cut),
// blanks the remaining elements and returns the number of words copied.
int split_words(std::string_view field, int max_words, char* words, int word_len);
