// Directory functions: lists of the entries of a directory that match a
// wildcard pattern, the existence test built on them, the directory test
// and the creation of a directory with all its missing parents.
//
// Separators: "/" (a "\" given by a caller is taken as "/" where paths are
// normalised). Names are matched case-sensitively, as the file system does.
// The functions report through their results and print nothing.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kDirPathMax = 127;        // characters of the current directory cwd_last_name keeps
constexpr int kDirListFieldLength = 128; // characters of dir_list_f's expanded pattern

// A list of names, a temporary block of the verifying allocators. Each name
// is the entry's name prefixed by the listed directory and "/", unless the
// directory was the implied current directory ".".
struct DirList {
    std::int32_t capacity;   // slots of `names`
    std::int32_t count;      // names in the list
    std::int32_t position;   // next name to hand out
    char** names;            // temporary block of `capacity` slots, each a heap text or null
};

// 1 when `name` matches `pattern` ("*" any run of characters, "?" any one
// character); letters are compared without regard to case when
// `case_sensitive` is 0. A null pattern or name matches.
int match_pattern(const char* pattern, const char* name, int case_sensitive);

// The entries of the directory before the last "/" (else ".") whose names
// match the text after it, in the order the system delivers them ("." and
// ".." included when they match). Leading blanks are skipped; an empty path,
// or a directory that cannot be read, gives an empty list. Null only when
// the allocator cannot give the list.
DirList* dir_list(const char* path);
int dir_list_count(const DirList* list);       // -1 for a null list
const char* dir_list_next(DirList* list);      // null at the end
int dir_list_free(DirList* list);              // 0; -1 for a null list

// 1 when at least one entry matches the path (wildcards allowed in its last
// element), else 0. A path ending with "/" matches nothing.
int path_exists(const char* path);
// Separators normalised, then is_directory_native.
int is_directory(const char* path);
// 1 when the path exists and is a directory, else 0.
int is_directory_native(const char* path);
// Copies `path` into `out` (room for strlen(path) + 1 characters) with each
// run of "/" and "\" made one "/".
void normalise_separators(const char* path, char* out);
// 0 when the directory was created, or when the system refused for lack of
// rights and yet the directory exists; -1 otherwise (an existing directory
// included).
int make_directory_native(const char* path);
// Separators normalised, then make_directory_native.
int make_directory(const char* path);
// 0 when the directory (and every missing parent) exists afterwards; -1 when
// one cannot be created.
int make_dirs(const char* path);

// The current directory (at most kDirPathMax characters) in `buffer`
// (kDirPathMax + 1 characters); returns its last element, null when it holds
// no "/" or cannot be had.
const char* cwd_last_name(char* buffer);
// The last element of the current directory blank-padded into `field`:
// status 0; -32 when it does not fit (the field is blanked); -41 when the
// current directory cannot be had.
void cwd_last_name_f(char* field, int len, int& status);

// Fixed-length wrappers of the lists; `list` is the caller's list handle
// (null when none).
// Expands `pattern` into a field of 128 characters (expand_path_f) and
// lists it into `list` (a list the handle held before is freed): status 0.
// When the expansion fails, its status and the handle unchanged.
void dir_list_f(std::string_view pattern, DirList*& list, int& status);
// The number of names; 0 and -12 without a list.
void dir_list_count_f(DirList* list, int& count, int& status);
// The next name blank-padded into `field`: 0; -32 and a blank field when it
// does not fit; at the end the list is freed, the handle cleared, the field
// blanked and -12 returned (also without a list).
void dir_list_next_f(DirList*& list, char* field, int len, int& status);
// Frees the list and clears the handle: 0; -12 without a list.
void dir_list_free_f(DirList*& list, int& status);
