// Environment and configuration: lookups, loading of the environ.cfg files
// and the work zone's temporary directory.
#include "services/environment.h"

#include "platform/sys.h"
#include "services/directory.h"
#include "services/expand.h"
#include "services/messages.h"
#include "services/namefields.h"
#include "services/pathsearch.h"
#include "services/textstore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kNameField = 384;        // characters of an expanded file name
constexpr int kZoneLineMax = 79;       // characters read of a workzone.num line
constexpr const char* kEnvFile = "environ.cfg";

TextStore* g_env = nullptr;            // the environment store
TextStore* g_config = nullptr;         // configuration store (load_config_dirs)
TextStore* g_config_file = nullptr;    // second configuration store
bool g_loading = false;                // load_environment is running
bool g_tmp_busy = false;               // the temporary directory is being computed
std::string g_tmp;                     // cached temporary directory

using names::is_blank;

void cut_trailing(char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0 && is_blank(s[n - 1])) s[--n] = '\0';
}

[[noreturn]] void fatal(const char* format, const std::string& arg) {
    char msg[1024];
    std::snprintf(msg, sizeof msg, format, arg.c_str());
    fatal_sink(msg);
    std::abort();  // a fatal sink does not return
}

// The store that answers lookups: while the environment loads, what is loaded
// so far (the first file's store before it is handed back); else the
// environment store, loaded first when needed.
TextStore* answering_store() {
    // While the first file is being read g_env is still null, so the store under construction
    // answers. Calling load_environment instead would not help, as it returns at once while
    // g_loading is set.
    if (g_loading) return g_env ? g_env : store_being_loaded();
    if (!g_env) load_environment();
    return g_env;
}

char* store_lookup(const char* section, const char* name) {
    TextStore* store = answering_store();
    char* v = section_value(store, find_section(store, section), name);
    if (v) cut_trailing(v);
    return v;
}

// `text` expanded with separators normalised in a field of `size` characters.
std::string expand_field(const std::string& text, int size, int& status) {
    std::string field(static_cast<std::size_t>(size), ' ');
    expand_path_f(text, field.data(), size, status);
    std::size_t n = field.find_last_not_of(' ');
    return n == std::string::npos ? std::string() : field.substr(0, n + 1);
}

std::string env_file_of(const std::string& element) { return element + "/" + kEnvFile; }

TextStore* load_or_die(TextStore* store, const std::string& file) {
    char msg[1024];
    std::snprintf(msg, sizeof msg, "loading configuration file '%s'", file.c_str());
    trace_sink(msg);
    TextStore* s = load_messages(store, file.c_str());
    if (!s) fatal("Error loading '%s'\n", file);
    return s;
}

std::vector<std::string> env_directories() {
    int status = 0;
    std::string list = expand_field("?ENV", kNameField, status);
    if (status != 0) fatal("Error loading 'environ.cfg' files\n", "");
    return names::split_path_list(list);
}

// ---------------------------------------------------- temporary directory
std::string expand_or_die(const std::string& text, const char* message) {
    int status = 0;
    std::string s = expand_field(text, kNameField, status);
    if (status != 0) fatal(message, "");
    return s;
}

// Reads the number stored in the zone's own file by an earlier allocate_zone_number, so a zone
// keeps its number and with it the name of its temporary directory.
std::string read_zone_number(const std::string& zone_file) {
    std::FILE* f = std::fopen(zone_file.c_str(), "r");
    if (!f) fatal("Error opening file '%s' for read access\n", zone_file);
    char line[kZoneLineMax + 1];
    bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) fatal("Error reading file '%s'\n", zone_file);
    cut_trailing(line);
    return line;
}

