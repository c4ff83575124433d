// Text store: loading of sectioned text files, lookups with "+" references,
// program definitions.
//
//   1. arena layout helpers        3. loading (lines, conditions)
//   2. sections and entries        4. lookups and origins
#include "services/textstore.h"

#include "services/alloc.h"
#include "services/environment.h"
#include "services/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTableStep = 128;         // bytes: growth of the section table
constexpr int kSectionStep = 80;        // bytes: growth of a section arena
constexpr int kTextStep = 1024;         // bytes: growth of the text area
constexpr int kSectionNameField = 32;   // bytes of a section's name field
constexpr int kSectionNameMax = 31;     // characters kept of a section name
constexpr int kLinePiece = 254;         // characters read per line piece
constexpr int kMaxNesting = 7;          // nested "/if" levels accepted
constexpr std::size_t kMaxEntryText = 255;   // characters of a rewritten entry
constexpr std::size_t kResultSize = 256;     // bytes of the result buffer
constexpr int kHeadSearch = 256;        // bytes searched back for a head's end
constexpr int kMaxReferences = 64;      // references resolved per lookup

// Section table layout: [count:16 + pad][text area*][section arena*]...
constexpr int kTableCountOffset = 0;
// Pointers are taken to be 8 bytes wide: the text area's pointer fills bytes 8 to 15 and section n
// has its pointer at 16 + 8 * n, so section 2 is found at byte 32.
constexpr int kTableTextOffset = 8;
constexpr int kTableFirstSection = 16;
// Section arena layout: [name:32][count:16 + pad][position:32]...
constexpr int kSectionCountOffset = kSectionNameField;
// The two count bytes are followed by two of padding, so the positions begin at byte 36 and that
// of entry 3 is at 36 + 4 * 3 = 48.
constexpr int kSectionFirstEntry = kSectionNameField + 4;

// Copied by add_text into the head of each text it adds, loaded or set by the program.
// pick_parameter looks at the flag for program definitions alone.
int g_persistent = 1;
// Shared by all lookups: a value that needed "+" handling stays valid until the next such lookup
// overwrites it.
char g_result[kResultSize];
TextStore* g_loading = nullptr;

// ------------------------------------------------------ 1. arena layout
Arena* table_of(const TextStore* store) {
    // A store handle is the address of its section table's arena; store_create makes it with the
    // opposite cast. The const is dropped because the arena functions are called with plain
    // pointers.
    return reinterpret_cast<Arena*>(const_cast<TextStore*>(store));
}

// Copying the bytes instead of casting the address keeps reads and writes valid at any offset,
// whatever the alignment or the type stored there.
template <class T>
T read_at(Arena* a, int offset) {
    T v;
    std::memcpy(&v, a->data + offset, sizeof v);
    return v;
}
template <class T>
void write_at(Arena* a, int offset, T v) {
    std::memcpy(a->data + offset, &v, sizeof v);
}

int section_count(const TextStore* store) {
    return read_at<std::uint16_t>(table_of(store), kTableCountOffset);
}
Arena* text_area(const TextStore* store) {
    return read_at<Arena*>(table_of(store), kTableTextOffset);
}
// The range check for section numbers: functions such as add_entry, set_parameter and section_name
// rely on the null it gives for a missing store or a number out of range.
Arena* section_arena(const TextStore* store, int section) {
    if (!store || section < 0 || section >= section_count(store)) return nullptr;
    return read_at<Arena*>(table_of(store), kTableFirstSection + 8 * section);
}
int entry_count(Arena* sec) { return read_at<std::uint16_t>(sec, kSectionCountOffset); }
std::int32_t entry_position(Arena* sec, int entry) {
    return read_at<std::int32_t>(sec, kSectionFirstEntry + 4 * entry);
}
// Entries are kept as positions, not addresses. The pointer is made from the area's present data
// address, so take it anew after any text has been added.
char* text_at(const TextStore* store, std::int32_t position) {
    return text_area(store)->data + position;
}
// A position names the first character of a text; its head lies directly before it. References,
// the older links and the section slots all use this same kind of position.
StoreEntryHead* head_at(const TextStore* store, std::int32_t position) {
    return reinterpret_cast<StoreEntryHead*>(text_at(store, position) - sizeof(StoreEntryHead));
}

