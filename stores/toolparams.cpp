// Tool parameter files.
#include "stores/toolparams.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/channels.h"
#include "services/labels.h"
#include "services/status.h"
#include "stores/toolnames.h"
#include "stores/units.h"

namespace {

// Reads and writes a tool's parameter file, in which line i holds parameter i as a number or a
// text. Names are resolved from a tool number or given directly, then read_named() and
// write_named() open the channel and rdparl() and wrparl() handle the lines. The variants ending
// in u also convert lengths with the zone's scale and gap through parint() and parfil(). Failure
// is reported through the values themselves: the first one is set to 0.
constexpr int kNameField = 500;       // characters of a resolved file name
constexpr int kCopyTextLen = 80;      // wrparc's text fields
constexpr int kValueWidth = 14;       // F14.5 / f14.0
constexpr int kGapParameter = 10;     // the length also shifted by the gap
constexpr int kWriterParameter = 44;  // set to 3.0 by the writer
constexpr char kBlankText[] = "0.00000   :  "; // a text line written from a real

// Parameter kinds, 1-based.
const std::vector<int>& kinds() {
    static const std::vector<int> table = [] {
        std::vector<int> k(kToolParameters + 1, 0);
        // Both ends are included, so {41, 41} sets a single parameter. Entry 0 is unused, and
        // parameters not listed stay kind 0, plain numbers that are not scaled.
        auto set = [&k](int from, int to, int kind) {
            for (int i = from; i <= to; ++i) k[static_cast<std::size_t>(i)] = kind;
        };
        // Kind 1 marks the lengths that parint() and parfil() scale.
        for (auto [a, b] : {std::pair{3, 7}, {9, 20}, {36, 38}, {41, 41}, {43, 43}, {48, 49}, {56, 56},
                            {58, 59}, {71, 72}, {75, 75}, {79, 79}, {91, 95}, {102, 105}, {108, 111}})
            set(a, b, 1);
        // Kind 2 marks texts; reader and writer use a different line layout for them.
        for (auto [a, b] : {std::pair{61, 69}, {81, 90}, {131, 140}}) set(a, b, 2);
        return k;
    }();
    return table;
}

// Label number for each parameter, used by the writer to describe its line. 0 means no label, as
// for 61 to 69, 80 to 90 and from 114 on.
const std::vector<int>& labels() {
    static const std::vector<int> table = [] {
        std::vector<int> l(kToolParameters + 1, 0);
        const int first[] = {197, 198, 70, 199, 87, 203, 85, 339, 72, 84,
                             153, 126, 63, 64, 65, 66, 68, 181, 102, 108,
                             82, 136, 96, 98, 94, 100, 106, 201, 202, 204,
                             205, 206, 207, 200, 228, 229, 230, 231, 176, 252,
                             253, 254, 255, 258, 266, 307, 308, 311, 312, 321,
                             324, 340, 341, 342, 343, 344, 345, 346, 347, 358};
        for (int i = 1; i <= 60; ++i) l[static_cast<std::size_t>(i)] = first[i - 1];
        const int seventies[] = {350, 351, 352, 353, 354, 355, 356, 357, 359, 360};
        for (int i = 70; i <= 79; ++i) l[static_cast<std::size_t>(i)] = seventies[i - 70];
        // 91 gives 361 and 113 gives 383.
        for (int i = 91; i <= 113; ++i) l[static_cast<std::size_t>(i)] = 361 + (i - 91);
        return l;
    }();
    return table;
}

// The texts lie back to back in one block without terminators: with fields of 80 characters,
// parameter 3 starts at offset 160.
char* text_of(char* texts, int text_len, int i) { return texts + static_cast<std::size_t>(i - 1) * text_len; }
const char* text_of(const char* texts, int text_len, int i) {
    return texts + static_cast<std::size_t>(i - 1) * text_len;
}

void assign_field(char* field, int len, std::string_view text) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(std::max(len, 0)));
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', static_cast<std::size_t>(len) - n);
}