// Takes the next number from the counter file, under an advisory lock so
// that two processes starting at once never share a number.
std::string allocate_zone_number(const std::string& zone_file) {
    int status = 0;
    std::string counter = expand_field("$KMRCONF/workzone.num", kNameField, status);
    if (status != 0) {
        char msg[512];
        std::snprintf(msg, sizeof msg, "%s expansion error : %d", "$KMRCONF/workzone.num", status);
        trace_sink(msg);
        counter = expand_or_die("$KMRHOME/client/kmrconf/workzone.num", "KMRHOME is not defined\n");
    }
    int fd = sys::open_read_write(counter.c_str(), false);
    if (fd < 0) fatal("Error reading '%s' file\n", counter);
    (void)sys::lock_fd(fd);
    char line[kZoneLineMax + 1] = "";
    long got = sys::read_fd(fd, line, kZoneLineMax);
    if (got < 0) {
        sys::close_fd(fd);
        fatal("Error reading '%s' file\n", counter);
    }
    line[got] = '\0';
    line[std::strcspn(line, "\n")] = '\0';
    unsigned long value = 0;
    // The counter is hexadecimal: 0000001f is read as 31 and gives 00000020. A line without a
    // number counts as 0 and gives 00000001. After ffffffff the mask brings the count back to
    // 00000000.
    if (std::sscanf(line, "%lx", &value) != 1) value = 0;
    char number[32];
    std::snprintf(number, sizeof number, "%08lx", (value + 1) & 0xFFFFFFFFul);
    std::string record = std::string(number) + "\r\n";
    bool written = sys::seek_fd(fd, 0) == 0 &&
                   sys::write_fd(fd, record.data(), record.size()) == static_cast<long>(record.size());
    // Unlocking waits until the write is done, as another process could otherwise read the old
    // number. The zone's own file is created later, so a failure there leaves the number used up.
    sys::unlock_fd(fd);
    sys::close_fd(fd);
    if (!written) fatal("Error reading '%s' file\n", counter);
    std::FILE* z = std::fopen(zone_file.c_str(), "wb");
    if (!z) fatal("Error creating '%s' file\n", zone_file);
    bool ok = std::fprintf(z, "%s\r\n", number) > 0;
    // fclose runs even when the print failed, and its result counts because buffered text may be
    // written only at the close.
    ok = std::fclose(z) == 0 && ok;
    if (!ok) fatal("Error creating '%s' file\n", zone_file);
    return number;
}

void ensure_directory(const std::string& dir) {
    if (!is_directory(dir.c_str()) && make_dirs(dir.c_str()) != 0)
        fatal("Could not create temporary directory '%s'", dir);
}

// Tries KMRTMPDIR first and returns it as it stands, without creating the directory; then the
// cached name; else it expands $KMRTMP/ followed by the zone's number, for example
// $KMRTMP/00000020. The number is read from the zone's workzone.num, or allocated when that file
// does not exist.
char* temporary_directory() {
    if (char* direct = std::getenv("KMRTMPDIR")) return direct;
    if (!g_tmp.empty()) {
        // Tested again on each call, since the directory may have been removed after its name was
        // cached.
        ensure_directory(g_tmp);
        return g_tmp.data();
    }
    if (g_tmp_busy) return nullptr;  // a name that refers to $TMP itself
    g_tmp_busy = true;
    std::string zone_file = expand_or_die("$KMRZONE/workzone.num", "KMRZONE is not defined\n");
    int status = 0;
    path_exists_f(zone_file, status);
    std::string number = status == 0 ? read_zone_number(zone_file) : allocate_zone_number(zone_file);
    std::string dir = expand_field("$KMRTMP/" + number, kNameField, status);
    if (status != 0) {
        char msg[600];
        std::snprintf(msg, sizeof msg, "Could not expand temporary directory name '$KMRTMP/%s' : %d",
                      number.c_str(), status);
        fatal_sink(msg);
        std::abort();
    }
    ensure_directory(dir);
    g_tmp = dir;
    g_tmp_busy = false;
    return g_tmp.data();
}

// The system's PATH as a path list of the package (see get_path_list).
std::string g_system_path;

// Compares addresses, not characters: true only when value is the very pointer getenv gives now
// or, for PATH, the buffer get_path_list returns. A copy with equal text is not recognised.
bool found_in_environment(const char* name, const char* value) {
    if (std::strcmp(name, "PATH") == 0 && std::getenv(name) && value == g_system_path.c_str())
        return true;
    const char* e = std::getenv(name);
    return e && e == value;
}

} // namespace