bool is_blank(char c) { return c >= 1 && c <= 32; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Name of an entry text (before the first "=", trimmed); false without "=".
bool entry_name(const char* text, std::string_view& name) {
    const char* eq = std::strchr(text, '=');
    if (!eq) return false;
    name = trim(std::string_view(text, static_cast<std::size_t>(eq - text)));
    return true;
}

// Value of an entry text: after its "=" without leading blanks; "" without "=".
const char* entry_value(const char* text) {
    const char* eq = std::strchr(text, '=');
    if (!eq) return "";
    ++eq;
    while (is_blank(*eq)) ++eq;
    return eq;
}

// ------------------------------------------------- 2. sections and entries
int add_section(TextStore* store, const char* name) {
    if (!store) return -1;
    // The section is built completely before the table is touched, and the count is raised last. A
    // failure on the way frees the new arena and leaves the table's count and pointers as they
    // were.
    Arena* sec = dyn_create(kSectionStep);
    if (!sec) return -1;
    int at = dyn_reserve(sec, kSectionFirstEntry);
    if (at < 0) {
        dyn_free(sec);
        return -1;
    }
    std::memset(sec->data, 0, kSectionFirstEntry);
    // At most 31 characters are copied into 32 cleared bytes, so the name is terminated even when
    // it is cut.
    std::strncpy(sec->data, name, kSectionNameMax);
    Arena* table = table_of(store);
    int slot = dyn_reserve(table, 8);
    if (slot < 0) {
        dyn_free(sec);
        return -1;
    }
    int index = section_count(store);
    write_at<Arena*>(table, kTableFirstSection + 8 * index, sec);
    write_at<std::uint16_t>(table, kTableCountOffset, static_cast<std::uint16_t>(index + 1));
    return index;
}

// Appends a version of an entry text to the text area; its position or -1.
std::int32_t add_text(TextStore* store, std::string_view text, std::int32_t origin,
                      int line, std::int32_t older) {
    Arena* area = text_area(store);
    int at = dyn_reserve(area, static_cast<int>(sizeof(StoreEntryHead) + text.size() + 1));
    if (at < 0) return -1;
    StoreEntryHead head{origin, older, static_cast<std::uint16_t>(line),
                        static_cast<std::uint8_t>(g_persistent ? kEntryPersistent : 0), 0};
    std::memcpy(area->data + at, &head, sizeof head);
    char* dst = area->data + at + sizeof head;
    std::memcpy(dst, text.data(), text.size());
    dst[text.size()] = '\0';
    return at + static_cast<std::int32_t>(sizeof head);
}

int add_entry(TextStore* store, int section, std::string_view text, std::int32_t origin, int line) {
    Arena* sec = section_arena(store, section);
    if (!sec) return -1;
    // The slot is reserved before the text: if adding the text then fails, lowering used by 4
    // undoes the reservation. The entry becomes visible when the count is raised, after its
    // position is written.
    int slot = dyn_reserve(sec, 4);
    if (slot < 0) return -1;
    std::int32_t pos = add_text(store, text, origin, line, -1);
    if (pos < 0) {
        sec->used -= 4;  // give the slot back; nothing refers to it yet
        return -1;
    }
    int n = entry_count(sec);
    write_at<std::int32_t>(sec, kSectionFirstEntry + 4 * n, pos);
    write_at<std::uint16_t>(sec, kSectionCountOffset, static_cast<std::uint16_t>(n + 1));
    return 0;
}

// New version of entry `entry`: each single "+" becomes a reference to the
// version the slot holds now ("++" stays as it is).
int replace_entry(TextStore* store, int section, int entry, std::string_view text,
                  std::int32_t origin, int line) {
    // Section and entry are not checked here; the callers have already done so.
    Arena* sec = section_arena(store, section);
    std::int32_t old = entry_position(sec, entry);
    char ref[16];
    // The reference is exactly 11 characters long, which resolve_value and without_references rely
    // on. With the old text at position 420, "P=+;new" becomes "P=+(000001A4);new".
    std::snprintf(ref, sizeof ref, "+(%08X)", static_cast<unsigned>(old));
    std::string rewritten;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && i + 1 < text.size() && text[i + 1] == '+') {
            rewritten += "++";
            ++i;
        } else if (text[i] == '+') {
            rewritten += ref;
        } else {
            rewritten += text[i];
        }
    }
    // The limit applies to the rewritten text, where each single "+" counts as 11 characters.
    // Entries added by add_entry do not pass this check.
    if (rewritten.size() > kMaxEntryText) {
        error_sink((std::string("Text store: entry longer than 255 characters refused: ")
                    + std::string(text)).c_str());
        return -1;
    }
    // The old version stays in the text area and is linked through older. That chain keeps
    // references valid and is what delete_parameter and pick_parameter walk.
    std::int32_t pos = add_text(store, rewritten, origin, line, old);
    if (pos < 0) return -1;
    write_at<std::int32_t>(section_arena(store, section), kSectionFirstEntry + 4 * entry, pos);
    return 0;
}

