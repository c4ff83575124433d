// File-name helpers and path-list search.
//
// A name may hold $NAME and ?NAME references (services/expand.h). When a
// path element other than the last holds "?", the name up to and including
// that element is a path list and the rest a relative name searched in the
// list's directories (separated by runs of blanks, commas and semicolons):
// the first directory where "<directory>/<relative name>" exists wins; when
// none holds it, the name built from the first directory comes back with
// -21. So "?TXT/texte.fr" with TXT = "d1;d2" gives "d2/texte.fr" when only
// d2 holds the file.
//
// Statuses: those of the expansion, and -21 the named file does not exist
// (the name is still delivered), -42 a name of 384 characters or more,
// -44 a "?" left where no search can be made.
#pragma once

#include <string_view>

constexpr int kMaxSearchName = 384;      // characters: names and list texts
constexpr int kMaxSearchNameText = 381;  // characters: names of expand_file_name
constexpr int kSearchListField = 768;    // characters: the expanded list

// The resolved name, blank-padded into the field.
void expand_file_name_f(std::string_view name, char* field, int size, int& status);
// The resolved name in place (at most capacity - 1 characters); -44 when
// "?" stands only in the last element.
[[nodiscard]] int expand_file_name(char* text, int capacity);
// The first existing "<directory>/<name>" of the list, or the fallback
// name from the first directory with -21; the field holds the relative
// name on entry.
void search_path_list(const char* list, char* field, int& status, int list_length, int size);
// Deletes the named file: 0; -21 when the delete fails; the expansion's
// status, and nothing deleted, when the name did not resolve completely.
void wfbdel(std::string_view name, int& status);