// TMP is settled first, so an environment variable of that name is not consulted here. For other
// names the process environment wins over the store's var section, which is loaded when a lookup
// first needs it.
char* get_variable(const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "TMP") == 0) return temporary_directory();
    if (char* e = std::getenv(name)) return e;
    return store_lookup("var", name);
}

// ENV is looked up as ENVPATH in the process environment, then as ENV in the store's path section.
// An empty name therefore means the system's PATH, where /bin:/usr/bin is returned as
// /bin;/usr/bin.
char* get_path_list(const char* name) {
    if (!name) return nullptr;
    std::string env_name = std::string(name) + "PATH";
    if (char* e = std::getenv(env_name.c_str())) {
        if (*name != '\0') return e;
        // The system's PATH separates its directories with ':', the
        // package's path lists with ';'.
        g_system_path = e;
        std::replace(g_system_path.begin(), g_system_path.end(), ':', ';');
        return g_system_path.data();
    }
    return store_lookup("path", name);
}

// Loads the file under KMRHOME first, because the list of further directories is expanded with
// what is loaded so far. The rest follow from the end of the list: with A;B;C and the first file
// in C, the order is C, B, A, provided that loading B does not change the list.
void load_environment() {
    if (g_loading || g_env) return;
    trace_sink("LOADING ENVIRONMENT FILES ....");
    int verbose = set_verbose(0);
    // Set before the first load or expansion, since lookups made meanwhile come back through
    // answering_store and must not start a second load.
    g_loading = true;
    const char* home = std::getenv("KMRHOME");
    if (!home) fatal("The environment variable '%s' is not defined\n", "KMRHOME");
    std::string base(home);
    // One trailing separator is dropped because the format adds its own: /opt/kmr/ gives
    // /opt/kmr/config/environ.cfg. The loops below compare this name as plain text.
    if (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    char first[1024];
    std::snprintf(first, sizeof first, "%s%cconfig%c%s", base.c_str(), '/', '/', kEnvFile);
    char msg[1100];
    std::snprintf(msg, sizeof msg, "loading configuration file '%s'", first);
    trace_sink(msg);
    g_env = load_messages(nullptr, first);
    if (!g_env) fatal("Error loading '%s'\n", first);

    int persistent = set_persistent(0);
    int var = find_section(g_env, "var");
    (void)set_parameter(g_env, var, "WINDOWS = 1");
    (void)set_parameter(g_env, var, "PC = 1");
    set_persistent(persistent);

    std::vector<std::string> dirs = env_directories();
    std::string second;
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        if (env_file_of(*it) != first) {
            second = env_file_of(*it);
            break;
        }
    }
    if (!second.empty()) {
        g_env = load_or_die(g_env, second);
        // The second file may have changed the directory list, so it is expanded again; entries at
        // its end that are already loaded are then dropped.
        dirs = env_directories();
        while (!dirs.empty() && (env_file_of(dirs.back()) == first || env_file_of(dirs.back()) == second))
            dirs.pop_back();
        for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) g_env = load_or_die(g_env, env_file_of(*it));
    }
    g_loading = false;
    set_verbose(verbose);
    trace_sink("LOADING ENVIRONMENT FILES ....done.");
}

// Loads from the last directory to the first, so the first one listed comes last. Without
// directories a given store comes back unchanged, and a null one is replaced by a newly created
// store.
TextStore* load_from_dirs(TextStore* store, const char* directories, const char* file) {
    int status = 0;
    std::vector<std::string> dirs = names::split_path_list(expand_field(directories, kNameField, status));
    std::string name = expand_field(file, kNameField, status);
    if (dirs.empty() && !store) return store_create();
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        std::string path = *it + "/" + name;
        store = load_messages(store, path.c_str());
    }
    return store;
}

