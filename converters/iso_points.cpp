// isopts: ISO program to point list.
#include "converters/iso_points.h"

#include <cstring>
#include <string>

#include "converters/record_fields.h"
#include "platform/recio.h"
#include "services/fixtext.h"
#include "stores/pointlist.h"

namespace {

constexpr int kNumberField = 20;   // characters of a word's number text
constexpr int kNumberLongest = 19; // characters of a number, its appended point included
constexpr float kG9 = 9.0f;
constexpr int kWords = 5;          // G, X, Y, Z, F
// Same order as value[] in iso_translate: index 0 must stay G, because each later index marks the
// line as a move.
constexpr char kWordLetters[kWords] = {'G', 'X', 'Y', 'Z', 'F'};

void say(const std::string& text) { (void)rt::write_fmt(rt::kStar, "(a)", text); }
void prompt(const std::string& text) { (void)rt::write_fmt(rt::kStar, "(a$)", text); }

// The answer to a prompt in a 64-character field; end of input answers blank.
std::string answer() {
    char field[kIsoNameLength];
    std::memset(field, ' ', sizeof field);
    // A failed read blanks the field again, so no partly read text is taken for an answer.
    if (rt::read_fmt(rt::checked(rt::kStar), "(a)", rt::Text{field, sizeof field}) != rt::kOk)
        std::memset(field, ' ', sizeof field);
    return std::string(field, sizeof field);
}

std::string trimmed(const std::string& field) {
    return field.substr(0, static_cast<std::size_t>(len_trim(field)));
}

constexpr int kFieldWidth = 10;
constexpr int kDecimals = 2;

// Writes one record of the point of ISO line `line`; false, with nothing
// written, when the list's fields cannot hold it (reported).
bool write_record(int out, float x, float y, float z, int code, int line) {
    const float p[3] = {x, y, z};
    if (!record_fits(p, kFieldWidth, kDecimals)) {
        say(" Coordinate too large for the point list at line " + std::to_string(line) + " of the ISO program: " +
            point_text(p, kDecimals));
        return false;
    }
    (void)rt::write_fmt(out, "(3F10.2,I6)", x, y, z, code);
    return true;
}

// A list that cannot hold one of its points is not left half-written: the
// output file goes. Returns the exit status.
int drop_list(int out) {
    (void)rt::close(out, true);
    return 1;
}

void write_separator(int out) { (void)write_record(out, kIsoUnknown, kIsoUnknown, kIsoUnknown, kSeparatorCode, 0); }

// The number text after position `from` (1-based) up to the line's last
// non-blank character: digits, ".", "-" kept, blanks and "+" skipped, the
// first other character ends it; "." appended when it has none.
std::string number_text(const char* line, int from) {
    // For "X+12 Y3" with from = 1 the "+" and the blank are skipped, "Y" ends the scan and the
    // result is "12.". Blanks inside a number vanish too: "X1 2" gives "12.". A letter with no
    // number after it gives ".".
    int last = len_trim(line, kIsoLineLength);
    std::string text;
    for (int i = from + 1; i <= last; ++i) {
        char c = line[i - 1];
        if (!(is_digit(c) || c == '.' || c == ' ' || c == '+' || c == '-')) break;
        if (c == ' ' || c == '+') continue;
        text += c;
    }
    if (text.find('.') == std::string::npos) text += '.';
    return text;
}

// A number longer than its field holds is refused as the read refuses a
// malformed one: cut, it would stand for another value.
float read_number(const std::string& text) {
    // The length includes the appended point: 18 digits without a point make 19 characters and
    // pass, 19 digits make 20 and are refused.
    if (static_cast<int>(text.size()) > kNumberLongest)
        rt::fatal("Run-time error " + std::to_string(rt::kErrBadNumber) +
                  ": formatted read on an internal file: field cannot be read as a number [" + text + "]");
    std::string field = text;
    field.resize(kNumberField, ' ');
    float value = 0.0f;
    (void)rt::read_fmt(rt::InternalIn{field}, "(F20.0)", value);
    return value;
}

} // namespace

void isolet(const char line[kIsoLineLength], char letter, int& found, int& position) {
    // The line is a fixed field without a terminating null, hence a search over an explicit length
    // of 80.
    const void* at = std::memchr(line, letter, kIsoLineLength);
    found = at != nullptr ? 1 : 0;
    position = at ? static_cast<int>(static_cast<const char*>(at) - line) + 1 : 0;
}

void isolin(int unit, char line[kIsoLineLength], int& end, int& error) {
    // Blanked before the read, so nothing of the previous line can survive in the buffer and be
    // parsed again.
    std::memset(line, ' ', kIsoLineLength);
    int st = rt::read_fmt(rt::checked(unit), "(a)", rt::Text{line, kIsoLineLength});
    // A read error sets end as well, so a caller must test error before end, as iso_translate
    // does; otherwise a broken read would pass for a normal end of file.
    end = st == rt::kOk ? 0 : 1;
    error = st != rt::kOk && st != rt::kEnd ? 1 : 0;
}