// Reading "(f14.0)": blanks are ignored, an empty field is 0, a field
// without a decimal point is a whole number; false when it is no number.
bool read_f14(std::string_view line, float& value) {
    // Just the first 14 characters count, so the colon, number and label behind a value are
    // ignored. A D exponent is turned into E, which strtof() understands.
    std::string compact;
    for (char c : line.substr(0, kValueWidth))
        if (c != ' ' && c != '\t' && c != '\r') compact += (c == 'd' || c == 'D') ? 'E' : c;
    if (compact.empty()) {
        value = 0.0f;
        return true;
    }
    const char* s = compact.c_str();
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(s[i]))) digits = true, ++i;
    if (s[i] == '.') {
        ++i;
        while (std::isdigit(static_cast<unsigned char>(s[i]))) digits = true, ++i;
    }
    // A sign or a point alone is no number.
    if (!digits) return false;
    if (s[i] == 'E' || s[i] == 'e' || s[i] == '+' || s[i] == '-') {
        if (s[i] == 'E' || s[i] == 'e') ++i;
        if (s[i] == '+' || s[i] == '-') ++i;
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        while (std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
    // Anything left over makes the whole field invalid, so "12x" is refused and not read as 12.
    if (s[i] != '\0') return false;
    std::string text = compact;
    std::size_t e = text.find_first_of("Ee", 1);
    if (e == std::string::npos) {
        // An exponent written without its letter ("1.5+3").
        std::size_t sign = text.find_first_of("+-", 1);
        // The search starts at 1 to pass over a leading sign: "-1.5-2" becomes "-1.5E-2".
        if (sign != std::string::npos) text.insert(sign, "E");
    }
    value = std::strtof(text.c_str(), nullptr);
    return true;
}

// "(F14.5)": the value right-adjusted with 5 decimals, asterisks when it
// does not fit.
std::string write_f14(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%14.5f", static_cast<double>(v));
    std::string s = buf;
    // Eight digits fit before the point, seven with a minus sign. 100000000 would need 15 columns
    // and becomes 14 asterisks, which read_f14() refuses when the file is read back.
    if (s.size() > static_cast<std::size_t>(kValueWidth)) return std::string(kValueWidth, '*');
    return s;
}

std::string write_i3(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d", i);
    return buf;
}

std::string trim_right(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Line k of the label file as the writer shows it.
std::string label_text(int k) {
    const LabelText& label = texte_label(k);
    std::string_view text(label.text, kLabelWidth);
    // The label is cut where its dot leader begins, keeping the first dot. Without a leader its
    // stored length applies, held within the label's width.
    std::size_t dots = text.find(". .");
    if (dots != std::string_view::npos) return std::string(text.substr(0, dots + 1));
    return std::string(text.substr(0, static_cast<std::size_t>(std::clamp(label.length, 0, kLabelWidth))));
}

std::string resolved_name(int n) {
    char name[kNameField];
    tool_file_name(n, name, kNameField, ".par");
    return trim_right(std::string(name, kNameField));
}

// If the file cannot be opened, the first value becomes 0 and the other values and texts stay as
// they were, since clearing is done in rdparl().
void read_named(const std::string& name, float* values, char* texts, int text_len) {
    int channel = -1, st = 0;
    chan_open(channel, name.c_str(), 1, st);
    if (st != 0 || channel < 0) {
        values[0] = 0.0f;
        return;
    }
    rdparl(channel, values, texts, text_len);
    chan_close(channel, st);
}

void write_named(const std::string& name, float* values, const char* texts, int text_len) {
    // The labels must be loaded before wrparl() looks them up for its lines.
    texte_load();
    int channel = -1, st = 0;
    chan_open(channel, name.c_str(), 2, st);
    if (st != 0 || channel < 0) {
        values[0] = 0.0f;
        return;
    }
    wrparl(channel, values, texts, text_len);
    chan_close(channel, st);
    if (st != 0) values[0] = 0.0f; // the bytes the close had to write were refused
}

} // namespace

// A number out of range gives 0 and is thus treated as a plain number.
int parameter_kind(int i) {
    return (i >= 1 && i <= kToolParameters) ? kinds()[static_cast<std::size_t>(i)] : 0;
}

int parameter_label(int i) {
    return (i >= 1 && i <= kToolParameters) ? labels()[static_cast<std::size_t>(i)] : 0;
}

void clrpar(float* values, char* texts, int text_len) {
    for (int i = 1; i <= kToolParameters; ++i) {
        values[i - 1] = 0.0f;
        assign_field(text_of(texts, text_len, i), text_len, "");
    }
}

// Everything is cleared first, so parameters beyond the end of a short file are 0 or blank. Lines
// are matched by position; the parameter number printed in a line is not read. After an error the
// first value is 0 and reading stops.
void rdparl(int channel, float* values, char* texts, int text_len) {
    clrpar(values, texts, text_len);
    for (int i = 1; i <= kToolParameters; ++i) {
        char buf[kParameterLine + 1];
        int st = 0;
        chan_read_line(channel, buf, sizeof buf, st);
        if (st == kNotFound) return; // end of the file: a short file is fine
        bool last = false;
        if (st == kBufferTooSmall) {
            // Only the first 100 columns count: skip the rest of the line.
            char rest[kParameterLine + 1];
            int rs = kBufferTooSmall;
            while (rs == kBufferTooSmall) chan_read_line(channel, rest, sizeof rest, rs);
        } else if (st == kReadError) {
            // With nothing in the buffer it is a real read error; otherwise the characters read
            // are used as the last line.
            if (buf[0] == '\0') {
                values[0] = 0.0f;
                return;
            }
            last = true; // a last line without its line end
        } else if (st != 0) {
            values[0] = 0.0f;
            return;
        }
        std::string_view line(buf);
        if (parameter_kind(i) == 2) {
            // The text starts after the first colon, so further colons belong to it: " 61 :a:b"
            // gives "a:b". A line without a colon gives a blank text.
            std::size_t colon = line.find(':');
            if (line.find(kBlankText) != std::string_view::npos || colon == std::string_view::npos)
                assign_field(text_of(texts, text_len, i), text_len, "");
            else
                assign_field(text_of(texts, text_len, i), text_len, line.substr(colon + 1));
        } else {
            float v = 0.0f;
            if (!read_f14(line, v)) {
                values[0] = 0.0f;
                return;
            }
            values[i - 1] = v;
        }
        if (last) return;
    }
}

void wrparl(int channel, float* values, const char* texts, int text_len) {
    // Changes the caller's array as well as the file.
    values[kWriterParameter - 1] = kParameter44;
    for (int i = 1; i <= kToolParameters; ++i) {
        std::string line;
        if (parameter_kind(i) == 2) {
            std::string text = trim_right(std::string(text_of(texts, text_len, i), static_cast<std::size_t>(text_len)));
            // Parameter 61 with the text "abc" is written as " 61 :abc". A blank text ends up as "
            // 61 :" once the line is trimmed, and reads back as blank.
            line = write_i3(i) + " :" + (text.empty() ? std::string(" ") : text);
        } else {
            // The value fills the first 14 columns, exactly the part read_f14() looks at.
            line = write_f14(values[i - 1]) + "   : " + write_i3(i) + " ";
            if (int k = parameter_label(i)) line += label_text(k);
        }
        int st = 0;
        chan_write_line(channel, trim_right(line).c_str(), st);
        if (st != 0) values[0] = 0.0f; // a file cut short is no valid parameter set
    }
}

void rdpar(int n, float* values, char* texts, int text_len) {
    read_named(resolved_name(n), values, texts, text_len);
}

void rdparu(int n, float* values, char* texts, int text_len) {
    rdpar(n, values, texts, text_len);
    // Parameter 1 is of kind 0, so a 0 left there by a failed read survives the conversion.
    parint(values);
}

void rdparc(float* values, char* texts, int text_len) { rdparu(0, values, texts, text_len); }

void wrpar(int n, float* values, const char* texts, int text_len) {
    write_named(resolved_name(n), values, texts, text_len);
}

// The conversion is done in place: afterwards the caller's array holds the values as stored in the
// file, not the scaled ones.
void wrparu(int n, float* values, const char* texts, int text_len) {
    parfil(values);
    wrpar(n, values, texts, text_len);
}

// Writes the current tool, number 0, from copies, so the caller's values stay unconverted. The
// texts are cut or padded to 80 characters on the way.
void wrparc(const float* values, const char* texts, int text_len) {
    std::vector<float> v(values, values + kToolParameters);
    std::vector<char> t(static_cast<std::size_t>(kToolParameters) * kCopyTextLen, ' ');
    for (int i = 1; i <= kToolParameters; ++i)
        assign_field(t.data() + static_cast<std::size_t>(i - 1) * kCopyTextLen, kCopyTextLen,
                     std::string_view(text_of(texts, text_len, i), static_cast<std::size_t>(text_len)));
    wrparu(0, v.data(), t.data(), kCopyTextLen);
}

// Takes the file name as given apart from trailing blanks, and leaves the values as stored,
// without scale or gap. A null name counts as empty.
void rdparn(const char* name, float* values, char* texts, int text_len) {
    read_named(trim_right(name ? name : ""), values, texts, text_len);
}

void wrparn(const char* name, float* values, const char* texts, int text_len) {
    write_named(trim_right(name ? name : ""), values, texts, text_len);
}

void parint(float* values) {
    float s = 1.0f, g = 0.0f;
    zone_scale_get(s);
    gap_get(g);
    // The gap is added before scaling, as parameter 10 is itself a length. With 5 stored, a gap of
    // 1 and a scale of 2 the result is (5 + 1) * 2 = 12.
    values[kGapParameter - 1] += g;
    if (s != 1.0f)
        for (int i = 1; i <= kToolParameters; ++i)
            if (parameter_kind(i) == 1) values[i - 1] *= s;
}

void parfil(float* values) {
    float s = 1.0f, g = 0.0f;
    zone_scale_get(s);
    gap_get(g);
    // Exact reverse of parint(): the value is still scaled here, so the gap is scaled before it is
    // taken off. With gap 1 and scale 2, 12 becomes 10 and then 5.
    values[kGapParameter - 1] -= g * s;
    if (s != 1.0f)
        for (int i = 1; i <= kToolParameters; ++i)
            if (parameter_kind(i) == 1) values[i - 1] /= s; // s > 0: the zone scale is never 0
}
