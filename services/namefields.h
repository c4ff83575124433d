// Small helpers shared by the name expansion, the path-list search and the
// environment: blank-padded fields and path lists.
//
// Blanks here are the characters 1 to 32; bytes of 128 and above are never
// blanks. (The fixed-length text helpers of the numeric modules count only
// the blank character itself.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace names {

inline bool is_blank(char c) { return c >= 1 && c <= 32; }
inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// The text without trailing blanks.
std::string_view trim_trailing(std::string_view text);
// The text of a field: everything up to its last non-blank character.
std::string field_text(const char* field, int size);
// Copies `text` (at most `size` characters) into the field, blank-padded.
void fill_field(char* field, int size, std::string_view text);
// Elements of a path list: runs of blanks, commas and semicolons separate
// them; an element ending with "/" or "\" loses that one character.
std::vector<std::string> split_path_list(std::string_view list);

} // namespace names