void isofil(int in, int out, int& ok) {
    ok = 0;
    say("");
    say("");
    say(" Interface  iso --> outil.res ()");
    say(" -------------------------------");
    say("");
    while (true) {
        prompt(" Input file name BLOCK [quit] : ");
        std::string name = answer();
        // End of input also gives a blank answer, so the dialogue quits here instead of asking for
        // ever.
        if (len_trim(name) == 0) return;
        rt::OpenOptions opts;
        opts.status = rt::Status::Old;
        if (rt::open(rt::checked(in), trimmed(name), opts) != rt::kOk) {
            say("File not found");
            continue;
        }
        (void)rt::rewind(rt::checked(in));
        break;
    }
    while (true) {
        say("");
        prompt(" Output file name [quit] : ");
        std::string name = answer();
        if (len_trim(name) == 0) return;
        std::string file = trimmed(name);
        // Unknown accepts a file that exists or not, which tests that the name can be opened. The
        // close then has to remove the file, because the second open asks for New, which expects
        // none of that name. A failure at any of the three steps asks for the name again.
        rt::OpenOptions opts;
        opts.status = rt::Status::Unknown;
        if (rt::open(rt::checked(out), file, opts) != rt::kOk) {
            say("Erreur d'ouverture du fichier\"" + name + "\"");
            continue;
        }
        if (rt::close(rt::checked(out), true) != rt::kOk) {
            say("Erreur d'effacement du fichier");
            continue;
        }
        opts.status = rt::Status::New;
        if (rt::open(rt::checked(out), file, opts) != rt::kOk) {
            say("Erreur d'ouverture du fichier");
            continue;
        }
        ok = 1;
        return;
    }
}

int isotra(int in, int out) {
    say("Enter scale value (1 for mm 25.4=inches ..) ?");
    float scale = 0.0f;
    if (rt::read_list(rt::kStar, scale) == rt::kEnd)
        rt::fatal("Run-time error " + std::to_string(rt::kEnd) + ": read on unit * (console): end of file");
    (void)rt::write_list(rt::kStar, scale);
    return iso_translate(in, out, scale);
}

int iso_translate(int in, int out, float scale) {
    const int zero = 0;
    (void)rt::write_fmt(out, "(F10.2,2I10,I6)", kIsoUnknown, zero, zero, zero);
    (void)write_record(out, kIsoUnknown, kIsoUnknown, kIsoUnknown, kStartMarkerCode, 0);

    float value[kWords] = {1.0f, kIsoUnknown, kIsoUnknown, kIsoUnknown, 0.0f};
    float& g = value[0];
    float& x = value[1];
    float& y = value[2];
    float& z = value[3];
    bool in_g9 = false;
    float g9[3] = {kIsoUnknown, kIsoUnknown, kIsoUnknown};
    int g9_line = 0;   // the line of the remembered G9 position
    int number = 0;    // of the line read last
    char line[kIsoLineLength];
    while (true) {
        int end = 0, error = 0;
        isolin(in, line, end, error);
        ++number;
        if (error) {
            std::string name = rt::unit_name(in);
            say(" Read error in the ISO program \"" + name + "\": the point list stops there");
            return 1;
        }
        if (end) break;
        int found = 0, position[kWords] = {0, 0, 0, 0, 0}, bracket = 0, paren = 0;
        isolet(line, '[', found, bracket);
        isolet(line, '(', found, paren);
        if (bracket || paren) continue;
        bool move = false;
        for (int w = 0; w < kWords; ++w) {
            isolet(line, kWordLetters[w], found, position[w]);
            if (!found) continue;
            value[w] = read_number(number_text(line, position[w]));
            if (w > 0) move = true;
        }
        if (g != kG9) {
            if (in_g9) {
                if (!write_record(out, g9[0] * scale, g9[1] * scale, g9[2] * scale, kPointCode, g9_line))
                    return drop_list(out);
                in_g9 = false;
            }
            if (move && x != kIsoUnknown && y != kIsoUnknown && z != kIsoUnknown &&
                !write_record(out, x * scale, y * scale, z * scale, kPointCode, number))
                return drop_list(out);
        } else {
            if (!in_g9) {
                in_g9 = true;
                write_separator(out);
            }
            g9[0] = x;
            g9[1] = y;
            g9[2] = z;
            g9_line = number;
        }
    }
    // A program that ends inside a G9 block still reaches its last G9 position.
    if (in_g9) {
        if (!write_record(out, g9[0] * scale, g9[1] * scale, g9[2] * scale, kPointCode, g9_line))
            return drop_list(out);
        return 0;
    }
    write_separator(out);
    return 0;
}

void isoclo(int in, int out, int ok) {
    if (!ok) return;
    (void)rt::close(in);
    (void)rt::close(out);
    say("Translation complete");
}

int isopts_run() {
    int ok = 0;
    isofil(kIsoInputUnit, kIsoOutputUnit, ok);
    if (!ok) return 0;
    int status = isotra(kIsoInputUnit, kIsoOutputUnit);
    // Closes the units here rather than through isoclo, which would announce a complete
    // translation. The status goes on to the caller as the exit status.
    if (status != 0) {
        (void)rt::close(kIsoInputUnit);
        (void)rt::close(kIsoOutputUnit);
        return status;
    }
    isoclo(kIsoInputUnit, kIsoOutputUnit, ok);
    return 0;
}
