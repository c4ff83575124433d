// Weak stand-ins for the few record I/O runtime entries the stores and
// their services call, so that the stores' tests link and run before the
// runtime's own definitions (which take precedence) are there.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/recio.h"

namespace rt {
namespace {
std::vector<std::function<void()>>& handlers() {
    static auto* list = new std::vector<std::function<void()>>(); // outlives static destructors
    return *list;
}
void run_handlers() {
    auto& list = handlers();
    while (!list.empty()) {
        // Newest first, and each handler leaves the list before it is called: if it ends the
        // program itself, the nested pass goes on with the remaining ones and does not run it
        // again.
        auto h = list.back();
        list.pop_back();
        h();
    }
    std::fflush(nullptr);
}
struct AtExit {
    // Makes a plain return from main run the handlers too. After exit_program the list is already
    // empty, so this second pass only flushes.
    AtExit() { std::atexit(run_handlers); }
} g_at_exit;
} // namespace

__attribute__((weak)) void at_end(std::function<void()> handler) { handlers().push_back(std::move(handler)); }
__attribute__((weak)) void exit_program(int status) {
    run_handlers();
    std::exit(status);
}
__attribute__((weak)) void console_write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}
__attribute__((weak)) int flush(Unit) {
    std::fflush(stdout);
    return kOk;
}
__attribute__((weak)) void stop() {
    std::fputs("Stop - Program terminated.\n", stdout);
    exit_program(0);
}
__attribute__((weak)) int write_list_items(Unit, const Item* items, std::size_t n) {
    // A list-directed record starts with one blank, ahead of the first item.
    std::string line = " ";
    for (std::size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        if (it.kind == ItemKind::CText) line.append(static_cast<const char*>(it.ptr), it.len);
        else if (it.kind == ItemKind::I32) line += std::to_string(*static_cast<const std::int32_t*>(it.ptr));
        else if (it.kind == ItemKind::F32) line += std::to_string(*static_cast<const float*>(it.ptr));
    }
    line += "\n";
    std::fputs(line.c_str(), stdout);
    return kOk;
}
__attribute__((weak)) int read_list_items(InternalIn in, Item* items, std::size_t n) {
    // strtod needs a terminating null, which a string view does not promise, hence the copy.
    std::string text(in.text);
    const char* p = text.c_str();
    for (std::size_t i = 0; i < n; ++i) {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        // No number at this place, or the text is used up: the program ends with status 1 instead
        // of handing an error to the caller.
        if (end == p) {
            std::fputs("list-directed read error\n", stdout);
            exit_program(1);
        }
        // Numbers are parsed as double whatever the item's kind, so an integer item that meets 3.9
        // receives 3.
        if (items[i].kind == ItemKind::F32) *static_cast<float*>(items[i].ptr) = static_cast<float>(v);
        else if (items[i].kind == ItemKind::I32) *static_cast<std::int32_t*>(items[i].ptr) = static_cast<std::int32_t>(v);
        p = end;
    }
    return kOk;
}
} // namespace rt

// A small part of the formatted I/O, enough for the label files and the
// file units the stores' tests reach: Aw and Iw fields of internal reads,
// whole-line "(a)" reads of units, and opening and closing units.
#include <map>
#include <memory>
#include <unistd.h>

