/*
 * Lists directory entries that match a wildcard, tests paths, creates directories and reports the
 * current one. dir_list splits the path, filters what the system search delivers through
 * match_pattern and collects copies in a DirList, which the caller steps through with
 * dir_list_next and must hand to dir_list_free. The dir_list functions ending in _f wrap this for
 * blank-padded fields and status codes, and clear the caller's handle when they free a list at its
 * end or on request. make_dirs creates missing parents one by one through make_directory_native.
 */
#include "services/directory.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys.h"
#include "services/alloc.h"
#include "services/expand.h"
#include "services/fixtext.h"
#include "services/status.h"

namespace {

constexpr std::int32_t kDirListGrowth = 50;   // slots added when a list is full

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Turns each run of slashes and backslashes into one slash, so a\//b becomes a/b. A leading or
// trailing run is kept as a single slash.
std::string normalised(const char* path) {
    std::string out;
    for (const char* p = path; *p; ++p) {
        if (is_separator(*p)) {
            if (out.empty() || out.back() != '/') out += '/';
        } else {
            out += *p;
        }
    }
    return out;
}

char* heap_copy(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

DirList* new_list() {
    auto* list = static_cast<DirList*>(Wmalloc(sizeof(DirList)));
    if (!list) return nullptr;
    list->capacity = 0;
    list->count = 0;
    list->position = 0;
    list->names = nullptr;
    return list;
}

// Appends a copy of `name`; false when memory is short (the list stays whole).
bool append(DirList* list, const std::string& name) {
    if (list->count == list->capacity) {
        const std::int32_t grown = list->capacity + kDirListGrowth;
        void* slots = Wrealloc(list->names, static_cast<std::uint32_t>(grown * sizeof(char*)));
        if (!slots) return false;
        list->names = static_cast<char**>(slots);
        // The new slots are nulled because dir_list_free walks the whole capacity, not the count,
        // and frees each slot; free accepts null.
        for (std::int32_t i = list->capacity; i < grown; ++i) list->names[i] = nullptr;
        list->capacity = grown;
    }
    char* copy = heap_copy(name);
    if (!copy) return false;
    list->names[list->count++] = copy;
    return true;
}

bool match_from(const char* pattern, const char* name, bool case_sensitive) {
    for (;;) {
        if (*pattern == '*') {
            // The rest of the pattern against every tail of the name, the
            // whole name and the empty tail included.
            while (*pattern == '*') ++pattern;
            if (!*pattern) return true;
            for (const char* tail = name;; ++tail) {
                if (match_from(pattern, tail, case_sensitive)) return true;
                if (!*tail) return false;
            }
        }
        // Both texts must end together. Testing this before the characters also keeps a ? from
        // matching the end of the name.
        if (!*pattern || !*name) return !*pattern && !*name;
        const bool same = *pattern == '?' || *pattern == *name ||
                          (!case_sensitive && std::toupper(static_cast<unsigned char>(*pattern)) ==
                                                  std::toupper(static_cast<unsigned char>(*name)));
        if (!same) return false;
        ++pattern;
        ++name;
    }
}

} // namespace

int match_pattern(const char* pattern, const char* name, int case_sensitive) {
    if (!pattern || !name) return 1;
    return match_from(pattern, name, case_sensitive != 0) ? 1 : 0;
}

DirList* dir_list(const char* path) {
    DirList* list = new_list();
    if (!list || !path) return list;
    while (*path == ' ') ++path;
    if (!*path) return list;

    const std::string text(path);
    const std::size_t slash = text.find_last_of('/');
    const bool implied = slash == std::string::npos;
    const std::string directory = implied ? "." : text.substr(0, slash);
    const std::string pattern = implied ? text : text.substr(slash + 1);
    // A path beginning with its only "/" lists the root.
    const char* searched = directory.empty() ? "/" : directory.c_str();

    sys::DirectorySearch search(searched);
    std::string entry;
    while (search.next(entry)) {
        if (!match_pattern(pattern.c_str(), entry.c_str(), 1)) continue;
        // For the root, directory is empty, so the prefix is just / and the entry tmp becomes
        // /tmp. When memory runs out, the names collected so far are still returned.
        if (!append(list, implied ? entry : directory + "/" + entry)) break;
    }
    list->position = 0;
    return list;
}

int dir_list_count(const DirList* list) { return list ? list->count : -1; }

const char* dir_list_next(DirList* list) {
    if (!list || list->position >= list->count) return nullptr;
    // The text still belongs to the list and is valid only until the list is freed.
    return list->names[list->position++];
}

int dir_list_free(DirList* list) {
    if (!list) return -1;
    for (std::int32_t i = 0; i < list->capacity; ++i) std::free(list->names[i]);
    (void)Wfree(list->names);
    (void)Wfree(list);
    return 0;
}

int path_exists(const char* path) {
    DirList* list = dir_list(path);
    const int found = dir_list_count(list) > 0 ? 1 : 0;
    (void)dir_list_free(list);
    return found;
}

int is_directory(const char* path) {
    if (!path) return 0;
    return is_directory_native(normalised(path).c_str());
}

int is_directory_native(const char* path) { return path && sys::is_directory(path) ? 1 : 0; }

// The result is built apart before it is copied, so out may be the same buffer as path. It is
// never longer than the input, and a null path gives an empty text.
void normalise_separators(const char* path, char* out) {
    const std::string text = normalised(path ? path : "");
    std::memcpy(out, text.c_str(), text.size() + 1);
}

int make_directory_native(const char* path) {
    if (!path) return -1;
    const int error = sys::make_directory(path);
    if (error == 0) return 0;
    // A refusal for lack of rights is accepted only for a directory that is
    // there all the same (a drive root, a parent we may not write).
    if (error == sys::kErrAccess && sys::is_directory(path)) return 0;
    return -1;
}

int make_directory(const char* path) {
    if (!path) return -1;
    return make_directory_native(normalised(path).c_str());
}

// For a/b/c with only a present, the first loop stops at a/b, the second creates it, and the steps
// after the loops create a/b/c.
int make_dirs(const char* path) {
    if (!path) return -1;
    const std::string copy = normalised(path);
    // The first element is empty for an absolute path: the root is never
    // tested or created. A relative path's first element is a directory.
    const std::size_t first = (!copy.empty() && copy[0] == '/') ? 1 : 0;

    // Skip the leading parts that exist already.
    std::size_t at = copy.find('/', first);
    while (at != std::string::npos && sys::is_directory(copy.substr(0, at).c_str()))
        at = copy.find('/', at + 1);
    // Create each further part; one made meanwhile by another process counts.
    while (at != std::string::npos) {
        const std::string part = copy.substr(0, at);
        if (!part.empty() && make_directory_native(part.c_str()) != 0 && !sys::is_directory(part.c_str()))
            return -1;
        at = copy.find('/', at + 1);
    }
    if (copy.empty()) return -1;
    // The loops handle only parts followed by a slash, so the last element is still to be done. A
    // path ending in a slash was completed by them and succeeds here.
    if (sys::is_directory(copy.c_str())) return 0;
    if (make_directory_native(copy.c_str()) == 0) return 0;
    return sys::is_directory(copy.c_str()) ? 0 : -1;
}

const char* cwd_last_name(char* buffer) {
    std::string cwd;
    if (!buffer) return nullptr;
    if (!sys::current_directory(cwd)) {
        buffer[0] = '\0';
        return nullptr;
    }
    // The cut comes before the last element is looked up, so for a longer path the returned name
    // is taken from the shortened text.
    if (cwd.size() > static_cast<std::size_t>(kDirPathMax)) cwd.resize(kDirPathMax);
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    char* slash = std::strrchr(buffer, '/');
    return slash ? slash + 1 : nullptr;
}

void cwd_last_name_f(char* field, int len, int& status) {
    std::string cwd;
    if (len > 0) std::memset(field, ' ', static_cast<std::size_t>(len));
    if (!sys::current_directory(cwd)) {
        status = kNoMemory;
        return;
    }
    const std::size_t slash = cwd.find_last_of('/');
    const std::string last = slash == std::string::npos ? cwd : cwd.substr(slash + 1);
    if (static_cast<int>(last.size()) > len) {
        status = kTooLong;
        return;
    }
    last.copy(field, last.size());
    status = kStatusOk;
}

void dir_list_f(std::string_view pattern, DirList*& list, int& status) {
    char field[kDirListFieldLength];
    expand_path_f(pattern, field, kDirListFieldLength, status);
    if (status != kStatusOk) return;
    const std::string path(field, static_cast<std::size_t>(len_trim(field, kDirListFieldLength)));
    if (list) (void)dir_list_free(list);
    list = dir_list(path.c_str());
}

void dir_list_count_f(DirList* list, int& count, int& status) {
    if (!list) {
        count = 0;
        status = kNotOpen;
        return;
    }
    count = dir_list_count(list);
    status = kStatusOk;
}

void dir_list_next_f(DirList*& list, char* field, int len, int& status) {
    if (len > 0) std::memset(field, ' ', static_cast<std::size_t>(len));
    const char* name = list ? dir_list_next(list) : nullptr;
    if (!name) {
        // Freeing here means that a loop run to its end needs no dir_list_free_f; calling that
        // afterwards only gives kNotOpen.
        if (list) (void)dir_list_free(list);
        list = nullptr;
        status = kNotOpen;
        return;
    }
    const std::size_t n = std::strlen(name);
    // dir_list_next has already moved on, so a name that is too long is passed over and the next
    // call gives the one after it.
    if (static_cast<int>(n) > len) {
        status = kTooLong;
        return;
    }
    std::memcpy(field, name, n);
    status = kStatusOk;
}

void dir_list_free_f(DirList*& list, int& status) {
    if (!list) {
        status = kNotOpen;
        return;
    }
    (void)dir_list_free(list);
    list = nullptr;
    status = kStatusOk;
}