// Replaces the entry of the same name or appends the text; `file` is null
// for a program definition.
int define_message(TextStore* store, int section, const char* text, std::int32_t origin,
                   int line, const char* file) {
    Arena* sec = section_arena(store, section);
    if (!sec) return -1;
    while (is_blank(*text)) ++text;
    std::string_view name;
    // Replacement goes by name, so a text without "=" cannot be matched and is refused. Such texts
    // enter through the first file of a store or through set_message, which goes by entry number.
    if (!entry_name(text, name)) {
        char msg[1024];
        if (file)
            std::snprintf(msg, sizeof msg,
                          "load_messages: file '%s', trying to modify a non-parameter message: [%s] %s\n",
                          file, sec->data, text);
        else
            std::snprintf(msg, sizeof msg,
                          "set_parameter : The program is trying to modify a non-parameter message: [%s] %s\n",
                          sec->data, text);
        error_sink(msg);
        return -1;
    }
    int n = entry_count(sec);
    // Deleted entries take part in the match, so defining a deleted name again puts a live version
    // into its old slot.
    for (int i = 0; i < n; ++i) {
        std::string_view other;
        if (entry_name(text_at(store, entry_position(sec, i)), other) && other == name)
            return replace_entry(store, section, i, text, origin, line);
    }
    return add_entry(store, section, text, origin, line);
}

// ------------------------------------------------ 3. loading
struct Loader {
    TextStore* store;
    bool fresh;              // first file of a new store
    const char* file;
    // Position of the file's name in the text area, copied into the head of each entry read from
    // the file.
    std::int32_t origin;
    int line = 0;
    int section = -1;
    int depth = 0;           // open "/if" levels
    int skip_depth = 0;      // level whose branch is being skipped, 0 none
    bool refused = false;
};

// A line of 0 or -1 in the text stands for a failure that belongs to no single line, such as a
// failed open or the end of the file.
[[noreturn]] void load_fatal(const char* file, int line, const std::string& message) {
    char msg[1400];
    std::snprintf(msg, sizeof msg, "load_messages: file '%s', line %d : %s", file, line, message.c_str());
    fatal_sink(msg);
    std::abort();  // a fatal sink does not return
}

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// True when the condition of a "/if" line holds.
bool condition_holds(Loader& ld, std::string_view cond, const std::string& line_text) {
    // Strips closing brackets from the end, however many, and one opening bracket from the front.
    // "(LANG == fr)" gives the name "LANG", the operator "==" and the expected text "fr". Words
    // are split at blanks, so "LANG==fr" is read as one variable name.
    cond = trim(cond);
    while (!cond.empty() && (is_blank(cond.back()) || cond.back() == ')' || cond.back() == '}'))
        cond.remove_suffix(1);
    if (!cond.empty() && (cond.front() == '(' || cond.front() == '{')) cond.remove_prefix(1);
    cond = trim(cond);
    std::size_t e = 0;
    while (e < cond.size() && !is_blank(cond[e])) ++e;
    std::string name(cond.substr(0, e));
    std::string_view rest = trim(cond.substr(e));
    if (name.empty()) load_fatal(ld.file, ld.line, "invalid condition: " + line_text);
    const char* value = get_variable(name.c_str());
    // A name alone asks whether the variable exists; its value, even an empty one, does not
    // matter.
    if (rest.empty()) return value != nullptr;
    std::size_t o = 0;
    while (o < rest.size() && !is_blank(rest[o])) ++o;
    std::string_view op = rest.substr(0, o);
    std::string_view expected = trim(rest.substr(o));
    // A comparison with an unknown variable is false for "!=" as well as "==". This is decided
    // before the operator is looked at, so a wrong operator is not reported then.
    if (!value) {
        char msg[1400];
        std::snprintf(msg, sizeof msg, "load_messages: file '%s' line %d, unknown variable : %s\n",
                      ld.file, ld.line, line_text.c_str());
        error_sink(msg);
        return false;
    }
    if (op == "==") return expected == value;
    if (op == "!=") return expected != value;
    load_fatal(ld.file, ld.line, "invalid condition: " + line_text);
}