// Tests the sources in the order get_variable consults them. The value must be the pointer
// get_variable returned, not a copy, for the environment to be recognised.
int variable_origin(std::string& out, const char* name, const char* value) {
    if (name && std::strcmp(name, "TMP") == 0 && std::getenv("KMRTMPDIR")) {
        out = "from environment variable KMRTMPDIR";
    } else if (name && found_in_environment(name, value)) {
        out = "from environment";
    } else if (text_position(g_env, value) >= 0) {
        (void)entry_origin(out, g_env, text_position(g_env, value));
    } else {
        out = "set by program";
    }
    return 0;
}

int path_list_origin(std::string& out, const char* name, const char* value) {
    std::string env_name = std::string(name ? name : "") + "PATH";
    if (found_in_environment(env_name.c_str(), value)) {
        out = "from environment '" + env_name + "'";
    } else if (text_position(g_env, value) >= 0) {
        (void)entry_origin(out, g_env, text_position(g_env, value));
    } else {
        out = "set by program";
    }
    return 0;
}

const char* config_value(const char* section, const char* name) {
    return section_value(g_config, find_section(g_config, section), name);
}

// The result points into text, past its leading blanks, and trailing blanks are overwritten with
// terminators. An owner of the memory must keep the original pointer to free it.
char* trim_blanks(char* text) {
    if (!text) return text;
    while (is_blank(*text)) ++text;
    cut_trailing(text);
    return text;
}

// Cuts at the first = only, so A = b=c gives A and b=c. Both results point into text, which is
// modified; without an = it is left untouched and both are null.
int split_assignment(char* text, char** name, char** value) {
    char* eq = text ? std::strchr(text, '=') : nullptr;
    if (!eq) {
        *name = nullptr;
        *value = nullptr;
        return -1;
    }
    *eq = '\0';
    *name = trim_blanks(text);
    *value = trim_blanks(eq + 1);
    return 0;
}

int load_config_dirs(const char* directories, const char* file) {
    g_config = load_from_dirs(g_config, directories, file);
    return g_config ? 0 : -1;
}

int load_config_file(const char* directory, const char* file) {
    std::string joined = std::string(directory) + "/" + file;
    if (joined.size() > static_cast<std::size_t>(kNameField)) return -1;
    std::string field(kNameField - 1, ' ');
    int status = 0;
    expand_file_name_f(joined, field.data(), kNameField - 1, status);
    if (status != 0) return -1;
    field.erase(field.find_last_not_of(' ') + 1);
    g_config_file = load_messages(g_config_file, field.c_str());
    return g_config_file ? 0 : -1;
}

const char* config_file_entry(const char* section, int entry) {
    return section_entry(g_config_file, find_section(g_config_file, section), entry);
}

const char* config_file_value(const char* section, const char* name) {
    return section_value(g_config_file, find_section(g_config_file, section), name);
}

// Clearing the pointer lets the next lookup load the environment again, since load_environment
// returns at once while g_env is set.
void free_environment() {
    store_free(g_env);
    g_env = nullptr;
}
void free_config_dirs() {
    store_free(g_config);
    g_config = nullptr;
}
void free_config_file() {
    store_free(g_config_file);
    g_config_file = nullptr;
}

// Covers the store's var section, not the process environment. The walk ends with 0 after the last
// entry or at one without an =, and with the answer of fn as soon as that is not 0.
int for_each_variable(int (*fn)(const char*, const char*, void*), void* user) {
    TextStore* store = answering_store();
    int var = find_section(store, "var");
    for (int i = 0;; ++i) {
        const char* text = section_entry(store, var, i);
        if (!text) return 0;
        // split_assignment writes into its text, so it gets a copy; name and value point into that
        // copy and are valid only during the call of fn.
        std::string copy(text);
        char* name;
        char* value;
        if (split_assignment(copy.data(), &name, &value) != 0) return 0;
        if (int answer = fn(name, value, user)) return answer;
    }
}

// Makes the next lookups work out the environment and the temporary directory anew. The two
// configuration stores are left as they are.
void env_testing::reset() {
    free_environment();
    g_loading = false;
    g_tmp_busy = false;
    g_tmp.clear();
}
