// Name expansion: $NAME and ?NAME references in file names.
//
//   $NAME   variable NAME; the name runs to the first of  $ / \ blank . , ; { ( ) }
//   $(NAME) ${NAME}   variable NAME up to the closing ")" or "}"
//   $$      one "$"
//   ?NAME   text of the path list NAME; the name runs to the first of
//           ? / \ blank . , ; { ( ) }   ("?" alone names PATH itself)
//   ?(NAME) ?{NAME}   path list NAME up to the closing ")" or "}"
//   ??      one "?"
// Variables come from get_variable, path lists from get_path_list. A value
// that holds "$" or "?" is expanded in turn (at most kMaxExpansionDepth
// levels, so a value that refers to itself ends with -31).
//
// A field is a buffer of `size` characters holding a text followed by
// blanks (characters 1 to 32; bytes of 128 and above are never blanks). An
// expanded text holds at most size - 1 characters.
//
// Statuses: 0; -31 syntax error; -32 the result does not fit; -41 no
// memory; -42 the text does not fit its buffer before expansion; -43 an
// undefined name was replaced (by $KMRNULL with its first "$" replaced by
// the name, else "Undefined_<name>") and the expansion is otherwise
// complete. On any status but 0 and -43 the field keeps its input.
//
// The path forms also normalise separators: every run of "/" and "\"
// becomes one "/", and a "." element inside such a run is dropped.
#pragma once

#include <string>
#include <string_view>

constexpr int kMaxExpansionDepth = 16;  // nested expansions of values

// Expands the field in place (blank-padded to `size`).
void expchaine(char* field, int& status, int size);
// expchaine, then separator normalisation.
void expand_path_buffer(char* field, int& status, int size);
// Terminated text expanded and normalised in place within `capacity`
// (at most capacity - 1 characters); -42 when the text already has
// capacity - 1 characters or more.
[[nodiscard]] int expand_path(char* text, int capacity);
[[nodiscard]] int expand_path128(char* text);
// The text without trailing blanks copied into the field, blank-padded,
// then expand_path_buffer; -32 and the field untouched when the text is
// longer than the field.
void expand_path_f(std::string_view text, char* field, int size, int& status);
// 0 when the expanded name exists, -21 when not, -32 for a name of 128
// characters or more, or the expansion's status.
void path_exists_f(std::string_view name, int& status);
// The same adapters without separator normalisation.
[[nodiscard]] int expand_string(char* text, int capacity);
void expand_string_f(std::string_view text, char* field, int size, int& status);

// The text as diagnostics show it: its first 80 characters followed by
// "..." when it is longer.
std::string shown_text(std::string_view text);