void keyword_line(Loader& ld, std::string_view body, const std::string& line_text) {
    // Keywords are matched by their beginning, so "/if(NAME)" works without a blank: "(NAME)" is
    // left as the condition.
    std::string_view word = body.substr(1);
    if (starts_with(word, "if")) {
        if (ld.depth >= kMaxNesting) load_fatal(ld.file, ld.line, "too many nested conditions: " + line_text);
        ++ld.depth;
        if (!condition_holds(ld, word.substr(2), line_text)) ld.skip_depth = ld.depth;
    } else if (starts_with(word, "else")) {
        if (ld.depth == 0) load_fatal(ld.file, ld.line, "'/else' without '/if'");
        // While a branch is skipped, lines go to skipped_line, so an "/else" seen here ends a
        // branch that was being read. What follows, up to the matching "/endif", has to be
        // skipped.
        ld.skip_depth = ld.depth;
    } else if (starts_with(word, "endif")) {
        if (ld.depth == 0) load_fatal(ld.file, ld.line, "'/endif' without '/if'");
        --ld.depth;
    } else {
        load_fatal(ld.file, ld.line, "Unknown keyword : '/" + std::string(word) + "'");
    }
}

// A line while a condition is false: only the nesting is followed.
void skipped_line(Loader& ld, std::string_view body, const std::string& line_text) {
    // Inner conditions are counted but not evaluated. With skip_depth 1, an inner "/if" raises
    // depth to 2, its "/else" is ignored because 2 differs from 1, and its "/endif" brings depth
    // back to 1, where the outer "/else" can end the skipping.
    if (starts_with(body, "/if")) {
        if (ld.depth >= kMaxNesting) load_fatal(ld.file, ld.line, "too many nested conditions: " + line_text);
        ++ld.depth;
    } else if (starts_with(body, "/else")) {
        if (ld.depth == ld.skip_depth) ld.skip_depth = 0;
    } else if (starts_with(body, "/endif")) {
        // The comparison must come before the decrement. Done after it, the "/endif" of an inner
        // "/if" would lower depth to skip_depth and end the skipping too early.
        if (ld.depth == ld.skip_depth) ld.skip_depth = 0;
        --ld.depth;
    }
}

// Cuts a comment ("#" alone) and turns "##" into "#".
std::string cut_comment(std::string_view raw) {
    std::string out;
    // Pairs are taken from the left: "a##b # note" gives "a#b ", and in "###" the first two give
    // "#" while the third cuts the rest.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '#') {
            out += raw[i];
        } else if (i + 1 < raw.size() && raw[i + 1] == '#') {
            out += '#';
            ++i;
        } else {
            break;
        }
    }
    return out;
}

void process_line(Loader& ld, std::string_view piece) {
    // Line ends count as blanks, so this also removes the line feed that fgets leaves and a
    // carriage return before it.
    std::string_view raw = piece;
    while (!raw.empty() && is_blank(raw.back())) raw.remove_suffix(1);
    std::string_view body = trim(raw);
    if (body.empty()) return;
    std::string line_text(body);
    if (ld.skip_depth != 0) {
        skipped_line(ld, body, line_text);
        return;
    }
    // Built from raw, not from body, so a stored entry keeps its leading blanks. The trimmed form
    // serves to recognise empty lines, keywords and headers.
    std::string text = cut_comment(raw);
    std::string_view kept = trim(text);
    if (kept.empty()) return;
    // A line starting with "//" is no keyword; it goes on as an ordinary entry with both slashes
    // kept. A "/" alone is an unknown keyword and fatal.
    if (kept[0] == '/' && !(kept.size() > 1 && kept[1] == '/')) {
        keyword_line(ld, kept, std::string(kept));
        return;
    }
    if (kept[0] == '[') {
        std::string_view name = kept.substr(1);
        // Without a "]" the whole rest of the line is the name; text after a "]" is ignored.
        name = name.substr(0, name.find(']'));
        // Cut to the length add_section keeps, so that find_or_add_section compares the name in
        // the form in which it was stored.
        std::string cut(name.substr(0, kSectionNameMax));
        // The first file of a new store opens a section at each header without searching; later
        // files continue the section of that name if there is one.
        ld.section = ld.fresh ? add_section(ld.store, cut.c_str())
                              : find_or_add_section(ld.store, cut.c_str());
        if (ld.section < 0) ld.refused = true;
        return;
    }
    if (ld.section < 0) return;  // entries before the first section header
    // The first file's entries are appended as they stand, with their "+" signs and with or
    // without "=". Later files go through define_message, which replaces by name and turns "+"
    // into references.
    int rc = ld.fresh ? add_entry(ld.store, ld.section, text, ld.origin, ld.line)
                      : define_message(ld.store, ld.section, text.c_str(), ld.origin, ld.line, ld.file);
    if (rc < 0) ld.refused = true;
}

