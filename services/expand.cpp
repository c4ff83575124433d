// Name expansion of $NAME and ?NAME references, and the path adapters.
#include "services/expand.h"

#include "services/directory.h"
#include "services/environment.h"
#include "services/messages.h"
#include "services/namefields.h"
#include "services/status.h"

#include <cstring>
#include <string>

namespace {

constexpr std::size_t kShownMax = 80;   // characters of a text shown in diagnostics
constexpr int kExistsField = 128;       // characters of the field of path_exists_f

using names::field_text;
using names::fill_field;
using names::is_blank;
using names::is_separator;

// A "?" does not end a variable name, nor a "$" a path list name below: "$A?B" looks up the
// variable "A?B".
bool ends_variable_name(char c) {
    return std::strchr("$/\\.,;{()}", c) != nullptr || is_blank(c) || c == '\0';
}
bool ends_path_name(char c) {
    return std::strchr("?/\\.,;{()}", c) != nullptr || is_blank(c) || c == '\0';
}

void report(MessageSink sink, const char* format, const std::string& a) {
    std::string msg(format);
    std::size_t p = msg.find("%s");
    if (p != std::string::npos) msg.replace(p, 2, a);
    sink(msg.c_str());
}

// Replacement of an undefined name: $KMRNULL with its first "$" replaced by
// the name, else "Undefined_<name>".
std::string undefined_replacement(const std::string& name) {
    // With KMRNULL set to "/none/$", the unknown name ABC becomes "/none/ABC". A value without "$"
    // is used as it is. The caller treats the result like a found value, so a "$" or "?" left in
    // it is expanded in turn.
    const char* null_value = get_variable("KMRNULL");
    if (!null_value) return "Undefined_" + name;
    std::string r(null_value);
    std::size_t d = r.find('$');
    if (d != std::string::npos) r.replace(d, 1, name);
    return r;
}

// Expands `input` into `out` (room for `room` characters). Returns the status.
int expand_text(std::string_view input, std::string& out, std::size_t room, int depth) {
    // out.size() never exceeds room, because every append is covered by a test against it. The
    // subtractions room - out.size() below rely on this: they are unsigned and would wrap to a
    // huge number.
    int status = 0;
    const std::string shown = shown_text(input);
    for (std::size_t i = 0; i < input.size(); ++i) {
        char c = input[i];
        char next = i + 1 < input.size() ? input[i + 1] : '\0';
        if (c != '$' && c != '?') {
            if (out.size() >= room) return kTooLong;
            out += c;
            continue;
        }
        const bool variable = c == '$';
        if (next == c) {  // "$$" or "??"
            if (out.size() >= room) {
                if (variable)
                    report(error_sink, " expchaine(%s...) : buffer too small !",
                           std::string(input.substr(0, kShownMax)));
                else
                    report(error_sink, " expchaine(%s) : buffer too small !", shown);
                return kTooLong;
            }
            out += c;
            ++i;
            continue;
        }
        std::string name;
        if (next == '(' || next == '{') {
            char close = next == '(' ? ')' : '}';
            // The first matching closer ends the name. Brackets do not nest, so "$(A(B))" looks up
            // "A(B" and leaves the last ")" as text.
            std::size_t end = input.find(close, i + 2);
            if (end == std::string_view::npos) {
                report(trace_sink, " expchaine(%s) : syntax error !", shown);
                return kSyntaxError;
            }
            name = std::string(input.substr(i + 2, end - i - 2));
            i = end;
        } else {
            std::size_t end = i + 1;
            while (end < input.size() && !(variable ? ends_variable_name(input[end]) : ends_path_name(input[end])))
                ++end;
            name = std::string(input.substr(i + 1, end - i - 1));
            // The character that ended the name is left for the loop: in "$DIR/x" end is 4 and i
            // becomes 3, so the next round copies "/".
            i = end - 1;
        }
        const char* found = variable ? get_variable(name.c_str()) : get_path_list(name.c_str());
        std::string value;
        if (found) {
            // The lookup's text is valid only until the next lookup, and the nested expansion
            // below does more of them, so it is copied now.
            value = found;
            std::string origin;
            if (variable)
                (void)variable_origin(origin, name.c_str(), found);
            else
                (void)path_list_origin(origin, name.c_str(), found);
            trace_sink(("  - " + name + " = '" + shown_text(value) + "' " + origin).c_str());
        } else {
            report(error_sink, variable ? "Undefined variable : '$%s'" : "Undefined path : '?%s'", name);
            // Expansion goes on with the replacement. No later reference resets this status, so
            // one unknown name marks the whole result.
            status = kUndefinedName;
            value = undefined_replacement(name);
        }
        // The value must fit before its own references are expanded, even if they would shrink it:
        // a value "$LONGNAME" needs nine free characters whatever LONGNAME holds.
        if (value.size() > room - out.size()) {
            if (variable)
                report(trace_sink, " expchaine(%s) : buffer is too small !", shown);
            else
                report(error_sink, " expchaine(%s) : buffer too small !", shown);
            return kTooLong;
        }
        if (value.find_first_of("$?") != std::string::npos) {
            // The outermost call has depth 0 and the deepest allowed one 16. A variable A holding
            // "$A" passes through 17 calls and then stops here.
            if (depth >= kMaxExpansionDepth) {
                report(error_sink, " expchaine(%s) : too many nested references !", shown);
                return kSyntaxError;
            }
            std::string inner;
            // inner starts empty with the room still left, so its result fits behind out and needs
            // no second length test. Trailing blanks are cut before and after; a value without "$"
            // or "?" skips this and keeps the blanks it has.
            int s = expand_text(names::trim_trailing(value), inner, room - out.size(), depth + 1);
            if (s != 0 && s != kUndefinedName) return s;
            if (s == kUndefinedName) status = kUndefinedName;
            value = std::string(names::trim_trailing(inner));
        }
        out += value;
    }
    return status;
}

int expand_field(char* field, int size, int& status) {
    const std::string input = field_text(field, size);
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    // One character is held back so that an expanded field still ends in a blank. The work is done
    // on copies, and the field is rewritten only for 0 or kUndefinedName.
    status = expand_text(input, out, static_cast<std::size_t>(size > 0 ? size - 1 : 0), 0);
    if (status == 0 || status == kUndefinedName) fill_field(field, size, out);
    return status;
}


// Every run of "/" and "\" becomes one "/"; a "." element inside the run
// is dropped.
std::string normalised(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!is_separator(text[i])) {
            out += text[i++];
            continue;
        }
        for (;;) {
            while (i < text.size() && is_separator(text[i])) ++i;
            // A "." is dropped only between two separators: "a/.\b" becomes "a/b", while "./a",
            // "a/." and "a/../b" stay as they are.
            if (i + 1 < text.size() && text[i] == '.' && is_separator(text[i + 1])) {
                ++i;
                continue;
            }
            break;
        }
        out += '/';
    }
    return out;
}

