// File-name helpers and path-list search.
#include "services/pathsearch.h"

#include "services/directory.h"
#include "services/expand.h"
#include "services/messages.h"
#include "services/namefields.h"
#include "services/status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDeleteField = 383;  // characters of the field of wfbdel

using names::field_text;
using names::fill_field;
using names::is_separator;
using names::split_path_list;
using names::trim_trailing;

bool exists(const std::string& path) { return path_exists(path.c_str()) != 0; }

// Where the search splits a name: the end of the last path element holding
// "?" and the start of the relative name after it.
struct SearchSplit {
    bool has_question = false;   // some element holds "?"
    bool only_last = false;      // ... and it is the last element
    std::size_t list_end = 0;    // the list text is name[0, list_end)
    std::size_t rest = 0;        // the relative name starts here
};

// Scans the elements from right to left, so the last one holding "?" decides. For "?TXT/texte.fr"
// the first pass looks at "texte.fr" (5 to 13), the second at "?TXT", which gives list_end 4 and
// rest 5.
SearchSplit split_for_search(std::string_view name) {
    SearchSplit s;
    std::size_t end = name.size();
    bool last = true;
    while (true) {
        std::size_t start = end;
        while (start > 0 && !is_separator(name[start - 1])) --start;
        if (name.substr(start, end - start).find('?') != std::string_view::npos) {
            s.has_question = true;
            s.only_last = last;
            s.list_end = end;
            s.rest = end + 1;
            return s;
        }
        if (start == 0) return s;
        last = false;
        end = start - 1;
    }
}

// The search of expand_file_name_f and expand_file_name.
void search_split_name(std::string_view name, const SearchSplit& split, char* field, int size,
                       int& status) {
    // A name ending with a separator, such as "?TXT/", has rest equal to its length; the relative
    // name is then empty and the search starts from a blank field.
    std::string_view rest = split.rest < name.size() ? name.substr(split.rest) : std::string_view();
    // Refusing a length equal to the field size keeps at least one blank after the name.
    if (rest.size() >= static_cast<std::size_t>(size)) {
        status = kTooLong;
        return;
    }
    fill_field(field, size, rest);
    std::string list(name.substr(0, split.list_end));
    search_path_list(list.c_str(), field, status, static_cast<int>(list.size()), size);
}

} // namespace

void search_path_list(const char* list, char* field, int& status, int list_length, int size) {
    status = 0;
    if (list_length > kMaxSearchName) {
        status = kBufferTooSmall;
        return;
    }
    // The relative name is expanded in place before the list is looked at. Any non-zero status
    // ends the search here, an undefined name (-43) included.
    expand_path_buffer(field, status, size);
    if (status != 0) return;
    std::string list_field(static_cast<std::size_t>(kSearchListField), ' ');
    // The list may end at a zero byte before list_length. At most 384 characters are copied, so
    // the 768 of the field leave room for the expansion, which is done in place.
    std::size_t n = std::min(static_cast<std::size_t>(list_length), std::strlen(list));
    std::memcpy(list_field.data(), list, n);
    expand_path_buffer(list_field.data(), status, kSearchListField);
    if (status != 0) return;
    std::string expanded_list = field_text(list_field.data(), kSearchListField);
    std::string name = field_text(field, size);
    trace_sink(("SEARCHING for '" + name + "' in '" + shown_text(expanded_list) + "'").c_str());
    std::vector<std::string> dirs = split_path_list(expanded_list);
    for (const std::string& dir : dirs) {
        std::string candidate = dir + "/" + name;
        // A candidate that does not fit ends the whole search; later directories are not tried and
        // the field keeps the expanded relative name.
        if (candidate.size() >= static_cast<std::size_t>(size)) {
            status = kTooLong;
            return;
        }
        if (exists(candidate)) {
            trace_sink(("  -'" + candidate + "' -> Exists").c_str());
            fill_field(field, size, candidate);
            status = 0;
            return;
        }
        trace_sink(("  -'" + candidate + "' -> Not found").c_str());
    }
    // Nothing was found. With an empty list the field keeps the relative name; otherwise it
    // receives the name built from the first directory, unless that is too long.
    status = kCannotOpen;
    if (dirs.empty()) return;
    std::string fallback = dirs.front() + "/" + name;
    if (fallback.size() >= static_cast<std::size_t>(size)) {
        status = kTooLong;
        return;
    }
    fill_field(field, size, fallback);
}

void expand_file_name_f(std::string_view name, char* field, int size, int& status) {
    status = 0;
    std::string_view t = trim_trailing(name);
    if (t.size() >= static_cast<std::size_t>(kMaxSearchName)) {
        status = kBufferTooSmall;
        return;
    }
    SearchSplit split = split_for_search(t);
    if (split.has_question && !split.only_last) {
        search_split_name(t, split, field, size, status);
        return;
    }
    // Names without "?" and names with "?" in the last element both come here and are expanded
    // without a search. An undefined name still counts as delivered, but its -43 gives way to -21
    // when no such file exists.
    expand_path_f(t, field, size, status);
    if ((status == 0 || status == kUndefinedName) && !exists(field_text(field, size))) status = kCannotOpen;
}

int expand_file_name(char* text, int capacity) {
    std::string_view t = trim_trailing(text);
    if (t.size() > static_cast<std::size_t>(kMaxSearchNameText)) return kBufferTooSmall;
    SearchSplit split = split_for_search(t);
    if (split.has_question && split.only_last) return kPathListUnresolved;
    if (!split.has_question) {
        int status = expand_path(text, capacity);
        // Unlike expand_file_name_f, an undefined name keeps its -43 here, since existence is
        // tested after a complete expansion alone.
        if (status == 0 && !exists(text)) status = kCannotOpen;
        return status;
    }
    std::string name(t);
    std::string field(static_cast<std::size_t>(capacity), ' ');
    int status = 0;
    search_split_name(name, split, field.data(), capacity, status);
    // The search worked in a separate field, so with any other status the caller's text is left as
    // it was.
    if (status == 0 || status == kCannotOpen || status == kUndefinedName) {
        std::string result = field_text(field.data(), capacity);
        std::memcpy(text, result.c_str(), result.size() + 1);
    }
    return status;
}

void wfbdel(std::string_view name, int& status) {
    char field[kDeleteField];
    expand_path_f(name, field, kDeleteField, status);
    std::string result = field_text(field, kDeleteField);
    if (status == 0 || status == kUndefinedName) {
        // A comma in the result is taken as the mark of a path list. The original name is then
        // resolved again with the search, which can turn the status into -21 and so prevent the
        // delete.
        if (result.find(',') != std::string::npos) {
            expand_file_name_f(name, field, kDeleteField, status);
            result = field_text(field, kDeleteField);
        }
    }
    // A name that did not resolve completely holds a placeholder (or the
    // unexpanded input): never delete a file of that name.
    if (status != 0) return;
    if (std::remove(result.c_str()) != 0) status = kCannotOpen;
}