void shrink_store(TextStore* store) {
    for (int i = 0; i < section_count(store); ++i) dyn_shrink(section_arena(store, i));
    dyn_shrink(text_area(store));
    dyn_shrink(table_of(store));
}

// Remembers the store loaded before, so a load started during another one puts the outer store
// back when it ends, also when a fatal sink unwinds.
struct LoadingScope {
    TextStore* saved;
    explicit LoadingScope(TextStore* s) : saved(g_loading) { g_loading = s; }
    ~LoadingScope() { g_loading = saved; }
};

} // namespace

// ------------------------------------------------------------- interface
int set_persistent(int on) {
    int previous = g_persistent;
    g_persistent = on != 0;
    return previous;
}

TextStore* store_being_loaded() { return g_loading; }

TextStore* store_create() {
    Arena* table = dyn_create(kTableStep);
    if (!table) return nullptr;
    Arena* text = dyn_create(kTextStep);
    if (!text || dyn_reserve(table, kTableFirstSection) < 0) {
        if (text) dyn_free(text);
        dyn_free(table);
        return nullptr;
    }
    // Clearing the 16 bytes sets the section count to 0 before anything reads it; the text area's
    // pointer is then written over its part.
    std::memset(table->data, 0, kTableFirstSection);
    write_at<Arena*>(table, kTableTextOffset, text);
    return reinterpret_cast<TextStore*>(table);
}

int store_free(TextStore* store) {
    if (!store) return 0;
    // The table goes last because it holds the pointers to the sections and the text area.
    for (int i = 0; i < section_count(store); ++i) dyn_free(section_arena(store, i));
    dyn_free(text_area(store));
    dyn_free(table_of(store));
    return 0;
}

// Adds a file to the store, or to a new one when store is null. A file that does not exist is no
// error: the store comes back unchanged, null included. One that exists but cannot be opened is
// fatal.
TextStore* load_messages(TextStore* store, const char* file) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // Owned, so that a fatal sink that unwinds (a test's, a fuzzer's) does
    // not leave the file open.
    std::unique_ptr<std::FILE, Closer> f(std::fopen(file, "rb"));
    if (!f) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) load_fatal(file, 0, "Error opening file - currently used?");
        return store;
    }
    bool fresh = store == nullptr;
    if (fresh) store = store_create();
    if (!store) {
        f.reset();
        load_fatal(file, 0, "Error loading file.");
    }
    LoadingScope scope(store);
    Loader ld{store, fresh, file, dyn_add_string(text_area(store), file)};
    if (ld.origin < 0) ld.refused = true;
    char piece[kLinePiece + 1];
    // Reading stops at the first refused line or entry, and the load then ends as fatal below.
    while (!ld.refused && std::fgets(piece, sizeof piece, f.get())) {
        // Counts pieces: a line of more than 254 characters arrives in several, and each is
        // numbered and processed by itself.
        ++ld.line;
        process_line(ld, std::string_view(piece, std::strlen(piece)));
    }
    f.reset();
    if (ld.refused) {
        // Only a store of the load's own is freed: the caller's store stays
        // its owner's (a fatal sink may unwind to it), and no longer counts
        // as being loaded.
        if (fresh) {
            g_loading = scope.saved;
            store_free(store);
        }
        load_fatal(file, 0, "Error loading file.");
    }
    if (ld.skip_depth != 0) load_fatal(file, ld.line, "'/if' without '/endif'");
    if (ld.depth != 0) load_fatal(file, -1, "'/if' without '/endif' at end of file.");
    shrink_store(store);
    return store;
}

