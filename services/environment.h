// Environment and configuration: the answers to $NAME and ?NAME.
//
// A variable comes from the process environment or, failing that, from
// section "var" of the environment store; a path list NAME from the
// environment variable NAME followed by "PATH" or from section "path". The
// environment store is loaded once, on the first name the process
// environment cannot answer, from "$KMRHOME/config/environ.cfg" and then the
// environ.cfg files of the directories of the path list ENV, the first
// directory of ENV having the last word.
//
// TMP is the temporary directory of the current work zone: KMRTMPDIR when
// set, else "$KMRTMP/<zone number>", the zone number read from
// "$KMRZONE/workzone.num" or allocated from the counter file
// "$KMRCONF/workzone.num" (else "$KMRHOME/client/kmrconf/workzone.num").
// Counter file and zone file hold eight lower-case hexadecimal digits and a
// line end (CR LF). The counter file is held under an advisory lock while it
// is read and rewritten, so two processes never get the same number.
//
// Values returned by the lookups have their trailing blanks cut in place;
// they are valid until the next lookup.
#pragma once

#include <string>

struct TextStore;

// Value of a variable, or null; for "TMP" the work zone's temporary
// directory (created when missing; failures are fatal).
char* get_variable(const char* name);
// Value of a path list, or null (null name gives null); "" is PATH itself.
char* get_path_list(const char* name);
// Loads the environment store (done by the two lookups when needed).
void load_environment();

// Origin texts of a value found by get_variable / get_path_list: always 0.
int variable_origin(std::string& out, const char* name, const char* value);
int path_list_origin(std::string& out, const char* name, const char* value);

// Value from the configuration store (never loaded here), or null.
const char* config_value(const char* section, const char* name);
// The text without leading and trailing blanks (cut in place).
char* trim_blanks(char* text);
// Cuts the text at its first "=": 0 and both parts trimmed; -1 and two nulls
// without "=".
int split_assignment(char* text, char** name, char** value);

// Loads `file` from each directory of a directory list (last first) into
// `store`; an empty store when there is neither a directory nor a store.
TextStore* load_from_dirs(TextStore* store, const char* directories, const char* file);
// Configuration stores, filled only on request.
int load_config_dirs(const char* directories, const char* file);
int load_config_file(const char* directory, const char* file);
const char* config_file_entry(const char* section, int entry);
const char* config_file_value(const char* section, const char* name);
void free_environment();
void free_config_dirs();
void free_config_file();
// Calls fn(name, value, user) for each entry of section "var" in order;
// stops at the first non-zero answer (returned) or entry without "=".
int for_each_variable(int (*fn)(const char* name, const char* value, void* user), void* user);

namespace env_testing {
// Forgets the environment store and the cached temporary directory, so that
// a test can start as a new process would.
void reset();
} // namespace env_testing