namespace rt {
// Holds just the text; the descriptors are parsed again at every read or write that uses the
// format.
struct Format::Impl {
    std::string text;
};
__attribute__((weak)) Format::Format(std::string_view text) : impl_(std::make_unique<Impl>(Impl{std::string(text)})) {}
__attribute__((weak)) Format::~Format() = default;
__attribute__((weak)) const Format& format(std::string_view text) {
    // One Format per distinct text, never freed, so a returned reference stays valid for the rest
    // of the run, exit handlers included.
    static auto* cache = new std::map<std::string, std::unique_ptr<Format>>();
    auto& slot = (*cache)[std::string(text)];
    if (!slot) slot = std::make_unique<Format>(text);
    return *slot;
}

namespace {
// Streams by unit number. An entry here is what makes a unit connected for the functions below;
// like the handler list, the table is never destroyed, so units can still be used while the
// program ends.
std::map<int, std::FILE*>& units() {
    static auto* table = new std::map<int, std::FILE*>();
    return *table;
}
// File names by unit number, kept because close needs the name to delete the file.
std::map<int, std::string>& unit_names() {
    static auto* table = new std::map<int, std::string>();
    return *table;
}
// Field widths of a format such as "(A70,I2)" or "(a)" (0: the whole rest).
std::vector<std::pair<char, int>> fields(const std::string& f) {
    std::vector<std::pair<char, int>> out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(f[i])));
        if (c != 'A' && c != 'I') continue;
        int w = 0;
        while (i + 1 < f.size() && std::isdigit(static_cast<unsigned char>(f[i + 1]))) w = w * 10 + (f[++i] - '0');
        out.push_back({c, w});
    }
    return out;
}
void fill_items(std::string_view line, const Format& f, Item* items, std::size_t n) {
    auto fs = fields(f.impl().text);
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && i < fs.size(); ++i) {
        // Without a width, a text item takes as many characters as it can hold, and a number takes
        // whatever is left of the line.
        std::size_t w = fs[i].second ? static_cast<std::size_t>(fs[i].second)
                                     : (items[i].kind == ItemKind::Text ? items[i].len : line.size());
        // With "(A70,I2)" the integer is cut from offset 70. A line that ends before the field
        // gives an empty part: blanks for a text, 0 for an integer.
        std::string part(at < line.size() ? line.substr(at, w) : std::string_view());
        at += w;
        if (items[i].kind == ItemKind::Text) {
            char* d = static_cast<char*>(items[i].ptr);
            // Text items are padded with blanks to their full length and get no terminating null;
            // a longer part is cut off.
            std::memset(d, ' ', items[i].len);
            std::memcpy(d, part.data(), std::min(part.size(), items[i].len));
        } else if (items[i].kind == ItemKind::I32) {
            *static_cast<std::int32_t*>(items[i].ptr) = std::atoi(part.c_str());
        }
    }
}
} // namespace