int find_section(const TextStore* store, const char* name) {
    if (!store) return -1;
    for (int i = 0; i < section_count(store); ++i)
        if (std::strcmp(section_arena(store, i)->data, name) == 0) return i;
    return -1;
}

int find_or_add_section(TextStore* store, const char* name) {
    int i = find_section(store, name);
    return i >= 0 ? i : add_section(store, name);
}

int create_section(TextStore* store, const char* name) { return add_section(store, name); }

const char* section_name(const TextStore* store, int section) {
    Arena* sec = section_arena(store, section);
    return sec ? sec->data : nullptr;
}

// Gives the stored text with its name and unresolved references. A deleted entry gives "" instead
// of null, so it keeps its number and a caller counting up to the first null does not stop there.
const char* section_entry(const TextStore* store, int section, int entry) {
    Arena* sec = section_arena(store, section);
    if (!sec || entry < 0 || entry >= entry_count(sec)) return nullptr;
    std::int32_t pos = entry_position(sec, entry);
    if (head_at(store, pos)->flags & kEntryDeleted) return "";
    return text_at(store, pos);
}

// The reverse of text_at. A value that resolve_value built in the result buffer lies outside the
// text area and gives -1.
int text_position(const TextStore* store, const char* p) {
    if (!store || !p) return -1;
    Arena* area = text_area(store);
    if (p < area->data || p >= area->data + area->used) return -1;
    return static_cast<int>(p - area->data);
}

int entry_origin(std::string& out, const TextStore* store, int position) {
    out.clear();
    if (!store || position <= 0 || position > text_area(store)->used) return -1;
    const char* area = text_area(store)->data;
    int end = -1;
    // Walks back to the nearest zero byte, which is the last byte of the entry's head, set to 0 by
    // add_text. The position may therefore point into the text, at its value for example, up to
    // 255 characters from its start.
    for (int i = position - 1; i >= 0 && i >= position - kHeadSearch; --i) {
        if (area[i] == '\0') {
            end = i;
            break;
        }
    }
    int start = end - static_cast<int>(sizeof(StoreEntryHead) - 1);
    if (end < 0 || start < 0) return -1;
    StoreEntryHead head;
    std::memcpy(&head, area + start, sizeof head);
    if (head.origin < 0) {
        out = "set by program";
    } else {
        char msg[600];
        std::snprintf(msg, sizeof msg, "from '%s' line %d", area + head.origin, head.line);
        out = msg;
    }
    return 0;
}

namespace {

std::string origin_of(const TextStore* store, std::int32_t pos) {
    std::string o;
    (void)entry_origin(o, store, pos);
    return o;
}

// Stops at the first character that is no hexadecimal digit. The terminating zero is one of these,
// so a short text is not read beyond its end.
bool hex8(const char* s, std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 8; ++i) {
        char c = s[i];
        int d = (c >= '0' && c <= '9') ? c - '0'
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
}

// Resolves the "+" references of an entry's value into the result buffer.
char* resolve_value(TextStore* store, std::int32_t pos) {
    const char* text = text_at(store, pos);
    const char* value = entry_value(text);
    // Without a "+" the result points straight into the store, with no copy and no length limit.
    // Otherwise the value is built in v and delivered in the shared buffer.
    if (!std::strchr(value, '+')) return const_cast<char*>(value);
    std::string v(value);
    std::size_t at = 0;
    int references = 0;
    Arena* area = text_area(store);
    while ((at = v.find('+', at)) != std::string::npos) {
        if (at + 1 < v.size() && v[at + 1] == '+') {
            // One "+" of the pair is removed and the search moves past the other, so it is not
            // taken for a reference.
            v.erase(at, 1);
            ++at;
        } else if (at + 10 < v.size() && v[at + 1] == '(' && v[at + 10] == ')') {
            std::uint32_t ref;
            if (!hex8(v.c_str() + at + 2, ref)) {
                ++at;
                continue;
            }
            std::string inserted;
            // Bounds the work when a reference leads back to itself: from the 65th on, each is
            // replaced by a text without "+", so the loop comes to an end.
            if (++references > kMaxReferences) {
                inserted = "$(KMRNULL)";
            } else if (ref >= static_cast<std::uint32_t>(area->used)) {
                trace_sink(("ref=[" + v.substr(at + 1) + "]\n").c_str());
                (void)dyn_address(area, static_cast<int>(ref));
                inserted = "$(KMRNULL)";
            } else {
                const char* referenced = text_at(store, static_cast<std::int32_t>(ref));
                trace_sink(("   - " + std::string(text) + " " + origin_of(store, pos)).c_str());
                char msg[600];
                std::snprintf(msg, sizeof msg, "   %08X -> %s ", ref, referenced);
                trace_sink((msg + origin_of(store, static_cast<std::int32_t>(ref))).c_str());
                inserted = entry_value(referenced);
            }
            // The search position stays where it is, so the inserted value is scanned next and its
            // own references are followed. With "P=a" at position 100, "P=+(00000064);b" gives
            // "a;b".
            v.replace(at, 11, inserted);
        } else {
            ++at;
        }
        trace_sink(v.c_str());
    }
    // The buffer holds 256 bytes with the terminating zero, so 255 characters are kept.
    if (v.size() >= kResultSize) {
        error_sink(("Text store: value longer than 255 characters cut: " + v).c_str());
        v.resize(kResultSize - 1);
    }
    std::memcpy(g_result, v.c_str(), v.size() + 1);
    return g_result;
}

} // namespace