// Terminated text in place through a field of `capacity` characters.
int expand_in_place(char* text, int capacity, bool normalise) {
    std::size_t n = std::strlen(text);
    if (capacity <= 0 || n + 1 >= static_cast<std::size_t>(capacity)) return kBufferTooSmall;
    // The work is done in a padded copy, so text stays unchanged on failure.
    std::string field(text, n);
    field.resize(static_cast<std::size_t>(capacity), ' ');
    int status = 0;
    if (normalise)
        expand_path_buffer(field.data(), status, capacity);
    else
        expchaine(field.data(), status, capacity);
    if (status == 0 || status == kUndefinedName) {
        const std::string t = field_text(field.data(), capacity);
        std::memcpy(text, t.data(), t.size());
        text[t.size()] = '\0';
    }
    return status;
}

void copy_into_field(std::string_view text, char* field, int size, int& status, bool normalise) {
    std::string_view t = names::trim_trailing(text);
    // Exactly size characters pass this test, but the expansion holds only size - 1, so a text of
    // that length without references ends in kTooLong with the field already filled.
    if (t.size() > static_cast<std::size_t>(size)) {
        status = kTooLong;
        return;
    }
    fill_field(field, size, t);
    if (normalise)
        expand_path_buffer(field, status, size);
    else
        expchaine(field, status, size);
}

} // namespace

std::string shown_text(std::string_view text) {
    if (text.size() <= kShownMax) return std::string(text);
    return std::string(text.substr(0, kShownMax)) + "...";
}

void expchaine(char* field, int& status, int size) { expand_field(field, size, status); }

void expand_path_buffer(char* field, int& status, int size) {
    expand_field(field, size, status);
    // Nothing is normalised after a failure, so the field keeps its input. Otherwise the result
    // fits, because normalising never makes a text longer.
    if (status != 0 && status != kUndefinedName) return;
    fill_field(field, size, normalised(field_text(field, size)));
}

int expand_path(char* text, int capacity) { return expand_in_place(text, capacity, true); }
int expand_path128(char* text) { return expand_path(text, 128); }
int expand_string(char* text, int capacity) { return expand_in_place(text, capacity, false); }

void expand_path_f(std::string_view text, char* field, int size, int& status) {
    copy_into_field(text, field, size, status, true);
}

void expand_string_f(std::string_view text, char* field, int size, int& status) {
    copy_into_field(text, field, size, status, false);
}

void path_exists_f(std::string_view name, int& status) {
    std::string_view t = names::trim_trailing(name);
    if (t.size() >= static_cast<std::size_t>(kExistsField)) {
        status = kTooLong;
        return;
    }
    char field[kExistsField];
    fill_field(field, kExistsField, t);
    expand_path_buffer(field, status, kExistsField);
    // kUndefinedName also ends here: a name built with a replacement is not looked for on disk.
    if (status != 0) return;
    std::string path(field_text(field, kExistsField));
    status = path_exists(path.c_str()) ? 0 : kCannotOpen;
}
