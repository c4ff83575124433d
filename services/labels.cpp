// Label texts: the chtext cache and the label tables.
#include "services/labels.h"

#include "platform/recio.h"
#include "services/channels.h"
#include "services/fileunits.h"
#include "services/messages.h"
#include "services/pathsearch.h"
#include "services/status.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kNameField = 200;        // characters of a label file name
constexpr int kRecordMax = 128;        // characters read per line by text_file_load
constexpr int kTableLineField = 200;   // characters of a label table line
constexpr const char* kTexte = "?TXT/texte.$KMRLANG";
constexpr const char* kTextg = "?TXT/textg.$KMRLANG";

// The result is a view into the argument's own characters, so it must not outlive them. Text that
// is all blank gives an empty view.
std::string_view trimmed(std::string_view text) {
    std::size_t n = text.find_last_not_of(' ');
    return n == std::string_view::npos ? std::string_view() : text.substr(0, n + 1);
}

// Cuts or blank-pads to exactly `size` characters and writes no terminating zero, so readers of
// these fields must carry the width along. `size` must not be negative, since it is converted to
// an unsigned count.
void fill(char* field, int size, std::string_view text) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size));
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', static_cast<std::size_t>(size) - n);
}

std::string resolved(std::string_view name) {
    std::string field(kNameField, ' ');
    int status = 0;
    expand_file_name_f(name, field.data(), kNameField, status);
    return std::string(trimmed(field));
}

// ------------------------------------------------------------ chtext cache
struct KnownFile {
    std::string name;
    int first = 0;   // index of its first line in the array
    int count = 0;
};

// Files lie one behind the other in the order of first use, and nothing is dropped again. The
// array gets its full size at once and is not resized, so line pointers stay valid.
struct TextCache {
    std::vector<KnownFile> files;
    // Line 0 is the work line; files occupy lines 1 to kLabelLines.
    std::vector<char> lines = std::vector<char>(static_cast<std::size_t>(kLabelLines + 1) * kLabelWidth, ' ');
    // Highest occupied line; the next file starts at used + 1.
    int used = 0;
    char* line(int i) { return lines.data() + static_cast<std::size_t>(i) * kLabelWidth; }
};

TextCache& cache() {
    static TextCache c;
    return c;
}

// ------------------------------------------------------------ label tables
struct LabelTable {
    std::array<LabelText, kLabelTable> entries{};
    // Set by the first load attempt, even when the file could not be opened, so that attempt is
    // the only one.
    bool loaded = false;
};

LabelTable& table(bool g) {
    static LabelTable texte, textg;
    return g ? textg : texte;
}

void load_table(LabelTable& t, const char* name) {
    if (t.loaded) return;
    t.loaded = true;
    // Blanked before the file is opened, so entries the file does not reach, or all of them when
    // the open fails, read as blank with length 0.
    for (LabelText& e : t.entries) {
        std::memset(e.text, ' ', sizeof e.text);
        e.length = 0;
    }
    std::string file = resolved(name);
    int handle = -1, status = 0;
    chan_open(handle, file.c_str(), 1, status);
    if (status != 0) return;
    char line[kTableLineField];
    for (LabelText& e : t.entries) {
        chan_read_line_f(handle, line, kTableLineField, status);
        // With kReadError the line is still decoded below and the loop ends after it; any other
        // non-zero status ends the loop at once.
        if (status != 0 && status != kReadError) break;
        std::int32_t length = 0;
        if (rt::read_fmt(rt::InternalIn{std::string_view(line, kTableLineField)}, "(A70,I2)",
                         rt::Text{e.text, sizeof e.text}, length) != rt::kOk)
            break;
        // A non-zero length from the file is kept even when it differs from the text. When it
        // reads as 0, the text "Title" gets length 5.
        e.length = length != 0 ? length : static_cast<int>(trimmed(std::string_view(e.text, kLabelWidth)).size());
        if (status == kReadError) break;
    }
    chan_close(handle, status);
}

// Before the load call for that table, every k gives the shared blank label. The references point
// into static storage and stay valid.
const LabelText& label(bool g, int k) {
    static LabelText blank = [] {
        LabelText b{};
        std::memset(b.text, ' ', sizeof b.text);
        return b;
    }();
    LabelTable& t = table(g);
    if (!t.loaded || k < 1 || k > kLabelTable) return blank;
    return t.entries[static_cast<std::size_t>(k - 1)];
}

} // namespace