// Takes the first entry of that name that is not deleted. Null means there is none, while an entry
// with nothing after "=" gives "". Stored names are compared trimmed, so the wanted name must have
// no blanks around it.
char* get_entry_value(TextStore* store, int section, const char* name, StoreEntryHead** head) {
    if (head) *head = nullptr;
    Arena* sec = section_arena(store, section);
    if (!sec) return nullptr;
    std::string_view wanted(name);
    int n = entry_count(sec);
    for (int i = 0; i < n; ++i) {
        std::int32_t pos = entry_position(sec, i);
        if (head_at(store, pos)->flags & kEntryDeleted) continue;
        std::string_view other;
        if (!entry_name(text_at(store, pos), other) || other != wanted) continue;
        if (head) *head = head_at(store, pos);
        return resolve_value(store, pos);
    }
    return nullptr;
}

char* section_value(TextStore* store, int section, const char* name) {
    return get_entry_value(store, section, name, nullptr);
}

int set_parameter(TextStore* store, int section, const char* text) {
    if (!section_arena(store, section)) return -1;
    // Origin -1 marks a definition by the program: entry_origin reports it as such, and
    // pick_parameter then goes by the persistent flag.
    return define_message(store, section, text, -1, 0, nullptr) < 0 ? -1 : 0;
}

int set_message(TextStore* store, int section, int entry, const char* text) {
    Arena* sec = section_arena(store, section);
    if (!sec || entry < 0) return -1;
    // Fills the gap so that the text gets the number asked for. With 2 entries and entry 5,
    // numbers 2, 3 and 4 become "undefined message" and the text is appended as 5.
    while (entry_count(section_arena(store, section)) < entry)
        if (add_entry(store, section, "undefined message", -1, 0) < 0) return -1;
    if (entry == entry_count(section_arena(store, section)))
        return add_entry(store, section, text, -1, 0);
    return replace_entry(store, section, entry, text, -1, 0);
}

int delete_parameter(TextStore* store, int section, const char* name) {
    Arena* sec = section_arena(store, section);
    if (!sec) return -1;
    std::string_view wanted(name);
    for (int i = 0; i < entry_count(sec); ++i) {
        std::int32_t pos = entry_position(sec, i);
        std::string_view other;
        if (!entry_name(text_at(store, pos), other) || other != wanted) continue;
        // Marks the whole chain, not just the newest version; otherwise pick_parameter could fall
        // back on an older one and write the deleted name. The texts stay in the area, so
        // references to them still resolve.
        for (std::int32_t p = pos; p >= 0; p = head_at(store, p)->older)
            head_at(store, p)->flags |= kEntryDeleted;
        return 0;
    }
    return -2;
}

void store_unescape(TextStore* store) {
    if (!store) return;
    for (int s = 0; s < section_count(store); ++s) {
        Arena* sec = section_arena(store, s);
        for (int i = 0; i < entry_count(sec); ++i) {
            // Works in place, since the text can only get shorter and w does not overtake r. Just
            // the current version of each entry is changed; older versions keep their "\n" as two
            // characters.
            char* t = text_at(store, entry_position(sec, i));
            char* w = t;
            for (const char* r = t; *r; ++r) {
                if (r[0] == '\\' && r[1] == 'n') {
                    *w++ = '\n';
                    ++r;
                } else {
                    *w++ = *r;
                }
            }
            *w = '\0';
        }
    }
}

