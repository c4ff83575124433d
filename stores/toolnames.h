// Tool file names. A tool number n > 0 is written a or a.b with
// a = n mod 10000 and b = n div 10000 when b is not 0 (tool 7: "7", tool
// 10000: "0.1", tool 3 + 2 x 10000: "3.2"); tool 0, the current tool, has
// the empty text. The tool's files are "$KMRZONE/outil" + text + suffix, the
// current tool's "$TMP/outil" + suffix, both expanded. (The lock file of a
// tool information file carries n in plain decimal instead.)
#pragma once

#include <string>
#include <string_view>

constexpr int kToolNumberBase = 10000;  // a = n mod 10000, b = n div 10000

// The tool number text ("" for n <= 0).
std::string tool_number_str(int n);
// "outil" + tool_number_str(n) + suffix.
std::string tool_file_base(int n, std::string_view suffix);
// "$KMRZONE/" (n not 0) or "$TMP/" followed by tool_file_base, expanded
// within 1024 bytes (left as far as it expanded when that fails).
std::string tool_path(int n, std::string_view suffix);
// The tool number a path names: the last "outil" of its last element
// followed by "a.b." (each 0 when absent); 0 for an empty path.
int tool_number_of_path(std::string_view path);

// Fixed-length forms of the numeric modules. `name` is a field of `len`
// characters receiving the resolved name, left-adjusted and blank-padded;
// `suffix` is a field whose trailing blanks are kept in the work name.
void tool_file_name(int n, char* name, int len, std::string_view suffix);
// n <= 10000 written "(i5)", else n mod 10000 "(i3)", the 2-character
// separator and n div 10000 "(i2)"; blanks removed; into a field of `len`.
void tool_number_text(int n, std::string_view separator, char* text, int len);