void text_file_load(std::string_view name, char* lines, int line_size, int max, int& count, int& status) {
    count = 0;
    // Preset so that a name that cannot be resolved returns 1; from the open onwards, opensq sets
    // the status.
    status = 1;
    std::string field(kNameField, ' ');
    int resolution = 0;
    expand_file_name_f(name, field.data(), kNameField, resolution);
    if (resolution != 0) return;
    int unit = free_unit();
    opensq(unit, trimmed(field), kOpenRead, status);
    if (status != 0) return;
    char record[kRecordMax];
    while (rt::read_fmt(rt::checked(unit), "(a)", rt::Text{record, sizeof record}) == rt::kOk) {
        // Tested only after a further record was read, so a file of exactly `max` lines ends with
        // status 0. With max 2, a third record gives -1 and count stays 2.
        if (count >= max) {
            status = -1;
            break;
        }
        fill(lines + static_cast<std::size_t>(count) * static_cast<std::size_t>(line_size), line_size,
             std::string_view(record, sizeof record));
        ++count;
    }
    (void)rt::close(rt::checked(unit));
}

void config_list_load(std::string_view name, char* lines, int line_size, int max, int& count, int& status) {
    text_file_load("CFG?" + std::string(name), lines, line_size, max, count, status);
}

// Looks the file up by name, loads it on first use, then copies out line n or a substitute
// message. The name is compared as text without its trailing blanks, so two spellings of one path
// take two of the file places.
void chtext(std::string_view name_field, int n, char* out, int out_size, int& length) {
    TextCache& c = cache();
    std::string name(trimmed(name_field));
    const KnownFile* file = nullptr;
    for (const KnownFile& f : c.files)
        if (f.name == name) file = &f;
    bool not_found_now = false;
    if (!file) {
        if (static_cast<int>(c.files.size()) >= kLabelFiles)
            fatal_error1("chtext", "Cannot load \"" + name + "\" - maximum of % files only.", kLabelFiles);
        KnownFile f;
        f.name = name;
        f.first = c.used + 1;
        int status = 0;
        // The file may use only the lines still free. When none are left, max is 0: a file without
        // lines still passes, and one with a line gives -1.
        text_file_load(name, c.line(f.first), kLabelWidth, kLabelLines - c.used, f.count, status);
        if (status == -1)
            fatal_error1("chtext", "Internal array \"texte\" too small (%) to load file \"" + name + "\".",
                         kLabelLines);
        not_found_now = status == 1;
        c.used += f.count;
        // A file that failed to load is stored too, with no lines, so later calls do not try it
        // again.
        c.files.push_back(f);
        // Taken after push_back, which may move the elements, and used only within this call.
        file = &c.files.back();
    }
    const char* line;
    if (n >= 1 && n <= file->count) {
        line = c.line(file->first + n - 1);
    } else {
        char number[31];
        // 10 + 20 characters and the closing zero fill the 31 bytes. The "(file not found)" note
        // appears only in the call that tried the load; later calls put blanks there.
        std::snprintf(number, sizeof number, "%-10d%-20s", n, not_found_now ? "(file not found)" : "");
        std::string text = "No text in file \"" + name + "\" at line " + number;
        // The message is cut to 70 characters. Its fixed words before the number take 27, so a
        // name of 43 characters or more pushes the number out.
        fill(c.line(0), kLabelWidth, text);
        line = c.line(0);
    }
    std::string_view text(line, kLabelWidth);
    // Measured on the 70-character line, not on `out`: a 35-character label copied to a
    // 20-character `out` still reports 35.
    length = static_cast<int>(trimmed(text).size());
    fill(out, out_size, text);
}

void chtext_textg(int n, char* out, int out_size, int& length) {
    // Resolved at the first call only; the resulting path then serves as the cache key for the
    // rest of the process.
    static const std::string name = resolved(kTextg);
    chtext(name, n, out, out_size, length);
}

void chtext_texte(int n, char* out, int out_size, int& length) {
    static const std::string name = resolved(kTexte);
    chtext(name, n, out, out_size, length);
}

// The label tables are separate from the chtext cache: loading one does not fill the other, though
// both read the same file.
void texte_load() { load_table(table(false), kTexte); }
void textg_load() { load_table(table(true), kTextg); }
const LabelText& texte_label(int k) { return label(false, k); }
const LabelText& textg_label(int k) { return label(true, k); }
