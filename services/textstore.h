// Text store: the contents of sectioned text files (the environ.cfg files)
// held in memory as named sections of "NAME = value" entries.
//
// A file is read line by line (pieces of at most 254 characters):
//   # comment          "#" starts a comment, "##" stands for one "#"
//   [section]          opens a section (name cut to 31 characters)
//   /if NAME           conditional lines; the condition is NAME alone or
//   /if (NAME == v)    NAME, "==" or "!=" and a value; NAME is looked up with
//   /else  /endif      get_variable; at most 7 nested levels
//   NAME = value       an entry of the current section
// The first file loaded into a new store appends everything as read; a later
// file replaces an entry of the same name, and a "+" in its value refers to
// the value it replaces ("++" is one plain "+").
//
// Memory: three kinds of byte arenas of the verifying allocators, so the
// store holds offsets (text positions) rather than addresses:
// - the section table: section count, the text area, one arena per section;
// - one arena per section: its name (32 bytes), entry count, then one 32-bit
//   text position per entry in the order the entries were added;
// - the text area, shared by all sections: each loaded file's name as a
//   terminated text, and for each version of each entry a StoreEntryHead
//   followed at once by the entry's text and a zero byte.
//
// Lookups return pointers into the text area, or into one process-wide
// result buffer of 256 bytes when references were resolved; either is valid
// until the next lookup or change of the store.
#pragma once

#include <cstdint>
#include <string>

// Opaque handle of a store.
struct TextStore;

// 12 bytes directly in front of each entry text.
//   OFFSET SIZE  FIELD
//   0      4     origin  text position of the file name; -1 set by program
//   4      4     older   text position of the replaced version; -1 none
//   8      2     line    line number in that file (0 for program entries)
//   10     1     flags   kEntryPersistent | kEntryDeleted
//   11     1     end     always 0 (marks the start of the text)
struct StoreEntryHead {
    std::int32_t origin;
    std::int32_t older;
    std::uint16_t line;
    std::uint8_t flags;
    std::uint8_t end;
};
static_assert(sizeof(StoreEntryHead) == 12, "entry head is 12 bytes");

constexpr std::uint8_t kEntryPersistent = 1; // defined while the persistent switch was on
constexpr std::uint8_t kEntryDeleted = 2;    // deleted by delete_parameter

// Loads `file` into `store` (a new store when null). A file that does not
// exist leaves the store as given. Load errors are fatal (fatal sink).
TextStore* load_messages(TextStore* store, const char* file);
// An empty store, or null when memory is short.
TextStore* store_create();
// Frees all arenas of the store; null is accepted. Always 0.
int store_free(TextStore* store);

// Index of the first section named `name` (case-sensitive), -1 when none or
// when the store is null.
[[nodiscard]] int find_section(const TextStore* store, const char* name);
// Index of the section, appended when missing; -1 when memory is short.
int find_or_add_section(TextStore* store, const char* name);
// Appends a section (a repeated name opens a second section); its index or -1.
int create_section(TextStore* store, const char* name);

// Value of entry NAME with its references resolved, or null.
char* section_value(TextStore* store, int section, const char* name);
// As section_value, also giving the entry's head (null when not found).
char* get_entry_value(TextStore* store, int section, const char* name, StoreEntryHead** head);
// The entry's text, "" for a deleted entry, null out of range.
const char* section_entry(const TextStore* store, int section, int entry);
// The section's name, null out of range.
const char* section_name(const TextStore* store, int section);

// 0 and "from '%s' line %d" (file, line) or "set by program" in `out`; -1 and
// an empty text when no entry head is found before `position`.
int entry_origin(std::string& out, const TextStore* store, int position);
// Text position of `p` when it points into the store's text area, else -1.
[[nodiscard]] int text_position(const TextStore* store, const char* p);

// Defines "NAME = value" in a section as a program entry: 0, or -1 when the
// text holds no "=" or the section does not exist.
int set_parameter(TextStore* store, int section, const char* text);
// Sets entry number `entry` of a section: appends when it is the count,
// replaces when below, and first appends "undefined message" entries up to
// it. 0 or -1.
int set_message(TextStore* store, int section, int entry, const char* text);
// Marks entry NAME and all its older versions deleted: 0, -2 when NAME is
// not in the section, -1 for a bad section.
int delete_parameter(TextStore* store, int section, const char* name);
// Write the store back through "messages.tmp" in the file's directory,
// renamed over `file`, each entry with its references reduced to "+":
// store_parameters the newest undeleted version of each entry that came
// from `file` and the persistent program entries; store_messages every
// section and entry. 0, or -1 when the file could not be written.
int store_parameters(TextStore* store, const char* file);
int store_messages(TextStore* store, const char* file);
// Turns each backslash followed by "n" in every entry into a line end.
void store_unescape(TextStore* store);
// The persistent switch (on at start): entries defined while it is on are
// marked persistent. Returns the previous setting.
int set_persistent(int on);

// The store whose file is being loaded right now (null outside loading).
// Conditions of a file being loaded look their variables up while the
// store is not yet handed back to its owner.
[[nodiscard]] TextStore* store_being_loaded();