// ------------------------------------------------------------ writing back
namespace {

// The entry text with each reference reduced to "+".
std::string without_references(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        std::uint32_t ref;
        // "P=+(000001A4);b" comes out as "P=+;b", because positions mean nothing outside this
        // store. The 10 added here and the loop's own step pass over all 11 characters.
        if (p[0] == '+' && p[1] == '(' && std::strlen(p) >= 11 && p[10] == ')' && hex8(p + 2, ref)) {
            out += '+';
            p += 10;
        } else {
            out += *p;
        }
    }
    return out;
}

[[noreturn]] void store_fatal(const char* format, const char* file) {
    char msg[1200];
    std::snprintf(msg, sizeof msg, format, file);
    fatal_sink(msg);
    std::abort();
}

// Which version of a slot goes to the file: -1 for none.
using VersionPicker = std::int32_t (*)(const TextStore*, std::int32_t newest, const char* file);

std::int32_t pick_parameter(const TextStore* store, std::int32_t newest, const char* file) {
    // Goes from the newest version to older ones and takes the first live one that is either a
    // persistent program definition or was read from this same file. Versions from other files are
    // passed over, and -1 keeps the entry out of the file.
    for (std::int32_t p = newest; p >= 0; p = head_at(store, p)->older) {
        const StoreEntryHead* h = head_at(store, p);
        if (h->flags & kEntryDeleted) continue;
        if (h->origin < 0 ? (h->flags & kEntryPersistent) != 0 : std::strcmp(text_at(store, h->origin), file) == 0)
            return p;
    }
    return -1;
}

std::int32_t pick_newest(const TextStore*, std::int32_t newest, const char*) { return newest; }

// Writes the chosen versions through "messages.tmp" beside `file`, renamed
// over it at the end; the heads then name `file` and the written lines.
int write_store(TextStore* store, const char* file, VersionPicker pick) {
    if (!store) return -1;
    std::string dir(file);
    std::size_t slash = dir.find_last_of("/\\");
    // The temporary file lies in the target's directory, "conf/messages.tmp" for "conf/a.txt",
    // because a rename may fail between file systems.
    std::string temp = slash == std::string::npos ? "messages.tmp" : dir.substr(0, slash + 1) + "messages.tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) store_fatal("Store messages : error opening file '%s'", temp.c_str());
    std::int32_t origin = dyn_add_string(text_area(store), file);
    if (origin < 0) {
        std::fclose(f);
        store_fatal("Store messages : error saving file name '%s'", file);
    }
    int line = 0;
    bool ok = true;
    for (int s = 0; s < section_count(store); ++s) {
        Arena* sec = section_arena(store, s);
        // The header waits for the first entry chosen, so a section with nothing to write leaves
        // no empty header in the file.
        bool header = false;
        for (int i = 0; i < entry_count(sec); ++i) {
            std::int32_t pos = pick(store, entry_position(sec, i), file);
            if (pos < 0 || (head_at(store, pos)->flags & kEntryDeleted)) continue;
            if (!header) {
                ok = std::fprintf(f, "[%s]\n", sec->data) > 0 && ok;
                ++line;
                header = true;
            }
            // The call stands before "&& ok", so the remaining lines are still written and counted
            // after an earlier failure, which ok remembers.
            ok = std::fprintf(f, "%s\n", without_references(text_at(store, pos)).c_str()) > 0 && ok;
            StoreEntryHead* h = head_at(store, pos);
            // A program definition written here counts from now on as read from this file, so
            // pick_parameter will choose it again at the next write to the same name.
            h->origin = origin;
            h->line = static_cast<std::uint16_t>(++line);
        }
    }
    // Buffered data may reach the disk as late as the close, so its result counts too. On failure
    // the temporary file is removed and the old file stays in place.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file) != 0) {
        std::remove(temp.c_str());
        return -1;
    }
    return 0;
}

} // namespace

int store_parameters(TextStore* store, const char* file) { return write_store(store, file, pick_parameter); }
int store_messages(TextStore* store, const char* file) { return write_store(store, file, pick_newest); }