__attribute__((weak)) int read_fmt_items(InternalIn in, const Format& f, Item* items, std::size_t n) {
    fill_items(in.text, f, items, n);
    return kOk;
}
__attribute__((weak)) int read_fmt_items(Unit u, const Format& f, Item* items, std::size_t n) {
    auto it = units().find(u.number);
    if (it == units().end()) return kErrNotConnected;
    std::string line;
    int c;
    while ((c = std::fgetc(it->second)) != EOF && c != '\n') line += static_cast<char>(c);
    // A last line without a line break is still delivered; the end is reported only when nothing
    // at all was read.
    if (c == EOF && line.empty()) return kEnd;
    // Lines may end in CR LF, as write_fmt_items writes them; the CR must not land in a text item.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    fill_items(line, f, items, n);
    return kOk;
}
__attribute__((weak)) int open(Unit u, std::string_view file, const OpenOptions& opts) {
    std::string name(file);
    bool present = access(name.c_str(), F_OK) == 0;
    const char* mode = "r+";
    if (opts.status == Status::Old && !present) return kErrFileMissing;
    // "w+" creates a missing file but empties an existing one, so an existing file gets it only
    // when the status is New or Replace; otherwise "r+" keeps the content.
    if (opts.status == Status::New || opts.status == Status::Replace || !present) mode = "w+";
    std::FILE* f = std::fopen(name.c_str(), mode);
    // An existing file that refuses opening for update, such as a write-protected one, is tried
    // again for reading only.
    if (!f && present) f = std::fopen(name.c_str(), "r");
    if (!f) return kErrOpen;
    units()[u.number] = f;
    unit_names()[u.number] = name;
    return kOk;
}
__attribute__((weak)) int close(Unit u, bool delete_file) {
    auto it = units().find(u.number);
    // Closing a unit that is not connected counts as success, so callers may close without asking
    // first.
    if (it == units().end()) return kOk;
    std::fclose(it->second);
    if (delete_file) std::remove(unit_names()[u.number].c_str());
    units().erase(it);
    return kOk;
}
__attribute__((weak)) int rewind(Unit u) {
    auto it = units().find(u.number);
    if (it != units().end()) std::rewind(it->second);
    return kOk;
}
__attribute__((weak)) int backspace(Unit) { return kOk; }
__attribute__((weak)) bool is_connected(int unit) { return units().count(unit) != 0; }
__attribute__((weak)) bool file_exists(std::string_view file) { return access(std::string(file).c_str(), F_OK) == 0; }
// List-directed reads of a unit: numbers separated by blanks or commas,
// continuing over lines; the rest of the last line is skipped.
__attribute__((weak)) int read_list_items(Unit u, Item* items, std::size_t n) {
    auto it = units().find(u.number);
    if (it == units().end()) return kErrNotConnected;
    std::size_t done = 0;
    // The count carries over from line to line: for three items, "1, 2" followed by "3 4" gives 1,
    // 2 and 3, and the 4 is lost with its line.
    while (done < n) {
        std::string line;
        int c;
        while ((c = std::fgetc(it->second)) != EOF && c != '\n') line += static_cast<char>(c);
        if (c == EOF && line.empty()) return kEnd;
        const char* p = line.c_str();
        while (done < n) {
            while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\r') ++p;
            // Line used up with items still open: the outer loop fetches the next one. Blank lines
            // pass through here too.
            if (!*p) break;
            char* end = nullptr;
            double v = std::strtod(p, &end);
            // Items filled before the bad number keep their new values, and the whole line has
            // been consumed.
            if (end == p) return kErrBadNumber;
            if (items[done].kind == ItemKind::F32) *static_cast<float*>(items[done].ptr) = static_cast<float>(v);
            else if (items[done].kind == ItemKind::I32) *static_cast<std::int32_t*>(items[done].ptr) = static_cast<std::int32_t>(v);
            else if (items[done].kind == ItemKind::F64) *static_cast<double*>(items[done].ptr) = v;
            ++done;
            p = end;
        }
    }
    return kOk;
}
// Formatted writes of a unit for Fw.d and Iw descriptors with repeat
// counts ("(3F10.3,I6)"); the record ends when the items do. Fortran's
// rules: right-adjusted, w asterisks when the value does not fit.
__attribute__((weak)) int write_fmt_items(Unit u, const Format& f, const Item* items, std::size_t n) {
    auto it = units().find(u.number);
    if (it == units().end()) return kErrNotConnected;
    const std::string& t = f.impl().text;
    std::string line;
    std::size_t item = 0, i = 0;
    // In "(3F10.3,I6)" the bracket and the comma each cost one pass that ends at the continue
    // below; 3F10.3 then takes three items and I6 the fourth.
    while (i < t.size() && item < n) {
        int repeat = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) repeat = repeat * 10 + (t[i++] - '0');
        if (i >= t.size()) break;
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i++])));
        if (c != 'F' && c != 'I') continue;
        int w = 0, d = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) w = w * 10 + (t[i++] - '0');
        if (i < t.size() && t[i] == '.') {
            ++i;
            while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) d = d * 10 + (t[i++] - '0');
        }
        // A descriptor without a repeat count serves one item.
        for (int r = 0; r < std::max(repeat, 1) && item < n; ++r, ++item) {
            char buf[64];
            if (c == 'F') {
                // An item under F that is not a 32-bit real is read as a double, so integers must
                // not be paired with F.
                double v = items[item].kind == ItemKind::F32 ? *static_cast<const float*>(items[item].ptr)
                                                             : *static_cast<const double*>(items[item].ptr);
                std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
            } else {
                std::snprintf(buf, sizeof buf, "%*d", w, *static_cast<const std::int32_t*>(items[item].ptr));
            }
            std::string field = buf;
            // snprintf treats the width as a minimum, so a longer result means the value does not
            // fit. Under F10.3, 1.5 gives five blanks and "1.500", while 1234567 needs eleven
            // characters and becomes ten asterisks.
            line += field.size() > static_cast<std::size_t>(w) ? std::string(static_cast<std::size_t>(w), '*') : field;
        }
    }
    line += "\r\n";
    return std::fputs(line.c_str(), it->second) >= 0 ? kOk : kErrWrite;
}
} // namespace rt
